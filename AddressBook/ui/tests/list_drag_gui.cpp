// Dragging rows of the record list with the pointer (wxUIActionSimulator on
// the test display): which selections start a drag, which group rows and
// tree categories take them with which cursor, what a drop changes (one
// undo step), scrolling on the last visible row, and Esc.
#include <gtest/gtest.h>

#include <wx/settings.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <optional>

#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"

namespace {

using namespace ui_test;

// Drives real pointer input against a small address book and checks both the drag's state and the
// data after it. A test starts the window, chooses a category, selects rows by code, then calls
// PressAndPull, MoveTo and Release, each of which pumps events so that the list has reacted before
// the next check. A row code holds the kind in its upper 16 bits and the id in the lower 16; a
// group's kind is its entries' kind shifted left by 8, as 0x1 and 0x100 for fax. Rules that need
// no pointer are asked of the list directly.
constexpr uint32_t kFax1 = 0x10001, kFax2 = 0x10002, kEmail1 = 0x20001, kServer1 = 0x40001,
                   kPcFax1 = 0x80001, kPcFax2 = 0x80002, kFaxGroup1 = 0x1000001,
                   kFaxGroup2 = 0x1000002, kEmailGroup1 = 0x2000001, kPcFaxGroup1 = 0x8000001;

class ListDragGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Made once the display is up: the simulator talks to the display
        // that DISPLAY names when it is made.
        sim_.emplace();
        // The name's last character is computed as '0' + id, which gives a digit only for ids up
        // to 9.
        for (uint16_t id : {1, 2, 3}) {
            auto f = NamedFax(id, u"Fax" + std::u16string(1, char16_t(u'0' + id)), u"0100");
            book_.SetFaxMember(&f);
        }
        // Sales starts empty, so one stray member shows in its count. Office already holds fax 3,
        // so a drop there must add to the members and not replace them.
        auto g1 = NamedFaxGroup(1, u"Sales", {});
        auto g2 = NamedFaxGroup(2, u"Office", {3});
        book_.SetFaxGroup(&g1);
        book_.SetFaxGroup(&g2);
        auto e = NamedEmail(1, u"Mail", u"m@x.example");
        book_.SetEmailMember(&e);
        CAdrGroupKvoEmail eg;
        eg.SetId(1);
        eg.SetName(u"Mails");
        book_.SetEmailGroup(&eg);
        auto s = NamedServer(1, u"SMB", CAdrMemberKvoServer::kTypeSmb, 445);
        book_.SetServerMember(&s, nullptr);
        for (uint16_t id : {1, 2}) {
            auto p = NamedPcFax(id, u"Pc" + std::u16string(1, char16_t(u'0' + id)), u"0200");
            book_.SetPcFaxMember(&p);
        }
        CAdrGroupPcFax pg;
        pg.SetId(1);
        pg.SetName(u"PcGroup");
        book_.SetPcFaxGroup(&pg);
    }
    // The frame tall enough for every row of Address Books.
    void StartTall() {
        Start(book_);
        Frame().SetSize(wxSize(1000, 1000));
        Pump(200);
        Frame().InnerSplitter()->SetSashPosition(700);
        Pump(200);
    }
    // The row must be in view, from the top item to one page below it, or the pointer would land
    // elsewhere. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    wxPoint RowPoint(long row) {
        EXPECT_TRUE(row >= List().GetTopItem() &&
                    row < List().GetTopItem() + List().GetCountPerPage())
            << "row " << row << " is out of sight";
        wxRect r;
        EXPECT_TRUE(List().GetItemRect(row, r));
        return List().ClientToScreen(r.GetPosition() + wxPoint(60, r.height / 2));
    }
    // The last argument asks for the label's rectangle alone, so the centre falls on the text and
    // not on the empty part of the line.
    wxPoint TreePoint(int category) {
        wxRect r;
        EXPECT_TRUE(Tree().GetBoundingRect(Tree().CategoryItem(category), r, true));
        return Tree().ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2));
    }
    // Presses on the row of code and moves a little, as a user starts a drag.
    void PressAndPull(uint32_t code) {
        const wxPoint from = RowPoint(Row(code));
        sim_->MouseMove(from);
        Pump();
        sim_->MouseDown();
        Pump();
        // Five small steps end 20 pixels right and 10 down; a single press without movement would
        // be a click, not a drag.
        for (int i = 1; i <= 5; ++i) {
            sim_->MouseMove(from + wxPoint(4 * i, 2 * i));
            Pump(30);
        }
        // The result is not checked here, because some selections must not start a drag; the
        // caller tests IsDragging itself.
        PumpUntil([&] { return List().IsDragging(); }, 1000);
    }
    void MoveTo(const wxPoint& screen) {
        sim_->MouseMove(screen);
        // Waits until the list has handled this very point, so that the cursor and highlight read
        // next belong to it. With no drag running it does not wait for a point that would not be
        // reported.
        PumpUntil([&] { return !List().IsDragging() || List().LastDragPoint() == screen; });
        Pump(30);
    }
    void Release() {
        sim_->MouseUp();
        PumpUntil([&] { return !List().IsDragging(); });
        Pump(100);
    }
    // Looks at the colour set on the item, not at pixels on the screen; RowLit does the same for
    // the list.
    bool TreeItemLit(int category) {
        return Tree().GetItemBackgroundColour(Tree().CategoryItem(category)) ==
               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    }
    bool RowLit(long row) {
        return List().GetItemBackgroundColour(row) ==
               wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    }
    // Tests may add to this before Start; after it they read the data through Book().
    CAdrData book_;
    std::optional<wxUIActionSimulator> sim_;
};

