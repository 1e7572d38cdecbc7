/*
 * Builds the window from its template, paints it by hand and turns every click, menu choice and
 * close request into an action. Create must follow construction, and OnInitDialog then sizes and
 * places the frame, adds buttons and tray icon and binds the handlers. Button and menu events meet
 * in OnCommand. The flag shown_ records whether the window is meant to be visible, and Show,
 * ToggleWindow and the tray menu all go by it. OnExit is the one way out and saves the position.
 */
#include "Launcher/launcher_dlg.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>

#include "Launcher/about_dlg.h"
#include "Launcher/launcher_icons.h"
#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "Launcher/launcher_tray.h"
#include "Launcher/picture_button.h"
#include "Launcher/program_start.h"
#include "Launcher/setting_dlg.h"
#include "platform/ui/lang_template_wx.h"
#include "platform/ui/prompt.h"
#include "platform/ui/title_bar_width.h"

using namespace launcher;

namespace {

wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

std::string Text(uint32_t id) {
    return CLauncherResources::Get().Text(id);
}

} // namespace

// Creates no window yet. The work area goes in as a function, so each position check asks for the
// display as it is then.
CLauncherDlg::CLauncherDlg(int point_size)
    : point_size_(point_size), settings_(&CLauncherDlg::PrimaryWorkArea) {}

// Defined here because destroying tray_ needs the full CLauncherTrayIcon type, which the header
// only declares.
CLauncherDlg::~CLauncherDlg() = default;

WinRect CLauncherDlg::PrimaryWorkArea() {
    const wxRect a = wxDisplay().GetClientArea();
    return {a.x, a.y, a.x + a.width, a.y + a.height};
}

bool CLauncherDlg::Create() {
    const CLauncherResources& r = CLauncherResources::Get();
    const kv::ui::CLangResources* module = r.DialogModule(IDD_LAUNCHER);
    if (module == nullptr)
        return false;
    template_ = kv::ui::LoadLangTemplate(IDD_LAUNCHER, r.language(), *module);
    if (!template_ || !template_->LoadFrame(this, nullptr, kv::ui::TemplateName(IDD_LAUNCHER)))
        return false;
    return OnInitDialog();
}

bool CLauncherDlg::OnInitDialog() {
    SetIcons(LauncherIcons(IDI_PROGRAM));
    SetTitle(Wx(Text(IDS_WINDOW_TITLE)));
    // wxAutoBufferedPaintDC in OnPaint requires this style; wx then leaves the whole background to
    // the paint handler.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);

    background_ = LauncherPicture(IDB_BACKGROUND);
    if (background_.IsOk()) {
        // The picture's width cuts the title in a window manager's title bar
        // ("Pelvor... 70 QD"): the window is as wide as its title needs.
        const int width = std::max(background_.GetWidth(), kv::ui::TitleBarWidth(GetTitle(), this));
        // With a picture 200 wide and a title needing 261, art_x_ is 61 / 2 = 30 and the odd
        // column falls to the right, 31 wide.
        art_x_ = (width - background_.GetWidth()) / 2;
        SetClientSize(width, background_.GetHeight());
    }

    // Only left and top are used, since the picture and title have already set the size. Centre
    // needs that size too, so this must follow SetClientSize.
    WinRect stored;
    if (settings_.GetPosition(stored))
        Move(stored.left, stored.top);
    else
        Centre();

    // The buttons are placed from art_x_, so it must be final by now.
    CreateButtons();

    Bind(wxEVT_PAINT, &CLauncherDlg::OnPaint, this);
    Bind(wxEVT_CLOSE_WINDOW, &CLauncherDlg::OnClose, this);
    Bind(wxEVT_CONTEXT_MENU, &CLauncherDlg::OnContextMenu, this);
    Bind(wxEVT_LEFT_DOWN, &CLauncherDlg::OnLButtonDown, this);
    Bind(wxEVT_MOTION, &CLauncherDlg::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CLauncherDlg::OnLButtonUp, this);
    // wx requires a window that captures the mouse to handle losing it; the drag ends here because
    // no button release may follow.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { dragging_ = false; });
    Bind(wxEVT_CHAR_HOOK, &CLauncherDlg::OnCharHook, this);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { OnCommand(e.GetId()); });
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnMenuItem(e.GetId()); });
    Bind(wxEVT_END_SESSION, [this](wxCloseEvent&) { OnExit(); });

    // State 0 starts with the window shown, any other value with it hidden. Until here shown_ is
    // false, so Show refuses requests made during set-up.
    shown_ = settings_.GetLauncherState() == 0;
    if (!shown_ && !TrayAvailable()) {
        // Without a notification area a hidden window could never be found
        // again: it starts iconified instead.
        shown_ = true;
        Iconize(true);
    }
    if (shown_)
        wxFrame::Show(true);
    return true;
}

