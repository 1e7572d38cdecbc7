// The start-up without a device: the debug switch, retrieving switched
// off, the PC-fax book from the command line's file or the last one, and
// which commands the menus enable after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "AddressBook/model/utf16.h"
#include "tests/support/files.h"

namespace {

using namespace doc_test;
namespace fs = std::filesystem;

// Adds nothing to the base fixture. These tests start the client themselves, since the files,
// settings and folder that they prepare have to be in place before Start.
class DocStart : public DocTest {};

// Builds a PC-fax book with one entry per id. Callers pass *PcFaxBook(...) straight to WriteKvd;
// the temporary owner lives until that full expression ends, so the book is still there while the
// file is written.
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
    // Message 109 is shown although no device was asked. The book counts as read and on line,
    // which is what enables the printer commands.
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_EQ(doc.m_bPrinterOnline, 1);
    EXPECT_EQ(doc.m_bDeviceDataRead, 1);
    EXPECT_EQ(doc.m_bPrinterModified, 0);
    EXPECT_EQ(doc.m_bPcFaxModified, 0);
    EXPECT_EQ(doc.GetPcFaxFileName(), Utf8ToUtf16(kvd));
    // Loading is not an edit: both marks are clear and the loaded book is the only snapshot, at
    // index 0, so there is nothing to undo.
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
    // The first value is the setting for retrieving from the device, here 0. It has to be written
    // before Start, which acts on it.
    user_->SetConfig({0, 1, 1, 0});
    CQuillmereDoc& doc = user_->Start(Utf8ToUtf16(user_->WriteKvd(*PcFaxBook({4}), "b.kvd")));
    EXPECT_TRUE(user_->folder.Messages().empty());
    EXPECT_EQ(doc.m_bPrinterOnline, 0);
    EXPECT_EQ(doc.m_bDeviceDataRead, 0);
    EXPECT_EQ(user_->Describe(), "P4");
    // These commands need the printer book or, like the check for an update, the permission to
    // read it. PC-fax commands do not depend on either.
    for (uint32_t id : {doc_cmd::kCheckForUpdate, doc_cmd::kSavePrinter, doc_cmd::kBackup,
                        doc_cmd::kRestore, doc_cmd::kNewFaxMember, doc_cmd::kNewPrinterButton})
        EXPECT_FALSE(user_->Update(id).m_bEnabled) << id;
    EXPECT_TRUE(user_->Update(doc_cmd::kNewPcFaxMember).m_bEnabled);
}

// Which file the PC-fax book comes from.
TEST_F(DocStart, ThePcFaxBookComesFromTheNamedFileOrTheLastOne) {
    // Each file holds a single entry with an id of its own, so "P1", "P2" or "P3" tells which one
    // was read. The default book is there as a wrong candidate that no case may pick.
    const std::string kvd = user_->WriteKvd(*PcFaxBook({1}), "named.kvd");
    user_->WriteKvd(*PcFaxBook({2}), "last.kvd");
    user_->WriteKvd(*PcFaxBook({3}), "Documents/default.kvd");
    ASSERT_EQ(CUserInfo().WriteLastFileName(Utf8ToUtf16(user_->File("last.kvd"))), 1);
    // The working folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that run later.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    const struct {
        const char* what;
        std::u16string file;
        // Book and name are checked apart: a relative name has to open the right file and also be
        // kept as a full path, or a later save would depend on the working folder.
        std::string book;
        std::string name;
    } cases[] = {
        {"the named file", Utf8ToUtf16(kvd), "P1", kvd},
        {"relative to the working folder, kept as a full path", u"named.kvd", "P1", kvd},
        {"none named: the last one", u"", "P2", user_->File("last.kvd")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQuillmereDoc& doc = user_->Start(c.file);
        EXPECT_EQ(user_->Describe(), c.book);
        EXPECT_EQ(doc.GetPcFaxFileName(), Utf8ToUtf16(c.name));
        // The name that a document has when it stops is what the next start finds as the last
        // file. The first two cases opened named.kvd, so last.kvd is put back each time for the
        // case that names no file.
        doc.m_strPcFaxFileName = Utf8ToUtf16(user_->File("last.kvd"));
        user_->Stop();
    }
    ASSERT_EQ(chdir(cwd), 0);
}