TEST_F(ListDragGui, OnlySelectionsOfOneKindDrag) {
    Start(book_);
    Select(1);
    const struct {
        std::vector<uint32_t> rows;
        bool drags;
    } cases[] = {
        {{kServer1}, true},
        {{kFax1, kFax2}, true},
        {{kFax1, kEmail1}, false},
        {{kFax1, kPcFax1}, false},
        {{kFaxGroup1, kFax1, kFax2}, true},
        {{kFaxGroup1, kFaxGroup2}, true},
        {{kFaxGroup1, kEmailGroup1}, false},
        {{kPcFaxGroup1, kPcFax1}, true},
        {{kFaxGroup1, kPcFax1}, false},
        {{kEmailGroup1, kEmail1}, true},
    };
    // Clears every row first, so that a case does not inherit the selection of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rows[0] << " " << c.rows.back());
        for (long r = 0; r < List().GetItemCount(); ++r)
            List().SetItemState(r, 0, wxLIST_STATE_SELECTED);
        for (uint32_t code : c.rows)
            List().SetItemState(Row(code), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Groups may go with entries of their own kind, but one row of another kind stops the
        // whole selection.
        EXPECT_EQ(List().CanDragSelection(), c.drags);
    }
    // With the pointer: fax and e-mail entries start nothing.
    SelectRows({kFax1, kEmail1});
    PressAndPull(kFax1);
    EXPECT_FALSE(List().IsDragging());
    EXPECT_FALSE(List().HasDragImage());
    Release();
    EXPECT_GE(List().GetSelectedItemCount(), 1);
}

TEST_F(ListDragGui, AFaxGroupWithItsEntriesGoesToTheFaxCategoriesOnly) {
    Start(book_);
    Select(3);
    SelectRows({kFaxGroup1, kFax1, kFax2});
    PressAndPull(kFax1);
    ASSERT_TRUE(List().IsDragging());
    EXPECT_TRUE(List().HasDragImage());
    for (int category = 1; category <= 6; ++category) {
        SCOPED_TRACE(category);
        MoveTo(TreePoint(category));
        // Categories 1 to 3 take the fax group. Cursor 105 goes with a target that takes the rows
        // and 106 with one that refuses them; DropCategory is 0 on refusal.
        const bool takes = category <= 3;
        EXPECT_EQ(List().DragCursor(), takes ? 105u : 106u);
        EXPECT_EQ(List().DropCategory(), takes ? category : 0);
        EXPECT_EQ(TreeItemLit(category), takes);
        EXPECT_EQ(List().DropHighlightItem().IsOk(), takes);
    }
    // No group row takes a group.
    MoveTo(RowPoint(Row(kFaxGroup2)));
    EXPECT_EQ(List().DragCursor(), 106u);
    EXPECT_EQ(List().DropHighlightRow(), -1);
    EXPECT_FALSE(TreeItemLit(3)) << "the tree's highlight goes when the pointer leaves it";
    // Ends the drag in code, so the button is released with no drag running and only to leave the
    // pointer clean for the next test.
    EXPECT_EQ(List().EndDrag(), 0);
    Release();
}