void CLauncherDlg::CreateButtons() {
    AddTrayIcon();

    // wxRect counts both corner points as inside: 15 to 84 is 70 pixels wide and 11 to 58 is 48
    // high. The frame is the buttons' parent and deletes them.
    editor_ = new CPictureButton(this, IDC_EDITOR_BUTTON,
                                 wxRect(wxPoint(art_x_ + 15, 11), wxPoint(art_x_ + 84, 58)));
    editor_->SetIdleBitmap(IDB_EDITOR_IDLE);
    editor_->LoadBitmaps(IDB_EDITOR_LIT, IDB_EDITOR_PRESSED, IDB_EDITOR_LIT, IDB_EDITOR_IDLE);
    editor_->SizeToContent();
    editor_->SetTarget(GetTargetPath());
    editor_->AcceptFiles();
    editor_->SetToolTip(Wx(Text(IDS_EDITOR_TIP)));

    pushscan_ = new CPictureButton(this, IDC_PUSHSCAN_BUTTON,
                                   wxRect(wxPoint(art_x_ + 115, 11), wxPoint(art_x_ + 184, 58)));
    pushscan_->SetIdleBitmap(IDB_PUSHSCAN_IDLE);
    pushscan_->LoadBitmaps(IDB_PUSHSCAN_LIT, IDB_PUSHSCAN_PRESSED, IDB_PUSHSCAN_LIT,
                           IDB_PUSHSCAN_IDLE);
    pushscan_->SizeToContent();
    pushscan_->SetToolTip(Wx(Text(IDS_PUSHSCAN_TIP)));

    Refresh();
}

void CLauncherDlg::AddTrayIcon() {
    tray_ = std::make_unique<CLauncherTrayIcon>(this);
    tray_->AddIcon();
}

bool CLauncherDlg::TrayAvailable() const {
    return wxTaskBarIcon::IsAvailable();
}

std::string CLauncherDlg::GetTargetPath() {
    return ReadProgramPath(IDS_EDITOR_VALUE);
}

// Hiding passes through without clearing shown_. False is what wx returns when nothing changed.
bool CLauncherDlg::Show(bool show) {
    if (show && !shown_)
        return false;
    return wxFrame::Show(show);
}

