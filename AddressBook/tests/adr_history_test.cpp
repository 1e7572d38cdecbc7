// The undo history: commits, the ten-step limit, Undo and Redo, and the fold
// after saves and reads, as a table of edit sequences; then the record
// operations, deletes with their group and share work, and the share table.
#include <gtest/gtest.h>

#include <sstream>

#include "AddressBook/model/adr_history.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/recording_prompt.h"

namespace {

using adr_test::Describe;

// Empty items are skipped, so an empty list gives no ids and "1,3" gives {1, 3}. An item that does
// not start with a number makes std::stoi throw, which fails the test that passed it.
std::vector<uint16_t> Ids(const std::string& list) {
    std::vector<uint16_t> ids;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            ids.push_back(uint16_t(std::stoi(item)));
    return ids;
}

// Runs one command of the sequence language:
//   "+F1 +P5 +G2:1,3"  one edit storing fax entry 1, PC-fax entry 5 and fax
//                      group 2 (kinds F E S P G Q); id 0 is an entry whose id
//                      was never set, which the history refuses
//   "-P5"              one edit deleting PC-fax entry 5
//   "save1|2|3"        a save of both books / the PC-fax book / the printer
//                      book: the current book copied back with marks cleared
//   "undo", "redo"
// Answers whether a step was committed (undo/redo: whether they moved).
bool RunCommand(CAdrHistory& h, const std::string& command) {
    // Undo and redo move between finished snapshots, so they return before any edit is opened.
    if (command == "undo")
        return h.Undo();
    if (command == "redo")
        return h.Redo();
    // The digit after "save" serves twice: it selects which kinds ReplaceKinds copies back, and it
    // is the sync kind that EndEdit acts on. The sync kind has to be set while the edit is still
    // open, since the fold of the older snapshots happens at the commit. The book is read before
    // BeginEdit, so it is the last committed state.
    if (command.rfind("save", 0) == 0) {
        const int selector = command[4] - '0';
        CAdrData book;
        h.GetCurrentData(&book);
        EXPECT_EQ(h.BeginEdit(), 1);
        EXPECT_EQ(h.ReplaceKinds(selector, &book, 2), 1);
        h.SetSyncKind(uint16_t(selector));
        return h.EndEdit(nullptr) == 1;
    }
    EXPECT_EQ(h.BeginEdit(), 1);
    std::stringstream in(command);
    std::string op;
    // All the operations of one command share the edit opened above, which is why "+F1 +F2 +P3"
    // adds one snapshot and not three.
    while (in >> op) {
        const char kind = op[1];
        const std::string rest = op.substr(2);
        // std::stoi stops at the first character that is not a digit, so for a group "2:1,3" it
        // yields 2 and leaves the member list to the colon search below.
        const uint16_t id = uint16_t(std::stoi(rest));
        if (op[0] == '-') {
            const AdrKind code = kind == 'F'   ? adr::kFax
                                 : kind == 'E' ? adr::kEmail
                                 : kind == 'S' ? adr::kServer
                                 : kind == 'P' ? adr::kPcFax
                                 : kind == 'G' ? adr::kFaxGroup
                                               : adr::kPcFaxGroup;
            // The result is dropped on purpose: a delete that finds nothing records nothing, and
            // that shows in the value EndEdit returns for the whole command.
            h.DeleteRecord(code, id);
            continue;
        }
        const size_t colon = rest.find(':');
        const std::vector<uint16_t> members =
            colon == std::string::npos ? std::vector<uint16_t>{} : Ids(rest.substr(colon + 1));
        switch (kind) {
        case 'F': {
            // SetId refuses 0, so an entry without an id has to come from the default constructor,
            // which leaves the id at 0.
            CAdrMemberKvoFax f = id ? adr_test::Fax(id) : CAdrMemberKvoFax();
            h.SetFaxMember(&f);
            break;
        }
        case 'E': {
            CAdrMemberKvoEmail e = id ? adr_test::Email(id) : CAdrMemberKvoEmail();
            h.SetEmailMember(&e);
            break;
        }
        case 'S': {
            CAdrMemberKvoServer s = id ? adr_test::Server(id) : CAdrMemberKvoServer();
            // Servers are stored here without share data; the share tests further down call the
            // history directly.
            h.SetServerMember(&s, nullptr);
            break;
        }
        case 'P': {
            CAdrMemberPcFax p = id ? adr_test::PcFax(id) : CAdrMemberPcFax();
            h.SetPcFaxMember(&p);
            break;
        }
        case 'G': {
            CAdrGroupKvoFax g = adr_test::FaxGroup(id, members);
            h.SetFaxGroup(&g);
            break;
        }
        case 'Q': {
            CAdrGroupPcFax g = adr_test::PcFaxGroup(id, members);
            h.SetPcFaxGroup(&g);
            break;
        }
        default:
            ADD_FAILURE() << "bad op " << op;
        }
    }
    // EndEdit answers 1 when a snapshot was made and 0 when nothing was recorded, so "+F0" gives
    // false while "+F1" gives true.
    return h.EndEdit(nullptr) == 1;
}

// The books Undo walks through, from the current one to the oldest; Redo
// then brings the history back to where it was.
std::vector<std::string> UndoChain(CAdrHistory& h) {
    std::vector<std::string> chain;
    const int32_t start = h.GetCurrentIndex();
    int undos = 0;
    while (true) {
        // The book is described before Undo is tried, so the oldest one is in the chain too. From
        // index 2 the result has three strings; snapshots that are only reachable by Redo are left
        // out.
        chain.push_back(Describe(*h.GetCurrentSnapshot()));
        if (!h.Undo())
            break;
        ++undos;
    }
    // Exactly as many Redo calls as there were successful Undo calls. Redoing until it fails would
    // overshoot in a case that starts with undone steps: at index 1 of three snapshots it would
    // end at 2.
    for (int i = 0; i < undos; ++i)
        EXPECT_TRUE(h.Redo());
    EXPECT_EQ(h.GetCurrentIndex(), start);
    return chain;
}

// The start-up step: one empty first snapshot.
void Init(CAdrHistory& h) {
    CAdrData empty;
    ASSERT_EQ(h.BeginEdit(), 1);
    // Putting in an empty book still counts as a change, so EndEdit commits it as snapshot 0.
    // Without this base the first "+F1" would become snapshot 0 itself and could not be undone.
    // The ASSERT macros return from this helper only, so a failure here does not stop the calling
    // test.
    ASSERT_EQ(h.ReplaceKinds(1, &empty, 2), 1);
    ASSERT_EQ(h.EndEdit(nullptr), 1);
}

// One row of the table. The snapshot count includes the empty one from Init unless the limit or a
// fold removed it, and the index counts from 0, so a history with nothing to redo has index =
// snapshots - 1.
struct SequenceCase {
    const char* name;
    std::vector<std::string> commands;
    size_t snapshots;
    int32_t index;
    bool can_redo;
    std::vector<std::string> chain; // from the current book to the oldest
};

TEST(AdrHistory, EditSequences) {
    // Two rows traced. Ten adds after Init are eleven commits, so the empty first snapshot falls
    // out and "F1" is the oldest left. For "+F1", "+P5", "+F2", "-P5", "save2" the books are "",
    // "F1", "F1 P5", "F1 F2 P5", "F1 F2" and the saved "F1 F2". The fold puts the saved PC-fax
    // part, now empty, into each older one, which gives "", "F1", "F1", "F1 F2", "F1 F2", "F1 F2".
    // Equal neighbours merge, leaving three snapshots and index 2.
    const SequenceCase cases[] = {
        {"eleven commits keep ten snapshots",
         {"+F1", "+F2", "+F3", "+F4", "+F5", "+F6", "+F7", "+F8", "+F9", "+F10"},
         10,
         9,
         false,
         {"F1 F2 F3 F4 F5 F6 F7 F8 F9 F10", "F1 F2 F3 F4 F5 F6 F7 F8 F9", "F1 F2 F3 F4 F5 F6 F7 F8",
          "F1 F2 F3 F4 F5 F6 F7", "F1 F2 F3 F4 F5 F6", "F1 F2 F3 F4 F5", "F1 F2 F3 F4", "F1 F2 F3",
          "F1 F2", "F1"}},
        {"a step after Undo drops Redo",
         {"+F1", "+F2", "undo", "+F3"},
         3,
         2,
         false,
         {"F1 F3", "F1", ""}},
        {"Undo then Redo", {"+F1", "+F2", "undo", "undo", "redo"}, 3, 1, true, {"F1", ""}},
        {"an edit with nothing recorded keeps Redo",
         {"+F1", "undo", "+F0", "-F7"},
         2,
         0,
         true,
         {""}},
        {"one command is one step", {"+F1 +F2 +P3"}, 2, 1, false, {"F1 F2 P3", ""}},
        {"save all leaves one snapshot", {"+F1", "+P2", "save1"}, 1, 0, false, {"F1 P2"}},
        {"a PC-fax save never brings back a deleted PC-fax entry",
         {"+F1", "+P5", "+F2", "-P5", "save2"},
         3,
         2,
         false,
         {"F1 F2", "F1", ""}},
        {"a printer save never brings back a deleted fax entry",
         {"+F5", "+P1", "-F5", "save3"},
         2,
         1,
         false,
         {"P1", ""}},
        {"a printer save keeps the PC-fax steps and shows the saved printer book",
         {"+P1", "+F1", "+P2", "save3"},
         3,
         2,
         false,
         {"F1 P1 P2", "F1 P1", "F1"}},
        {"a PC-fax save keeps the printer steps",
         {"+F1", "+F2", "save2"},
         3,
         2,
         false,
         {"F1 F2", "F1", ""}},
        {"a save after Undo drops Redo and the step undone",
         {"+F1", "+F2", "undo", "save3"},
         1,
         0,
         false,
         {"F1"}},
        {"a PC-fax save never brings back a deleted PC-fax group",
         {"+F1", "+Q1:1", "+F2", "-Q1", "save2"},
         3,
         2,
         false,
         {"F1 F2", "F1", ""}},
        {"steps after a fold",
         {"+F1", "+P1", "save2", "+F2", "+F3"},
         4,
         3,
         false,
         {"F1 F2 F3 P1", "F1 F2 P1", "F1 P1", "P1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAdrHistory h;
        Init(h);
        // The answer is ignored because some rows contain commands that are meant to commit
        // nothing, such as "+F0" and "-F7". What counts is the state after the last command.
        for (const auto& command : c.commands)
            RunCommand(h, command);
        EXPECT_EQ(h.GetSnapshotCount(), c.snapshots);
        EXPECT_EQ(h.GetCurrentIndex(), c.index);
        EXPECT_EQ(h.CanRedo(), c.can_redo);
        EXPECT_EQ(h.CanUndo(), c.index > 0);
        EXPECT_EQ(UndoChain(h), c.chain);
        // An edit that recorded nothing must still be closed by EndEdit, or the next BeginEdit
        // would be refused.
        EXPECT_FALSE(h.IsEditing());
    }
}

TEST(AdrHistory, EmptyHistory) {
    CAdrHistory h;
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    EXPECT_FALSE(h.Undo());
    EXPECT_EQ(h.GetCurrentSnapshot(), nullptr);
    CAdrData book;
    EXPECT_EQ(h.GetCurrentData(&book), 0);
    EXPECT_EQ(h.EndEdit(nullptr), 0);
    CAdrMemberKvoFax f = adr_test::Fax(1);
    EXPECT_EQ(h.SetFaxMember(&f), 0) << "no edit open";
    // The first commit makes snapshot 0, whatever its sync kind.
    ASSERT_EQ(h.BeginEdit(), 1);
    EXPECT_EQ(h.SetFaxMember(&f), 1);
    h.SetSyncKind(CAdrHistory::kSyncPrinter);
    EXPECT_EQ(h.EndEdit(nullptr), 1);
    EXPECT_EQ(h.GetCurrentIndex(), 0);
    // The sync kind set above is back at 0 after the commit, so it does not carry over into the
    // next edit.
    EXPECT_EQ(h.GetSyncKind(), 0);
}

TEST(AdrHistory, NestedBeginAndEmptyEndChangeNothing) {
    CAdrHistory h;
    Init(h);
    ASSERT_EQ(h.BeginEdit(), 1);
    CAdrMemberKvoFax f = adr_test::Fax(1);
    ASSERT_EQ(h.SetFaxMember(&f), 1);
    // Kept to show that the refused second BeginEdit leaves the same working copy in place, with
    // the fax entry already stored in it.
    const CAdrData* working = h.GetWorkingData();
    EXPECT_EQ(h.BeginEdit(), 0);
    EXPECT_EQ(h.GetWorkingData(), working);
    // The count is 1 once an edit is open and grows by one with the stored entry. The nested
    // BeginEdit adds nothing, and an edit that ends with the count still at 1 makes no snapshot,
    // as the second half shows.
    EXPECT_EQ(h.GetEditCount(), 2);
    CAdrData before;
    EXPECT_EQ(h.EndEdit(&before), 1);
    EXPECT_EQ(Describe(before), "") << "the state before the step";
    // With the second argument set, Describe adds a star to each record that carries a change
    // mark.
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F1*");

    ASSERT_EQ(h.BeginEdit(), 1);
    EXPECT_EQ(h.SetFaxMember(nullptr), 0);
    CAdrMemberKvoServer bad = adr_test::Server(2);
    // A server type outside the accepted ones is refused with 0 and, like the null entry, leaves
    // the count at 1.
    bad.m_nServerType = 5;
    EXPECT_EQ(h.SetServerMember(&bad, nullptr), 0);
    EXPECT_EQ(h.GetEditCount(), 1);
    EXPECT_EQ(h.EndEdit(nullptr), 0);
    EXPECT_EQ(h.GetSnapshotCount(), 2u);
    // The working copy is gone after EndEdit even though nothing was committed.
    EXPECT_EQ(h.GetWorkingData(), nullptr);
}

TEST(AdrHistory, SavesClearTheMarksOfTheirBookOnly) {
    CAdrHistory h;
    Init(h);
    RunCommand(h, "+F1 +P1");
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F1* P1*");
    RunCommand(h, "save2");
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F1* P1");
    // The PC-fax save wrote its book into the older snapshot as well, so going back to the empty
    // start shows "P1" without a mark. Only the printer step is still there to undo.
    h.Undo();
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "P1") << "folded: the saved PC-fax book";
    // Needed before the next save: a save after Undo drops the undone step, and the fax entry
    // would be lost with it.
    h.Redo();
    RunCommand(h, "save3");
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F1 P1");
}

TEST(AdrHistory, DeletingAnEntryTakesItOutOfItsGroups) {
    CAdrHistory h;
    Init(h);
    RunCommand(h, "+F1 +F2 +G2:1,2 +G5:1 +G6:2");
    CAdrData base;
    h.GetCurrentData(&base);
    // Clear the marks so that the delete's own marks show.
    ASSERT_EQ(h.BeginEdit(), 1);
    // The arguments come in a different order from ReplaceKinds: here the mode stands before the
    // source book. Mode 2 clears the marks, and selector 3 takes the printer book, which holds the
    // fax entries and fax groups used here.
    h.ReloadKinds(3, 2, &base);
    h.EndEdit(nullptr);
    ASSERT_EQ(h.BeginEdit(), 1);
    EXPECT_EQ(h.DeleteRecord(adr::kFax, 1), 1);
    EXPECT_EQ(h.EndEdit(nullptr), 1);
    // Taking out fax 1 changes group 2 from [1,2] to [2] and group 5 from [1] to [], so both get a
    // mark. Group 5 stays although it is now empty, and group 6, which did not hold entry 1, is
    // left unmarked.
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F2 G2[2]* G5[]* G6[2]");

    ASSERT_EQ(h.BeginEdit(), 1);
    EXPECT_EQ(h.DeleteRecord(adr::kFaxGroup, 2), 1);
    EXPECT_EQ(h.EndEdit(nullptr), 1);
    // Deleting a group marks the entries that were in it: F2 gets its star because group 2 held
    // it. The mark on group 5 comes from the previous step, as marks stay until something clears
    // them.
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F2* G5[]* G6[2]");
}

TEST(AdrHistory, DeletingWhatIsNotThereIsNoStep) {
    CAdrHistory h;
    Init(h);
    RunCommand(h, "+F1");
    ASSERT_EQ(h.BeginEdit(), 1);
    // The last value is not one of the named kinds; it gets the same answer of 0 as a missing
    // record.
    for (AdrKind kind : {adr::kFax, adr::kEmail, adr::kServer, adr::kPcFax, adr::kFaxGroup,
                         adr::kEmailGroup, adr::kPcFaxGroup, adr::kSubComm, AdrKind(0x4000)})
        EXPECT_EQ(h.DeleteRecord(kind, 9), 0) << kind;
    EXPECT_EQ(h.GetEditCount(), 1);
    EXPECT_EQ(h.EndEdit(nullptr), 0);
    EXPECT_EQ(h.GetSnapshotCount(), 2u);
}

TEST(AdrHistory, DeletingASharedServerAsksWhetherToKeepTheShare) {
    struct Case {
        int answer;
        int32_t result;
        const char* book;
        uint16_t keep_count;
    };
    // Yes and No both delete the server; No also puts its share number on the keep list. Cancel
    // leaves the entry and its share as they were, shown as "S3+", where the plus stands for
    // attached share data. The result column holds for DeleteRecord and EndEdit alike, since a
    // cancelled delete records nothing.
    const Case cases[] = {
        {kv::ui::IDYES, 1, "", 0},
        {kv::ui::IDNO, 1, "", 1},
        {kv::ui::IDCANCEL, 0, "S3+", 0},
    };
    kv::test::ScopedStringSource strings;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        kv::test::ScopedRecordingPrompt prompt;
        prompt->answers.push_back(c.answer);
        CAdrHistory h;
        CAdrShareData share = adr_test::Share(3, u"scans", true);
        // Chosen to differ from the server id 3, so the check on the keep list shows that it holds
        // share numbers and not server ids.
        share.m_nShareNumber = 4;
        ASSERT_EQ(h.BeginEdit(), 1);
        CAdrMemberKvoServer s = adr_test::Server(3);
        ASSERT_EQ(h.SetServerMember(&s, &share), 1);
        // The server has to be committed first, because an empty history refuses server deletes.
        ASSERT_EQ(h.EndEdit(nullptr), 1);

        ASSERT_EQ(h.BeginEdit(), 1);
        EXPECT_EQ(h.DeleteRecord(adr::kServer, 3), c.result);
        EXPECT_EQ(Describe(*h.GetWorkingData()), c.book);
        ASSERT_EQ(h.GetWorkingTable()->GetKeepCount(), c.keep_count);
        if (c.keep_count) {
            EXPECT_EQ(h.GetWorkingTable()->GetKeep(0), 4);
        }
        EXPECT_EQ(h.EndEdit(nullptr), c.result);
        EXPECT_EQ(h.GetSnapshotCount(), c.result ? 2u : 1u);

        ASSERT_EQ(prompt->shown.size(), 1u);
        const kv::ui::Prompt& p = prompt->shown[0];
        EXPECT_EQ(p.message_id, 112u);
        EXPECT_EQ(p.buttons, kv::ui::Buttons::yes_no_cancel);
        EXPECT_EQ(p.icon, kv::ui::Icon::information);
        EXPECT_EQ(p.caption, "Quillmere");
        // Searching backwards from position 0 can only match at the start, so this compares the
        // beginning of the text and leaves the rest open.
        EXPECT_EQ(p.text.rfind("/home/u/scans is shared as scans. File(s)", 0), 0u) << p.text;
    }
}

TEST(AdrHistory, DeletingAServerThatIsNotSharedAsksNothing) {
    kv::test::ScopedRecordingPrompt prompt;
    CAdrHistory h;
    ASSERT_EQ(h.BeginEdit(), 1);
    CAdrMemberKvoServer s = adr_test::Server(3);
    // The last argument makes the share data say that the folder is not shared. Share data alone
    // is therefore not enough to bring up the question.
    CAdrShareData share = adr_test::Share(3, u"scans", false);
    h.SetServerMember(&s, &share);
    // Not yet committed: an empty history refuses server deletes.
    EXPECT_EQ(h.DeleteRecord(adr::kServer, 3), 0);
    h.EndEdit(nullptr);
    ASSERT_EQ(h.BeginEdit(), 1);
    EXPECT_EQ(h.DeleteRecord(adr::kServer, 3), 1);
    h.EndEdit(nullptr);
    EXPECT_TRUE(prompt->shown.empty());
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot()), "");
}

