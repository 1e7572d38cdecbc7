// The category tree driven with the mouse and the keyboard through
// wxUIActionSimulator: it never collapses, its pictures and menus follow
// the printer book, its double clicks make new records, a click below the
// items reopens the last item's menu, and Paste follows the copy buffer.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"

namespace {

using namespace ui_test;

// The fixture has this one-argument form so that its expected texts start with no indent.
std::string Describe(const wxMenu& menu) {
    return DescribeMenu(menu);
}

// Drives a real frame whose book holds one printer fax entry and one PC-fax entry. Nothing is on
// the screen until a test calls Start(book_), so settings that must differ from the defaults are
// made before that call.
class TreeGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto fax = NamedFax(1, u"Office", u"0123");
        book_.SetFaxMember(&fax);
        auto pc = NamedPcFax(1, u"Ann", u"0456");
        book_.SetPcFaxMember(&pc);
    }
    CAdrData book_;
    // The middle of an item's text on the screen.
    wxPoint At(int category) {
        // The last argument asks for the rectangle of the label alone, so the point lies on the
        // text and not on blank row space. The simulator works in screen coordinates, hence the
        // conversion.
        wxRect r;
        EXPECT_TRUE(Tree().GetBoundingRect(Tree().CategoryItem(category), r, true));
        return Tree().ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }
    // The menu the tree builds for a right click at screen, "" for none.
    std::string MenuAt(const wxPoint& screen) {
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        Pump();
        wxPoint at;
        // The menu is built but never popped up, so no Escape is needed. Its real content hangs as
        // a submenu under the first item; an empty menu, or a first item without a submenu, counts
        // as none.
        const std::unique_ptr<wxMenu> menu = Tree().BuildContextMenu(screen, at);
        if (!menu || menu->GetMenuItemCount() == 0 || !menu->FindItemByPosition(0)->GetSubMenu())
            return "";
        return Describe(*menu->FindItemByPosition(0)->GetSubMenu());
    }
    // A real right click at screen: the menu that popped up ("" for none),
    // closed again with Escape.
    std::string RightClick(const wxPoint& screen) {
        std::string shown;
        auto watch = [&](wxMenuEvent& e) {
            // Only the first menu to open is kept, so a submenu opening later can't overwrite the
            // text.
            if (e.GetMenu() && shown.empty())
                shown = Describe(*e.GetMenu());
            CallAfterEscape();
            e.Skip();
        };
        // The handler refers to locals of this method, so it must be unbound before the return.
        // Unbind finds it by the same functor object, which is why it has a name.
        Tree().Bind(wxEVT_MENU_OPEN, watch);
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        Pump();
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        Pump(300);
        Tree().Unbind(wxEVT_MENU_OPEN, watch);
        return shown;
    }
    // The key is queued, not sent at once: the menu is still opening while the handler runs, and
    // Escape must arrive when it is up. Without it the popup would stay open.
    void CallAfterEscape() {
        Tree().CallAfter([] {
            wxUIActionSimulator sim;
            sim.Char(WXK_ESCAPE);
        });
    }
    // The wait is the system's double-click time, at least 400 ms, plus 100: a metric of 600 waits
    // 700 ms, and an unknown one (-1) waits 500. Shift goes down before both clicks and comes up
    // again, so it can't leak into the next step.
    void DoubleClick(int category, bool shift) {
        // A click soon after the last double click would count as its third.
        Pump(std::max(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC), 400) + 100);
        wxUIActionSimulator sim;
        sim.MouseMove(At(category));
        Pump();
        if (shift)
            sim.KeyDown(WXK_SHIFT);
        sim.MouseDblClick();
        if (shift)
            sim.KeyUp(WXK_SHIFT);
        Pump(200);
    }
    // Element 0 belongs to category 1, so the expected lists read in category order.
    std::vector<int> Images() {
        std::vector<int> images;
        for (int c = 1; c <= 6; ++c)
            images.push_back(Tree().GetItemImage(Tree().CategoryItem(c)));
        return images;
    }
};

