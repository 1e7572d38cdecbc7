// Saving, loading and closing without a device ("DebugFlag" 1 counts every
// printer write as done): which marks a save clears and which steps it
// folds, the close question, and PC-fax files that cannot be read or that
// another program changed.
#include <gtest/gtest.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "tests/support/files.h"

namespace {

using namespace doc_test;
using Args = kv::test::DocDialogArgs;

// Tests begin with two unsaved steps, the printer edit first and the PC-fax edit on top of it. The
// order matters: it decides which edit the next Undo meets once one of the two books has been
// saved.
class DocSave : public DocTest {
protected:
    // A PC-fax file of entry 1 and a printer book of fax entry 1, then one
    // edit of each book (two steps).
    void StartEdited(bool named) {
        // Called again for each case of a table, so it writes book.kvd anew and starts the client
        // over. Nothing that an earlier case did to the file or to the history reaches the next
        // one.
        CAdrData pc;
        CAdrMemberPcFax p = NamedPcFax(1, u"Ann");
        pc.SetPcFaxMember(&p);
        kvd_ = user_->WriteKvd(pc, "book.kvd");
        user_->Start(Utf8ToUtf16(kvd_));
        // The name is dropped only after the file was read, so the book keeps its entry but a save
        // has to ask where to go.
        if (!named)
            user_->doc->m_strPcFaxFileName.clear();
        CAdrData printer;
        CAdrMemberKvoFax f = adr_test::Fax(1);
        printer.SetFaxMember(&f);
        user_->PutPrinterBook(printer);
        Edit(0x10001, 135, [](Args& a) { a.fax->m_strFaxNumber = u"0999"; });
        Edit(0x80001, 141, [](Args& a) { a.pc_fax->m_strCompany = u"Kelo"; });
        ASSERT_EQ(Doc().m_bPrinterModified, 1);
        ASSERT_EQ(Doc().m_bPcFaxModified, 1);
        // Drops what the start and the two edits logged, so a test sees only the messages and
        // calls of its own command.
        user_->ClearLogs();
    }
    // The answer is queued before the command runs, because kEdit opens its dialog at once. The
    // dialog number has to match the row's kind: 135 for a fax entry, 141 for a PC-fax entry.
    void Edit(uint32_t row, uint32_t dialog, kv::test::ScriptedDocUi::Fill fill) {
        user_->ui.Select({row});
        user_->ui.Ok(dialog, std::move(fill));
        ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    }
    CQuillmereDoc& Doc() { return *user_->doc; }
    size_t Snapshots() { return Doc().GetHistory().GetSnapshotCount(); }
    // The PC-fax book of a file as a fresh client reads it.
    std::string FileBook(const std::string& path) {
        // Reads through its own reader into its own book, so the result shows what is on the disk
        // and not what the document holds in memory.
        CAdrInputOutput io;
        CAdrData book;
        std::u16string name = Utf8ToUtf16(path);
        // A failed read gives a text of its own; otherwise it would look the same as a file with
        // an empty book.
        if (io.OpenPcFaxFile(name, book, false) != adr_io::kOk)
            return "(unreadable)";
        CAdrMemberPcFax p;
        // GetPcFaxMember returns 0 when it finds the entry. Only the company of entry 1 is added,
        // which tells the edited book, "P1 Kelo", from the one first written, "P1".
        const bool company = book.GetPcFaxMember(1, &p) == 0 && !p.m_strCompany.empty();
        return Describe(book) + (company ? " " + adr_test::Narrow(p.m_strCompany) : "");
    }
    std::string kvd_;
};

TEST_F(DocSave, SaveAllWritesBothBooksAndLeavesOneUnmarkedSnapshot) {
    StartEdited(true);
    ASSERT_TRUE(user_->Command(doc_cmd::kSaveAll));
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    // The opened state and the two edits, three snapshots, are folded into one. With nothing
    // before it, Undo is disabled.
    EXPECT_EQ(Snapshots(), 1u);
    EXPECT_FALSE(user_->Update(doc_cmd::kUndo).m_bEnabled);
    EXPECT_EQ(user_->Describe(true), "F1 P1");
    EXPECT_EQ(FileBook(kvd_), "P1 Kelo");
    EXPECT_TRUE(user_->folder.Messages().empty()); // the debug switch saves silently
    EXPECT_EQ(user_->ui.Called("UpdateCategoryImages"), 1u);
    EXPECT_EQ(user_->ui.Called("RefreshList"), 1u);
    EXPECT_EQ(user_->ui.Called("UpdateStatusText"), 1u);
}

// A PC-fax save that did not happen keeps what was not saved: the printer
// book alone is folded, the PC-fax book keeps its marks and its Undo.
TEST_F(DocSave, SaveAllWithoutThePcFaxSaveFoldsOnlyThePrinterBook) {
    // Two ways for the PC-fax save to fail after the printer book was saved: the unnamed book's
    // Save As is cancelled, or the named file is no longer the one that was read and the user
    // declines to overwrite it, which also brings message 61315.
    const struct {
        const char* what;
        bool named;
        std::string script;
        std::vector<uint32_t> messages;
    } cases[] = {
        {"Save As cancelled", false, "file save CANCEL\n", {}},
        {"the file's writer refused", true, "1 CANCEL\n", {1, 61315}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartEdited(c.named);
        if (c.named) {
            // Another program changed the file since it was read.
            CAdrData theirs;
            CAdrMemberPcFax t = NamedPcFax(5, u"Theirs");
            theirs.SetPcFaxMember(&t);
            user_->WriteKvd(theirs, "book.kvd");
        }
        // Read after the other program's write, so the comparison below shows that the foreign
        // content was left alone, not just that the file still exists.
        const std::vector<uint8_t> file = kv::test::read_bytes(kvd_);
        user_->folder.Script(c.script);
        ASSERT_TRUE(user_->Command(doc_cmd::kSaveAll));
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(Doc().m_bPrinterModified, 0);
        EXPECT_EQ(Doc().m_bPcFaxModified, 1);
        EXPECT_EQ(kv::test::read_bytes(kvd_), file);
        // The first argument is the kind, 3 for PC-fax entries and 0 for fax entries; the second
        // is the id. The unsaved entry keeps its mark while the saved one loses it.
        EXPECT_EQ(Doc().GetChangeMark(3, 1), 1);
        EXPECT_EQ(Doc().GetChangeMark(0, 1), 0);
        // Undo takes the PC-fax edit back; the printer book stays as saved.
        ASSERT_TRUE(user_->Update(doc_cmd::kUndo).m_bEnabled);
        ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
        EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_strCompany, u"");
        // The printer edit is now part of the oldest snapshot, so undoing the PC-fax edit cannot
        // bring 0123 back. One step was left, and after it Undo is disabled.
        EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(1)->m_strFaxNumber, u"0999");
        EXPECT_FALSE(user_->Update(doc_cmd::kUndo).m_bEnabled);
    }
}

