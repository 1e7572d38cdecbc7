#include "AddressBook/ui/main_frame.h"

#include <wx/aui/auibar.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/weakref.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/about_dlg.h"
#include "AddressBook/ui/detail_view.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "AddressBook/ui/quillmere_ui.h"
#include "AddressBook/ui/tp_dlg_bar.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/ui/help.h"
#include "platform/ui/modal_dialog_end.h"
#include "platform/ui/wx_text.h"

using kv::ui::ToWx;

namespace {

// The toolbar's buttons: command, image bitmap, drop-down menu, style.
struct ToolButton {
    int command;
    uint32_t bitmap;
    uint32_t menu;
    int style;
};
constexpr ToolButton kToolbar[] = {
#include "AddressBook/res/toolbar_128.inc"
};
constexpr int kWholeDropDown = 1;
constexpr int kSplitDropDown = 2;

constexpr const char* kToolBarPane = "ToolBar";
constexpr const char* kSearchBarPane = "SearchBar";
constexpr const char* kPanes = "Panes";

// First start: the tree 250 and the list 200 pixels.
constexpr CPaneSize kDefaultTree = {250, 200};
constexpr CPaneSize kDefaultList = {200, 200};
// The size of a window placed without a saved one.
constexpr int kDefaultWidth = 900;
constexpr int kDefaultHeight = 650;

// The first line of string 128: the window title.
wxString Title() {
    const std::u16string text = AdrLoadString(ui_string::kDocTemplate);
    return ToWx(text.substr(0, text.find(u'\n')));
}

// The tooltip of a command: the part of its string after the line break.
wxString Tooltip(int command) {
    const std::u16string text = AdrLoadString(uint32_t(command));
    const size_t nl = text.find(u'\n');
    return ToWx(nl == std::u16string::npos ? text : text.substr(nl + 1));
}

bool IsDocumentCommand(int id) {
    switch (id) {
    case doc_cmd::kCheckForUpdate:
    case doc_cmd::kNewPcFaxFile:
    case doc_cmd::kOpenPcFaxFile:
    case doc_cmd::kImport:
    case doc_cmd::kImport2:
    case doc_cmd::kImport3:
    case doc_cmd::kImport4:
    case doc_cmd::kExport:
    case doc_cmd::kBackup:
    case doc_cmd::kRestore:
    case doc_cmd::kSaveAll:
    case doc_cmd::kSavePcFax:
    case doc_cmd::kSavePrinter:
    case doc_cmd::kSavePcFaxAs:
    case doc_cmd::kEnvironmentalSettings:
    case doc_cmd::kUndo:
    case doc_cmd::kRedo:
    case doc_cmd::kCopy:
    case doc_cmd::kPaste:
    case doc_cmd::kDelete:
    case doc_cmd::kSearch:
    case doc_cmd::kCustomizeView:
    case doc_cmd::kNewFaxMember:
    case doc_cmd::kNewFaxGroup:
    case doc_cmd::kNewEmailMember:
    case doc_cmd::kNewEmailGroup:
    case doc_cmd::kNewServerMember:
    case doc_cmd::kNewPcFaxMember:
    case doc_cmd::kNewPcFaxGroup:
    case doc_cmd::kEdit:
    case doc_cmd::kEmailMessageSettings:
    case doc_cmd::kNewPrinterButton:
    case doc_cmd::kNewPcFaxButton:
        return true;
    default:
        return id >= int(doc_cmd::kSortFirst) && id <= int(doc_cmd::kSortLast);
    }
}

bool IsCheckable(int id) {
    return (id >= int(doc_cmd::kSortFirst) && id <= int(doc_cmd::kSortLast)) ||
           id == ui_cmd::kToolbarStandard || id == ui_cmd::kToolbarSearch ||
           id == ui_cmd::kViewStatusBar;
}

CProfileRect RectOf(const wxRect& r) {
    return {r.x, r.y, r.x + r.width, r.y + r.height};
}

// The submenu at position index of menu, or null.
wxMenu* SubMenuAt(const wxMenu* menu, size_t index) {
    if (menu == nullptr || index >= menu->GetMenuItemCount())
        return nullptr;
    return menu->FindItemByPosition(index)->GetSubMenu();
}

} // namespace