// The menu of item 2, which gathers the New commands of three kinds. Paste is disabled because the
// tests using this text put nothing into the copy buffer.
const char* const kPrinterNew = "New:\n"
                                "  Fax:\n"
                                "    New Entry...=32812\n"
                                "    New Group...=32813\n"
                                "  E-Mail:\n"
                                "    New Entry...=32814\n"
                                "    New Group...=32815\n"
                                "  Server...=32808\n"
                                "-\n"
                                "Paste=57637 [x]\n";

TEST_F(TreeGui, ItemsOneAndTwoNeverCollapse) {
    Start(book_);
    for (int category : {1, 2}) {
        SCOPED_TRACE(category);
        DoubleClick(category, false);
        // The mouse has been tried; this asks the control directly, so both ways of folding are
        // covered.
        Tree().Collapse(Tree().CategoryItem(category));
        Pump();
        EXPECT_TRUE(Tree().IsExpanded(Tree().CategoryItem(category)));
        EXPECT_EQ(Tree().GetSelectedCategory(), category);
    }
    // From the keyboard too.
    Tree().SetFocus();
    // The keys act on the focused tree's current item, so item 2 is selected before Left and minus
    // are sent. Item 1 is checked as well, in case a key reached it.
    Tree().SelectItem(Tree().CategoryItem(2));
    wxUIActionSimulator sim;
    sim.MouseMove(At(2));
    Pump();
    sim.Char(WXK_LEFT);
    sim.Char('-');
    Pump(100);
    EXPECT_TRUE(Tree().IsExpanded(Tree().CategoryItem(2)));
    EXPECT_TRUE(Tree().IsExpanded(Tree().CategoryItem(1)));
    EXPECT_TRUE(dialogs_->asked.empty()) << "the two parents make nothing";
}

TEST_F(TreeGui, WithThePrinterBookEachCategoryHasItsMenuAndDoubleClick) {
    Start(book_);
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const struct {
        int category;
        const char* menu;
    } menus[] = {
        {3, "New:\n  New Entry...=32812\n  New Group...=32813\n-\nPaste=57637 [x]\n"},
        {4, "New:\n  New Entry...=32814\n  New Group...=32815\n-\n"
            "E-Mail Message Settings...=32807\n-\nPaste=57637 [x]\n"},
        {5, "New...=32808\n-\nPaste=57637 [x]\n"},
        {6, "New:\n  New Entry...=32809\n  New Group...=32810\n-\nPaste=57637 [x]\n"},
        {2, kPrinterNew},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.category);
        EXPECT_EQ(MenuAt(At(m.category)), m.menu);
        // MenuAt only moves the pointer and never clicks, so the selection must come from building
        // the menu itself.
        EXPECT_EQ(Tree().GetSelectedCategory(), m.category) << "the item is selected";
    }
    // The dialog numbers are those RecordingDialogs notes: {6, true, 163} means Shift on item 6
    // reached PcFaxGroup. Every one of these dialogs is cancelled.
    const struct {
        int category;
        bool shift;
        uint32_t dialog;
    } clicks[] = {
        {3, false, 135},
        {3, true, 166},
        {4, false, 139},
        {4, true, 167},
        // Shift+double-click on Server makes a server entry like a plain one.
        {5, false, 140},
        {5, true, 140},
        {6, false, 141},
        {6, true, 163},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.category << (c.shift ? " shift" : ""));
        dialogs_->asked.clear();
        DoubleClick(c.category, c.shift);
        // Comparing the whole list also catches a double click that opens two dialogs.
        EXPECT_EQ(dialogs_->asked, std::vector<uint32_t>{c.dialog});
    }
    Screenshot("tree_online");
}

