/*
 * Presents the address books as a fixed tree and turns clicks on it into commands for the main
 * frame. OnInitialUpdate has to run first, since it fills the item array through which categories
 * and tree items are translated into each other. A changed selection refreshes the list. A context
 * menu request selects its item and remembers it, and a command chosen later from that menu is
 * resolved against the remembered item. The document's printer flag decides both the pictures and
 * which new-record commands are offered.
 */
#include "AddressBook/ui/tree_view.h"

#include <wx/imaglist.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/wx_text.h"

namespace {

// Icons of the image list, in index order.
constexpr uint32_t kIcons[] = {128, 134, 133, 132, 135, 131, 149, 150, 151, 152};
// The image of each category's item while the printer book is there, and not.
constexpr int kOnline[6] = {0, 1, 2, 3, 4, 5};
// Only the four printer book items (categories 2 to 5) change to images 6 to 9; the root and the
// PC-fax book look the same either way.
constexpr int kOffline[6] = {0, 6, 7, 8, 9, 5};

} // namespace

CVydTreeView::CVydTreeView(wxWindow* parent, CMainFrame& frame)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_NO_BUTTONS | wxTR_SINGLE | wxBORDER_SUNKEN),
      m_Frame(frame) {
    Bind(wxEVT_TREE_SEL_CHANGED, &CVydTreeView::OnSelChanged, this);
    Bind(wxEVT_TREE_ITEM_COLLAPSING, &CVydTreeView::OnCollapsing, this);
    Bind(wxEVT_RIGHT_UP, &CVydTreeView::OnRightUp, this);
    Bind(wxEVT_CONTEXT_MENU, &CVydTreeView::OnContextMenu, this);
    Bind(wxEVT_LEFT_DCLICK, &CVydTreeView::OnDoubleClick, this);
    // One handler takes the whole id range and tells entry from group by the id.
    Bind(wxEVT_MENU, &CVydTreeView::OnTreeCommand, this, WxId(ui_cmd::kTreeNewEntry),
         WxId(ui_cmd::kTreeNewGroup));
    // The context menus keep the states they were built with.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
}

void CVydTreeView::OnInitialUpdate() {
    // The images must be added in the order of kIcons, because kOnline and kOffline refer to them
    // by index. AssignImageList then hands the list to the tree, which deletes it.
    auto* images = new wxImageList(32, 32, true, 6);
    for (uint32_t icon : kIcons)
        images->Add(quillmere_res::Icon(icon, 32));
    AssignImageList(images);
    auto title = [](int category) {
        return kv::ui::ToWx(AdrLoadString(ui_string::kTreeTitleBase + uint32_t(category - 1)));
    };
    // Category c is kept at index c - 1, and the lookups in both directions depend on it.
    // Categories 3 to 5 hang under item 2, so that one has to exist before the loop.
    m_Items[0] = AddRoot(title(1));
    m_Items[1] = AppendItem(m_Items[0], title(2));
    for (int c = 3; c <= 5; ++c)
        m_Items[c - 1] = AppendItem(m_Items[1], title(c));
    m_Items[5] = AppendItem(m_Items[0], title(6));
    UpdateCategoryImages();
    Expand(m_Items[0]);
    Expand(m_Items[1]);
}

// Without a document the printer book counts as present, so the tree starts with the online
// pictures.
bool CVydTreeView::PrinterPresent() const {
    const CQuillmereDoc* doc = m_Frame.GetDocument();
    return doc == nullptr || doc->m_bPrinterOnline != 0;
}

void CVydTreeView::UpdateCategoryImages() {
    const int* images = PrinterPresent() ? kOnline : kOffline;
    for (int i = 0; i < 6; ++i) {
        // Items not created yet are skipped, so a call before the initial update does no harm.
        if (!m_Items[i].IsOk())
            continue;
        // Both states get the same picture, so selecting an item does not change its icon.
        SetItemImage(m_Items[i], images[i], wxTreeItemIcon_Normal);
        SetItemImage(m_Items[i], images[i], wxTreeItemIcon_Selected);
    }
}

// A linear search over the six items; an invalid or foreign item gives kNone, which callers must
// expect before using the result as an index.
int CVydTreeView::GetItemCategory(const wxTreeItemId& item) const {
    if (item.IsOk())
        for (int i = 0; i < 6; ++i)
            if (m_Items[i] == item)
                return i + 1;
    return doc_category::kNone;
}

int CVydTreeView::GetSelectedCategory() {
    return GetItemCategory(GetSelection());
}

