/*
 * Shows the notification-area icon and passes what the user does with it to the dialog: two quick
 * left presses toggle the window, and commands from the menu, which the dialog builds, come back
 * through here.
 */
#include "Launcher/launcher_tray.h"

#include <wx/settings.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "Launcher/launcher_dlg.h"
#include "Launcher/launcher_icons.h"
#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "base/utf16.h"

CLauncherTrayIcon::CLauncherTrayIcon(CLauncherDlg* dlg) : dlg_(dlg) {
    Bind(wxEVT_TASKBAR_LEFT_DOWN, &CLauncherTrayIcon::OnLeftDown, this);
    // The menu's commands come here; the window carries them out.
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { dlg_->OnMenuItem(e.GetId()); });
}

bool CLauncherTrayIcon::AddIcon() {
    const std::u16string tip =
        kv::utf8_to_utf16(launcher::CLauncherResources::Get().Text(launcher::IDS_TRAY_TIP));
    // The limit counts UTF-16 units, so the tip is converted before the cut and back after it.
    const std::u16string cut = tip.substr(0, kv::utf16_whole_prefix(tip, 127));
    wxIcon icon = LauncherIcon(launcher::IDI_PROGRAM, 32);
    if (!icon.IsOk())
        return false;
    return SetIcon(icon, wxString::FromUTF8(kv::utf16_to_utf8(cut)));
}

wxMenu* CLauncherTrayIcon::CreatePopupMenu() {
    // wxTaskBarIcon deletes the menu once it has been shown.
    return dlg_->BuildTrayMenu().release();
}

void CLauncherTrayIcon::OnLeftDown(wxTaskBarIconEvent&) {
    const wxLongLong now = wxGetLocalTimeMillis();
    int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    if (interval <= 0)
        interval = 500;
    // With an interval of 500, presses at 0, 300 and 600 ms toggle once, at 300; -1 means that no
    // press is waiting.
    if (last_press_ >= 0 && now - last_press_ <= interval) {
        last_press_ = -1; // a third press starts a new double-click
        dlg_->ToggleWindow();
        return;
    }
    last_press_ = now;
}