TEST_F(TreeGui, WithoutThePrinterBookOnlyThePcFaxBookOffersNew) {
    // Retrieving the device's book switched off: it is not there.
    user_->SetProfileBinary("Config", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    // Must be cleared before Start, which otherwise writes the debug flag into the profile. Start
    // still puts the printer entries into the history, so an empty book is not what hides the
    // menus.
    debug_switch_ = false;
    Start(book_);
    EXPECT_EQ(Doc().m_bPrinterOnline, 0);
    // Items 2 to 5 change to pictures 6 to 9, while items 1 and 6 keep 0 and 5.
    EXPECT_EQ(Images(), (std::vector<int>{0, 6, 7, 8, 9, 5}));
    for (int category : {2, 3, 4, 5}) {
        SCOPED_TRACE(category);
        EXPECT_EQ(MenuAt(At(category)), "") << "no menu";
        dialogs_->asked.clear();
        DoubleClick(category, false);
        DoubleClick(category, true);
        EXPECT_TRUE(dialogs_->asked.empty()) << "dead double clicks";
    }
    EXPECT_EQ(MenuAt(At(6)), "New:\n  New Entry...=32809\n  New Group...=32810\n-\n"
                             "Paste=57637 [x]\n");
    EXPECT_EQ(MenuAt(At(1)), "New:\n  New (PC Fax Address Book):\n    New Entry...=32809\n"
                             "    New Group...=32810\n");
    dialogs_->asked.clear();
    DoubleClick(6, false);
    DoubleClick(6, true);
    EXPECT_EQ(dialogs_->asked, (std::vector<uint32_t>{141, 163}));
    Screenshot("tree_offline");
}

TEST_F(TreeGui, AClickBelowTheItemsReopensTheLastItemsMenu) {
    Start(book_);
    // Ten pixels above the bottom edge of the tree, which has to be taller than its six items for
    // this to miss them all.
    const wxPoint below = Tree().ClientToScreen(wxPoint(20, Tree().GetClientSize().y - 10));
    EXPECT_EQ(RightClick(below), "") << "before any menu there is none";
    const std::string fax = RightClick(At(3));
    EXPECT_EQ(fax, "New:\n  New Entry...=32812\n  New Group...=32813\n-\nPaste=57637 [x]\n");
    // Selecting another item first shows that the reopened menu follows the last menu, not the
    // selection.
    Tree().SelectItem(Tree().CategoryItem(6));
    Pump();
    EXPECT_EQ(RightClick(below), fax);
    EXPECT_EQ(Tree().GetSelectedCategory(), 3) << "the last item again";
    EXPECT_EQ(Tree().LastMenuCategory(), 3);
    // The menu's New Entry and New Group go to that item's kind.
    dialogs_->asked.clear();
    // ProcessEvent runs the handler before it returns, so both dialogs are recorded without a
    // pump.
    wxCommandEvent entry(wxEVT_MENU, WxId(ui_cmd::kTreeNewEntry));
    Tree().GetEventHandler()->ProcessEvent(entry);
    wxCommandEvent group(wxEVT_MENU, WxId(ui_cmd::kTreeNewGroup));
    Tree().GetEventHandler()->ProcessEvent(group);
    EXPECT_EQ(dialogs_->asked, (std::vector<uint32_t>{135, 166}));
}

TEST_F(TreeGui, PasteFollowsWhatTheCopyBufferHolds) {
    Start(book_);
    // Only e-mail entries in the buffer.
    auto mail = NamedEmail(1, u"Mail", u"m@x.example");
    Doc().m_ClipData.m_Data.SetEmailMember(&mail);
    // A disabled item ends in " [x]" before the line break, so this search matches only an enabled
    // Paste.
    auto paste = [&](int category) {
        const std::string m = MenuAt(At(category));
        return m.find("Paste=57637\n") != std::string::npos;
    };
    EXPECT_FALSE(paste(3)) << "Fax";
    EXPECT_TRUE(paste(4)) << "E-Mail";
    EXPECT_FALSE(paste(5)) << "Server";
    EXPECT_FALSE(paste(6)) << "PC Fax";
    EXPECT_TRUE(paste(2)) << "Printer Address Book";
    // Fax entries fit the PC-fax book as well.
    Doc().m_ClipData.Clear();
    auto fax = NamedFax(3, u"Fax", u"1");
    Doc().m_ClipData.m_Data.SetFaxMember(&fax);
    EXPECT_TRUE(paste(3));
    EXPECT_TRUE(paste(6));
    // The buffer was cleared before the fax entry went in; otherwise the e-mail entry would still
    // enable Paste here.
    EXPECT_FALSE(paste(4));
}

} // namespace
