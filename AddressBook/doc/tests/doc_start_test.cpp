// The start-up without a device: the debug switch, retrieving switched
// off, the PC-fax book from the command line's file or the last one, and
// which commands the menus enable after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "AddressBook/model/utf16.h"

namespace {

using namespace doc_test;

class DocStart : public DocTest {};

std::unique_ptr<CAdrData> PcFaxBook(std::initializer_list<uint16_t> ids) {
    auto book = std::make_unique<CAdrData>();
    for (uint16_t id : ids) {
        CAdrMemberPcFax p = adr_test::PcFax(id, 1262304000);
        book->SetPcFaxMember(&p);
    }
    return book;
}

TEST_F(DocStart, TheDebugSwitchPutsAnEmptyPrinterBookOnLine) {
    const std::string kvd = user_->WriteKvd(*PcFaxBook({1, 2}), "book.kvd");
    CQuillmereDoc& doc = user_->Start(Utf8ToUtf16(kvd));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_EQ(doc.m_bPrinterOnline, 1);
    EXPECT_EQ(doc.m_bDeviceDataRead, 1);
    EXPECT_EQ(doc.m_bPrinterModified, 0);
    EXPECT_EQ(doc.m_bPcFaxModified, 0);
    EXPECT_EQ(doc.GetPcFaxFileName(), Utf8ToUtf16(kvd));
    EXPECT_EQ(doc.GetHistory().GetSnapshotCount(), 1u);
    EXPECT_EQ(doc.GetHistory().GetCurrentIndex(), 0);
    EXPECT_EQ(user_->Describe(true), "P1 P2");
    EXPECT_FALSE(user_->Update(doc_cmd::kUndo).m_bEnabled);
    EXPECT_TRUE(user_->Update(doc_cmd::kNewFaxMember).m_bEnabled);
    EXPECT_TRUE(user_->ui.unexpected.empty());
    // The device read that never ran leaves the tree's images alone.
    EXPECT_EQ(user_->ui.Called("UpdateCategoryImages"), 0u);
}

TEST_F(DocStart, RetrievingSwitchedOffStartsSilentlyWithThePcFaxBookAlone) {
    user_->SetConfig({0, 1, 1, 0});
    CQuillmereDoc& doc = user_->Start(Utf8ToUtf16(user_->WriteKvd(*PcFaxBook({4}), "b.kvd")));
    EXPECT_TRUE(user_->folder.Messages().empty());
    EXPECT_EQ(doc.m_bPrinterOnline, 0);
    EXPECT_EQ(doc.m_bDeviceDataRead, 0);
    EXPECT_EQ(user_->Describe(), "P4");
    for (uint32_t id : {doc_cmd::kCheckForUpdate, doc_cmd::kSavePrinter, doc_cmd::kBackup,
                        doc_cmd::kRestore, doc_cmd::kNewFaxMember, doc_cmd::kNewPrinterButton})
        EXPECT_FALSE(user_->Update(id).m_bEnabled) << id;
    EXPECT_TRUE(user_->Update(doc_cmd::kNewPcFaxMember).m_bEnabled);
}

// Which file the PC-fax book comes from.
TEST_F(DocStart, ThePcFaxBookComesFromTheNamedFileOrTheLastOne) {
    const std::string kvd = user_->WriteKvd(*PcFaxBook({1}), "named.kvd");
    user_->WriteKvd(*PcFaxBook({2}), "last.kvd");
    user_->WriteKvd(*PcFaxBook({3}), "Documents/default.kvd");
    ASSERT_EQ(CUserInfo().WriteLastFileName(Utf8ToUtf16(user_->File("last.kvd"))), 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    const struct {
        const char* what;
        std::u16string file;
        std::string book;
        std::string name;
    } cases[] = {
        {"the named file", Utf8ToUtf16(kvd), "P1", kvd},
        {"relative to the working folder, kept as a full path", u"named.kvd", "P1", kvd},
        {"none named: the last one", u"", "P2", user_->File("last.kvd")},
        {"a named file that is not there: the default one", u"missing.kvd", "P3",
         user_->folder.Documents() + "/default.kvd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQuillmereDoc& doc = user_->Start(c.file);
        EXPECT_EQ(user_->Describe(), c.book);
        EXPECT_EQ(doc.GetPcFaxFileName(), Utf8ToUtf16(c.name));
        doc.m_strPcFaxFileName = Utf8ToUtf16(user_->File("last.kvd"));
        user_->Stop();
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// The enabling rules of the menus.
class DocEnabling : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        CAdrData book;
        for (uint16_t id : {1, 2, 3}) {
            CAdrMemberKvoFax f = adr_test::Fax(id);
            book.SetFaxMember(&f);
        }
        user_->Start();
        user_->PutPrinterBook(book);
    }
};

TEST_F(DocEnabling, SortItemsFollowTheShownColumnsAndTheSortColumn) {
    // Default columns 0-5: Type (32789 and 32805), Register / Group, ID,
    // Name, Register / Group Information and Updated On (32798).
    const std::vector<uint32_t> enabled = {32789, 32790, 32791, 32792, 32793, 32798, 32805};
    for (int sorted : {-1, 3, 0}) {
        SCOPED_TRACE(sorted);
        user_->ui.sort_column = sorted;
        for (uint32_t id = 32789; id <= 32805; ++id) {
            const CCmdUiState s = user_->Update(id);
            EXPECT_EQ(s.m_bEnabled, std::find(enabled.begin(), enabled.end(), id) != enabled.end())
                << id;
            EXPECT_EQ(s.m_bChecked, sorted >= 0 && CQuillmereDoc::SortCommandToColumn(id) == sorted)
                << id;
        }
    }
    EXPECT_TRUE(user_->Update(32792).m_bChecked == false);
    // The mapping of the sort commands to columns.
    const uint16_t columns[] = {0, 1, 2, 3, 4, 14, 15, 8, 10, 5, 6, 7, 9, 11, 12, 13, 0};
    for (uint32_t id = 32789; id <= 32805; ++id)
        EXPECT_EQ(CQuillmereDoc::SortCommandToColumn(id), columns[id - 32789]) << id;
    // A sort command goes to the list.
    EXPECT_TRUE(user_->Command(32794));
    EXPECT_EQ(user_->ui.calls.back(), "SortByCommand 32794");
    EXPECT_EQ(user_->ui.sort_column, 14);
}

TEST_F(DocEnabling, EditWantsOneSelectedRowDeleteOneOrMore) {
    const struct {
        std::vector<uint32_t> rows;
        CDocFrame::View active;
        bool edit, del;
    } cases[] = {
        {{}, CDocFrame::View::kList, false, false},
        {{0x10001}, CDocFrame::View::kList, true, true},
        {{0x10001, 0x10002}, CDocFrame::View::kList, false, true},
        {{0x10001}, CDocFrame::View::kTree, false, false},
        {{0x10001, 0x10002}, CDocFrame::View::kDetail, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.size());
        user_->ui.selected = {c.rows.begin(), c.rows.end()};
        user_->ui.rows = c.rows;
        user_->ui.active = c.active;
        EXPECT_EQ(user_->Update(doc_cmd::kEdit).m_bEnabled, c.edit);
        EXPECT_EQ(user_->Update(doc_cmd::kDelete).m_bEnabled, c.del);
    }
    user_->ui.has_list = false;
    EXPECT_FALSE(user_->Update(doc_cmd::kDelete).m_bEnabled);
}

// Retrieving switched off takes the printer commands away at once;
// switched on again they come back only with a successful read.
TEST_F(DocEnabling, PrinterCommandsFollowThePrinterBookBeingOnLine) {
    const uint32_t printer[] = {32861, 32862, 32779, 32807, 32808,
                                32812, 32813, 32814, 32815, 32816};
    const uint32_t always[] = {32772, 32773, 32774, 32845, 32846, 32847, 32848, 32777,
                               32778, 32780, 32781, 57636, 32788, 32809, 32810, 32817};
    auto check = [&](bool online) {
        for (uint32_t id : printer)
            EXPECT_EQ(user_->Update(id).m_bEnabled, online) << id;
        for (uint32_t id : always)
            EXPECT_TRUE(user_->Update(id).m_bEnabled) << id;
    };
    check(true);
    EXPECT_TRUE(user_->Update(doc_cmd::kCheckForUpdate).m_bEnabled);

    user_->ui.Ok(130, [](kv::test::DocDialogArgs& a) { a.config->m_nRetrieveDevice = 0; });
    ASSERT_TRUE(user_->Command(doc_cmd::kEnvironmentalSettings));
    EXPECT_EQ(user_->Config(), (_CONFIGDATA{0, 1, 1, 0}));
    check(false);
    EXPECT_FALSE(user_->Update(doc_cmd::kCheckForUpdate).m_bEnabled);
    EXPECT_EQ(user_->ui.Called("UpdateCategoryImages"), 1u);
    EXPECT_EQ(user_->ui.Called("RefreshList"), 1u);
    EXPECT_EQ(user_->ui.Called("UpdateStatusText"), 1u);

    user_->ui.Ok(130, [](kv::test::DocDialogArgs& a) { a.config->m_nRetrieveDevice = 1; });
    ASSERT_TRUE(user_->Command(doc_cmd::kEnvironmentalSettings));
    check(false);
    EXPECT_TRUE(user_->Update(doc_cmd::kCheckForUpdate).m_bEnabled);

    ASSERT_TRUE(user_->Command(doc_cmd::kCheckForUpdate));
    check(true);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

TEST_F(DocEnabling, CustomizeViewHidingTheSortedColumnLeavesNoneSorted) {
    const struct {
        int sorted;
        std::vector<uint16_t> order;
        int after;
    } cases[] = {
        {4, {0, 1, 2, 3}, -1},
        {3, {0, 1, 2, 3}, 3},
        {-1, {0, 1, 5}, -1},
        {2, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sorted);
        user_->ui.sort_column = c.sorted;
        user_->ui.header = {{0, 25}, {1, 25}, {2, 70}, {3, 150}, {4, 150}, {5, 150}};
        user_->ui.Ok(132, [&](kv::test::DocDialogArgs& a) { *a.column_order = c.order; });
        ASSERT_TRUE(user_->Command(doc_cmd::kCustomizeView));
        EXPECT_EQ(user_->ui.sort_column, c.after);
        EXPECT_EQ(user_->doc->m_ColumnOrder, c.order);
        EXPECT_EQ(user_->ui.header.size(), c.order.size());
    }
    // Cancel changes nothing.
    user_->ui.header = {{0, 25}, {1, 25}, {2, 33}};
    user_->ui.Cancel(132);
    ASSERT_TRUE(user_->Command(doc_cmd::kCustomizeView));
    EXPECT_EQ(user_->doc->m_ColumnOrder, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(user_->doc->m_ColumnData[2].m_nWidth, 33);
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

} // namespace