CVydSplitterWnd::CVydSplitterWnd(wxWindow* parent, std::function<void()> on_double_click)
    : wxSplitterWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxSP_3D | wxSP_LIVE_UPDATE),
      on_double_click_(std::move(on_double_click)) {}

void CVydSplitterWnd::OnDoubleClickSash(int, int) {
    // Never unsplits: the tree pane fits its widest text.
    if (on_double_click_)
        on_double_click_();
}

CMainFrame::CMainFrame(CQuillmereUi& ui, CQuillmereDoc* doc)
    : wxFrame(nullptr, wxID_ANY, Title(), wxDefaultPosition, wxSize(kDefaultWidth, kDefaultHeight),
              wxDEFAULT_FRAME_STYLE, kInstanceName),
      m_Ui(ui), m_pDoc(doc) {
    m_Ui.SetFrame(this);
    SetIcon(quillmere_res::AppIcon(ui_res::kAppIcon));
    if (auto bar = quillmere_res::MenuBar(ui_res::kMainMenu))
        SetMenuBar(bar.release());
    Bind(wxEVT_MENU, &CMainFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUi, this);
    Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CMainFrame::OnToolDropDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMainFrame::OnCharHook, this);
    Bind(wxEVT_CHILD_FOCUS, &CMainFrame::OnChildFocus, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        OnMoveOrSize();
        e.Skip();
    });
    Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
        OnSysColourOrFont();
        e.Skip();
    });
    m_bCreated = CreateBars() && CreatePanes();
}

CMainFrame::~CMainFrame() {
    m_Aui.UnInit();
    m_Ui.SetFrame(nullptr);
}

CDocListView* CMainFrame::GetListView() {
    return m_pListView;
}

CDocTreeView* CMainFrame::GetTreeView() {
    return m_pTreeView;
}

bool CMainFrame::CreateBars() {
    m_Aui.SetManagedWindow(this);
    m_pToolBar = new wxAuiToolBar(this, WxId(ui_ctl::kToolbar), wxDefaultPosition, wxDefaultSize,
                                  wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_GRIPPER);
    m_pToolBar->SetToolBitmapSize(wxSize(32, 32));
    for (const ToolButton& b : kToolbar) {
        if (b.command == 0) {
            m_pToolBar->AddSeparator();
            continue;
        }
        const wxBitmap image = quillmere_res::Bitmap(b.bitmap, 32);
        if (!image.IsOk())
            return false;
        m_pToolBar->AddTool(WxId(b.command), wxEmptyString, image, Tooltip(b.command));
        if (b.style == kWholeDropDown || b.style == kSplitDropDown)
            m_pToolBar->SetToolDropDown(WxId(b.command), true);
    }
    m_pToolBar->Realize();

    m_pSearchBar = new CTpDlgBar();
    if (!m_pSearchBar->Create(this))
        return false;
    m_pSearchBar->Edit()->Bind(wxEVT_TEXT, &CMainFrame::OnSearchChanged, this);

    m_Aui.AddPane(m_pToolBar, wxAuiPaneInfo()
                                  .Name(kToolBarPane)
                                  .ToolbarPane()
                                  .Top()
                                  .Row(0)
                                  .Position(0)
                                  .Gripper()
                                  .LeftDockable(false)
                                  .RightDockable(false));
    m_Aui.AddPane(m_pSearchBar, wxAuiPaneInfo()
                                    .Name(kSearchBarPane)
                                    .ToolbarPane()
                                    .Top()
                                    .Row(0)
                                    .Position(1)
                                    .Gripper()
                                    .MinSize(m_pSearchBar->GetSize())
                                    .BestSize(m_pSearchBar->GetSize())
                                    .LeftDockable(false)
                                    .RightDockable(false));
    if (!CreateStatusBar(1, wxSTB_DEFAULT_STYLE, WxId(ui_ctl::kStatusBar)))
        return false;

    // The bars as they were left: first the flags, then the arrangement.
    const CBarsVisible bars = m_Profile.ReadBars();
    m_bToolBarShown = bars.m_bToolBar != 0;
    m_bSearchBarShown = bars.m_bSearchBar != 0;
    m_Aui.GetPane(kToolBarPane).Show(m_bToolBarShown != 0);
    m_Aui.GetPane(kSearchBarPane).Show(m_bSearchBarShown != 0);
    return true;
}

