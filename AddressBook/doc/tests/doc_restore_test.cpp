// Restore, backup and export without a device: a restore is one step that
// marks only what differs and Undo takes back, a backup after No holds the
// edited book, and a restore whose step cannot be allocated says so. The
// allocation of a step's working copy is failed through a replaced
// operator new, idle unless a test arms it.
#include <gtest/gtest.h>

#include <new>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "tests/support/allocator/failing_allocator.h"
#include "tests/support/files.h"

namespace {
// Allocations of this size fail once armed (0: idle); counted while counting.
size_t g_fail_size = 0;
size_t g_count_size = 0;
size_t g_counted = 0;

bool FailChosenSize(std::size_t n, bool) {
    if (n != 0 && n == g_count_size)
        ++g_counted;
    if (n != 0 && n == g_fail_size) {
        g_fail_size = 0;
        return true;
    }
    return false;
}

const kv::test::ScopedAllocationFilter g_chosen_size(&FailChosenSize);
} // namespace

namespace {

using namespace doc_test;

class DocRestore : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        user_->Start();
        CAdrData printer;
        for (uint16_t id : {1, 2, 3}) {
            CAdrMemberKvoFax f = adr_test::Fax(id);
            printer.SetFaxMember(&f);
        }
        CAdrGroupKvoFax g = adr_test::FaxGroup(1, {1, 2});
        printer.SetFaxGroup(&g);
        user_->PutPrinterBook(printer);
        // The backup to restore: entry 2 changed, 3 gone, 4 new, the group as it is.
        CAdrData backup;
        for (uint16_t id : {1, 2, 4}) {
            CAdrMemberKvoFax f = adr_test::Fax(id, id == 2 ? u"0222" : u"0123");
            backup.SetFaxMember(&f);
        }
        backup.SetFaxGroup(&g);
        CAdrMemberKvoEmail e = adr_test::Email(1);
        backup.SetEmailMember(&e);
        kvb_ = user_->WriteBackup(backup, "restore.kvb");
    }
    CQuillmereDoc& Doc() { return *user_->doc; }
    std::string kvb_;
};

TEST_F(DocRestore, ARestoreMarksWhatDiffersAndUndoTakesItBack) {
    user_->ui.category = doc_category::kPcFax;
    user_->folder.Script("file open " + kvb_ + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61348});
    EXPECT_EQ(user_->Describe(true), "F1 F2* F4* E1* G1[1,2]");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    EXPECT_EQ(user_->ui.Called("SelectCategory 2"), 1u); // PC Fax shows none of it
    EXPECT_NE(user_->folder.Log().find("file\topen\t" + kvb_ + "\tkvb\t"), std::string::npos);

    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Describe(true), "F1 F2 F3 G1[1,2]");

    // Cancelled: nothing; a file that is no backup: 61314.
    const std::string broken = user_->File("broken.kvb");
    kv::test::write_text(broken, "not a backup");
    user_->ClearLogs();
    user_->folder.Script("file open CANCEL\nfile open " + broken + "\n");
    const size_t snapshots = Doc().GetHistory().GetSnapshotCount();
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61314});
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), snapshots);
    EXPECT_EQ(user_->Describe(), "F1 F2 F3 G1[1,2]");
}

// The restored book is dropped when its step cannot be made: the user is
// told the file was not read, not that the restore was completed.
TEST_F(DocRestore, ARestoreWithoutItsStepSays61314) {
    // One allocation of a book's size in a whole restore: the step's working copy.
    user_->folder.Script("file open " + kvb_ + "\n");
    g_count_size = sizeof(CAdrData);
    g_counted = 0;
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    g_count_size = 0;
    ASSERT_EQ(g_counted, 1u);
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));

    user_->ClearLogs();
    const size_t snapshots = Doc().GetHistory().GetSnapshotCount();
    Doc().m_bPrinterModified = 0;
    user_->folder.Script("file open " + kvb_ + "\n");
    g_fail_size = sizeof(CAdrData);
    ASSERT_TRUE(user_->Command(doc_cmd::kRestore));
    EXPECT_EQ(g_fail_size, 0u) << "the allocation was not made";
    g_fail_size = 0;
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61314});
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), snapshots);
    EXPECT_EQ(user_->Describe(), "F1 F2 F3 G1[1,2]");
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_FALSE(Doc().GetHistory().IsEditing());
}

TEST_F(DocRestore, ABackupAfterNoHoldsTheEditedBook) {
    user_->ui.Select({0x10003});
    user_->ui.Ok(135, [](kv::test::DocDialogArgs& a) { a.fax->m_strFaxNumber = u"0333"; });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    const std::string kvb = user_->File("backup.kvb");
    user_->folder.Script("117 NO\nfile save " + kvb + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kBackup));
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{117, 61316}));
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    // The backup as another client restores it.
    CAdrInputOutput io;
    CAdrData back;
    user_->folder.Script("file open " + kvb + "\n");
    ASSERT_EQ(io.Restore(back), adr_io::kOk);
    EXPECT_EQ(Describe(back), "F1 F2 F3 G1[1,2]");
    EXPECT_EQ(back.m_FaxMembers.Lookup(3)->m_strFaxNumber, u"0333");

    // Yes saves first.
    user_->ClearLogs();
    user_->folder.Script("117 YES\nfile save " + kvb + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kBackup));
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), 1u);
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{117, 61316}));
    // Unmodified: no question; a cancelled dialog: nothing.
    user_->ClearLogs();
    user_->folder.Script("file save CANCEL\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kBackup));
    EXPECT_TRUE(user_->folder.Messages().empty());
}

TEST_F(DocRestore, ExportOffersThePrinterKindsOnlyOnLine) {
    const std::string csv = user_->File("fax.csv");
    bool printer = false;
    user_->ui.Ok(183, [&](kv::test::DocDialogArgs& a) {
        printer = a.printer_book;
        *a.export_choice = CAdrIoDialogs::kExportFax;
        *a.export_path = Utf8ToUtf16(csv);
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kExport));
    EXPECT_TRUE(printer);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61347});
    EXPECT_EQ(kv::test::read_text(csv), "1,Fax 1,0123\r\n2,Fax 2,0123\r\n3,Fax 3,0123\r\n");

    user_->ClearLogs();
    Doc().m_bPrinterOnline = 0;
    user_->ui.Ok(183, [&](kv::test::DocDialogArgs& a) {
        printer = a.printer_book;
        *a.export_choice = CAdrIoDialogs::kExportPcFaxBook;
        *a.export_path = Utf8ToUtf16(user_->File("no/such/folder/pc.csv"));
    });
    user_->ui.Cancel(183);
    ASSERT_TRUE(user_->Command(doc_cmd::kExport));
    ASSERT_TRUE(user_->Command(doc_cmd::kExport));
    EXPECT_FALSE(printer);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{61315});
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

} // namespace