// A named book that cannot be read is said, by its name and why, and is
// never swapped for another file: the book starts new and unnamed, so that
// a save asks where it goes, and the file stays as it was.
TEST_F(DocStart, ANamedBookThatCannotBeReadIsSaidAndNothingTakesItsPlace) {
    const std::string def = user_->WriteKvd(*PcFaxBook({3}), "Documents/default.kvd");
    // Kept to compare after each case: neither the failed read nor the later save may touch the
    // default book.
    const std::string default_bytes = kv::test::read_text(def);
    const std::string damaged = user_->File("damaged.kvd");
    // Begins like a book file but goes on with plain text, while the next file is the first 40
    // bytes of a real one. Both must give the same reason to the user.
    const std::string damaged_bytes = "KVD\x01 not a book at all";
    kv::test::write_text(damaged, damaged_bytes);
    const std::string cut = user_->File("cut.kvd");
    kv::test::write_text(cut, kv::test::read_text(def).substr(0, 40));
    const std::string folder = user_->File("folder.kvd");
    // A folder under a book's name exists but cannot be read as a file, so the reason differs from
    // that of a missing file.
    fs::create_directories(folder);
    const struct {
        const char* what;
        std::string file;
        bool last; // named by "LastFileName", not on the command line
        std::string why;
    } cases[] = {
        {"damaged", damaged, false, "The file is damaged or is not a PC Fax Address Book file."},
        {"cut short", cut, false, "The file is damaged or is not a PC Fax Address Book file."},
        {"the last one damaged", damaged, true,
         "The file is damaged or is not a PC Fax Address Book file."},
        {"not there", user_->File("missing.kvd"), false, "The file does not exist."},
        {"a folder", folder, false, "Access to the file is denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a regular file has contents to compare; for the missing file and the folder the
        // text stays empty and the check after the save is skipped.
        const std::string before = fs::is_regular_file(c.file) ? kv::test::read_text(c.file) : "";
        if (c.last) {
            ASSERT_EQ(CUserInfo().WriteLastFileName(Utf8ToUtf16(c.file)), 1);
        }
        user_->ClearLogs();
        // Queued before Start but meant for the save further down. Nothing during the start asks
        // for a file to save to, so the answer is still waiting there.
        user_->folder.Script("file save CANCEL\n");
        CQuillmereDoc& doc = user_->Start(c.last ? u"" : Utf8ToUtf16(c.file));
        // The failure is told first, then the start goes on to the printer book with its usual
        // message. A PC-fax file that cannot be read does not stop the client.
        EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{61352, 109}));
        const std::string log = user_->folder.Log();
        EXPECT_NE(log.find("Cannot read the PC Fax Address Book file " + c.file + "."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << log;
        EXPECT_EQ(user_->Describe(), "");
        EXPECT_EQ(doc.GetPcFaxFileName(), u"");
        // An entry added and saved: the save asks where (here: cancelled),
        // and neither file is written.
        CAdrMemberPcFax p = NamedPcFax(5, u"New");
        // Adds the entry straight to the history, without the dialog and its command. The modified
        // mark is not set on this path, so the test sets it itself.
        ASSERT_TRUE(doc.m_History.BeginEdit());
        doc.m_History.SetPcFaxMember(&p);
        doc.m_History.EndEdit(nullptr);
        doc.m_bPcFaxModified = 1;
        ASSERT_TRUE(user_->Command(doc_cmd::kSavePcFax));
        // An unnamed book makes a plain Save open the file dialog. Cancelling it writes nothing
        // and leaves the book marked as modified.
        EXPECT_EQ(user_->folder.Logged("file\tsave"), 1u) << user_->folder.Log();
        EXPECT_EQ(doc.m_bPcFaxModified, 1);
        user_->Stop();
        if (fs::is_regular_file(c.file)) {
            EXPECT_EQ(kv::test::read_text(c.file), before) << "the named file as it was";
        }
        EXPECT_EQ(kv::test::read_text(def), default_bytes) << "the default book as it was";
        // Begins with a value that cannot be the answer, so an empty result shows that an empty
        // name was really read back and not just left in place.
        std::u16string last = u"?";
        CUserInfo().ReadLastFileName(last);
        EXPECT_EQ(last, u"") << "the next start does not come back to it unasked";
    }
    EXPECT_EQ(kv::test::read_text(damaged), damaged_bytes);
}

// The enabling rules of the menus.
class DocEnabling : public DocTest {
protected:
    // Three fax entries in a printer book that is on line, so that a command found disabled is
    // disabled by the rule under test and not for want of a book.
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
    // No sort, a sort by Name and a sort by Type. Which items are enabled depends on the shown
    // columns alone, so it must come out the same all three times.
    for (int sorted : {-1, 3, 0}) {
        SCOPED_TRACE(sorted);
        user_->ui.sort_column = sorted;
        for (uint32_t id = 32789; id <= 32805; ++id) {
            const CCmdUiState s = user_->Update(id);
            EXPECT_EQ(s.m_bEnabled, std::find(enabled.begin(), enabled.end(), id) != enabled.end())
                << id;
            // Sorted by column 0, both 32789 and 32805 are checked, as both map to it. With -1 no
            // item may be checked.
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
    // The list is given the command's number, not the column. Column 14 is not among the shown
    // ones, yet the command still reaches the list when it is sent directly.
    EXPECT_EQ(user_->ui.calls.back(), "SortByCommand 32794");
    EXPECT_EQ(user_->ui.sort_column, 14);
}

TEST_F(DocEnabling, EditWantsOneSelectedRowDeleteOneOrMore) {
    // Both commands also need the list to be the active view: the same single row that allows Edit
    // there allows neither command while the tree has the focus.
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
    // Two groups of commands: those that go with the printer book and those that stay enabled
    // without it. The check for an update is in neither, as it follows the setting and is tested
    // apart.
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

    // The dialog changes one field, and the stored settings show it as the first of the four
    // values. The printer commands go at once, and the views are refreshed one time each.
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
    // Switching retrieving on again reads nothing by itself. Only the check for an update comes
    // back, since it is the way to get the printer book on line.
    check(false);
    EXPECT_TRUE(user_->Update(doc_cmd::kCheckForUpdate).m_bEnabled);

    ASSERT_TRUE(user_->Command(doc_cmd::kCheckForUpdate));
    check(true);
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

TEST_F(DocEnabling, CustomizeViewHidingTheSortedColumnLeavesNoneSorted) {
    // The sort survives only when its column is among those chosen. Column 4 is missing from {0,
    // 1, 2, 3} and leaves -1, while column 3 stays sorted. An empty choice is accepted too and
    // hides every column.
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
        // Set again for each case, as the command before it cut the header down to the columns
        // then chosen.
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
    // The last case left the order empty, so {0, 1, 2} and the width 33 can only come from the
    // header. The document takes over the columns as they stand on screen even when the dialog is
    // cancelled, which keeps a width the user has dragged.
    EXPECT_EQ(user_->doc->m_ColumnOrder, (std::vector<uint16_t>{0, 1, 2}));
    EXPECT_EQ(user_->doc->m_ColumnData[2].m_nWidth, 33);
    EXPECT_TRUE(user_->ui.unexpected.empty());
}

} // namespace