bool CMainFrame::CreatePanes() {
    const std::optional<CFrameProfile::Saved> saved = m_Profile.ReadPlacement();
    const CPaneSize tree = saved ? saved->tree : kDefaultTree;
    const CPaneSize list = saved ? saved->list : kDefaultList;

    m_pOuter = new CVydSplitterWnd(this, [this] { FitTree(); });
    m_pOuter->SetMinimumPaneSize(1);
    m_pTreeView = new CVydTreeView(m_pOuter, *this);
    m_pInner = new wxSplitterWindow(m_pOuter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                    wxSP_3D | wxSP_LIVE_UPDATE);
    // The inner splitter keeps its own double click, which never unsplits
    // while a pane has a minimum size.
    m_pInner->SetMinimumPaneSize(1);
    m_pListView = new CVydListView(m_pInner, *this);
    m_pDetailView = new CVydDetailView(m_pInner);
    if (!m_pTreeView || !m_pListView || !m_pDetailView)
        return false;
    TrackActivation(m_pListView, View::kList);
    TrackActivation(m_pTreeView, View::kTree);
    m_pInner->SplitHorizontally(m_pListView, m_pDetailView, std::max(list.cy, 1));
    m_pOuter->SplitVertically(m_pTreeView, m_pInner, std::max(tree.cx, 1));
    m_Aui.AddPane(m_pOuter, wxAuiPaneInfo().Name(kPanes).CenterPane());

    const std::string state = m_Profile.ReadBarState();
    if (!state.empty())
        m_Aui.LoadPerspective(wxString::FromUTF8(state.c_str()), false);
    // The arrangement may have shown or hidden a bar: the flags follow it.
    m_bToolBarShown = m_Aui.GetPane(kToolBarPane).IsShown();
    m_bSearchBarShown = m_Aui.GetPane(kSearchBarPane).IsShown();
    m_Aui.Update();

    m_pTreeView->OnInitialUpdate();
    m_pListView->OnInitialUpdate();
    // At a first start the tree pane shows its widest item whole in the
    // display's font (a larger desktop font needs more than its width).
    if (!saved)
        m_pOuter->SetSashPosition(std::max(tree.cx, m_pTreeView->GetFitWidth()));
    KeepTreeWidth(m_pOuter->GetSashPosition());
    PlaceWindow(saved ? std::optional<CFrameProfile::Saved>(saved) : std::nullopt);
    return true;
}

void CMainFrame::PlaceWindow(const std::optional<CFrameProfile::Saved>& saved) {
    const wxRect work = wxDisplay(0u).GetClientArea();
    const CProfileRect area = RectOf(work);
    const CFramePlacement p =
        PlaceFrame(saved ? std::optional<CWindowPlacement>(saved->placement) : std::nullopt, area);
    CProfileRect r = p.m_rcWindow;
    if (p.m_bCentre && !p.m_bSizeGiven) {
        // The first view shows the tree and every column of the list beside
        // it, as far as the work area has room.
        const wxSize size(std::max(GetSize().x, FirstViewWidth()), GetSize().y);
        r = CentreOn(area, int32_t(std::min<int64_t>(size.x, area.Width())),
                     int32_t(std::min<int64_t>(size.y, area.Height())));
    }
    // No window is larger than the toolkit's coordinates reach.
    constexpr int64_t kLargest = 32767;
    SetSize(r.left, r.top, int(std::min(r.Width(), kLargest)), int(std::min(r.Height(), kLargest)));
    m_rcNormal = r;
    if (p.m_bMaximize)
        Maximize(true);
}