WinRect CLauncherDlg::WindowRect() const {
    const wxRect r = GetRect();
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

void CLauncherDlg::ToggleWindow() {
    if (shown_) {
        // Without a tray the window is iconified and shown_ stays true, so BringToFront restores
        // it without toggling.
        if (!TrayAvailable()) {
            Iconize(true);
            return;
        }
        shown_ = false;
        wxFrame::Show(false);
        return;
    }
    const WinRect r = WindowRect();
    shown_ = true;
    Iconize(false);
    wxFrame::Show(true);
    Raise();
    // The display may have changed while the window was hidden; one wholly outside the work area
    // is centred so it can be reached.
    if (!settings_.IsRectOnWorkArea(r.left, r.top, r.right, r.bottom))
        Centre();
}

void CLauncherDlg::BringToFront() {
    // Toggling a window already shown would hide it, hence the test.
    if (!shown_)
        ToggleWindow();
    Iconize(false);
    Raise();
    SetFocus();
}

std::unique_ptr<wxMenu> CLauncherDlg::BuildTrayMenu() {
    const CLauncherResources& r = CLauncherResources::Get();
    std::unique_ptr<wxMenu> menu =
        kv::ui::LoadLangMenu(IDR_TRAY_MENU, r.language(), r.PictureModule());
    // This item runs ToggleWindow, which would hide a shown window, so it is removed then.
    if (menu && shown_ && menu->FindItem(MenuItemId(ID_OPEN_LAUNCHER)))
        menu->Destroy(MenuItemId(ID_OPEN_LAUNCHER));
    if (menu && shown_)
        Raise();
    return menu;
}

void CLauncherDlg::ShowTrayMenu() {
    std::unique_ptr<wxMenu> menu = BuildTrayMenu();
    // PopupMenu does not take ownership and returns once the menu has closed, so the menu can be
    // freed at the end of this function.
    if (menu)
        PopupMenu(menu.get());
}

// Menu items are known to XRC by name: command 32771 is "ID_32771", for which wx hands out an id
// at run time. The same name gives the same id each time.
int CLauncherDlg::MenuItemId(int command) {
    return wxXmlResource::GetXRCID(wxString::Format("ID_%d", command));
}

// The run-time ids cannot be switch labels, so each known command is converted and compared; an
// unknown id is ignored.
void CLauncherDlg::OnMenuItem(int wx_id) {
    for (int command :
         {ID_OPEN_LAUNCHER, ID_SETTINGS, ID_START_EDITOR, ID_START_PUSHSCAN, ID_ABOUT, ID_EXIT})
        if (wx_id == MenuItemId(command)) {
            OnCommand(command);
            return;
        }
}

void CLauncherDlg::OnCommand(int id) {
    switch (id) {
    case IDC_EDITOR_BUTTON:
    case ID_START_EDITOR:
        StartProgram(IDS_EDITOR_VALUE);
        break;
    case IDC_PUSHSCAN_BUTTON:
    case ID_START_PUSHSCAN:
        StartProgram(IDS_PUSHSCAN_VALUE);
        break;
    case ID_OPEN_LAUNCHER:
        ToggleWindow();
        break;
    case ID_SETTINGS:
        OnSettings();
        break;
    case ID_ABOUT:
        OnAbout();
        break;
    case ID_EXIT:
        OnExit();
        break;
    default:
        break;
    }
}

void CLauncherDlg::StartProgram(uint32_t value_name) {
    const std::string path = ReadProgramPath(value_name);
    // The qualified name reaches the free function, which this method hides. An empty path and a
    // failed start give the same message.
    if (!path.empty() && launcher::StartProgram({path}))
        return;
    kv::ui::MessageBoxById(this, IDS_CANNOT_START, Text(IDS_CANNOT_START), Text(IDS_APP_TITLE),
                           kv::ui::MB_OK);
}

void CLauncherDlg::OnSettings() {
    // The dialog opens with values freshly read from the registry, and nothing is written unless
    // it ends with OK.
    CSettingDlg dlg(this, settings_.GetStartup(), settings_.GetLauncherState(),
                    settings_.GetShowSysTray());
    if (dlg.DoModal() != IDC_OK)
        return;
    settings_.SetStartup(dlg.startup());
    settings_.SetLauncherState(dlg.launcher_state());
    settings_.SetShowSysTray(dlg.show_sys_tray());
}

void CLauncherDlg::OnAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}

void CLauncherDlg::OnClose(wxCloseEvent& event) {
    // A close that cannot be vetoed, or a tray setting of 0, ends the program. Otherwise the close
    // is refused and the window hidden, or left hidden.
    if (event.CanVeto() && settings_.GetShowSysTray() != 0) {
        event.Veto();
        if (shown_)
            ToggleWindow();
        return;
    }
    OnExit();
}

void CLauncherDlg::OnExit() {
    // Destroy deletes a top-level window later, so a close or end-of-session event can still
    // arrive; the flag keeps the work from running twice.
    if (ending_)
        return;
    ending_ = true;
    settings_.SetPosition(WindowRect());
    if (tray_) {
        tray_->RemoveIcon();
        tray_.reset();
    }
    Destroy();
}

