// Without a main window no command changes anything: not the books, the
// history, the marks, the copy buffer, the files or the profile, and no
// prompt, dialog or view is reached, though every dialog has an answer
// waiting and every file dialog a file.
#include <gtest/gtest.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "tests/support/files.h"

namespace {

using namespace doc_test;

// Builds a document in which nearly every command would have something to act on, takes the main
// window away and runs the command ids one after another. The state is recorded once before the
// window goes and compared after each command, so a failure names the id that caused it. Files,
// profile, prompts and view calls are checked once after the loop, since a trace left by any
// command would still be there.
class DocNoFrame : public DocTest {};

TEST_F(DocNoFrame, NoCommandChangesAThing) {
    CAdrData pc;
    CAdrMemberPcFax p = NamedPcFax(1, u"Ann");
    pc.SetPcFaxMember(&p);
    const std::string kvd = user_->WriteKvd(pc, "book.kvd");
    CQuillmereDoc& doc = user_->Start(Utf8ToUtf16(kvd));
    CAdrData printer;
    for (uint16_t id : {1, 2}) {
        CAdrMemberKvoFax f = adr_test::Fax(id);
        printer.SetFaxMember(&f);
    }
    user_->PutPrinterBook(printer);
    auto& ui = user_->ui;
    ui.Select({0x10001, 0x80001});
    ASSERT_TRUE(user_->Command(doc_cmd::kCopy));
    // The number is filled in so that the entry is really stored and makes a step for the Undo
    // that follows.
    ui.Ok(135, [](kv::test::DocDialogArgs& a) { a.fax->m_strFaxNumber.assign(1, u'9'); });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewFaxMember));
    // Leaves an undone step in the history, so a Redo that got through would change the books and
    // the current index.
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    const std::string kvb = user_->WriteBackup(printer, "b.kvb");

    const std::string book = user_->Describe(true);
    const size_t snapshots = doc.GetHistory().GetSnapshotCount();
    const int index = doc.GetHistory().GetCurrentIndex();
    const std::string clip = Describe(doc.m_ClipData.m_Data);
    const std::vector<uint8_t> file = kv::test::read_bytes(kvd);
    const std::vector<uint8_t> config = user_->ProfileBinary(CUserInfo::kConfig);
    const std::vector<uint16_t> columns = doc.m_ColumnOrder;
    // The order matters: the loop compares these by position, PC-fax flag first, then printer
    // flag, then the online state.
    const int marks[] = {doc.m_bPcFaxModified, doc.m_bPrinterModified, doc.m_bPrinterOnline};

    ui.has_frame = false;
    ui.category = doc_category::kAddressBooks;
    ui.calls.clear();
    for (uint32_t dialog : {135u, 139u, 140u, 141u, 163u, 166u, 167u, 130u, 164u, 132u, 133u, 183u})
        ui.Ok(dialog, [](kv::test::DocDialogArgs&) {});
    // Counted after the queue is filled. A dialog that opened would use up an answer, so an equal
    // count at the end shows that none did.
    const size_t answers = ui.answers.size();
    // Clears what the preparation logged, so the empty log expected at the end speaks for the
    // commands alone.
    user_->ClearLogs();
    user_->folder.Script("* YES\n* YES\n* YES\nfile save " + user_->File("new.kvd") +
                         "\nfile open " + kvb + "\nfile open " + kvd + "\n");

    std::vector<uint32_t> ids = {32771, 32772, 32773, 32774, 32845, 32846, 32847, 32848, 32861,
                                 32862, 32777, 32779, 32778, 32780, 32781, 57643, 57644, 57634,
                                 57637, 32783, 57636, 32788, 32812, 32813, 32814, 32815, 32808,
                                 32809, 32810, 32806, 32807, 32816, 32817};
    // Adds the 17 ids from 32789 to 32805 to the 33 listed above, which makes 50 commands.
    for (uint32_t id = 32789; id <= 32805; ++id)
        ids.push_back(id);
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(user_->Command(id));
        EXPECT_EQ(user_->Describe(true), book);
        EXPECT_EQ(doc.GetHistory().GetSnapshotCount(), snapshots);
        EXPECT_EQ(doc.GetHistory().GetCurrentIndex(), index);
        EXPECT_EQ(Describe(doc.m_ClipData.m_Data), clip);
        EXPECT_EQ(doc.m_bPcFaxModified, marks[0]);
        EXPECT_EQ(doc.m_bPrinterModified, marks[1]);
        EXPECT_EQ(doc.m_bPrinterOnline, marks[2]);
        EXPECT_EQ(doc.m_ColumnOrder, columns);
        EXPECT_EQ(doc.GetPcFaxFileName(), Utf8ToUtf16(kvd));
    }
    EXPECT_EQ(kv::test::read_bytes(kvd), file);
    EXPECT_EQ(user_->ProfileBinary(CUserInfo::kConfig), config);
    // The script offers this name to a save dialog; no bytes to read means that no command wrote
    // to it.
    EXPECT_FALSE(kv::test::read_bytes(user_->File("new.kvd")).size());
    EXPECT_EQ(user_->folder.Log(), "");
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(ui.answers.size(), answers);
    // The routines the views call without a command do nothing either.
    _CLIPDATA drag;
    EXPECT_EQ(doc.CopySelection(drag), 0);
    EXPECT_EQ(doc.Paste(nullptr, doc_category::kAddressBooks), 0);
    CAdrMemberKvoFax f = adr_test::Fax(9);
    // Entry 9 is not in the book, so an edit that went through would show up in the text compared
    // next.
    EXPECT_EQ(doc.EditFaxMember(f), 0);
    EXPECT_EQ(user_->Describe(true), book);
    EXPECT_TRUE(ui.calls.empty());
}

} // namespace