int CMainFrame::FirstViewWidth() const {
    if (m_pListView == nullptr)
        return 0;
    // What the list's columns take side by side, with the list's borders
    // and its vertical scroll bar's room (a longer book shows one).
    int columns = 0;
    for (int i = 0; i < m_pListView->GetColumnCount(); ++i)
        columns += m_pListView->GetColumnWidth(i);
    const wxSize list = m_pListView->GetSize();
    const int list_width = columns + (list.x - m_pListView->GetClientSize().x) +
                           wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pListView);
    // Everything else of the window beside the list pane (the tree pane,
    // the sash, the splitters' borders and the window's frame) as laid out
    // now.
    return GetSize().x - list.x + list_width;
}

void CMainFrame::KeepTreeWidth(int width) {
    m_nTreeWidth = width;
    m_bTreeNarrowed = false;
    if (m_bKeepingTree)
        return;
    m_bKeepingTree = true;
    // While the toolkit first shows the window it can pass through sizes
    // narrower than the tree pane, and the splitter then narrows the pane
    // for good. A pane narrowed so gets its width back once the window is
    // wide enough again; one the user moved keeps where they put it.
    m_pOuter->Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, [this](wxSplitterEvent& e) {
        e.Skip();
        if (m_pOuter->GetClientSize().x <= m_nTreeWidth + m_pOuter->GetSashSize())
            m_bTreeNarrowed = true;
        else
            m_nTreeWidth = 0;
    });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        if (m_nTreeWidth <= 0 || !m_bTreeNarrowed ||
            m_pOuter->GetClientSize().x <= m_nTreeWidth + m_pOuter->GetSashSize())
            return;
        m_bTreeNarrowed = false;
        m_pOuter->SetSashPosition(m_nTreeWidth);
    });
}

void CMainFrame::OnMoveOrSize() {
    if (!IsMaximized() && !IsIconized() && IsShown())
        m_rcNormal = RectOf(GetRect());
}

CWindowPlacement CMainFrame::CurrentPlacement() const {
    CWindowPlacement p;
    p.m_nShowCmd = IsMaximized()  ? CWindowPlacement::kShowMaximized
                   : IsIconized() ? CWindowPlacement::kShowMinimized
                                  : CWindowPlacement::kShowNormal;
    p.m_rcNormal = p.m_nShowCmd == CWindowPlacement::kShowNormal ? RectOf(GetRect()) : m_rcNormal;
    return p;
}

CPaneSize CMainFrame::TreePaneSize() const {
    const wxSize s = m_pTreeView ? m_pTreeView->GetSize() : wxSize();
    return {s.x, s.y};
}

CPaneSize CMainFrame::ListPaneSize() const {
    const wxSize s = m_pListView ? m_pListView->GetSize() : wxSize();
    return {s.x, s.y};
}

std::u16string CMainFrame::GetSearchText() const {
    return m_pSearchBar && m_pSearchBar->Edit() ? kv::ui::FromWx(m_pSearchBar->Edit()->GetValue())
                                                : std::u16string();
}

void CMainFrame::SetStatusText16(const std::u16string& text) {
    if (GetStatusBar())
        SetStatusText(ToWx(text), 0);
}

bool CMainFrame::PasteEnabled(int category) {
    return m_pDoc != nullptr && m_Ui.GetDialogs().IsPasteEnabled(
                                    m_pDoc->m_ClipData, m_pDoc->m_bDeviceDataRead != 0, category);
}

bool CMainFrame::CopyMenuItems(int before, wxMenu& target, const wxMenu& source) {
    size_t at = target.GetMenuItemCount();
    if (before != 0) {
        size_t pos = 0;
        if (target.FindChildItem(WxId(before), &pos) == nullptr)
            return false;
        at = pos;
    }
    for (const wxMenuItem* item : source.GetMenuItems()) {
        wxMenuItem* made = nullptr;
        if (item->IsSeparator()) {
            made = target.InsertSeparator(at);
        } else if (wxMenu* sub = item->GetSubMenu()) {
            auto copy = std::make_unique<wxMenu>();
            if (!CopyMenuItems(0, *copy, *sub))
                return false;
            made = target.Insert(at, wxID_ANY, item->GetItemLabel(), copy.release());
        } else {
            made = target.Insert(at, item->GetId(), item->GetItemLabel(), item->GetHelp(),
                                 item->GetKind());
            if (made) {
                made->Enable(item->IsEnabled());
                if (item->IsCheckable())
                    made->Check(item->IsChecked());
            }
        }
        if (made == nullptr)
            return false;
        ++at;
    }
    return true;
}