void CLauncherDlg::OnPaint(wxPaintEvent&) {
    // A paint handler must create its paint DC even when it draws nothing, so this comes before
    // the iconized test.
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (IsIconized())
        return;
    if (background_.IsOk()) {
        dc.DrawBitmap(background_, art_x_, 0);
        // Beside a centred picture its edge columns run on to the window's edges.
        const int w = background_.GetWidth(), h = background_.GetHeight();
        const int right = GetClientSize().x - art_x_ - w;
        // Stretches one pixel column to the given width. With a 200-wide picture at 30 in a client
        // area of 261, column 0 fills 0 to 29 and column 199 fills 230 to 260. Widths of 0 are
        // skipped below, as an image cannot be scaled to nothing.
        auto edge = [&](int column, int width) {
            return wxBitmap(
                background_.GetSubBitmap(wxRect(column, 0, 1, h)).ConvertToImage().Scale(width, h));
        };
        if (art_x_ > 0)
            dc.DrawBitmap(edge(0, art_x_), 0, 0);
        if (right > 0)
            dc.DrawBitmap(edge(w - 1, right), art_x_ + w, 0);
    }
    wxFont font(wxFontInfo(point_size_).FaceName("Arial"));
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(255, 255, 255));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // The label spans 4 to 95 and the button above it 15 to 84, so both centre on 49.5; the second
    // pair centres on 149.5.
    dc.DrawLabel(Wx(Text(IDS_EDITOR_CAPTION)),
                 wxRect(wxPoint(art_x_ + 4, 64), wxPoint(art_x_ + 95, 96)), wxALIGN_CENTRE);
    dc.DrawLabel(Wx(Text(IDS_PUSHSCAN_CAPTION)),
                 wxRect(wxPoint(art_x_ + 104, 64), wxPoint(art_x_ + 195, 96)), wxALIGN_CENTRE);
}

void CLauncherDlg::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint p = event.GetPosition();
    // A menu asked for from the keyboard carries no position, so the pointer's is used.
    if (p == wxDefaultPosition)
        p = wxGetMousePosition();
    // Context menu events travel up from child windows, so a click on a button arrives here too;
    // it gets no menu, nor does the title bar strip below.
    for (const CPictureButton* b : {editor_, pushscan_})
        if (b && b->GetScreenRect().Contains(p))
            return;
    const wxRect w = GetScreenRect();
    if (p.x >= w.x && p.x <= w.x + w.width && p.y >= w.y &&
        p.y <= w.y + kv::ui::CaptionHeight(this))
        return;
    ShowTrayMenu();
}

void CLauncherDlg::OnLButtonDown(wxMouseEvent& event) {
    dragging_ = true;
    // Capture keeps the moves and the release coming when the pointer leaves the window.
    if (!HasCapture())
        CaptureMouse();
    // Screen positions: the window moves under the pointer as it goes.
    drag_start_ = ClientToScreen(event.GetPosition());
    window_start_ = GetPosition();
    event.Skip();
}

void CLauncherDlg::OnMouseMove(wxMouseEvent& event) {
    if (dragging_ && event.LeftIsDown()) {
        // Where the pointer is now, not where a queued move says it was:
        // that one is relative to where the window stood before the moves
        // asked for since, and a busy program would run off the pointer.
        const wxPoint target = window_start_ + wxGetMousePosition() - drag_start_;
        if (target != GetPosition())
            Move(target);
    }
    event.Skip();
}

void CLauncherDlg::OnLButtonUp(wxMouseEvent& event) {
    dragging_ = false;
    if (HasCapture())
        ReleaseMouse();
    event.Skip();
}

void CLauncherDlg::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE)
        return; // neither closes the window
    // Alt+F4 hides the window whatever the tray setting, because the key is consumed here and
    // never becomes a close event.
    if (key == WXK_F4 && event.GetModifiers() == wxMOD_ALT) {
        if (shown_)
            ToggleWindow();
        return;
    }
    event.Skip();
}
