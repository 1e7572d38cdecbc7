// The record list's context menus: what they hold and grey for each
// selection, the "Current Membership" groups and their commands, a real
// right click and the keyboard's position.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/uiaction.h>

#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"

namespace {

using namespace ui_test;

// The records cover the cases a membership menu must tell apart: faxes with two groups, a PC fax
// with one, and an e-mail and servers with none. All groups start empty, so a test can see exactly
// which entry a command added.
class ListMenuGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        for (uint16_t id : {1, 2}) {
            auto f = NamedFax(id, u"Fax" + std::u16string(1, char16_t(u'0' + id)), u"0100");
            book_.SetFaxMember(&f);
        }
        // Group 5 is stored before group 2, yet the menu is expected to list Two first: the order
        // comes from the ids, not from the order of storing.
        auto g2 = NamedFaxGroup(2, u"Two", {});
        auto g5 = NamedFaxGroup(5, u"Five", {});
        book_.SetFaxGroup(&g5);
        book_.SetFaxGroup(&g2);
        auto e = NamedEmail(1, u"Mail", u"m@x.example");
        book_.SetEmailMember(&e);
        auto s1 = NamedServer(1, u"S1", CAdrMemberKvoServer::kTypeSmb, 445);
        auto s2 = NamedServer(2, u"S2", CAdrMemberKvoServer::kTypeFtp, 21);
        book_.SetServerMember(&s1, nullptr);
        book_.SetServerMember(&s2, nullptr);
        auto p = NamedPcFax(1, u"Pc1", u"0200");
        book_.SetPcFaxMember(&p);
        CAdrGroupPcFax pg;
        pg.SetId(7);
        pg.SetName(u"PcSeven");
        book_.SetPcFaxGroup(&pg);
    }
    // Builds the menu without popping it up and returns it as text: label=id for an item, "-" for
    // a separator, [x] for a greyed item and indented lines for a submenu. The default position
    // stands for a call from the keyboard. No menu gives an empty text.
    std::string Menu(const wxPoint& screen = wxDefaultPosition) {
        wxPoint at;
        const std::unique_ptr<wxMenu> menu = List().BuildContextMenu(screen, at);
        return menu ? DescribeMenu(*menu) : "";
    }
    CAdrData book_;
};

// The menu of a single row without membership groups. Tests append the group part to it where one
// is expected.
const char* const kRowsMenu = "Edit...=32806\n"
                              "-\n"
                              "Select All=57642\n"
                              "Search...=57636\n"
                              "-\n"
                              "Copy=57634\n"
                              "Delete=32783\n";