std::unique_ptr<wxMenu> CMainFrame::TakeSubMenu(wxMenu* menu, size_t index) {
    if (SubMenuAt(menu, index) == nullptr)
        return nullptr;
    wxMenuItem* item = menu->Remove(menu->FindItemByPosition(index));
    std::unique_ptr<wxMenu> sub(item->GetSubMenu());
    item->SetSubMenu(nullptr);
    delete item;
    sub->SetParent(nullptr);
    return sub;
}

bool CMainFrame::BuildNewMenu(std::unique_ptr<wxMenu>& target, int category, bool device_data,
                              bool without_paste) {
    if (category == doc_category::kServer && device_data) {
        target = quillmere_res::Menu(ui_res::kServerMenu);
        wxMenu* inner = SubMenuAt(target.get(), 0);
        if (inner == nullptr)
            return false;
        if (without_paste) {
            inner->Delete(WxId(doc_cmd::kPaste));
            // The separator that stood before Paste.
            if (inner->GetMenuItemCount() > 0) {
                wxMenuItem* last = inner->FindItemByPosition(inner->GetMenuItemCount() - 1);
                if (last->IsSeparator())
                    inner->Delete(last);
            }
        }
        return true;
    }
    if (!device_data && category != doc_category::kAddressBooks && category != doc_category::kPcFax)
        return false;
    target = quillmere_res::Menu(ui_res::kNewTarget);
    const auto printer = quillmere_res::Menu(ui_res::kNewPrinterSource);
    const auto pc_fax = quillmere_res::Menu(ui_res::kNewPcFaxSource);
    wxMenu* news = SubMenuAt(SubMenuAt(target.get(), 0), 0);
    if (news == nullptr || !printer || !pc_fax)
        return false;
    // What goes in front of the placeholder: the sources' own popups for the
    // root, their contents further down.
    wxMenu* printer_new = SubMenuAt(printer.get(), 0);
    wxMenu* pc_fax_new = SubMenuAt(pc_fax.get(), 0);
    bool copied = false;
    switch (category) {
    case doc_category::kAddressBooks:
        copied = (!device_data || CopyMenuItems(ui_cmd::kPlaceholder, *news, *printer)) &&
                 CopyMenuItems(ui_cmd::kPlaceholder, *news, *pc_fax);
        break;
    case doc_category::kPrinter:
        copied = printer_new && CopyMenuItems(ui_cmd::kPlaceholder, *news, *printer_new);
        break;
    case doc_category::kFax:
    case doc_category::kEmail: {
        wxMenu* kind = SubMenuAt(printer_new, category == doc_category::kFax ? 0 : 1);
        copied = kind && CopyMenuItems(ui_cmd::kPlaceholder, *news, *kind);
        break;
    }
    case doc_category::kPcFax:
        copied = pc_fax_new && CopyMenuItems(ui_cmd::kPlaceholder, *news, *pc_fax_new);
        break;
    default:
        return false;
    }
    if (!copied)
        return false;
    news->Delete(WxId(ui_cmd::kPlaceholder));
    return true;
}

void CMainFrame::FitTree() {
    if (m_pTreeView == nullptr || m_pOuter == nullptr)
        return;
    m_pOuter->SetSashPosition(std::max(m_pTreeView->GetFitWidth(), 10));
    KeepTreeWidth(m_pOuter->GetSashPosition());
}

int CMainFrame::CloseIfSaved(bool modal_dialog_open) {
    // A dialog open over the window holds what the user is typing.
    if (modal_dialog_open)
        return 0;
    if (m_pDoc && (m_pDoc->m_bPcFaxModified || m_pDoc->m_bPrinterModified))
        return 0;
    // After the answer has gone; a dialog opened meanwhile ends first.
    CallAfter([this] {
        kv::ui::EndModalDialogs([frame = wxWeakRef<CMainFrame>(this)] {
            if (frame && !frame->IsClosing())
                frame->Close();
        });
    });
    return 1;
}

