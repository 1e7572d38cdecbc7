#include "platform/ui/title_bar_width.h"

#include <wx/dcscreen.h>
#include <wx/settings.h>

namespace kv::ui {

int CaptionHeight(const wxWindow* window) {
    const int h = wxSystemSettings::GetMetric(wxSYS_CAPTION_Y, window);
    return h > 0 ? h : 20;
}

int TitleBarWidth(const wxString& title, const wxWindow* window) {
    // Title bars draw the title in the system's font, bold, between the
    // window manager's buttons: the common layouts (openbox's default,
    // KDE's) put the window icon at one end and iconify, maximise and close
    // at the other, GNOME's fewer. A button with its gap is about as wide as
    // the bar is high. The room of the fuller end, three buttons, is kept at
    // both, so that a centred title clears the buttons whichever end holds
    // them, and the title bar's own font, which may be wider than the
    // toolkit's, has room too.
    constexpr int kButtons = 3;
    constexpr int kPadding = 8; // the bar's end and the title's own margin
    wxScreenDC dc;
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold());
    const int text = dc.GetTextExtent(title).x;
    return text + 2 * (kButtons * CaptionHeight(window) + kPadding);
}

} // namespace kv::ui
