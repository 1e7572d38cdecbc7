// Finding rows of the record list: the search dialog's requests and modes,
// its Next, Clear, Close and the question at the end of the list, and
// typing letters to jump by the sort column.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/ui/dialogs/dlg_search.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/search_msg.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace ui_test;

class ListSearchGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        const struct {
            uint16_t id;
            const char16_t* name;
            const char16_t* number;
        } faxes[] = {{1, u"Visa", u"0100"}, {2, u"Sales", u"0200"}, {3, u"Johnson", u"0999"},
                     {4, u"Mary", u"0312"}, {5, u"John", u"0312"},  {6, u"Salt", u"0400"}};
        for (const auto& f : faxes) {
            auto entry = NamedFax(f.id, f.name, f.number);
            book_.SetFaxMember(&entry);
        }
    }
    // The list of Fax, sorted by Name: John, Johnson, Mary, Sales, Salt, Visa.
    void StartSorted() {
        Start(book_);
        Tree().GetCategoryItem(3);
        Pump();
        List().OnColumnClick(List().GetColumnIndex(3));
        Pump();
        ASSERT_EQ(Name(0), u"John");
    }
    std::u16string Name(long row) {
        return row < 0 ? u"<none>" : List().RowTexts(row)[size_t(List().GetColumnIndex(3))];
    }
    long Selected() { return List().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }
    void Deselect() {
        for (long r = 0; r < List().GetItemCount(); ++r)
            List().SetItemState(r, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // The answer of the list to a request sent as the dialog sends it.
    int Find(const std::u16string& text, int mode, int down = 1, int from_start = 0) {
        CSearchRequest r;
        r.m_strText = text;
        r.m_nMode = mode;
        r.m_bDown = down;
        r.m_bFromStart = from_start;
        return SendSearchMessage(&List(), SEARCH_MSG_FIND, &r);
    }
    // A key as the display hands it to the list; false when the typed
    // text did not change.
    bool Type(int key) {
        const std::u16string before = List().TypedText();
        wxUIActionSimulator sim;
        sim.Char(key);
        return PumpUntil([&] { return List().TypedText() != before; }, 20000);
    }
    CAdrData book_;
};

TEST_F(ListSearchGui, RequestsFindTheNextMatchingRow) {
    StartSorted();
    Deselect();
    EXPECT_EQ(Find(u"sa", 3), 1);
    EXPECT_EQ(Name(Selected()), u"Sales") << "begins with sa";
    EXPECT_EQ(List().GetSelectedItemCount(), 1);
    EXPECT_EQ(Find(u"sa", 3), 1);
    EXPECT_EQ(Name(Selected()), u"Salt");
    EXPECT_EQ(Find(u"sa", 3), 0) << "Visa only ends with sa";
    EXPECT_EQ(Name(Selected()), u"Salt") << "nothing found leaves the selection";
    EXPECT_EQ(Find(u"SA", 4, 1, 1), 1);
    EXPECT_EQ(Name(Selected()), u"Visa");
    Deselect();
    EXPECT_EQ(Find(u"john 0312", 1), 1);
    EXPECT_EQ(Name(Selected()), u"John");
    EXPECT_EQ(Find(u"john 0312", 1), 0) << "Johnson and Mary have one word each";
    EXPECT_EQ(Find(u"john 0312", 0), 1);
    EXPECT_EQ(Name(Selected()), u"Johnson");
    EXPECT_EQ(Find(u"zzz", 2), 1) << "none of the words: the next row";
    EXPECT_EQ(Name(Selected()), u"Mary");
    EXPECT_EQ(Find(u"   ", 0, 1, 1), 0);
    EXPECT_EQ(Find(u"", 1, 1, 1), 0);
    EXPECT_EQ(Find(u"a", 7, 1, 1), 0) << "an unknown mode never matches";
    // Upward from the first row: nothing, then from the last row on.
    List().SelectAndCenterRow(0);
    EXPECT_EQ(Find(u"a", 0, 0), 0);
    EXPECT_EQ(Find(u"a", 0, 0, 1), 1);
    EXPECT_EQ(Name(Selected()), u"Visa");
    EXPECT_EQ(SendSearchMessage(&List(), SEARCH_MSG_FIND, nullptr), 0);
}

TEST_F(ListSearchGui, TheDialogAsksAtTheEndAndGoesOnFromTheOtherEnd) {
    StartSorted();
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kSearch));
    Pump();
    CDlgSearch* dlg = List().SearchDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    auto* next = dlg->Ctl<wxButton>(CDlgSearch::kNext);
    auto* text = dlg->Ctl<wxTextCtrl>(CDlgSearch::kText);
    auto* mode = dlg->Ctl<wxChoice>(CDlgSearch::kMode);
    ASSERT_TRUE(next && text && mode);
    EXPECT_FALSE(next->IsEnabled()) << "fresh";
    EXPECT_EQ(mode->GetCount(), 5u);
    EXPECT_EQ(mode->GetString(4), "End with these words");
    text->SetValue("a");
    EXPECT_TRUE(next->IsEnabled());
    mode->SetSelection(3);
    dlg->Ctl<wxRadioButton>(CDlgSearch::kUp)->SetValue(true);
    ASSERT_TRUE(kv::test::Click(dlg, dlg->Control(CDlgSearch::kClear)->GetId()));
    EXPECT_FALSE(next->IsEnabled()) << "after Clear";
    EXPECT_EQ(text->GetValue(), "");
    EXPECT_EQ(mode->GetSelection(), 0);
    EXPECT_TRUE(dlg->Ctl<wxRadioButton>(CDlgSearch::kDown)->GetValue());
    // A second Search brings the same dialog forward.
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kSearch));
    EXPECT_EQ(List().SearchDialog(), dlg);

    // Up from the first row: question 102; Yes goes on from the last row.
    text->SetValue("a");
    dlg->Ctl<wxRadioButton>(CDlgSearch::kUp)->SetValue(true);
    List().SelectAndCenterRow(0);
    user_->folder.Script("102 YES\n");
    user_->folder.ClearLog();
    ASSERT_TRUE(kv::test::Click(dlg, dlg->Control(CDlgSearch::kNext)->GetId()));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{102});
    EXPECT_NE(user_->folder.Log().find("Finished searching to the end. Do you want to continue "
                                       "searching from the beginning?"),
              std::string::npos);
    EXPECT_EQ(Name(Selected()), u"Visa") << "Yes goes on from the last row";
    // A word no row has: the question after every Yes; No ends it.
    text->SetValue("qqq");
    user_->folder.Script("102 YES\n102 YES\n102 NO\n102 YES\n");
    user_->folder.ClearLog();
    ASSERT_TRUE(kv::test::Click(dlg, dlg->Control(CDlgSearch::kNext)->GetId()));
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{102, 102, 102}));
    EXPECT_EQ(Name(Selected()), u"Visa");

    // Close: the list forgets it, and Search opens a fresh one.
    ASSERT_TRUE(kv::test::Click(dlg, wxID_CANCEL));
    EXPECT_EQ(List().SearchDialog(), nullptr);
    Pump(100);
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kSearch));
    Pump();
    CDlgSearch* fresh = List().SearchDialog();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Ctl<wxTextCtrl>(CDlgSearch::kText)->GetValue(), "");
    EXPECT_EQ(fresh->Ctl<wxChoice>(CDlgSearch::kMode)->GetSelection(), 0);
    EXPECT_TRUE(fresh->Ctl<wxRadioButton>(CDlgSearch::kDown)->GetValue());
    ASSERT_TRUE(kv::test::Click(fresh, wxID_CANCEL));
    Pump(100);
}

