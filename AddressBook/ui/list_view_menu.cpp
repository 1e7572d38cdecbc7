// The list's context menus: menu 172 for the selected rows, with the groups
// of their kind to add them to, and menu 171 with the New commands of the
// category when nothing is selected. The list decides the enabling of their
// items and handles the group commands; the rest go the usual way.
#include "AddressBook/doc/clip_data.h"
#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kFaxEntry = 0x00010000;
constexpr uint32_t kEmailEntry = 0x00020000;
constexpr uint32_t kPcFaxEntry = 0x00080000;

// An entry has a bit set in its second-highest byte and none in the top byte. 0x00020000 passes; a
// kind with any bit in the top byte does not, nor does 0.
bool IsEntry(uint32_t kind) {
    return (kind & 0x00FF0000) != 0 && (kind & 0xFF000000) == 0;
}

// Whether the book holds the fax, e-mail or PC-fax entry of code; other
// kinds are not looked for.
bool EntryMissing(const CAdrData& book, uint32_t code) {
    // True means the lookup by id found nothing, so the row's code no longer leads to an entry. A
    // kind outside the three gives false, which lets such rows through the caller's check.
    const uint16_t id = row_code::IdOf(code);
    switch (code & 0xFFFF0000) {
    case kFaxEntry:
        return book.m_FaxMembers.Lookup(id) == nullptr;
    case kEmailEntry:
        return book.m_EmailMembers.Lookup(id) == nullptr;
    case kPcFaxEntry:
        return book.m_PcFaxMembers.Lookup(id) == nullptr;
    default:
        return false;
    }
}

// Order does not matter, and two equal kinds are no pair: the caller tests equality itself.
bool FaxPair(uint32_t a, uint32_t b) {
    return (a == kFaxEntry && b == kPcFaxEntry) || (a == kPcFaxEntry && b == kFaxEntry);
}

// Goes down into submenus, so the group commands are noted too. An item that opens a submenu is
// not entered under its own id, only the items inside it are.
void NoteEnabling(const wxMenu& menu, std::map<int, bool>& out) {
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (const wxMenu* sub = item->GetSubMenu())
            NoteEnabling(*sub, out);
        else
            out[item->GetId()] = item->IsEnabled();
    }
}

} // namespace

// Appends to two parallel vectors, which the caller must have emptied: the position in one is the
// position in the other. A member kind of 0 adds nothing, and the menu then gets no submenu.
void CVydListView::BuildGroupList(const CAdrData& book) {
    auto add = [&](const auto& map) {
        using Map = std::decay_t<decltype(map)>;
        // Ids can have gaps. With groups 2 and 5 only, they land at positions 0 and 1, so the
        // command kFirstGroupCommand + 1 means group 5.
        for (uint16_t id = 1; id <= Map::kMaxKey; ++id)
            if (const auto* group = map.Lookup(id)) {
                m_GroupNames.push_back(group->GetName());
                m_GroupIds.push_back(id);
            }
    };
    switch (m_dwMemberKind) {
    case kFaxEntry:
        add(book.m_FaxGroups);
        break;
    case kEmailEntry:
        add(book.m_EmailGroups);
        break;
    case kPcFaxEntry:
        add(book.m_PcFaxGroups);
        break;
    default:
        break;
    }
}

