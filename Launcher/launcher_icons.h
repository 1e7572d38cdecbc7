// Icons of the current resources (launcher_resources.h) as wx icons.
#pragma once

#include <wx/iconbndl.h>

#include <cstdint>

// Icon id at size x size pixels; an invalid icon when there is none.
wxIcon LauncherIcon(uint32_t id, int size);
// Icon id at the large and the small size, for a window.
wxIconBundle LauncherIcons(uint32_t id);
// Picture id (a bitmap or an icon) at its own size; invalid when missing.
wxBitmap LauncherPicture(uint32_t id, bool icon = false);