TEST_F(ListMenuGui, EachSelectionHasItsMenu) {
    Start(book_);
    Select(1);
    // More than one row greys Edit. Fax with e-mail greys Copy as well, while fax with PC fax and
    // two servers keep it. The group part is missing as soon as a group is among the selected
    // rows, and for servers, which have no groups.
    const struct {
        std::vector<uint32_t> rows;
        std::string menu;
    } cases[] = {
        {{0x10001}, std::string(kRowsMenu) + "-\nCurrent Membership:\n  Two=36001\n  Five=36002\n"},
        {{0x10001, 0x20001},
         "Edit...=32806 [x]\n-\nSelect All=57642\nSearch...=57636\n-\nCopy=57634 [x]\n"
         "Delete=32783\n"},
        // The lower row's kind gives the groups.
        {{0x10001, 0x80001},
         "Edit...=32806 [x]\n-\nSelect All=57642\nSearch...=57636\n-\nCopy=57634\n"
         "Delete=32783\n-\nCurrent Membership:\n  PcSeven=36001\n"},
        {{0x40001, 0x40002},
         "Edit...=32806 [x]\n-\nSelect All=57642\nSearch...=57636\n-\nCopy=57634\n"
         "Delete=32783\n"},
        {{0x1000002, 0x10001},
         "Edit...=32806 [x]\n-\nSelect All=57642\nSearch...=57636\n-\nCopy=57634\n"
         "Delete=32783\n"},
        {{0x40001}, kRowsMenu},
        {{0x1000002}, kRowsMenu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rows[0] << " " << c.rows.back());
        // The old selection is cleared row by row first, since selecting a row leaves the others
        // as they are and cases would otherwise add up.
        for (long r = 0; r < List().GetItemCount(); ++r)
            List().SetItemState(r, 0, wxLIST_STATE_SELECTED);
        for (uint32_t code : c.rows)
            List().SetItemState(Row(code), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        EXPECT_EQ(Menu(), c.menu);
    }
    // Fax and PC fax: the command adds only the PC-fax entry.
    SelectRows({0x10001, 0x80001});
    // The menu has to be built before the command is sent: 36001 only means the first group
    // listed, which was Two for a fax alone and is PcSeven here.
    ASSERT_FALSE(Menu().empty());
    EXPECT_EQ(List().MenuMemberKind(), 0x80000u);
    ASSERT_TRUE(List().OnGroupCommand(36001));
    // Both selected records have id 1 and a group stores bare ids, so the kind kept from the menu
    // decides which of the two is meant.
    EXPECT_EQ(Book().m_PcFaxGroups.Lookup(7)->GetMembers(), std::vector<uint16_t>{1});
}

// Opens the menu with the mouse to read what it holds, closes it with Escape, and then sends the
// second group's command to the list as an event.
TEST_F(ListMenuGui, TheSecondGroupOfTheSubmenuGetsTheEntry) {
    Start(book_);
    Select(3);
    SelectRows({0x10002});
    // A real right click on the row: the menu pops up with both groups;
    // the second item is chosen with the keyboard.
    std::string shown;
    auto watch = [&](wxMenuEvent& e) {
        // Opening events can come more than once, for a submenu too, so only the first menu is
        // described.
        if (e.GetMenu() && shown.empty())
            shown = DescribeMenu(*e.GetMenu());
        // The popup blocks until it is closed, so the Escape is queued from within the handler;
        // otherwise the test would hang at the right click.
        List().CallAfter([] {
            wxUIActionSimulator sim;
            sim.Char(WXK_ESCAPE);
        });
        e.Skip();
    };
    List().Bind(wxEVT_MENU_OPEN, watch);
    wxRect r;
    ASSERT_TRUE(List().GetItemRect(Row(0x10002), r));
    wxUIActionSimulator sim;
    sim.MouseMove(List().ClientToScreen(r.GetPosition() + wxPoint(60, r.height / 2)));
    Pump();
    sim.MouseClick(wxMOUSE_BTN_RIGHT);
    Pump(400);
    // The handler refers to local variables and must not outlive them. Unbind needs the same
    // object that was bound, which is why it has a name.
    List().Unbind(wxEVT_MENU_OPEN, watch);
    EXPECT_NE(shown.find("Current Membership:\n  Two=36001\n  Five=36002\n"), std::string::npos)
        << shown;
    // The ids stand in menu order, so 36001 leads to group 2 and 36002 to group 5.
    EXPECT_EQ(List().MenuGroupIds(), (std::vector<uint16_t>{2, 5}));
    // The command of the second item, as the menu sends it to the list.
    wxCommandEvent choose(wxEVT_MENU, WxId(36002));
    choose.SetEventObject(&List());
    // ProcessEvent returns after the handlers have run, so the groups can be checked at once.
    List().GetEventHandler()->ProcessEvent(choose);
    EXPECT_EQ(Book().m_FaxGroups.Lookup(5)->GetMembers(), std::vector<uint16_t>{2});
    // The other group must stay empty, or a command that adds to every listed group would pass.
    EXPECT_EQ(Book().m_FaxGroups.Lookup(2)->GetMemberCount(), 0);
}

TEST_F(ListMenuGui, NoGroupsNoSubmenuAndTheKeyboardOpensAtTheIcon) {
    // A book of its own, because the fixture's book has fax groups and would bring the submenu.
    CAdrData plain;
    auto f = NamedFax(1, u"Solo", u"0100");
    plain.SetFaxMember(&f);
    Start(plain);
    Select(3);
    SelectRows({0x10001});
    EXPECT_EQ(Menu(), kRowsMenu);
    wxPoint at;
    ASSERT_TRUE(List().BuildContextMenu(wxDefaultPosition, at));
    wxRect icon;
    ASSERT_TRUE(List().GetItemRect(Row(0x10001), icon, wxLIST_RECT_ICON));
    // Without a mouse position the menu opens at the middle of the selected row's icon: an icon 16
    // by 16 at (4, 20) gives (12, 28).
    EXPECT_EQ(at, icon.GetPosition() + wxPoint(icon.width / 2, icon.height / 2));
}

TEST_F(ListMenuGui, TheEmptyListGreysSelectAllSearchAndPaste) {
    Start();
    Select(3);
    // With no rows there is nothing selected, so the menu starts with the New submenu in place of
    // Edit, Copy and Delete.
    ASSERT_EQ(List().GetItemCount(), 0);
    Frame().ActivateView(CDocFrame::View::kList);
    EXPECT_EQ(Menu(), "New:\n"
                      "  New Entry...=32812\n"
                      "  New Group...=32813\n"
                      "-\n"
                      "Select All=57642 [x]\n"
                      "Search...=57636 [x]\n"
                      "-\n"
                      "Paste=57637 [x]\n");
}

} // namespace
