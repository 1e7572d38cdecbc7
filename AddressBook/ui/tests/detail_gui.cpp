// The detail pane in the real frame: the fields of the selected row, the
// separator, the geometry of its columns, one layout for a burst of
// requests, and an empty pane when not one record can be shown.
#include <gtest/gtest.h>

#include <wx/splitter.h>
#include <wx/textctrl.h>

#include "AddressBook/ui/detail_view.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/ui/wx_text.h"

namespace {

using namespace ui_test;

class DetailGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto zed = NamedFax(5, u"Zed", u"0555");
        auto adam = NamedFax(12, u"Adam", u"0121");
        book_.SetFaxMember(&zed);
        book_.SetFaxMember(&adam);
        auto g = NamedFaxGroup(2, u"Sales", {5, 12});
        book_.SetFaxGroup(&g);
        CAdrGroupPcFax pg;
        pg.SetId(1);
        pg.SetName(u"Team");
        book_.SetPcFaxGroup(&pg);
    }
    CAdrData book_;
    // Selects only the row of code.
    void SelectRow(uint32_t code) {
        for (long row = 0; row < List().GetItemCount(); ++row)
            List().SetItemState(row, 0, wxLIST_STATE_SELECTED);
        List().SetItemState(List().FindItem(-1, wxUIntPtr(code)), wxLIST_STATE_SELECTED,
                            wxLIST_STATE_SELECTED);
        Pump();
    }
    std::vector<std::u16string> Shown() {
        std::vector<std::u16string> texts;
        for (CNoCaretEdit* f : Detail().Fields())
            if (f->IsShown())
                texts.push_back(kv::ui::FromWx(f->GetValue()));
        return texts;
    }
    // Lays the pane out at a client width of width, as a user would: by
    // moving the sash between the tree and the panes on its right (a size
    // set on the pane itself lasts only until the splitters lay out again).
    void Resize(int width) {
        auto* outer = dynamic_cast<wxSplitterWindow*>(Detail().GetParent()->GetParent());
        ASSERT_NE(outer, nullptr);
        for (int round = 0; round < 20 && Detail().GetClientSize().x != width; ++round) {
            outer->SetSashPosition(outer->GetSashPosition() + Detail().GetClientSize().x - width);
            Pump(100);
        }
        ASSERT_EQ(Detail().GetClientSize().x, width);
    }
};

TEST_F(DetailGui, TwoPairsAreBoldAndTheSeparatorComesBeforeTheThird) {
    Start(book_);
    SelectRow(0x8000001); // a PC-fax group without members: two pairs
    ASSERT_EQ(Shown().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Detail().Fields()[i]->GetFont().GetWeight(), wxFONTWEIGHT_BOLD) << i;
    ASSERT_NE(Detail().Separator(), nullptr);
    EXPECT_EQ(Detail().Separator()->GetSize(), wxSize(1, 1));

    SelectRow(0x10005); // three pairs and a section
    ASSERT_EQ(Shown().size(), 8u);
    const auto& f = Detail().Fields();
    EXPECT_EQ(f[4]->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
    const wxRect sep = Detail().Separator()->GetRect();
    EXPECT_TRUE(Detail().Separator()->IsShown());
    EXPECT_EQ(sep.height, 1);
    EXPECT_GT(sep.y, f[2]->GetRect().GetBottom());
    EXPECT_LT(sep.y, f[4]->GetRect().y);
    EXPECT_EQ(f[4]->GetRect().y, sep.y + 11);
    Screenshot("detail_fax_entry");
}

TEST_F(DetailGui, AGroupListsItsMembersByName) {
    Start(book_);
    SelectRow(0x1000002);
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"ID : ", u"002", u"Group Name : ", u"Sales",
                                                    u"Members in Group :", u"012. Adam (0121)", u"",
                                                    u"005. Zed (0555)"}));
    EXPECT_EQ(Detail().Kind(), 0x1000000u);
}

TEST_F(DetailGui, NotOneRowSelectedEmptiesThePane) {
    Start(book_);
    SelectRow(0x10005);
    ASSERT_FALSE(Shown().empty());
    // A second row: nothing shown, the range W x 10.
    List().SetItemState(List().FindItem(-1, wxUIntPtr(0x1000C)), wxLIST_STATE_SELECTED,
                        wxLIST_STATE_SELECTED);
    Pump();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(Detail().Separator()->IsShown());
    EXPECT_EQ(Detail().ScrollRange(), wxSize(Detail().GetClientSize().x, 10));
    EXPECT_EQ(Detail().Kind(), 0u);
    // Back to one row: filled again.
    SelectRow(0x1000C);
    ASSERT_GE(Shown().size(), 4u);
    EXPECT_EQ(Shown()[3], u"Adam");
}

TEST_F(DetailGui, ARowWhoseRecordIsGoneEmptiesThePane) {
    Start(book_);
    SelectRow(0x10005);
    ASSERT_GE(Shown().size(), 4u);
    ASSERT_EQ(Shown()[3], u"Zed");
    // The record leaves the book while its row is still selected.
    Edit([](CAdrHistory& h) { h.DeleteRecord(adr::kFax, 5); });
    List().OnItemChanged();
    Pump();
    EXPECT_TRUE(Shown().empty()) << "nothing of the record shown before";
    EXPECT_EQ(Detail().Kind(), 0u);
}

TEST_F(DetailGui, TheColumnsFollowThePanesWidth) {
    Start(book_);
    SelectRow(0x10005);
    ASSERT_EQ(Shown().size(), 8u);
    Resize(400);
    const auto& f = Detail().Fields();
    const wxPoint origin = Detail().CalcScrolledPosition(wxPoint(0, 0));
    EXPECT_EQ(f[0]->GetRect().x - origin.x, 10);
    EXPECT_EQ(f[0]->GetRect().width, 112);
    EXPECT_EQ(f[1]->GetRect().x - origin.x, 127);
    EXPECT_EQ(f[1]->GetRect().width, 263);
    EXPECT_EQ(f[1]->GetRect().height, f[0]->GetRect().height);
    // So narrow that the label column comes out negative: both columns 0
    // wide, not the toolkit's default size.
    Resize(24);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(f[i]->GetRect().width, 0) << i;
}

TEST_F(DetailGui, ABurstOfRequestsLaysThePaneOutOnce) {
    Start(book_);
    Pump();
    const int before = Detail().LayoutCount();
    for (int i = 0; i < 10; ++i)
        Detail().SetDetails(0x10000, {u"ID : ", u"00" + std::u16string(1, char16_t(u'0' + i))});
    Detail().RequestLayout(true, false);
    EXPECT_EQ(Detail().LayoutCount(), before) << "never inside the caller";
    Pump();
    EXPECT_EQ(Detail().LayoutCount(), before + 1);
    EXPECT_EQ(Shown(), (std::vector<std::u16string>{u"ID : ", u"009"}));
}

} // namespace