std::unique_ptr<wxMenu> CVydListView::BuildContextMenu(const wxPoint& screen, wxPoint& at) {
    // These members outlive the menu: OnGroupCommand reads them when a group is chosen. They are
    // reset first so that an early return leaves no ids of the previous menu behind.
    m_GroupNames.clear();
    m_GroupIds.clear();
    m_SelectedIds.clear();
    m_dwMemberKind = 0;
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);

    std::unique_ptr<wxMenu> menu;
    if (!rows.empty()) {
        auto loaded = quillmere_res::Menu(ui_res::kRowsMenu);
        // Detaches the popup from the loaded menu, which is destroyed at the end of this block
        // while the popup lives on.
        menu = CMainFrame::TakeSubMenu(loaded.get(), 0);
        const CAdrData* book = Book();
        if (!menu || book == nullptr)
            return nullptr;
        if (rows.size() == 1) {
            const uint32_t code = RowCode(rows[0]);
            // The upper half of the code is the kind: 0x00020005 gives 0x00020000, an e-mail
            // entry.
            const uint32_t kind = code & 0xFFFF0000;
            // A single row that is not an entry still gets the menu, but with the member kind left
            // at 0 it gets no groups.
            if (IsEntry(kind)) {
                if (EntryMissing(*book, code))
                    return nullptr;
                m_dwMemberKind = kind;
                m_SelectedIds.push_back(row_code::IdOf(code));
            }
        } else {
            menu->Enable(WxId(doc_cmd::kEdit), false);
            bool submenu = true;
            uint32_t previous = 0;
            for (long row : rows) {
                const uint32_t code = RowCode(row);
                const uint32_t kind = code & 0xFFFF0000;
                // One row without a kind or without its entry in the book cancels the whole menu,
                // not just that row.
                if (kind == 0 || EntryMissing(*book, code))
                    return nullptr;
                if (!IsEntry(kind))
                    submenu = false;
                // Comparing neighbours is enough. Fax, PC-fax, fax keeps the submenu; an e-mail
                // row anywhere among them differs from its neighbour and drops it.
                if (previous != 0 && kind != previous && !FaxPair(kind, previous))
                    submenu = false;
                previous = kind;
            }
            // Copy as Edit > Copy has it: a group goes with entries of its kind.
            menu->Enable(WxId(doc_cmd::kCopy), IsCopyAllowed(GetSelectedRowCodes()));
            if (submenu) {
                // In a mix of fax and PC-fax rows the last row decides: its kind picks the groups
                // on offer, and only the ids of that kind are collected.
                m_dwMemberKind = previous;
                for (long row : rows)
                    if ((RowCode(row) & 0xFFFF0000) == previous)
                        m_SelectedIds.push_back(row_code::IdOf(RowCode(row)));
            }
        }
        BuildGroupList(*book);
        if (!m_GroupNames.empty()) {
            auto groups = std::make_unique<wxMenu>();
            for (size_t i = 0; i < m_GroupNames.size(); ++i)
                groups->Append(WxId(kFirstGroupCommand + int(i)), kv::ui::ToWx(m_GroupNames[i]));
            menu->AppendSeparator();
            // The menu takes ownership of the submenu, hence the release.
            menu->AppendSubMenu(groups.release(),
                                kv::ui::ToWx(AdrLoadString(ui_string::kCurrentMembership)));
        }
    } else {
        CQuillmereDoc* doc = Doc();
        CVydTreeView* tree = m_Frame.TreeView();
        if (doc == nullptr || tree == nullptr)
            return nullptr;
        auto loaded = quillmere_res::Menu(ui_res::kEmptyListMenu);
        menu = CMainFrame::TakeSubMenu(loaded.get(), 0);
        const int category = tree->GetSelectedCategory();
        std::unique_ptr<wxMenu> news;
        // Builds the New commands for the tree's category. A false return, as for a category
        // without New commands, means no context menu at all.
        if (!menu || !m_Frame.BuildNewMenu(news, category, doc->m_bPrinterOnline != 0, true))
            return nullptr;
        wxMenu* made =
            news->GetMenuItemCount() > 0 ? news->FindItemByPosition(0)->GetSubMenu() : nullptr;
        // The copies go in front of the placeholder, so it can be deleted only after they are in.
        if (made == nullptr || !CMainFrame::CopyMenuItems(ui_cmd::kPlaceholder, *menu, *made))
            return nullptr;
        menu->Delete(WxId(ui_cmd::kPlaceholder));
        if (GetItemCount() == 0) {
            menu->Enable(WxId(ui_cmd::kSelectAll), false);
            menu->Enable(WxId(doc_cmd::kSearch), false);
        }
        menu->Enable(WxId(doc_cmd::kPaste), m_Frame.PasteEnabled(category));
    }

    // A context menu event from the keyboard carries wxDefaultPosition instead of a mouse
    // position.
    if (screen != wxDefaultPosition) {
        at = ScreenToClient(screen);
    } else if (!rows.empty()) {
        // From the keyboard: the middle of the last selected row's picture.
        wxRect icon;
        GetItemRect(rows.back(), icon, wxLIST_RECT_ICON);
        at = icon.GetPosition() + wxPoint(icon.width / 2, icon.height / 2);
    } else {
        at = wxPoint(0, 0);
    }
    return menu;
}

void CVydListView::OnContextMenu(wxContextMenuEvent& event) {
    wxPoint at;
    const std::unique_ptr<wxMenu> menu = BuildContextMenu(event.GetPosition(), at);
    if (!menu)
        return;
    m_MenuEnabled.clear();
    // Must come before PopupMenu, which returns only once the menu is closed: OnMenuUpdate answers
    // from this map while the menu is open. Emptying it afterwards lets the same commands in the
    // menu bar and toolbar be updated the usual way again.
    NoteEnabling(*menu, m_MenuEnabled);
    PopupMenu(menu.get(), at);
    m_MenuEnabled.clear();
}

void CVydListView::OnMenuUpdate(wxUpdateUIEvent& event) {
    // The open menu keeps the enabling the list gave it.
    const auto found = m_MenuEnabled.find(event.GetId());
    if (found == m_MenuEnabled.end()) {
        // Not an item of the open menu: the event travels on to the frame's own handler.
        event.Skip();
        return;
    }
    event.Enable(found->second);
}

bool CVydListView::OnGroupCommand(int command) {
    // Undoes the numbering given in BuildContextMenu; a command below the first group or past the
    // last one is refused, and OnMenuCommand then passes it on.
    const int n = command - kFirstGroupCommand;
    CQuillmereDoc* doc = Doc();
    if (doc == nullptr || n < 0 || size_t(n) >= m_GroupIds.size())
        return false;
    switch (m_dwMemberKind) {
    case kFaxEntry:
        doc->AddToFaxGroup(m_SelectedIds, m_GroupIds[size_t(n)]);
        return true;
    case kEmailEntry:
        doc->AddToEmailGroup(m_SelectedIds, m_GroupIds[size_t(n)]);
        return true;
    case kPcFaxEntry:
        doc->AddToPcFaxGroup(m_SelectedIds, m_GroupIds[size_t(n)]);
        return true;
    default:
        return false;
    }
}

// Menu ids are the toolkit's, so CommandOf turns them back into command numbers before the range
// test.
void CVydListView::OnMenuCommand(wxCommandEvent& event) {
    if (!OnGroupCommand(CommandOf(event.GetId())))
        event.Skip();
}
