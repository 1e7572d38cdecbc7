// How wide a window must be for a window manager's title bar to show its
// whole title: one that does not fit is cut in its middle ("Pelvor... 570
// QD"), by openbox as by KDE. Shared by the windows the programs size
// themselves and the toolkit's message boxes, which GTK sizes to their text.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace kv::ui {

// The height of the system's caption (the window manager's title bar when it
// tells it; openbox's 20 pixels before a window has been shown).
int CaptionHeight(const wxWindow* window = nullptr);

// The client width a title bar needs to show `title` whole beside the
// window icon and three buttons.
int TitleBarWidth(const wxString& title, const wxWindow* window = nullptr);

} // namespace kv::ui