TEST(AdrHistory, MovingAServerMovesItsShareLink) {
    CAdrHistory h;
    CAdrShareData listed = adr_test::Share(3);
    h.AddShareData(nullptr);
    h.AddShareData(&listed);
    ASSERT_EQ(h.BeginEdit(), 1);
    CAdrData book;
    CAdrMemberKvoServer s = adr_test::Server(3);
    book.SetServerMember(&s, nullptr);
    // Attaching looks up each server of the book in the share list. For server 3 it puts the share
    // data with number 2 into the book and the link 3 to 2 into the working table, which is why it
    // needs an open edit.
    ASSERT_EQ(h.AttachShareData(&book), 1);
    EXPECT_EQ(Describe(book), "S3+");
    EXPECT_EQ(book.m_ShareData.Lookup(3)->m_nShareNumber, 2);
    ASSERT_EQ(h.ReplaceKinds(3, &book, 0), 1);
    ASSERT_EQ(h.EndEdit(nullptr), 1);
    uint16_t number = 0;
    ASSERT_TRUE(h.GetCurrentTable()->Lookup(3, number));
    EXPECT_EQ(number, 2);

    ASSERT_EQ(h.BeginEdit(), 1);
    CAdrMemberKvoServer moved = adr_test::Server(7);
    CAdrShareData share;
    // The old entry and its share data are read from the local book, which still holds server 3,
    // and handed to the move as the source.
    book.GetServerMember(3, &s, &share);
    EXPECT_EQ(h.MoveServerMember(&moved, &s, &share), 1);
    ASSERT_EQ(h.EndEdit(nullptr), 1);
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "S7+*");
    ASSERT_TRUE(h.GetCurrentTable()->Lookup(3, number));
    // The old id remains a key of the table with the value 0, meaning no link, so Lookup still
    // succeeds; the number 2 is now under id 7.
    EXPECT_EQ(number, 0);
    ASSERT_TRUE(h.GetCurrentTable()->Lookup(7, number));
    EXPECT_EQ(number, 2);

    // The same id: the entry stays.
    ASSERT_EQ(h.BeginEdit(), 1);
    // Moving an entry onto its own id must not delete what was just stored. The null share does
    // take effect: "S7+" becomes "S7".
    EXPECT_EQ(h.MoveServerMember(&moved, &moved, nullptr), 1);
    h.EndEdit(nullptr);
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot()), "S7");
}