TEST_F(ListDragGui, FaxEntriesJoinAFaxGroupInOneStep) {
    Start(book_);
    Select(3);
    SelectRows({kFax1, kFax2});
    // Taken before the drag, so that the count afterwards shows how many steps the drop recorded.
    const size_t steps = Doc().m_History.GetSnapshotCount();
    PressAndPull(kFax1);
    ASSERT_TRUE(List().IsDragging());
    const long group = Row(kFaxGroup2);
    MoveTo(RowPoint(group));
    EXPECT_EQ(List().DragCursor(), 105u);
    EXPECT_EQ(List().DropHighlightRow(), group);
    EXPECT_TRUE(RowLit(group)) << "the list draws the drop highlight itself";
    Screenshot("list_drag_onto_group");
    // Away again: the row gets its own colours back.
    MoveTo(RowPoint(Row(0x10003)));
    EXPECT_FALSE(RowLit(group));
    MoveTo(RowPoint(group));
    Release();
    EXPECT_FALSE(List().IsDragging());
    const CAdrGroupKvoFax* office = Book().m_FaxGroups.Lookup(2);
    ASSERT_NE(office, nullptr);
    std::vector<uint16_t> members = office->GetMembers();
    // Sorted because the test fixes which members the group has, not their order.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(Doc().m_History.GetSnapshotCount(), steps + 1);
    // One undo must remove both entries and leave the earlier member 3; a step for each entry
    // would leave one of them behind.
    ASSERT_TRUE(Doc().m_History.Undo());
    EXPECT_EQ(Book().m_FaxGroups.Lookup(2)->GetMembers(), std::vector<uint16_t>{3});
}

TEST_F(ListDragGui, AGroupRowTakesOnlyEntriesOfItsOwnKind) {
    // Category 1 lists all the kinds together, and RowPoint needs the entries and the group rows
    // in view at once.
    StartTall();
    Select(1);
    const struct {
        std::vector<uint32_t> dragged;
        uint32_t onto;
        uint32_t cursor;
    } cases[] = {
        {{kFax1}, kFaxGroup1, 105},          {{kPcFax1, kPcFax2}, kFaxGroup1, 106},
        {{kFax1, kFax2}, kPcFaxGroup1, 106}, {{kPcFax1}, kPcFaxGroup1, 105},
        {{kEmail1}, kEmailGroup1, 105},      {{kEmail1}, kFaxGroup1, 106},
        {{kServer1}, kFaxGroup1, 106},       {{kServer1}, kEmailGroup1, 106},
        {{kServer1}, kPcFaxGroup1, 106},     {{kFax1}, kFax2, 106},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dragged[0] << " onto " << c.onto);
        for (long r = 0; r < List().GetItemCount(); ++r)
            List().SetItemState(r, 0, wxLIST_STATE_SELECTED);
        for (uint32_t code : c.dragged)
            List().SetItemState(Row(code), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // The table's cursor serves as the verdict here: 105 must match a yes from CanDropOnRow,
        // without moving the pointer.
        EXPECT_EQ(List().CanDropOnRow(Row(c.onto)), c.cursor == 105);
    }
    // A drop that the cursor refuses adds nothing and records no step.
    SelectRows({kPcFax1, kPcFax2});
    const size_t steps = Doc().m_History.GetSnapshotCount();
    PressAndPull(kPcFax1);
    ASSERT_TRUE(List().IsDragging());
    MoveTo(RowPoint(Row(kFaxGroup1)));
    EXPECT_EQ(List().DragCursor(), 106u);
    EXPECT_EQ(List().DropHighlightRow(), -1);
    Release();
    EXPECT_EQ(Book().m_FaxGroups.Lookup(1)->GetMemberCount(), 0);
    EXPECT_EQ(Doc().m_History.GetSnapshotCount(), steps);
    // Servers on a group row the same.
    SelectRows({kServer1});
    PressAndPull(kServer1);
    ASSERT_TRUE(List().IsDragging());
    MoveTo(RowPoint(Row(kEmailGroup1)));
    EXPECT_EQ(List().DragCursor(), 106u);
    Release();
}