TEST_F(DocSave, SavingThePcFaxBookKeepsThePrinterStepsToUndo) {
    StartEdited(true);
    ASSERT_TRUE(user_->Command(doc_cmd::kSavePcFax));
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(FileBook(kvd_), "P1 Kelo");
    EXPECT_EQ(Doc().GetChangeMark(3, 1), 0);
    EXPECT_EQ(Doc().GetChangeMark(0, 1), 1);
    // The state that Undo returns to was taken before the company was set, yet it must show
    // "Kelo". The saved PC-fax book therefore has to be in the earlier snapshots too; otherwise
    // Undo would silently bring back unsaved contents under a cleared mark.
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(1)->m_strFaxNumber, u"0123");
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_strCompany, u"Kelo");
    EXPECT_FALSE(user_->Update(doc_cmd::kUndo).m_bEnabled);

    // Save As names the file from then on.
    const std::string other = user_->File("other.kvd");
    user_->folder.Script("file save " + other + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kSavePcFaxAs));
    EXPECT_EQ(Doc().GetPcFaxFileName(), Utf8ToUtf16(other));
    EXPECT_EQ(FileBook(other), "P1 Kelo");
    EXPECT_NE(user_->folder.Log().find("file\tsave\t" + other + "\tkvd\t"), std::string::npos);
}

TEST_F(DocSave, SavingThePrinterBookKeepsThePcFaxStepsToUndo) {
    StartEdited(true);
    ASSERT_TRUE(user_->Command(doc_cmd::kSavePrinter));
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    // The mirror case: the first Undo meets the PC-fax edit, and the saved fax number 0999 stays
    // in the state beneath it.
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_strCompany, u"");
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(1)->m_strFaxNumber, u"0999");
}

