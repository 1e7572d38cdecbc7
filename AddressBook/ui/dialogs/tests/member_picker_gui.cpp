// The membership picker on screen: the member limit in both directions,
// OK and Cancel, the sort of its lists, and drags with the mouse.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/ui/dlg_list_ctrl.h"
#include "platform/ui/prompt.h"
#include "tests/support/files.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;

// Lets a test write its rows as plain {id, name} pairs, in the order they are to be handed to the
// picker or found in its result.
std::vector<_IDMEMBER> Rows(std::initializer_list<std::pair<uint16_t, const char16_t*>> rows) {
    std::vector<_IDMEMBER> out;
    for (auto [id, name] : rows)
        out.push_back({id, name});
    return out;
}

// Entries 1 to n named "E<id>".
std::vector<_IDMEMBER> Entries(int n) {
    std::vector<_IDMEMBER> out;
    for (int i = 1; i <= n; ++i) {
        const std::string name = "E" + std::to_string(i);
        out.push_back({uint16_t(i), std::u16string(name.begin(), name.end())});
    }
    return out;
}

// The ids in the order the rows are shown, so one comparison covers both which rows a list holds
// and how they are sorted.
std::vector<uint16_t> Ids(const CIdNameList& list) {
    return list.Ids();
}

// Holds the vectors the picker works on. Being members, they outlive the dialogs, which are locals
// of the tests.
class PickerGui : public DialogTest {
protected:
    // Passes pointers to candidates_ and chosen_, so a test fills both before it builds the
    // dialog. The mode decides what limit applies to: the rows on the right when entries go into a
    // group, the members of each single group when groups are picked for an entry.
    _EDITMEMBERPARAM Param(int mode, int limit) {
        _EDITMEMBERPARAM p;
        p.m_pCandidates = &candidates_;
        p.m_pChosen = &chosen_;
        p.m_nMode = mode;
        p.m_nKind = _EDITMEMBERPARAM::kEmailGroups;
        p.m_nLimit = limit;
        p.m_nRowIcon = 132;
        p.m_nWindowIcon = 132;
        p.m_strTitle = u"Group Address - 003 : Team";
        return p;
    }
    std::vector<_IDMEMBER> candidates_;
    std::vector<_IDMEMBER> chosen_;
    // Receives the right list's rows on OK; Cancel leaves it alone.
    std::vector<_IDMEMBER> result_;
    CAdrData book_;
};

TEST_F(PickerGui, EntriesIntoAGroupStopAtTheLimit) {
    candidates_ = Entries(14);
    // Ids 1 to 8 are both candidates and chosen. The picker shows them on the right only, which
    // leaves the six rows 9 to 14 on the left.
    chosen_ = std::vector<_IDMEMBER>(candidates_.begin(), candidates_.begin() + 8);
    CDlgKvoPcEditMember dlg(nullptr, Param(_EDITMEMBERPARAM::kEntriesIntoGroup, 10), result_,
                            &book_);
    ASSERT_TRUE(Open(dlg));
    EXPECT_EQ(dlg.GetTitle(), "Group Address - 003 : Team");
    wxListCtrl& left = *dlg.Left().List();
    wxListCtrl& right = *dlg.Right().List();
    ASSERT_EQ(left.GetItemCount(), 6);
    ASSERT_EQ(right.GetItemCount(), 8);
    EXPECT_EQ(ColumnTexts(left, 0)[0], "009");

    // Eight rows plus three would make 11 with a limit of 10. The move is refused as a whole with
    // 119; it does not fill the two free places and drop the rest.
    SelectRows(left, {0, 1, 2});
    dlg.OnAdd();
    EXPECT_EQ(Messages(), std::vector<uint32_t>{119});
    EXPECT_EQ(right.GetItemCount(), 8);
    // Two more rows bring the count to exactly 10, which is still allowed.
    SelectRows(left, {0, 1});
    dlg.OnAdd();
    EXPECT_EQ(right.GetItemCount(), 10);
    // Moved rows go to the end, selected, unsorted.
    EXPECT_EQ(Ids(dlg.Right()), (std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(right.GetSelectedItemCount(), 2);
    SelectRows(left, {0});
    dlg.OnAdd();
    // Messages pile up over the test, so the 119 from before is still first. A single row that
    // does not fit gives 118, several give 119.
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{119, 118}));
    EXPECT_EQ(right.GetItemCount(), 10);
    // Moves to the left are never limited.
    SelectRows(right, {0, 9});
    // Rows 0 and 9 are ids 1 and 10. They join the end of the left list after 11 to 14 and are not
    // sorted in, as the ids below show.
    dlg.OnDelete();
    EXPECT_EQ(right.GetItemCount(), 8);
    EXPECT_EQ(Ids(dlg.Left()), (std::vector<uint16_t>{11, 12, 13, 14, 1, 10}));
    Screenshot(&dlg, "dialog_138_entries");

    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
    // Ids 2 to 9 are left on the right and reach the result in the order shown there.
    ASSERT_EQ(result_.size(), 8u);
    EXPECT_EQ(result_.front(), (_IDMEMBER{2, u"E2"}));
    EXPECT_EQ(result_.back(), (_IDMEMBER{9, u"E9"}));
}

