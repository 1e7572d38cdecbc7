// CLauncherDlg: the Launcher's one window (template 102), a fixed frame
// showing bitmap 129 with the editor's button 1002 and the push-scan
// program's button 1003, and the icon in the notification area from which
// it is shown, hidden, configured and ended. Closing it normally hides it.
#pragma once

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "Launcher/launcher_setting_data.h"

class CPictureButton;
class CLauncherTrayIcon;

class CLauncherDlg : public wxFrame {
public:
    explicit CLauncherDlg(int point_size);
    ~CLauncherDlg() override;

    // Loads template 102 and sets the window up (OnInitDialog); false when
    // there is no template.
    bool Create();

    // Only ToggleWindow shows the window: while the shown flag is clear a
    // request to show it is refused.
    bool Show(bool show = true) override;

    void ToggleWindow();
    // A later start asks for the window: shown when hidden, then raised.
    void BringToFront();
    void OnExit();
    // Menu 185 built anew: "&Open Launcher" only while the window is hidden.
    std::unique_ptr<wxMenu> BuildTrayMenu();
    // The commands of the buttons and the menu, by number.
    void OnCommand(int id);
    // A menu item chosen, by its wx id.
    void OnMenuItem(int wx_id);
    // The wx id of the menu item of command (ID_OPEN_LAUNCHER, ...).
    static int MenuItemId(int command);

    bool shown_flag() const { return shown_; }
    // The primary display's client area as a Windows rectangle.
    static launcher::WinRect PrimaryWorkArea();

private:
    bool OnInitDialog();
    void CreateButtons();
    void AddTrayIcon();
    void ShowTrayMenu();
    std::string GetTargetPath();
    void StartProgram(uint32_t value_name);
    void OnSettings();
    void OnAbout();
    void OnClose(wxCloseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnLButtonDown(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLButtonUp(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    launcher::WinRect WindowRect() const;
    bool TrayAvailable() const;

    int point_size_;
    launcher::CLauncherSettingData settings_;
    std::unique_ptr<wxXmlResource> template_;
    std::unique_ptr<CLauncherTrayIcon> tray_;
    wxBitmap background_;
    // Where the picture's left edge lies in the window: a window widened
    // for its title centres the picture and its buttons.
    int art_x_ = 0;
    CPictureButton* editor_ = nullptr;
    CPictureButton* pushscan_ = nullptr;
    bool shown_ = false;
    bool dragging_ = false;
    bool ending_ = false;
    wxPoint drag_start_;
    wxPoint window_start_;
};