TEST(AdrHistory, AttachingLeavesUnmatchedServersWithoutShareData) {
    CAdrHistory h;
    CAdrShareData other = adr_test::Share(4, u"elsewhere");
    h.AddShareData(&other);
    CAdrData book;
    CAdrMemberKvoServer s = adr_test::Server(3);
    // The book arrives with share data for server 3, but the list only knows server 4. Attaching
    // must drop the stale data and not leave it in place.
    CAdrShareData stale = adr_test::Share(3);
    book.SetServerMember(&s, &stale);
    EXPECT_EQ(h.AttachShareData(&book), 0) << "needs an open edit";
    ASSERT_EQ(h.BeginEdit(), 1);
    ASSERT_EQ(h.AttachShareData(&book), 1);
    EXPECT_EQ(Describe(book), "S3");
    // Starts at 9 so that the 0 checked below is known to come from Lookup.
    uint16_t number = 9;
    ASSERT_TRUE(h.GetWorkingTable()->Lookup(3, number));
    EXPECT_EQ(number, 0);
    h.EndEdit(nullptr);
}

TEST(AdrHistory, FreeIdsComeFromTheWorkingCopy) {
    CAdrHistory h;
    Init(h);
    ASSERT_EQ(h.BeginEdit(), 1);
    // Fills every PC-fax id, 500 being the highest one allowed, so the assignment below has
    // nothing left to give.
    for (uint16_t id = 1; id <= 500; ++id) {
        CAdrMemberPcFax p = adr_test::PcFax(id);
        h.SetPcFaxMember(&p);
    }
    CAdrMemberKvoFax f2 = adr_test::Fax(2);
    h.SetFaxMember(&f2);
    CAdrMemberPcFax p;
    EXPECT_EQ(h.AssignPcFaxId(&p), 0);
    CAdrMemberKvoFax f;
    // With false the lowest free id is taken, which is 1 as only fax 2 is stored. With true it is
    // the one after the highest in use, 3. Assigning does not store the entry, so the 1 handed out
    // first has no effect on the second call.
    EXPECT_EQ(h.AssignFaxId(&f, false), 1);
    EXPECT_EQ(f.GetId(), 1);
    EXPECT_EQ(h.AssignFaxId(&f, true), 1);
    EXPECT_EQ(f.GetId(), 3);
    CAdrMemberKvoFax f200 = adr_test::Fax(200);
    h.SetFaxMember(&f200);
    // One past the highest is now 201, above the fax limit of 200, so the call fails although
    // lower ids are free, and the entry keeps its 3.
    EXPECT_EQ(h.AssignFaxId(&f, true), 0);
    EXPECT_EQ(f.GetId(), 3);
    CAdrGroupPcFax q;
    // Groups have ids of their own: the 500 PC-fax entries do not use up group id 1.
    EXPECT_EQ(h.AssignPcFaxGroupId(&q), 1);
    EXPECT_EQ(q.GetId(), 1);
    h.EndEdit(nullptr);
    EXPECT_EQ(h.AssignEmailId(nullptr, false), 0);
}