TEST_F(ListSearchGui, TypingJumpsByTheSortColumn) {
    StartSorted();
    Deselect();
    // The keys go where the pointer is on a display without a window manager.
    wxRect r;
    ASSERT_TRUE(List().GetItemRect(0, r));
    wxUIActionSimulator sim;
    sim.MouseMove(List().ClientToScreen(r.GetPosition() + wxPoint(60, r.height / 2)));
    Pump();
    List().SetFocus();
    Pump();
    // Keys a loaded machine delivers seconds apart still make one word.
    List().SetTypeAheadPause(600000);
    ASSERT_TRUE(Type('s'));
    EXPECT_EQ(List().TypedText(), u"s");
    EXPECT_EQ(Name(Selected()), u"Sales");
    ASSERT_TRUE(Type('a'));
    EXPECT_EQ(List().TypedText(), u"sa");
    EXPECT_EQ(Name(Selected()), u"Sales") << "the first name beginning with sa";
    ASSERT_TRUE(Type('l'));
    ASSERT_TRUE(Type('t'));
    EXPECT_EQ(List().TypedText(), u"salt");
    EXPECT_EQ(Name(Selected()), u"Salt");
    // Backspace takes the last letter back; the next one is added to it.
    ASSERT_TRUE(Type(WXK_BACK));
    EXPECT_EQ(List().TypedText(), u"sal");
    ASSERT_TRUE(Type(WXK_BACK));
    EXPECT_EQ(List().TypedText(), u"sa");
    // With the real pause again, once it has passed after the last letter
    // the next one starts a new word.
    List().SetTypeAheadPause(2000);
    ASSERT_TRUE(Type('l'));
    EXPECT_EQ(List().TypedText(), u"sal");
    EXPECT_TRUE(PumpUntil([&] { return List().TypedText().empty(); }, 30000));
    ASSERT_TRUE(Type('m'));
    EXPECT_EQ(List().TypedText(), u"m");
    EXPECT_EQ(Name(Selected()), u"Mary");
    EXPECT_EQ(List().GetSelectedItemCount(), 1);
}

} // namespace