TEST_F(ListDragGui, WithoutThePrinterBookFaxEmailAndServerRefuse) {
    Start(book_);
    Select(1);
    // With this cleared, the fax entry is refused by 3, 4 and 5 but still taken by 6, and the
    // server is refused by 5 but still taken by 2.
    Doc().m_bPrinterOnline = 0;
    SelectRows({kFax1});
    for (int category : {3, 4, 5})
        EXPECT_FALSE(List().CanDropOnCategory(category)) << category;
    SelectRows({kServer1});
    EXPECT_FALSE(List().CanDropOnCategory(5));
    EXPECT_TRUE(List().CanDropOnCategory(2));
    SelectRows({kFax1});
    PressAndPull(kFax1);
    ASSERT_TRUE(List().IsDragging());
    MoveTo(TreePoint(3));
    EXPECT_EQ(List().DragCursor(), 106u);
    MoveTo(TreePoint(6));
    EXPECT_EQ(List().DragCursor(), 105u);
    // The pointer is over a category that would take the entry, so the drag is ended before the
    // button goes up.
    List().EndDrag();
    Release();
}

TEST_F(ListDragGui, PcFaxEntriesDroppedOnFaxBecomeFaxEntries) {
    Start(book_);
    Select(6);
    SelectRows({kPcFax1, kPcFax2});
    const size_t faxes = Book().m_FaxMembers.GetCount();
    PressAndPull(kPcFax1);
    ASSERT_TRUE(List().IsDragging());
    MoveTo(TreePoint(3));
    EXPECT_EQ(List().DragCursor(), 105u);
    Release();
    // Both entries must arrive: the three faxes of the set-up become five.
    EXPECT_EQ(Book().m_FaxMembers.GetCount(), faxes + 2);
    EXPECT_EQ(Tree().GetSelectedCategory(), 3) << "the tree shows where they went";
    // Fax entries onto Fax leave the tree where it is.
    Select(2);
    SelectRows({kFax1});
    PressAndPull(kFax1);
    ASSERT_TRUE(List().IsDragging());
    MoveTo(TreePoint(3));
    Release();
    EXPECT_EQ(Tree().GetSelectedCategory(), 2);
}

TEST_F(ListDragGui, HeldOnTheLastVisibleRowTheListScrollsToTheEnd) {
    for (uint16_t id = 10; id < 60; ++id) {
        auto f = NamedFax(id, u"Many", u"0300");
        book_.SetFaxMember(&f);
    }
    Start(book_);
    Select(3);
    const long count = List().GetItemCount();
    // Makes sure that there is something to scroll: more than five rows must lie beyond one page.
    ASSERT_GT(count, List().GetCountPerPage() + 5);
    SelectRows({List().RowCode(0)});
    PressAndPull(List().RowCode(0));
    ASSERT_TRUE(List().IsDragging());
    // Counting from the top item, the last visible row is one less than a full page away: with top
    // 0 and 20 rows a page, row 19.
    MoveTo(RowPoint(List().GetTopItem() + List().GetCountPerPage() - 1));
    // The pointer stays still, so the scrolling must go on without new movement. The loop gives up
    // after 200 rounds of 50 ms, about ten seconds, and the check below then fails.
    for (int i = 0; i < 200 && List().GetTopItem() + List().GetCountPerPage() < count; ++i)
        Pump(50);
    EXPECT_EQ(List().GetTopItem() + List().GetCountPerPage(), count);
    List().EndDrag();
    Release();
}

TEST_F(ListDragGui, EscEndsTheDragWithNothingChanged) {
    Start(book_);
    Select(3);
    SelectRows({kFax1});
    const size_t steps = Doc().m_History.GetSnapshotCount();
    PressAndPull(kFax1);
    ASSERT_TRUE(List().IsDragging());
    const long group = Row(kFaxGroup1);
    MoveTo(RowPoint(group));
    ASSERT_TRUE(RowLit(group));
    // Xvfb has no window manager to give the frame the keyboard: the key
    // goes in as the toolkit hands it to the frame.
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetEventObject(&Frame());
    Frame().GetEventHandler()->ProcessEvent(key);
    EXPECT_FALSE(List().IsDragging());
    EXPECT_FALSE(List().HasDragImage());
    // A capture left behind would keep sending the pointer's events to the list after the drag.
    EXPECT_FALSE(List().HasCapture());
    EXPECT_FALSE(RowLit(group));
    // Category 6 takes fax entries during a drag, so releasing there would add a PC fax entry if
    // Esc had left the drag alive.
    MoveTo(TreePoint(6));
    Release();
    EXPECT_EQ(Doc().m_History.GetSnapshotCount(), steps);
    EXPECT_EQ(Book().m_FaxGroups.Lookup(1)->GetMemberCount(), 0);
    EXPECT_EQ(Book().m_PcFaxMembers.GetCount(), 2u);
}

} // namespace