TEST(AdrHistory, ReloadMarksWhatChangedAgainstTheCurrentBook) {
    CAdrHistory h;
    Init(h);
    RunCommand(h, "+F1 +F2");
    RunCommand(h, "save3");
    CAdrData restored;
    CAdrMemberKvoFax f2 = adr_test::Fax(2, u"999"), f3 = adr_test::Fax(3);
    restored.SetFaxMember(&f2);
    restored.SetFaxMember(&f3);
    ASSERT_EQ(h.BeginEdit(), 1);
    // Mode 1 compares each incoming record with the current book. F2 has another number and F3 is
    // new, so both are marked, while F1 is not in the source and disappears.
    EXPECT_EQ(h.ReplaceKinds(3, &restored, 1), 1);
    EXPECT_EQ(h.EndEdit(nullptr), 1);
    EXPECT_EQ(Describe(*h.GetCurrentSnapshot(), true), "F2* F3*");
    ASSERT_EQ(h.BeginEdit(), 1);
    // The same records as the current book: the copies' marks (none) stay.
    EXPECT_EQ(h.ReloadKinds(3, 1, &restored), 1);
    EXPECT_EQ(Describe(*h.GetWorkingData(), true), "F2 F3");
    // Without a source nothing is emptied or counted.
    const int32_t count = h.GetEditCount();
    EXPECT_EQ(h.ReplaceKinds(3, nullptr, 1), 0);
    EXPECT_EQ(h.ReloadKinds(3, 1, nullptr), 0);
    EXPECT_EQ(h.GetEditCount(), count);
    EXPECT_EQ(Describe(*h.GetWorkingData(), true), "F2 F3");
    h.EndEdit(nullptr);
}