void CMainFrame::RaiseFromSecondStart() {
    if (IsIconized() && IsShown())
        Iconize(false);
    Raise();
}

void CMainFrame::ActivateView(View view) {
    wxWindow* pane = view == View::kTree     ? static_cast<wxWindow*>(m_pTreeView)
                     : view == View::kDetail ? static_cast<wxWindow*>(m_pDetailView)
                                             : static_cast<wxWindow*>(m_pListView);
    m_ActiveView = view;
    if (pane)
        pane->SetFocus();
}

void CMainFrame::OnChildFocus(wxChildFocusEvent& event) {
    event.Skip();
    for (wxWindow* w = event.GetWindow(); w != nullptr && w != this; w = w->GetParent()) {
        if (w == m_pTreeView) {
            m_ActiveView = View::kTree;
            return;
        }
        if (w == m_pListView) {
            m_ActiveView = View::kList;
            return;
        }
        if (w == m_pDetailView) {
            m_ActiveView = View::kDetail;
            return;
        }
    }
}

void CMainFrame::TrackActivation(wxWindow* pane, View view) {
    // The frame's child-focus handler never hears of a click into the
    // generic list's inner window, though that window takes the focus: the
    // pane's own focus event tells. A press counts too, since it selects
    // the rows that Copy and Delete then act on whether or not the focus
    // moves (it stays where it is in a window that is not the active one).
    const auto activate = [this, view](wxEvent& e) {
        m_ActiveView = view;
        e.Skip();
    };
    const std::function<void(wxWindow*)> bind = [&](wxWindow* w) {
        w->Bind(wxEVT_SET_FOCUS, activate);
        for (const auto& press : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN})
            w->Bind(press, activate);
        for (wxWindow* child : w->GetChildren())
            bind(child);
    };
    bind(pane);
}

void CMainFrame::OnCharHook(wxKeyEvent& event) {
    // Esc ends a drag of the list's rows without a drop.
    if (event.GetKeyCode() == WXK_ESCAPE && m_pListView && m_pListView->IsDragging()) {
        m_pListView->EndDrag();
        return;
    }
    wxWindow* focus = FindFocus();
    wxTextCtrl* search = m_pSearchBar ? m_pSearchBar->Edit() : nullptr;
    if (focus != nullptr && focus == search) {
        // Enter searches in both search modes, then goes on as usual.
        if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
            if (m_pListView)
                m_pListView->RefreshList();
        event.Skip();
        return;
    }
    if (event.GetKeyCode() == WXK_TAB && !event.ControlDown() && !event.AltDown()) {
        // Tab goes between tree and list; the detail pane gives way to the tree.
        ActivateView(m_ActiveView == View::kTree ? View::kList : View::kTree);
        return;
    }
    event.Skip();
}

void CMainFrame::OnSearchChanged(wxCommandEvent& event) {
    event.Skip();
    if (m_pDoc == nullptr || m_pListView == nullptr)
        return;
    _CONFIGDATA config;
    m_pDoc->m_UserInfo.ReadConfig(config);
    if (config.m_nSearchMode == 1)
        m_pListView->RefreshList();
}

bool CMainFrame::RouteCommand(int id) {
    // The active view first, then the document, the frame and the application.
    if (id == ui_cmd::kSelectAll) {
        if (m_ActiveView != View::kList || m_pListView == nullptr)
            return false;
        m_pListView->SelectAllRows();
        return true;
    }
    if (m_pDoc && IsDocumentCommand(id) && m_pDoc->OnCommand(uint32_t(id)))
        return true;
    switch (id) {
    case ui_cmd::kToolbarStandard:
        m_bToolBarShown = !m_bToolBarShown;
        m_Aui.GetPane(kToolBarPane).Show(m_bToolBarShown != 0);
        m_Aui.Update();
        return true;
    case ui_cmd::kToolbarSearch:
        m_bSearchBarShown = !m_bSearchBarShown;
        m_Aui.GetPane(kSearchBarPane).Show(m_bSearchBarShown != 0);
        m_Aui.Update();
        return true;
    case ui_cmd::kViewStatusBar:
        if (wxStatusBar* bar = GetStatusBar()) {
            bar->Show(!bar->IsShown());
            SendSizeEvent();
        }
        return true;
    case ui_cmd::kHelp:
        kv::ui::ShowHelp({true, m_Ui.HelpBook(), 0, 0});
        return true;
    case ui_cmd::kAppExit:
        Close();
        return true;
    case ui_cmd::kAppAbout: {
        CAboutDlg about(this);
        about.DoModal();
        return true;
    }
    default:
        return false;
    }
}

