// CLauncherTrayIcon: the Launcher's icon in the notification area
// (wxTaskBarIcon: an XEmbed icon, embedded again by GTK whenever a tray
// starts, which stands for the shell's "TaskbarCreated"). A left
// double-click toggles the window; a right press opens menu 185.
#pragma once

#include <wx/longlong.h>
#include <wx/taskbar.h>

class CLauncherDlg;

class CLauncherTrayIcon : public wxTaskBarIcon {
public:
    explicit CLauncherTrayIcon(CLauncherDlg* dlg);
    // Icon 128 with tip string 57365, cut to 127 UTF-16 units.
    bool AddIcon();

protected:
    wxMenu* CreatePopupMenu() override;

private:
    // GTK reports each press of the left button as one activation: two
    // within the double-click time make the double-click.
    void OnLeftDown(wxTaskBarIconEvent& event);

    CLauncherDlg* dlg_;
    wxLongLong last_press_ = -1;
};