wxTreeItemId CVydTreeView::CategoryItem(int category) const {
    return category >= 1 && category <= 6 ? m_Items[category - 1] : wxTreeItemId();
}

void CVydTreeView::GetCategoryItem(int category) {
    if (const wxTreeItemId item = CategoryItem(category); item.IsOk())
        SelectItem(item);
}

int CVydTreeView::GetFitWidth() {
    int widest = 0;
    for (const wxTreeItemId& item : m_Items) {
        wxRect r;
        // GetRight is the last pixel inside the rectangle, hence the 1 before the margin of 5: a
        // text at x 40 and 100 wide ends at 139 and needs 145. Items without a rectangle are left
        // out, and the result is 0 when none has one.
        if (item.IsOk() && GetBoundingRect(item, r, true))
            widest = std::max(widest, r.GetRight() + 1 + 5);
    }
    return widest;
}

void CVydTreeView::OnSelChanged(wxTreeEvent& event) {
    // The refilled list has no selection, which empties the detail pane.
    if (CVydListView* list = m_Frame.ListView())
        list->RefreshList();
    event.Skip();
}

void CVydTreeView::OnCollapsing(wxTreeEvent& event) {
    // Both parents are expanded once at the start, and refusing each collapse keeps them so, also
    // when a double click would toggle them.
    event.Veto();
}

void CVydTreeView::OnRightUp(wxMouseEvent& event) {
    // The event is not skipped, so its handling ends here. The position is converted because
    // ShowContextMenu expects screen co-ordinates.
    ShowContextMenu(ClientToScreen(event.GetPosition()));
}

void CVydTreeView::OnContextMenu(wxContextMenuEvent& event) {
    ShowContextMenu(event.GetPosition());
}

// Works in two stages: first it settles the item and the opening point, then it builds the menu
// for that item's category. A null result can come after the selection has already moved, for
// instance when the category has no menu.
std::unique_ptr<wxMenu> CVydTreeView::BuildContextMenu(const wxPoint& screen, wxPoint& at) {
    // A click in the tree makes it the active view.
    m_Frame.ActivateView(CDocFrame::View::kTree);
    const bool keyboard = screen == wxDefaultPosition;
    const wxPoint cursor = ScreenToClient(wxGetMousePosition());
    m_LastMenuPoint = cursor;
    int flags = 0;
    const wxTreeItemId hit = HitTest(cursor, flags);
    // The indent and the space right of the label count as the item too, so a click anywhere along
    // its row hits it.
    const bool on_item =
        hit.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL |
                                wxTREE_HITTEST_ONITEMINDENT | wxTREE_HITTEST_ONITEMRIGHT)) != 0;
    wxTreeItemId item;
    wxRect text;
    if (!on_item) {
        // Below the items: the item of the previous menu, at the right end
        // of its text.
        item = m_LastMenuItem;
        // Before the first context menu there is no remembered item, and a click on empty space
        // then opens nothing.
        if (!item.IsOk() || !GetBoundingRect(item, text, true))
            return nullptr;
        at = wxPoint(text.GetRight(), text.GetBottom() - text.height / 2);
    } else if (keyboard) {
        item = GetSelection();
        if (!item.IsOk() || !GetBoundingRect(item, text, true))
            return nullptr;
        // The menu opens at half the text's height: a rectangle from 40 to 59 is 20 high, which
        // gives 59 - 10 = 49.
        at = wxPoint(text.GetLeft(), text.GetBottom() - text.height / 2);
    } else {
        item = hit;
        at = ScreenToClient(screen);
    }
    // OnTreeCommand reads this item when a command arrives, so it must be set before the menu is
    // shown.
    m_LastMenuItem = item;
    SelectItem(item);
    CQuillmereDoc* doc = m_Frame.GetDocument();
    if (doc == nullptr)
        return nullptr;

    const int category = GetItemCategory(item);
    const bool printer = doc->m_bPrinterOnline != 0;
    std::unique_ptr<wxMenu> menu;
    // While the printer book is away, the PC-fax book still gets its full menu, the root gets a
    // reduced one below, and categories 2 to 5 get none.
    if (printer || category == doc_category::kPcFax) {
        std::unique_ptr<wxMenu> news;
        if (category == doc_category::kServer) {
            // The server category uses the frame's menu directly; the others start from a menu
            // resource whose first submenu receives the items the frame built.
            if (!m_Frame.BuildNewMenu(menu, category, true, false))
                return nullptr;
        } else if (m_Frame.BuildNewMenu(news, category, printer, false)) {
            menu = quillmere_res::Menu(category == doc_category::kEmail ? ui_res::kTreeEmailMenu
                                                                        : ui_res::kTreeMenu);
            wxMenuItem* inner =
                menu && menu->GetMenuItemCount() > 0 ? menu->FindItemByPosition(0) : nullptr;
            wxMenuItem* made = news->GetMenuItemCount() > 0 ? news->FindItemByPosition(0) : nullptr;
            if (inner == nullptr || inner->GetSubMenu() == nullptr || made == nullptr ||
                made->GetSubMenu() == nullptr ||
                !CMainFrame::CopyMenuItems(ui_cmd::kPlaceholder, *inner->GetSubMenu(),
                                           *made->GetSubMenu()))
                return nullptr;
            // The copy above is given the placeholder's id, so the placeholder may go only after
            // the copy has succeeded.
            inner->GetSubMenu()->Delete(WxId(ui_cmd::kPlaceholder));
        } else {
            return nullptr;
        }
        // Paste only where the copy buffer fits.
        const bool paste = m_Frame.PasteEnabled(category);
        menu->Enable(WxId(doc_cmd::kPaste), paste);
    } else if (category == doc_category::kAddressBooks) {
        if (!m_Frame.BuildNewMenu(menu, category, false, true))
            return nullptr;
    } else {
        return nullptr;
    }
    return menu;
}

