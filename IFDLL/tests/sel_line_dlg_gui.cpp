// The line-selection dialog on screen: a drag from one list to the other
// with the mouse, Escape in the middle of a drag, the limit, and pictures of
// the dialog in two languages.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <string>

#include "IFDLL/abif_records.h"
#include "IFDLL/import_candidates.h"
#include "IFDLL/lang_id.h"
#include "IFDLL/ui/import_sel_line_dlg.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace yarnstok;

// Adds n fax records numbered from 1, named "Name A", "Name B" and so on, with fax numbers from
// "03-1000". The last character of the fax number stays a digit for n up to 10.
void AddFax(CAbifData& book, int n) {
    book.Fax().SetLimit(-1);
    for (int i = 0; i < n; ++i) {
        CAbifFaxData r{};
        SetField(&r, fields::fax::number, uint16_t(i + 1));
        const std::string name = "Name " + std::string(1, char('A' + i));
        // The range constructor widens each char to one unit, which is right because the name is
        // plain ASCII.
        SetField(&r, fields::fax::name, std::u16string(name.begin(), name.end()));
        SetField(&r, fields::fax::fax, u"03-100" + std::u16string(1, char16_t(u'0' + i)));
        book.Fax().Add(1, &r);
    }
}

// Lines of a large file: "Line 000042" and a fax number each, built only
// when asked for, counting how often they are (the sort keys come apart, as
// a file's are read in one pass).
class ManyLines final : public CImportCandidates {
public:
    explicit ManyLines(int32_t n) : n_(n) {}
    int32_t Count() const override { return n_; }
    std::vector<std::u16string> Texts(int32_t i) const override {
        ++texts_asked;
        return Build(i);
    }
    // Goes to Build directly instead of Texts, so reading a whole column of sort keys leaves
    // texts_asked alone. The keys come out in the order of indices, not in line order.
    CTextColumn Column(int32_t column, const std::vector<int32_t>& indices) const override {
        CTextColumn out;
        for (int32_t i : indices)
            out.Push(Build(i)[size_t(column)]);
        return out;
    }
    // Numbers the record one past the book's present count, so the numbers follow the order of
    // adding. It calls Texts and so raises texts_asked, which is why the test reads the counter
    // before it adds anything.
    uint32_t AddTo(int32_t i, CAbifData& book) const override {
        CAbifFaxData r{};
        SetField(&r, fields::fax::number, uint16_t(book.Fax().GetCount() + 1));
        SetField(&r, fields::fax::name, Texts(i)[0]);
        return book.Fax().IsFull() ? ABIF_ERR_LIMIT : book.Fax().Add(1, &r);
    }
    // Mutable because Texts is const and still has to count its calls.
    mutable int64_t texts_asked = 0;

private:
    static std::vector<std::u16string> Build(int32_t i) {
        std::string digits = std::to_string(i);
        // Pads to six digits, 42 to "000042", while 299999 stays as it is. The index must have no
        // more than six digits, since the subtraction is unsigned.
        digits.insert(0, 6 - digits.size(), '0');
        const std::u16string number(digits.begin(), digits.end());
        return {u"Line " + number, u"03-" + number};
    }
    int32_t n_;
};

// The screen point of row's middle (left part) in list.
wxPoint RowPoint(wxListCtrl* list, long row) {
    wxRect r;
    list->GetItemRect(row, r, wxLIST_RECT_LABEL);
    // GetItemRect answers in client coordinates, but wxUIActionSimulator moves the mouse in screen
    // coordinates.
    return list->ClientToScreen(wxPoint(r.x + 10, r.y + r.height / 2));
}

std::string Shots() {
    return std::string(KV_BINARY_DIR) + "/screenshots/";
}

class SelLineGui : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so without a display the language is not set and the test
        // body does not run.
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        CLangId::Set(1033);
    }
    // The language is set through a static call and outlives the test, so it is put back to 0 for
    // whatever runs next.
    void TearDown() override { CLangId::Set(0); }
};