TEST(AdrHistory, ShareListCopies) {
    CAdrHistory h;
    CAdrShareData a = adr_test::Share(1), b = adr_test::Share(2);
    h.AddShareData(&a);
    h.AddShareData(&b);
    CAdrArray<CAdrShareData> list;
    // One element is there beforehand, so the size of 2 below proves that GetShareList empties the
    // target first; otherwise it would be 3.
    list.Add(std::make_unique<CAdrShareData>());
    EXPECT_EQ(h.GetShareList(&list), 1);
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list[1]->m_nServerId, 2);
    EXPECT_EQ(h.GetShareList(nullptr), 0);
    // Cutting the copy down to server 2 and handing it back shows that SetShareList replaces the
    // history's list and does not append to it.
    list.RemoveAt(0);
    h.SetShareList(list);
    ASSERT_EQ(h.ShareList().GetSize(), 1u);
    EXPECT_EQ(h.ShareList()[0]->m_nServerId, 2);
    EXPECT_THROW(list.RemoveAt(5), std::invalid_argument);
}

TEST(CTblMap, EqualityLooksAtLinksAndTheKeepListInOrder) {
    CTblMap a, b;
    EXPECT_TRUE(CTblMap::IsEqual(a, b));
    // A new table already has 32 keys, one for each possible server id.
    EXPECT_EQ(a.GetCount(), 32u);
    a.SetAt(3, 1);
    EXPECT_FALSE(CTblMap::IsEqual(a, b));
    b.SetAt(3, 1);
    a.AddKeep(5);
    b.AddKeep(6);
    EXPECT_FALSE(CTblMap::IsEqual(a, b)) << "first keep-list entries differ";
    CTblMap c;
    CTblMap::Copy(a, c);
    EXPECT_TRUE(CTblMap::IsEqual(a, c));
    uint16_t v = 0;
    EXPECT_TRUE(c.Lookup(33, v));
    // Keep-list entries are stored behind the 32 links, so the first one is found under key 33.
    // Key 34 would be a second entry, which was not added.
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(c.Lookup(34, v));
    EXPECT_FALSE(c.Lookup(0, v));
    c.SetAt(0, 0);
    EXPECT_FALSE(CTblMap::IsEqual(a, c)) << "one more key";
}

} // namespace