void CMainFrame::OnMenu(wxCommandEvent& event) {
    const int id = CommandOf(event.GetId());
    // The whole drop-down buttons show their menu wherever they are pressed.
    if (id == doc_cmd::kNewPrinterButton || id == doc_cmd::kNewPcFaxButton) {
        ShowDropDown(id, m_pToolBar);
        return;
    }
    if (!RouteCommand(id))
        event.Skip();
}

void CMainFrame::OnUpdateUi(wxUpdateUIEvent& event) {
    const int id = CommandOf(event.GetId());
    if (id == ui_cmd::kSelectAll) {
        event.Enable(m_ActiveView == View::kList && m_pListView && m_pListView->GetItemCount() > 0);
        return;
    }
    if (m_pDoc && IsDocumentCommand(id)) {
        const CCmdUiState state = m_pDoc->OnUpdateCommand(uint32_t(id));
        event.Enable(state.m_bEnabled);
        if (IsCheckable(id))
            event.Check(state.m_bChecked);
        return;
    }
    switch (id) {
    case ui_cmd::kToolbarStandard:
        event.Enable(true);
        event.Check(m_bToolBarShown != 0);
        return;
    case ui_cmd::kToolbarSearch:
        event.Enable(true);
        event.Check(m_bSearchBarShown != 0);
        return;
    case ui_cmd::kViewStatusBar:
        event.Enable(GetStatusBar() != nullptr);
        event.Check(GetStatusBar() && GetStatusBar()->IsShown());
        return;
    case ui_cmd::kHelp:
    case ui_cmd::kAppExit:
    case ui_cmd::kAppAbout:
        event.Enable(true);
        return;
    default:
        event.Skip();
    }
}

void CMainFrame::ShowDropDown(int id, wxAuiToolBar* bar) {
    uint32_t menu_id = ui_res::kDummyMenu;
    for (const ToolButton& b : kToolbar)
        if (b.command == id && b.menu != 0)
            menu_id = b.menu;
    auto menu = quillmere_res::Menu(menu_id);
    const std::unique_ptr<wxMenu> shown = TakeSubMenu(menu.get(), 0);
    if (!shown || bar == nullptr)
        return;
    // Left-aligned below the button.
    const wxRect r = bar->GetToolRect(WxId(id));
    bar->PopupMenu(shown.get(), r.GetBottomLeft());
}

void CMainFrame::OnToolDropDown(wxAuiToolBarEvent& event) {
    if (event.IsDropDownClicked())
        ShowDropDown(CommandOf(event.GetId()), m_pToolBar);
    else
        event.Skip();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    // Unsaved changes: save, discard or stay. Cancel stays with nothing
    // written to the profile.
    m_bClosing = true;
    const bool stay = m_pDoc && !m_pDoc->ConfirmSaveOnClose() && event.CanVeto();
    m_bClosing = false;
    if (stay) {
        event.Veto();
        return;
    }
    // Each group of values stops at its first failure; a failure is silent.
    m_Profile.WritePlacement(CurrentPlacement(), TreePaneSize(), ListPaneSize());
    if (m_Profile.WriteBars({m_bToolBarShown, m_bSearchBarShown}))
        m_Profile.WriteBarState(m_Aui.SavePerspective().utf8_string());
    m_bClosed = true;
    Destroy();
}

void CMainFrame::OnSysColourOrFont() {
    if (m_pDetailView)
        m_pDetailView->RequestLayout(true, true);
}