TEST_F(SelLineGui, DragAndEscapeMidDrag) {
    CAbifData book;
    AddFax(book, 5);
    CAbifData wizard;
    wizard.Fax().SetLimit(1000);
    CImportSelLineDlg dlg(nullptr, 4, book, 0, 1000, {}, &wizard);
    wxUIActionSimulator sim;
    kv::test::WxScript script(60, 100);
    // The steps capture these by reference and run while DoModal is active. One step fills from
    // and to, and later steps use them.
    wxPoint from, to;
    bool drag_seen = false, open_after_escape = false;
    auto* self = &dlg;
    script
        .Then("dialog shown", [&] { return self->IsShown() && self->available_list() != nullptr; })
        .Do("picture", [&] { kv::test::SaveScreenshot(self, Shots() + "dialog_110_1033.png"); })
        .Do("select row 0",
            [&] {
                wxListCtrl* a = self->available_list();
                // The row is selected through the control, so the press that follows lands on a
                // row that is already selected.
                a->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
                // The points are taken only now, with the dialog on screen, because screen
                // positions mean nothing before it is shown and laid out.
                from = RowPoint(a, 0);
                const wxRect target = self->chosen_list()->GetScreenRect();
                to = wxPoint(target.x + target.width / 2, target.y + target.height / 2);
                // The drag starts here. The moves after the press go out in small steps, from (8,
                // 4) to (26, 10), so that the toolkit sees enough travel to take it for a drag
                // before the pointer jumps to the other list.
                sim.MouseMove(from);
            })
        .Do("press", [&] { sim.MouseDown(); })
        .Do("move 1", [&] { sim.MouseMove(from + wxPoint(8, 4)); })
        .Do("move 2", [&] { sim.MouseMove(from + wxPoint(14, 6)); })
        .Do("move 2b", [&] { sim.MouseMove(from + wxPoint(20, 8)); })
        .Do("move 2c", [&] { sim.MouseMove(from + wxPoint(26, 10)); })
        .Then("drag started",
              [&] {
                  // Latched: once a drag has been seen, a later look that finds none does not undo
                  // it.
                  drag_seen = drag_seen || self->dragging();
                  return drag_seen;
              })
        .Do("move 3", [&] { sim.MouseMove((from + to) / 2); })
        .Do("move 4", [&] { sim.MouseMove(to); })
        .Do("release", [&] { sim.MouseUp(); })
        .Then("dropped", [&] { return self->chosen_list()->GetItemCount() == 1; })
        // Escape in the middle of a drag ends the drag and keeps the dialog.
        .Do("select again",
            [&] {
                wxListCtrl* a = self->available_list();
                // Leaves row 0 as the single selected row whatever the first drag left behind. The
                // mask names only the selected bit, so the focus is not touched.
                for (long i = 0; i < a->GetItemCount(); ++i)
                    a->SetItemState(i, i == 0 ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
                from = RowPoint(a, 0);
                sim.MouseMove(from);
            })
        .Do("press 2", [&] { sim.MouseDown(); })
        .Do("move 5", [&] { sim.MouseMove(from + wxPoint(8, 4)); })
        .Do("move 6", [&] { sim.MouseMove(from + wxPoint(14, 6)); })
        .Do("move 6b", [&] { sim.MouseMove(from + wxPoint(20, 8)); })
        .Do("move 6c", [&] { sim.MouseMove(from + wxPoint(26, 10)); })
        .Then("second drag", [&] { return self->dragging(); })
        .Do("escape",
            [&] {
                // Xvfb has no window manager to give the dialog the keyboard, so
                // the key goes in as the toolkit delivers it to the dialog.
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                // The wxKeyEvent constructor takes just the event type, so the key code and the
                // source window are filled in by hand.
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(self);
                self->GetEventHandler()->ProcessEvent(key);
            })
        .Then("drag ended",
              [&] {
                  // Noted in the same look that finds the drag over: had Escape closed the dialog
                  // as well, IsModal would be false here and the check after DoModal would fail.
                  open_after_escape = self->IsModal();
                  return !self->dragging();
              })
        .Do("move onto the other list", [&] { sim.MouseMove(to); })
        .Do("release 2", [&] { sim.MouseUp(); })
        .Then("nothing dropped", [&] { return self->chosen_list()->GetItemCount() == 1; })
        .Do("ok", [&] { kv::test::Click(self, wxID_OK); });
    // The script must be started first, because DoModal does not return until the last step has
    // closed the dialog.
    script.Start();
    EXPECT_EQ(dlg.DoModal(), wxID_OK);
    EXPECT_EQ(script.failure(), "");
    EXPECT_TRUE(open_after_escape);
    // One line, from the first drag; the release over the chosen list after Escape must not have
    // added a second.
    EXPECT_EQ(dlg.selection().chosen_count(), 1);
    // Fatal on failure, because the next line reads record 0.
    ASSERT_EQ(dlg.selection().result().Fax().GetCount(), 1);
    EXPECT_EQ(GetField(&dlg.selection().result().Fax().GetAt(0), fields::fax::name), u"Name A");
}

// A file of 300,000 lines: the lists ask for the texts of the rows they
// paint, not for every line, and what is picked far down comes over whole.
TEST_F(SelLineGui, ManyLinesAreShownWithoutARowEachAndMoveAsPicked) {
    constexpr int32_t kLines = 300000;
    ManyLines lines(kLines);
    CAbifData wizard;
    wizard.Fax().SetLimit(1000);
    CImportSelLineDlg dlg(nullptr, 4, lines, 0, 1000, {}, &wizard);
    kv::test::WxScript script(60, 100);
    auto* self = &dlg;
    // Stays -1 if the "pick two" step is not reached, which the check for at least 0 then reports.
    int64_t asked_to_paint = -1;
    script.Then("shown", [&] { return self->IsShown(); })
        .Do("paint",
            [&] {
                // Refresh only marks the list for painting; Update paints at once, so the cost of
                // a full paint is in the counter before the next step reads it.
                self->available_list()->Refresh();
                self->available_list()->Update();
            })
        .Do("pick two",
            [&] {
                // Read before the selection and the add, since adding a line asks for its texts
                // too.
                asked_to_paint = lines.texts_asked;
                wxListCtrl* a = self->available_list();
                // One row near the top and the very last one, so the move has to map rows to lines
                // far beyond what was painted.
                a->SetItemState(3, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                a->SetItemState(kLines - 1, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            })
        .Do("add", [&] { kv::test::ClickNamed("IDC_1027"); })
        .Then("added", [&] { return self->chosen_list()->GetItemCount() == 2; })
        .Do("ok", [&] { kv::test::Click(self, wxID_OK); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), wxID_OK);
    EXPECT_EQ(script.failure(), "");
    EXPECT_GE(asked_to_paint, 0);
    // A bound far below the 300,000 lines: it leaves room for repeated paints of the visible rows
    // but not for a pass over the file.
    EXPECT_LT(asked_to_paint, 200) << "texts built to paint the lists";
    EXPECT_EQ(dlg.available_list()->GetItemCount(), kLines - 2);
    EXPECT_EQ(dlg.available_list()->GetItemText(3), "Line 000004");
    EXPECT_EQ(dlg.chosen_list()->GetItemText(1, 1), "03-299999");
    ASSERT_EQ(dlg.selection().result().Fax().GetCount(), 2);
    EXPECT_EQ(GetField(&dlg.selection().result().Fax().GetAt(0), fields::fax::name),
              u"Line 000003");
    EXPECT_EQ(GetField(&dlg.selection().result().Fax().GetAt(1), fields::fax::name),
              u"Line 299999");
}

TEST_F(SelLineGui, AddAllUnderTheLimitAndPictureIn2052) {
    // Replaces the 1033 from SetUp, and must come before the dialog is built so that its texts
    // load in this language.
    CLangId::Set(2052);
    CAbifData book;
    AddFax(book, 4);
    // Four records against a limit of 3: adding all must be refused as a whole, with one warning
    // and an empty chosen list, instead of taking the first three.
    CImportSelLineDlg dlg(nullptr, 2 == 2 ? 4 : 1, book, CImportSelection::kSelectAllOption, 3, {},
                          nullptr);
    int warned = 0;
    // Counts the warnings, so the script can wait for the refusal.
    dlg.selection().warn = [&](int32_t) { ++warned; };
    kv::test::WxScript script(60, 100);
    auto* self = &dlg;
    script.Then("shown", [&] { return self->IsShown(); })
        .Do("picture", [&] { kv::test::SaveScreenshot(self, Shots() + "dialog_110_2052.png"); })
        .Do("add all", [&] { kv::test::ClickNamed("IDC_1027"); })
        .Then("refused", [&] { return warned == 1 && self->chosen_list()->GetItemCount() == 0; })
        .Do("cancel", [&] { self->EndModal(wxID_CANCEL); });
    script.Start();
    EXPECT_EQ(dlg.DoModal(), wxID_CANCEL);
    EXPECT_EQ(script.failure(), "");
}

} // namespace