void CVydTreeView::ShowContextMenu(const wxPoint& screen) {
    wxPoint at;
    std::unique_ptr<wxMenu> menu = BuildContextMenu(screen, at);
    // The popup's first submenu; its commands come back to the frame.
    const std::unique_ptr<wxMenu> shown = CMainFrame::TakeSubMenu(menu.get(), 0);
    // PopupMenu returns once the menu is closed, so the menu can be destroyed when this function
    // ends.
    if (shown)
        PopupMenu(shown.get(), at);
}

void CVydTreeView::Send(int id) {
    m_Frame.RouteCommand(id);
}

void CVydTreeView::OnDoubleClick(wxMouseEvent& event) {
    CQuillmereDoc* doc = m_Frame.GetDocument();
    if (doc != nullptr) {
        int flags = 0;
        const int category = GetItemCategory(HitTest(event.GetPosition(), flags));
        const bool shift = event.ShiftDown();
        const bool printer = doc->m_bPrinterOnline != 0;
        // 0 stands for no command. It remains for the two parent items, for a click beside the
        // items, and for printer categories while the printer book is away.
        int command = 0;
        switch (category) {
        case doc_category::kFax:
            command = printer ? (shift ? doc_cmd::kNewFaxGroup : doc_cmd::kNewFaxMember) : 0;
            break;
        case doc_category::kEmail:
            command = printer ? (shift ? doc_cmd::kNewEmailGroup : doc_cmd::kNewEmailMember) : 0;
            break;
        case doc_category::kServer:
            // Shift makes no difference here, as there is no group command for servers.
            command = printer ? doc_cmd::kNewServerMember : 0;
            break;
        case doc_category::kPcFax:
            command = shift ? doc_cmd::kNewPcFaxGroup : doc_cmd::kNewPcFaxMember;
            break;
        default:
            break;
        }
        if (command != 0)
            Send(command);
    }
    // The default handling toggles the item, which the collapse veto stops.
    event.Skip();
}

void CVydTreeView::OnTreeCommand(wxCommandEvent& event) {
    // The category comes from the item the menu was opened for, not from the current selection.
    const int category = GetItemCategory(m_LastMenuItem);
    int command = 0;
    if (CommandOf(event.GetId()) == ui_cmd::kTreeNewEntry) {
        static constexpr int kEntry[7] = {0,
                                          0,
                                          0,
                                          doc_cmd::kNewFaxMember,
                                          doc_cmd::kNewEmailMember,
                                          doc_cmd::kNewServerMember,
                                          doc_cmd::kNewPcFaxMember};
        // The tables are indexed by category itself, so slots 0 to 2 hold no command. The bound
        // keeps a code above 6, such as that of an unknown item, from reading past the end.
        command = category <= 6 ? kEntry[category] : 0;
    } else {
        static constexpr int kGroup[7] = {
            0, 0, 0, doc_cmd::kNewFaxGroup, doc_cmd::kNewEmailGroup, 0, doc_cmd::kNewPcFaxGroup};
        command = category <= 6 ? kGroup[category] : 0;
    }
    if (command != 0)
        Send(command);
}
