// The record list's columns on the test display, as a click on each
// category of the tree shows them: every title the category gives a column,
// with the sort mark on it, and every text of the columns whose cells come
// from a fixed set (the kinds' type texts, the group mark, the server
// types) show whole in the fonts the list draws them in.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <numeric>

#include "AddressBook/ui/list_rows.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tree_view.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/wx/list_columns.h"

namespace {

using namespace ui_test;

class ListColumnsGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        auto fax = NamedFax(1, u"Office", u"0123");
        book_.SetFaxMember(&fax);
        auto group = NamedFaxGroup(1, u"Team", {1});
        book_.SetFaxGroup(&group);
        auto mail = NamedEmail(1, u"Ann", u"ann@x.example");
        book_.SetEmailMember(&mail);
        auto mails = adr_test::EmailGroup(1, {1});
        book_.SetEmailGroup(&mails);
        auto smb = NamedServer(1, u"Share", CAdrMemberKvoServer::kTypeSmb, 445);
        auto ftp = NamedServer(2, u"Files", CAdrMemberKvoServer::kTypeFtp, 21);
        book_.SetServerMember(&smb, nullptr);
        book_.SetServerMember(&ftp, nullptr);
        auto pc = NamedPcFax(1, u"Bob", u"0456");
        book_.SetPcFaxMember(&pc);
        auto pcs = adr_test::PcFaxGroup(1, {1});
        book_.SetPcFaxGroup(&pcs);
    }
    // A click on the category's item in the tree, as a user gives it.
    void ClickCategory(int category) {
        wxRect r;
        ASSERT_TRUE(Tree().GetBoundingRect(Tree().CategoryItem(category), r, true));
        wxUIActionSimulator sim;
        sim.MouseMove(Tree().ClientToScreen(r.GetPosition() + wxPoint(r.width / 2, r.height / 2)));
        Pump();
        sim.MouseClick();
        ASSERT_TRUE(PumpUntil([&] { return Tree().GetSelectedCategory() == category; }));
        Pump(100);
    }
    // The list columns that show the fixed texts.
    std::vector<int> FixedTextColumns() {
        std::vector<int> columns;
        for (uint16_t id : {list_row::kType, list_row::kGroupMark, list_row::kServerType})
            if (List().GetColumnIndex(id) >= 0)
                columns.push_back(List().GetColumnIndex(id));
        return columns;
    }
    CAdrData book_;
};

TEST_F(ListColumnsGui, EveryCategoryShowsItsTitlesAndFixedTextsWhole) {
    Start(book_);
    std::vector<uint16_t> every(list_row::kColumnCount);
    std::iota(every.begin(), every.end(), uint16_t(0));
    const struct {
        const char* layout;
        std::vector<uint16_t> order;
    } layouts[] = {
        {"the first start's columns", Doc().m_ColumnOrder},
        {"every column", every},
    };
    const struct {
        int category;
        int rows;
    } categories[] = {
        {doc_category::kAddressBooks, 8}, {doc_category::kPrinter, 6}, {doc_category::kFax, 2},
        {doc_category::kEmail, 2},        {doc_category::kServer, 2},  {doc_category::kPcFax, 2},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout);
        Doc().m_ColumnOrder = layout.order;
        List().SetupColumns();
        for (const auto& c : categories) {
            SCOPED_TRACE("category " + std::to_string(c.category));
            ClickCategory(c.category);
            ASSERT_EQ(List().GetItemCount(), c.rows);
            EXPECT_EQ(kv::test::DescribeCutTexts(List(), FixedTextColumns(), true), "");
        }
    }
}

} // namespace