// The close question: Yes saves everything, and the window closes only
// when nothing is left unsaved.
TEST_F(DocSave, CloseClosesOnlyWhenNothingIsLeftUnsaved) {
    // close is the answer of ConfirmSaveOnClose, 1 when the window may close. No closes with both
    // marks still set. Yes with a cancelled Save As has already saved the printer book, so only
    // the PC-fax mark is left, and that one mark keeps the window open.
    const struct {
        const char* what;
        bool named;
        std::string script;
        int close;
        int printer_mark, pc_fax_mark;
    } cases[] = {
        {"Cancel", true, "61243 CANCEL\n", 0, 1, 1},
        {"No", true, "61243 NO\n", 1, 1, 1},
        {"Yes with a file", true, "61243 YES\n", 1, 0, 0},
        {"Yes, Save As to a file", false, "61243 YES\nfile save @\n", 1, 0, 0},
        {"Yes, Save As cancelled", false, "61243 YES\nfile save CANCEL\n", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartEdited(c.named);
        std::string script = c.script;
        // The table cannot know the test's own folder, so "@" stands for the path and is replaced
        // here.
        if (const size_t at = script.find('@'); at != std::string::npos)
            script.replace(at, 1, user_->File("saved.kvd"));
        user_->folder.Script(script);
        EXPECT_EQ(Doc().ConfirmSaveOnClose(), c.close);
        EXPECT_EQ(user_->folder.Messages().front(), 61243u);
        EXPECT_EQ(Doc().m_bPrinterModified, c.printer_mark);
        EXPECT_EQ(Doc().m_bPcFaxModified, c.pc_fax_mark);
    }
    // Nothing to save: no question.
    user_->ClearLogs();
    // The last case leaves the PC-fax mark set. Clearing both by hand shows that the question
    // depends on the marks alone, not on a comparison of the books.
    Doc().m_bPrinterModified = Doc().m_bPcFaxModified = 0;
    EXPECT_EQ(Doc().ConfirmSaveOnClose(), 1);
    EXPECT_TRUE(user_->folder.Messages().empty());
}

TEST_F(DocSave, AnUnreadableFileKeepsTheBookAndItsName) {
    StartEdited(true);
    const std::string broken = user_->File("broken.kvd");
    kv::test::write_text(broken, "not a book");
    const struct {
        const char* what;
        std::string script;
        std::vector<uint32_t> messages;
    } cases[] = {
        {"No to the question", "130 NO\n", {130}},
        {"the dialog cancelled", "130 YES\nfile open CANCEL\n", {130}},
        {"a file that cannot be read", "130 YES\nfile open " + broken + "\n", {130, 61314}},
        {"a file that is not there", "130 YES\nfile open " + broken + ".x\n", {130, 61314}},
    };
    // The document is not started again between the cases, so each failed attempt must leave the
    // book, its name, its mark and its steps whole for the next one. The unsaved company "Kelo"
    // shows that the old book was not dropped before the new file had been read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user_->ClearLogs();
        user_->folder.Script(c.script);
        const size_t snapshots = Snapshots();
        ASSERT_TRUE(user_->Command(doc_cmd::kOpenPcFaxFile));
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(Doc().GetPcFaxFileName(), Utf8ToUtf16(kvd_));
        EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_strCompany, u"Kelo");
        EXPECT_EQ(Doc().m_bPcFaxModified, 1);
        EXPECT_EQ(Snapshots(), snapshots);
    }
    // A readable one replaces the PC-fax book in a step Undo cannot pass.
    CAdrData other;
    CAdrMemberPcFax p = NamedPcFax(7, u"Other");
    other.SetPcFaxMember(&p);
    const std::string path = user_->WriteKvd(other, "other.kvd");
    user_->folder.Script("130 YES\nfile open " + path + "\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kOpenPcFaxFile));
    // Only the PC-fax half is replaced. Fax entry 1 keeps its mark, while the discarded PC-fax
    // edit no longer counts as unsaved.
    EXPECT_EQ(user_->Describe(true), "F1* P7");
    EXPECT_EQ(Doc().GetPcFaxFileName(), Utf8ToUtf16(path));
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    // Entry 7 stays after Undo, and the old entry 1 does not come back under the new file's name.
    EXPECT_EQ(user_->Describe(), "F1 P7");
}

TEST_F(DocSave, ANewPcFaxBookIsEmptyAndUnnamed) {
    StartEdited(true);
    user_->folder.Script("129 NO\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxFile));
    // No leaves everything as it was, the unsaved edit included. The same command with Yes then
    // empties the PC-fax half only.
    EXPECT_EQ(user_->Describe(), "F1 P1");
    user_->folder.Script("129 YES\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxFile));
    EXPECT_EQ(user_->Describe(true), "F1*");
    EXPECT_EQ(Doc().GetPcFaxFileName(), u"");
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{129, 129}));
    EXPECT_EQ(user_->ui.calls.back(), "UpdateStatusText");
    // The file has entry 1 without "Kelo": the edit is given up with the old book and not saved on
    // the way.
    EXPECT_EQ(FileBook(kvd_), "P1"); // no file is written
}

} // namespace