// E-mail groups 1 (full), 2 (three members), 3 (full) and 4 (full, the
// edited entry 5 among its members).
void FullGroups(CAdrData& book) {
    // Group 2 gets members 1 to 3, the others members 1 to 10, which is just the limit the test
    // below passes to the picker.
    for (uint16_t id : {1, 2, 3, 4}) {
        CAdrGroupKvoEmail g;
        g.SetId(id);
        for (int m = 1; m <= (id == 2 ? 3 : 10); ++m)
            g.AddMember(uint16_t(m));
        book.SetEmailGroup(&g);
    }
}

// Here the limit is checked against the member count of each group in the book, so the ids in
// candidates_ must match the groups that FullGroups stored. The right list itself has one row and
// is nowhere near 10.
TEST_F(PickerGui, GroupsForAnEntryRefuseFullGroupsButTakeBackTheirOwn) {
    FullGroups(book_);
    candidates_ = Rows({{1, u"One"}, {2, u"Two"}, {3, u"Three"}, {4, u"Four"}});
    chosen_ = Rows({{4, u"Four"}});
    CDlgKvoPcEditMember dlg(nullptr, Param(_EDITMEMBERPARAM::kGroupsForEntry, 10), result_, &book_);
    ASSERT_TRUE(Open(dlg));
    wxListCtrl& left = *dlg.Left().List();
    wxListCtrl& right = *dlg.Right().List();
    ASSERT_EQ(Ids(dlg.Left()), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(ColumnTitle(left, 1), "Group Name");

    // The left list shows groups 1, 2 and 3, so rows 0 and 2 are full groups and row 1 has room.
    // The last case makes sure that every selected row is checked before any is moved: group 2
    // alone would fit, but it must not go across without group 3.
    const struct {
        const char* what;
        std::vector<long> rows;
        std::vector<uint32_t> messages;
    } refused[] = {
        {"a full group", {0}, {118}},
        {"several with a full one", {0, 1}, {119}},
        {"only a later one full", {1, 2}, {119}},
    };
    for (const auto& c : refused) {
        // Each case compares only the messages of its own OnAdd, so those of the case before have
        // to go first.
        ClearBoxes();
        SelectRows(left, c.rows);
        dlg.OnAdd();
        EXPECT_EQ(Messages(), c.messages) << c.what;
        EXPECT_EQ(right.GetItemCount(), 1) << c.what;
    }
    // The full group the entry is in goes and comes back.
    ClearBoxes();
    SelectRows(right, {0});
    dlg.OnDelete();
    ASSERT_EQ(right.GetItemCount(), 0);
    // Looks the row up by its item data, which holds the group's id. A fixed row number would
    // depend on where a moved row lands.
    SelectRows(left, {long(left.FindItem(-1, wxUIntPtr(4)))});
    dlg.OnAdd();
    EXPECT_EQ(Messages(), std::vector<uint32_t>{});
    EXPECT_EQ(Ids(dlg.Right()), std::vector<uint16_t>{4});

    // Cancel leaves the result as it was.
    result_ = Rows({{9, u"untouched"}});
    // The row put into result_ just before is one the picker never offered, so any write on Cancel
    // would show.
    dlg.OnCancel();
    EXPECT_EQ(dlg.Result(), kv::ui::IDCANCEL);
    EXPECT_EQ(result_, Rows({{9, u"untouched"}}));
}

TEST_F(PickerGui, ColumnsSortByNameBothWaysThenById) {
    // Given in neither id nor name order, so the ascending ids checked first come from the
    // picker's own sort. Id 10 after 3 shows that ids sort as numbers.
    candidates_ = Rows({{3, u"bob"}, {1, u"carl"}, {2, u"alice"}, {10, u"dora"}});
    CDlgKvoPcEditMember dlg(nullptr, Param(_EDITMEMBERPARAM::kEntriesIntoGroup, 200), result_,
                            &book_);
    ASSERT_TRUE(Open(dlg));
    CIdNameList& left = dlg.Left();
    // The first row selected, none on the right: Add on, Delete off.
    EXPECT_EQ(left.List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0);
    EXPECT_TRUE(dlg.Control(CDlgKvoPcEditMember::kAdd)->IsEnabled());
    EXPECT_FALSE(dlg.Control(CDlgKvoPcEditMember::kDelete)->IsEnabled());
    EXPECT_EQ(Ids(left), (std::vector<uint16_t>{1, 2, 3, 10}));
    EXPECT_EQ(left.HeaderMark(0), CIdNameList::kMarkAscending);
    left.OnColumnClick(1);
    // alice, bob, carl, dora. The mark moves along with the sort: column 0 drops to -1, meaning no
    // mark.
    EXPECT_EQ(Ids(left), (std::vector<uint16_t>{2, 3, 1, 10}));
    EXPECT_EQ(left.HeaderMark(0), -1);
    EXPECT_EQ(left.HeaderMark(1), CIdNameList::kMarkAscending);
    left.OnColumnClick(1);
    EXPECT_EQ(Ids(left), (std::vector<uint16_t>{10, 1, 3, 2}));
    EXPECT_EQ(left.HeaderMark(1), CIdNameList::kMarkDescending);
    // Column 0 starts ascending again although the names were last sorted descending: the
    // direction turns only on a second click on the same title.
    left.OnColumnClick(0);
    EXPECT_EQ(Ids(left), (std::vector<uint16_t>{1, 2, 3, 10}));
    EXPECT_EQ(left.HeaderMark(0), CIdNameList::kMarkAscending);
    dlg.OnOK();
    EXPECT_TRUE(result_.empty());
}

// Four drags from the same row: three must move nothing, the last moves it. The steps run inside
// DoModal, so the checks on the lists are made by the script, and a step whose condition is not
// met shows up in script.failure().
TEST_F(PickerGui, DragsMoveOntoTheOtherListOnlyAndEscapeKeepsTheDialog) {
    candidates_ = Entries(4);
    CDlgKvoPcEditMember dlg(nullptr, Param(_EDITMEMBERPARAM::kEntriesIntoGroup, 10), result_,
                            &book_);
    wxUIActionSimulator sim;
    kv::test::WxScript script(60, 100);
    auto* self = &dlg;
    // Set by the select step of each drag and read by the moves after it, which relies on the
    // steps running in order.
    wxPoint from;
    // Looked up anew at each use, since the script is written before DoModal has put the dialog on
    // screen; the first step waits until the list is there.
    auto left = [&] { return self->Left().List(); };
    auto right = [&] { return self->Right().List(); };
    auto centre = [](wxWindow* w) {
        const wxRect r = w->GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    // A press on row 0 of the left list and a few moves: the list starts the drag.
    auto start_drag = [&](kv::test::WxScript& s, const std::string& n) {
        // The name passed in ends up in every step's name, so a failure tells which of the four
        // drags it came from.
        s.Do("select " + n,
             [&] {
                 SelectRows(*left(), {0});
                 from = RowPoint(*left(), 0);
                 sim.MouseMove(from);
             })
            .Do("press " + n, [&] { sim.MouseDown(); })
            .Do("move a " + n, [&] { sim.MouseMove(from + wxPoint(8, 4)); })
            .Do("move b " + n, [&] { sim.MouseMove(from + wxPoint(14, 6)); })
            .Do("move c " + n, [&] { sim.MouseMove(from + wxPoint(20, 8)); })
            .Do("move d " + n, [&] { sim.MouseMove(from + wxPoint(26, 10)); })
            .Then("dragging " + n, [&] { return self->Dragging(); });
    };
    // Noted while the drag ends, because by the time the test can check it the dialog has been
    // closed with OK.
    bool open_after_escape = false;
    script.Then("shown", [&] { return self->IsShown() && left() != nullptr; });
    start_drag(script, "onto its own list");
    // Dropping onto the list the row came from has to leave all four rows in place.
    script.Do("release on the left", [&] { sim.MouseUp(); }).Then("nothing moved", [&] {
        return !self->Dragging() && left()->GetItemCount() == 4;
    });
    start_drag(script, "outside");
    script
        .Do("move outside",
            [&] { sim.MouseMove(self->GetScreenRect().GetBottomRight() + wxPoint(40, 40)); })
        .Do("release outside", [&] { sim.MouseUp(); })
        .Then("nothing moved either",
              [&] { return !self->Dragging() && right()->GetItemCount() == 0; });
    start_drag(script, "escape");
    script
        .Do("escape",
            [&] {
                // Xvfb has no window manager to give the dialog the keyboard:
                // the key goes in as the toolkit hands it to the dialog.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(self);
                self->GetEventHandler()->ProcessEvent(key);
            })
        .Then("drag ended",
              [&] {
                  // Escape may end only the drag. Had it also reached Cancel, the dialog would no
                  // longer be modal here.
                  open_after_escape = self->IsModal();
                  return !self->Dragging();
              })
        .Do("release after escape", [&] { sim.MouseMove(centre(right())); })
        .Do("up after escape", [&] { sim.MouseUp(); })
        .Then("still nothing", [&] { return right()->GetItemCount() == 0; });
    start_drag(script, "onto the right");
    // The pointer goes over in two stages, first halfway and then onto the list, so the drag sees
    // it travel and not just arrive.
    script.Do("move over", [&] { sim.MouseMove((from + centre(right())) / 2); })
        .Do("move on", [&] { sim.MouseMove(centre(right())); })
        .Do("picture",
            [&] {
                kv::test::SaveScreenshot(self, std::string(KV_SOURCE_DIR) +
                                                   "/test-artifacts/quillmere/dialog_138_drag.png");
            })
        .Do("drop", [&] { sim.MouseUp(); })
        .Then("moved", [&] { return right()->GetItemCount() == 1; })
        .Do("ok", [&] { kv::test::Click(self, wxID_OK); });
    // Has to come before DoModal, which returns only when the script's last step has clicked OK.
    script.Start();
    EXPECT_EQ(dlg.DoModal(), kv::ui::IDOK);
    EXPECT_EQ(script.failure(), "");
    EXPECT_TRUE(open_after_escape);
    EXPECT_EQ(result_, Rows({{1, u"E1"}}));
}

} // namespace

namespace {

using namespace dialogs_test;

using HelpGui = DialogTest;

// Each dialog's "&Help" opens the help book at its own context number.
TEST_F(HelpGui, HelpOpensTheDialogsContext) {
    const std::string log = dir_.path() + "/help.log";
    env_.set("KV_HELP_LOG", log);
    // Set on the class, not on one dialog, so it is emptied again below once the click has been
    // handled.
    CQuillmereDialog::SetHelpBook("/books/quillmere.htb");
    std::vector<_IDMEMBER> none, result;
    _EDITMEMBERPARAM p;
    // One empty vector serves as both candidates and chosen rows, which is enough for a picker
    // that only has to open its help.
    p.m_pCandidates = &none;
    p.m_pChosen = &none;
    CAdrData book;
    CDlgKvoPcEditMember picker(nullptr, p, result, &book);
    ASSERT_TRUE(Open(picker));
    // No candidates: both lists empty, both buttons off.
    EXPECT_FALSE(picker.Control(CDlgKvoPcEditMember::kAdd)->IsEnabled());
    EXPECT_FALSE(picker.Control(CDlgKvoPcEditMember::kDelete)->IsEnabled());
    // 1080 is the button's number in the dialog template. Control turns it into the window, whose
    // own id is what Click needs.
    ASSERT_TRUE(kv::test::Click(&picker, picker.Control(1080)->GetId()));
    kv::test::PumpWx(20);
    CQuillmereDialog::SetHelpBook("");
    // The log holds one tab-separated line, so help was opened exactly once, with the book set
    // above.
    EXPECT_EQ(kv::test::read_text(log), "html\t/books/quillmere.htb\t15\t1008\n");
}

} // namespace
