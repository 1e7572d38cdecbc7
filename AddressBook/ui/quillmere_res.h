// The editor's resources by number as wxWidgets objects, from the language
// library when it has them, else built in (quillmere_lang.h).
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <memory>

namespace quillmere_res {

// Menu id, a new menu the caller owns; null when there is none.
std::unique_ptr<wxMenu> Menu(uint32_t id);
std::unique_ptr<wxMenuBar> MenuBar(uint32_t id);
// The XRC resource of template id ("dialog_<id>"), or null.
std::unique_ptr<wxXmlResource> Template(uint32_t id);
// Bitmap id with its magenta made transparent; size > 0 scales it square.
wxBitmap Bitmap(uint32_t id, int size = 0);
// Icon id at size pixels square.
wxBitmap Icon(uint32_t id, int size = 32);
wxIcon AppIcon(uint32_t id);
wxCursor Cursor(uint32_t id);
// A control of a loaded template by its number ("IDC_<number>").
wxWindow* Control(wxWindow* parent, int number);

} // namespace quillmere_res
