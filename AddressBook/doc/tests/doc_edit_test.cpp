// The record editing commands through the scripted windows: new records
// and their ids, entries moved between groups, ids changed, groups edited,
// deletes, entries dropped on groups and the e-mail texts, each change one
// undo step with the marks of the book it changed.
#include <gtest/gtest.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/doc/tests/doc_test_support.h"

namespace {

using namespace doc_test;
using Args = kv::test::DocDialogArgs;

// Drives the document through commands and scripted dialog answers, then compares a text picture
// of its books. A typical test loads a printer book, selects rows by code, queues an answer under
// a dialog number and runs a command; the answer has to be queued first because the dialog takes
// it while the command runs. In the text F, S and P are fax, server and PC-fax entries, G and Q
// are groups with their member ids in brackets, a star is a change mark and a plus is share data.
// Snapshot counts taken around a command show whether it made an undo step.
class DocEdit : public DocTest {
protected:
    // The base set-up has to come first, because Start is called on the user_ object inherited
    // from it.
    void SetUp() override {
        DocTest::SetUp();
        user_->Start();
    }
    CQuillmereDoc& Doc() { return *user_->doc; }
    kv::test::ScriptedDocUi& Ui() { return user_->ui; }
    // Compared with a value taken earlier: one more means the command made an undo step, an equal
    // count means it made none.
    size_t Snapshots() { return Doc().GetHistory().GetSnapshotCount(); }
    // A printer book of fax entries and groups and e-mail entries.
    void Put(std::initializer_list<uint16_t> fax, std::vector<CAdrGroupKvoFax> groups = {},
             std::initializer_list<uint16_t> email = {}) {
        CAdrData book;
        for (uint16_t id : fax) {
            CAdrMemberKvoFax f = adr_test::Fax(id);
            book.SetFaxMember(&f);
        }
        // Member ids are not checked against the entries here, so a test can build a group that
        // lists an id with no entry.
        for (const CAdrGroupKvoFax& g : groups)
            book.SetFaxGroup(&g);
        for (uint16_t id : email) {
            CAdrMemberKvoEmail e = adr_test::Email(id);
            book.SetEmailMember(&e);
        }
        user_->PutPrinterBook(book);
    }
    // Only the third value varies between tests: 1 gives a new printer entry the smallest free id,
    // 2 the id after the highest one in use.
    void SetSpeedDial(int32_t mode) { user_->SetConfig({1, 1, mode, 0}); }
};

// With 1, 2 and 4 in use, mode 1 fills the gap at 3 and mode 2 goes on to 5. With only 200 in use,
// mode 1 still finds 1, while mode 2 would need 201 and is refused, although 199 ids are free.
TEST_F(DocEdit, NewRecordsTakeTheIdOfTheAssignmentModeOr119) {
    std::vector<uint16_t> all;
    for (uint16_t id = 1; id <= 200; ++id)
        all.push_back(id);
    const struct {
        const char* what;
        std::vector<uint16_t> fax;
        int32_t mode;
        int id; // 0: message 119
    } cases[] = {
        {"empty book", {}, 1, 1},
        {"smallest free", {1, 2, 4}, 1, 3},
        {"one past the highest", {1, 2, 4}, 2, 5},
        {"ids 1-200 taken", all, 1, 0},
        {"200 used, one past the highest", {200}, 2, 0},
        {"200 used, smallest free", {200}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAdrData book;
        for (uint16_t id : c.fax) {
            CAdrMemberKvoFax f = adr_test::Fax(id);
            book.SetFaxMember(&f);
        }
        user_->PutPrinterBook(book);
        SetSpeedDial(c.mode);
        // Stays 0 unless the dialog opens and reports the id it was given, so a dialog that never
        // appears fails the comparison below.
        int shown_id = 0;
        if (c.id)
            Ui().Ok(135, [&](Args& a) { shown_id = a.fax->GetId(); });
        ASSERT_TRUE(user_->Command(doc_cmd::kNewFaxMember));
        if (c.id) {
            EXPECT_EQ(shown_id, c.id);
            EXPECT_TRUE(user_->folder.Messages().empty());
        } else {
            // The refusal comes before the dialog: the user gets the message and is not asked to
            // fill in an entry that could not be stored.
            EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{119});
            EXPECT_EQ(Ui().Called("dialog"), 0u);
        }
        // Nothing entered: nothing stored.
        EXPECT_EQ(Doc().m_bPrinterModified, 0);
        EXPECT_TRUE(Ui().unexpected.empty());
        // The message list is compared as a whole, so what one case logged must not reach the
        // next.
        user_->ClearLogs();
    }
}

TEST_F(DocEdit, ANewPcFaxEntryTakesTheSmallestIdWhateverTheSetting) {
    // Mode 2 is set on purpose: it must have no effect on PC-fax entries. Ids 1, 2 and 3 alone
    // would not show this, since both modes give them in an empty book; the delete further down
    // separates the two.
    SetSpeedDial(2);
    for (uint16_t want : {1, 2, 3}) {
        Ui().Ok(141, [&](Args& a) {
            EXPECT_EQ(a.pc_fax->GetId(), want);
            a.pc_fax->SetName(u"Ann");
            a.pc_fax->m_strPhoneNumber = u"0312";
        });
        ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxMember));
    }
    EXPECT_EQ(user_->Describe(true), "P1* P2* P3*");
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    Ui().Select({row_code::Make(adr::kPcFax, 2)});
    user_->folder.Script("101 OK\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
    // With 1 and 3 left, the smallest free id is 2, while one past the highest would be 4. Getting
    // 2 under mode 2 proves that the setting is ignored.
    Ui().Ok(141, [](Args& a) {
        EXPECT_EQ(a.pc_fax->GetId(), 2);
        a.pc_fax->SetName(u"Bob");
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewPcFaxMember));
    EXPECT_EQ(user_->Describe(), "P1 P2 P3");
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(2)->GetName(), u"Bob");
    EXPECT_EQ(Ui().category, doc_category::kPcFax);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocEdit, MovingAnEntryBetweenGroupsIsOneStepThatUndoReverses) {
    // Entry 6 is in both groups and is not edited, so it shows whether a move disturbs the other
    // members.
    Put({5, 6}, {adr_test::FaxGroup(1, {5, 6}), adr_test::FaxGroup(2, {6})});
    Ui().category = doc_category::kEmail;
    Ui().Select({row_code::Make(adr::kFax, 5)});
    const size_t before = Snapshots();
    // The list the dialog hands back is the complete set of groups for the entry. Naming only
    // group 2 therefore also takes entry 5 out of group 1, which still held it when the dialog
    // opened.
    Ui().Ok(135, [](Args& a) {
        EXPECT_EQ(a.book->m_FaxGroups.Lookup(1)->IsMember(5), true);
        a.groups->push_back(2);
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    EXPECT_EQ(Snapshots(), before + 1);
    // Both groups are marked, one for losing entry 5 and one for gaining it. Entry 6 stays
    // unmarked because its own membership is the same as before.
    EXPECT_EQ(user_->Describe(true), "F5* F6 G1[6]* G2[5,6]*");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(Ui().Called("SetFaxGroupItem"), 2u);
    EXPECT_EQ(Ui().Called("SelectCategory 3"), 1u); // the tree shows the fax entries
    EXPECT_EQ(Ui().Called("UpdateChangedKinds"), 1u);
    EXPECT_EQ(Ui().calls.back(), "OnItemChanged");

    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Describe(true), "F5 F6 G1[5,6] G2[6]");
    // The marks of single records belong to the step and go back with it, unlike the flag of the
    // whole book, which stays set.
    EXPECT_EQ(Doc().GetChangeMark(0, 5), 0);
    EXPECT_EQ(Doc().m_bPrinterModified, 1); // Undo touches no mark
    ASSERT_TRUE(user_->Command(doc_cmd::kRedo));
    EXPECT_EQ(Doc().GetChangeMark(0, 5), 1);
    // Kind 4 is a fax group and kind 0 a fax entry, so Redo has to bring back the mark of the
    // group as well as that of the entry.
    EXPECT_EQ(Doc().GetChangeMark(4, 2), 1);
    EXPECT_TRUE(Ui().unexpected.empty());
}

// Pressing OK is not enough to count as a change; the result has to differ from what the book
// holds. The two rows cover a fax entry, 0x10005, and a fax group, 0x1000001.
TEST_F(DocEdit, OkWithoutAChangeMakesNoStepAndKeepsTheMarks) {
    Put({5}, {adr_test::FaxGroup(1, {5})});
    const size_t before = Snapshots();
    const struct {
        uint32_t row;
        uint32_t dialog;
    } cases[] = {{0x10005, 135}, {0x1000001, 166}};
    for (const auto& c : cases) {
        Ui().Select({c.row});
        // One answer serves both dialogs, so the group list is touched only where one is given.
        // For the entry, leaving the list empty would take it out of group 1, and that would be a
        // real change.
        Ui().Ok(c.dialog, [&](Args& a) {
            if (a.groups)
                a.groups->push_back(1); // the group it is in already
        });
        ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    }
    EXPECT_EQ(Snapshots(), before);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Ui().Called("UpdateChangedKinds"), 0u);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocEdit, ChangingAnIdTakesTheOldOneOutOfTheBookAndItsGroups) {
    Put({5, 6}, {adr_test::FaxGroup(1, {5, 6}), adr_test::FaxGroup(3, {5})});
    Ui().category = doc_category::kFax;
    // Fills the list before the edit, so that the row of entry 5 is there to be removed and its
    // absence afterwards means something.
    Ui().RefreshList();
    Ui().Select({row_code::Make(adr::kFax, 5)});
    // The new id and the groups come back in one answer. Groups 1 and 3 are named again because
    // the returned list replaces the old membership.
    Ui().Ok(135, [](Args& a) {
        a.fax->SetId(7);
        a.groups->push_back(1);
        a.groups->push_back(3);
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    // Each group holds 7 where it held 5, and both are marked for it. Entry 6 shares group 1 but
    // keeps its own data, so it has no mark.
    EXPECT_EQ(user_->Describe(true), "F6 F7* G1[6,7]* G3[7]*");
    EXPECT_EQ(Ui().Called("DeleteItemByData 0x00010005"), 1u);
    EXPECT_FALSE(Ui().HasRow(0x10005));
    EXPECT_TRUE(Ui().HasRow(0x10007));
    EXPECT_EQ(Ui().Called("SelectCategory"), 0u); // Fax shows it already
    // One step: Undo brings entry 5 back in both groups.
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Describe(), "F5 F6 G1[5,6] G3[5]");
    EXPECT_TRUE(Ui().unexpected.empty());
}

// Group 2 goes from 1, 2, 9 to 1, 3. Entry 2 is marked for leaving and entry 3 for joining, while
// entry 1 is in the group before and after and stays unmarked.
TEST_F(DocEdit, AGroupEditMarksTheEntriesItGainsOrLosesAndNoOthers) {
    Put({1, 2, 3}, {adr_test::FaxGroup(2, {1, 2, 9})});
    Ui().Select({row_code::Make(adr::kFaxGroup, 2)});
    Ui().Ok(166, [](Args& a) {
        a.fax_group->RemoveMember(2);
        a.fax_group->RemoveMember(9); // a member without an entry
        a.fax_group->AddMember(3);
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    EXPECT_EQ(user_->Describe(true), "F1 F2* F3* G2[1,3]*");
    EXPECT_EQ(Ui().Called("SetFaxMemberItem"), 2u);
    // The member without an entry gives no row: no entry of id 9 or 0.
    EXPECT_EQ(Ui().Called("SetFaxMemberItem 0x00010009"), 0u);
    EXPECT_EQ(Ui().Called("SetFaxMemberItem 0x00010000"), 0u);
    EXPECT_FALSE(Ui().HasRow(0x10000));
    // Taking out member 9 must not create an entry for it: the book still has the three it started
    // with.
    EXPECT_EQ(user_->Book().m_FaxMembers.GetCount(), 3u);

    // A new id for the group takes the old one away.
    Ui().Select({row_code::Make(adr::kFaxGroup, 2)});
    Ui().Ok(166, [](Args& a) { a.fax_group->SetId(4); });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    EXPECT_EQ(user_->Describe(), "F1 F2 F3 G4[1,3]");
    EXPECT_EQ(Ui().Called("DeleteItemByData 0x01000002"), 1u);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocEdit, APcFaxGroupEditStampsTheEntriesItChanges) {
    CAdrData pc;
    for (uint16_t id : {1, 2}) {
        // The second argument is the update time. A fixed 1000 can be told apart from kNow, which
        // an edit writes.
        CAdrMemberPcFax p = adr_test::PcFax(id, 1000);
        pc.SetPcFaxMember(&p);
    }
    CAdrGroupPcFax g = adr_test::PcFaxGroup(1, {1});
    pc.SetPcFaxGroup(&g);
    // Starts again with a file, so the PC-fax entries come from disk and carry no marks before the
    // group is edited.
    user_->Start(Utf8ToUtf16(user_->WriteKvd(pc, "pc.kvd")));
    user_->ClearLogs();
    Ui().Select({row_code::Make(adr::kPcFaxGroup, 1)});
    Ui().Ok(163, [](Args& a) { a.pc_fax_group->AddMember(2); });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    EXPECT_EQ(user_->Describe(true), "P1 P2* Q1[1,2]*");
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(2)->m_tUpdated, kNow);
    // Entry 1 was a member before and after, so it keeps its old time; only the entry that joined
    // is stamped.
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(1)->m_tUpdated, 1000);
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    EXPECT_EQ(Ui().Called("SelectCategory 6"), 1u);
}

// Share data is kept when the answer has both a server id other than 0 and a share name that is
// not empty. If either is lacking, the entry is stored without it and the text shows no plus.
TEST_F(DocEdit, AServerEntryKeepsItsShareDataOnlyWithAServerAndAShareName) {
    CAdrData book;
    CAdrMemberKvoServer s = adr_test::Server(3);
    book.SetServerMember(&s, nullptr);
    user_->PutPrinterBook(book);
    const struct {
        const char* what;
        uint16_t server_id;
        const char16_t* share;
        uint16_t new_id;
        std::string book;
    } cases[] = {
        {"no server id", 0, u"scans", 3, "S3*"},
        {"no share name", 3, u"", 3, "S3*"},
        {"both", 3, u"scans", 3, "S3+*"},
        {"moved to 5 with its share", 3, u"scans", 5, "S5+*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ui().Select({row_code::Make(adr::kServer, 3)});
        // The name changes in every case, so the entry differs from the stored one even when the
        // share data is dropped, and there is a step to mark and to undo.
        Ui().Ok(140, [&](Args& a) {
            a.server->SetName(Utf8ToUtf16(c.what));
            a.server->SetId(c.new_id);
            *a.share = adr_test::Share(c.server_id, c.share);
            EXPECT_NE(a.shares, nullptr);
        });
        ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
        EXPECT_EQ(user_->Describe(true), c.book);
        // Undo returns the book to entry 3 without share data, which the next case starts from.
        // The case that moves the entry to 5 is the last, so nothing depends on taking it back.
        if (c.new_id == 3) {
            ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
        }
    }
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocEdit, DeletingRowsOfBothBooksIsOneStepThatMarksBoth) {
    CAdrData pc;
    CAdrMemberPcFax p = adr_test::PcFax(4);
    pc.SetPcFaxMember(&p);
    user_->Start(Utf8ToUtf16(user_->WriteKvd(pc, "pc.kvd")));
    Put({1, 2, 3}, {adr_test::FaxGroup(1, {1, 3})});
    const size_t before = Snapshots();
    // Two fax entries, one PC-fax entry and a code of no record kind. The last is passed over
    // without stopping the others, so three rows are deleted and not four.
    Ui().Select({0x10001, 0x10002, 0x80004, 0x4000001 /* names no record kind */});
    user_->folder.Script("101 OK\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
    // One question covers the whole selection, even though it spans two books.
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{101});
    EXPECT_EQ(Snapshots(), before + 1);
    // Group 1 loses member 1 together with the entry and is marked; the deleted entries leave
    // nothing behind to carry a mark.
    EXPECT_EQ(user_->Describe(true), "F3 G1[3]*");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    EXPECT_EQ(Ui().Called("DeleteItemByData"), 3u);
    EXPECT_EQ(Ui().calls.back(), "UpdateStatusText");
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(user_->Describe(), "F1 F2 F3 P4 G1[1,3]");

    // Cancel deletes nothing.
    Ui().Select({0x10003});
    user_->folder.Script("101 CANCEL\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
    EXPECT_EQ(user_->Describe(), "F1 F2 F3 P4 G1[1,3]");
}

// A server entry whose folder the editor shares asks before it goes:
// Cancel keeps the row, and a book that lost no row keeps its mark.
TEST_F(DocEdit, ARefusedDeleteLeavesTheBookUnmarked) {
    CAdrData book;
    CAdrMemberKvoServer s = adr_test::Server(3);
    book.SetServerMember(&s, nullptr);
    CAdrMemberKvoFax f = adr_test::Fax(1);
    book.SetFaxMember(&f);
    user_->PutPrinterBook(book);
    // The wizard's wish, carried out by the save: the folder is shared.
    Ui().Select({row_code::Make(adr::kServer, 3)});
    Ui().Ok(140, [](Args& a) {
        *a.share = adr_test::Share(3);
        a.share->m_bAutoShare = 1;
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    ASSERT_TRUE(user_->Command(doc_cmd::kSavePrinter));
    CAdrShareData shared;
    CAdrMemberKvoServer entry;
    ASSERT_EQ(user_->Book().GetServerMember(3, &entry, &shared), 0);
    // The cases below depend on this: the folder is now really shared, which is what makes the
    // delete ask its second question, 112. The save has also cleared the book's mark, so a mark
    // seen later comes from the delete.
    ASSERT_EQ(shared.m_bShared, 1);
    ASSERT_EQ(Doc().m_bPrinterModified, 0);

    // The first case deletes nothing, so the second starts from the same book. There the fax entry
    // goes while the refused server row stays, and that one loss is enough for a mark and a step.
    const struct {
        const char* what;
        std::vector<uint32_t> rows;
        const char* answers;
        int mark;
        std::string book;
    } cases[] = {
        {"Cancel on the only row", {0x40003}, "101 OK\n112 CANCEL\n", 0, "F1 S3+"},
        {"Cancel beside a fax row", {0x10001, 0x40003}, "101 OK\n112 CANCEL\n", 1, "S3+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user_->folder.Script(c.answers);
        user_->ClearLogs();
        Ui().selected = {c.rows.begin(), c.rows.end()};
        Ui().rows = c.rows;
        const size_t before = Snapshots();
        ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
        EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{101, 112}));
        EXPECT_EQ(Doc().m_bPrinterModified, c.mark);
        EXPECT_EQ(user_->Describe(), c.book);
        // The expected mark doubles as the number of new steps: 0 when no row went, 1 when the fax
        // entry did.
        EXPECT_EQ(Snapshots(), before + size_t(c.mark));
        EXPECT_TRUE(Ui().HasRow(0x40003));
    }
}

// Entries dropped on a group row: all of them fit, or none is added.
TEST_F(DocEdit, EntriesDroppedOnAGroupAreAddedOnlyWhenAllFit) {
    std::vector<uint16_t> members;
    for (uint16_t id = 1; id <= 198; ++id)
        members.push_back(id);
    CAdrData book;
    // The group lists 198 members, but only the three entries to be dragged exist in the book.
    // Their row codes end in C6, C7 and C8, which are 198, 199 and 200.
    for (uint16_t id : {198, 199, 200}) {
        CAdrMemberKvoFax f = adr_test::Fax(id);
        book.SetFaxMember(&f);
    }
    CAdrGroupKvoFax big = adr_test::FaxGroup(1, members);
    book.SetFaxGroup(&big);
    for (uint16_t id = 1; id <= 12; ++id) {
        CAdrMemberKvoEmail e = adr_test::Email(id);
        book.SetEmailMember(&e);
    }
    CAdrGroupKvoEmail nine = EmailGroup(1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    CAdrGroupKvoEmail ten = EmailGroup(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    book.SetEmailGroup(&nine);
    book.SetEmailGroup(&ten);
    user_->PutPrinterBook(book);

    // Three fax entries, one a member already, onto a group of 198.
    _CLIPDATA drag;
    Ui().Select({0x100C6, 0x100C7, 0x100C8});
    ASSERT_EQ(Doc().CopySelection(drag), 1);
    const size_t before = Snapshots();
    // Entry 198 is a member already and takes no new place, so the sum is 198 + 2 = 200 and all
    // fit. Counting it again would give 201.
    EXPECT_EQ(Doc().AddSelectionToGroup(&drag, row_code::Make(adr::kFaxGroup, 1)), 1);
    EXPECT_EQ(Snapshots(), before + 1);
    EXPECT_EQ(user_->Book().m_FaxGroups.Lookup(1)->GetMemberCount(), 200);
    EXPECT_EQ(Doc().GetChangeMark(4, 1), 1);
    // Entry 198 gained nothing from the drop, so it stays unmarked while 199 and 200 are marked.
    EXPECT_EQ(Doc().GetChangeMark(0, 198), 0);
    EXPECT_EQ(Doc().GetChangeMark(0, 199), 1);
    EXPECT_EQ(Doc().GetChangeMark(0, 200), 1);
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_TRUE(user_->folder.Messages().empty());

    const struct {
        const char* what;
        std::vector<uint16_t> ids;
        uint16_t group;
        std::vector<uint32_t> messages;
    } cases[] = {
        {"two onto 9", {11, 12}, 1, {119}},
        {"one onto 10", {11}, 2, {118}},
        {"only members already", {1, 2}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user_->ClearLogs();
        const size_t snapshots = Snapshots();
        // Zero means nothing was added, with or without a message. Two new entries on nine would
        // make 11 and give 119, a group already at ten gives 118, and entries that are all members
        // already are passed over silently.
        EXPECT_EQ(Doc().AddToEmailGroup(c.ids, c.group), 0);
        EXPECT_EQ(user_->folder.Messages(), c.messages);
        EXPECT_EQ(Snapshots(), snapshots);
    }
    // Still nine: adding 11 and refusing 12 would have left ten.
    EXPECT_EQ(user_->Book().m_EmailGroups.Lookup(1)->GetMemberCount(), 9);
}

TEST_F(DocEdit, EmailTextsAreOneStepOnlyWhenChanged) {
    Put({1});
    const size_t before = Snapshots();
    Ui().Ok(133, [](Args&) {});
    ASSERT_TRUE(user_->Command(doc_cmd::kEmailMessageSettings));
    EXPECT_EQ(Snapshots(), before);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);

    // The call list is compared as a whole further down, so the calls of the first dialog have to
    // go.
    Ui().calls.clear();
    Ui().Ok(133, [](Args& a) {
        a.texts->m_strSubject = u"Scanned";
        a.texts->m_strBody = u"Line 1\nLine 2";
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEmailMessageSettings));
    EXPECT_EQ(Snapshots(), before + 1);
    EXPECT_EQ(user_->Book().m_SubComm.m_strBody, u"Line 1\nLine 2");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    // The texts are not in the list: no view is redrawn.
    EXPECT_EQ(Ui().calls, std::vector<std::string>{"dialog 133 OK"});
    // Cancel leaves the count where the accepted change put it, so it adds no step of its own.
    Ui().Cancel(133);
    ASSERT_TRUE(user_->Command(doc_cmd::kEmailMessageSettings));
    EXPECT_EQ(Snapshots(), before + 1);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocEdit, ChangeMarksFollowTheStepsUndoMovesTo) {
    Put({1, 2});
    Ui().Select({0x10002});
    Ui().Ok(135, [](Args& a) { a.fax->m_strFaxNumber = u"999"; });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    // Only fax entry 2 was edited. An untouched entry, an id with no entry, the same id under
    // another kind and kinds outside the range, 7 and -1, all give 0.
    const struct {
        int kind;
        uint16_t id;
        int32_t mark;
    } cases[] = {{0, 2, 1}, {0, 1, 0}, {0, 3, 0}, {1, 2, 0}, {7, 2, 0}, {-1, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Doc().GetChangeMark(c.kind, c.id), c.mark) << c.kind << " " << c.id;
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(Doc().GetChangeMark(0, 2), 0);
    EXPECT_EQ(Ui().Called("RefreshList"), 1u);
}

} // namespace
