// Copy and paste: copy names, the conversions between fax and PC-fax
// entries, group members kept only where they still name the same entry,
// server entries without share data, the room test, and when Copy and
// Paste apply.
#include <gtest/gtest.h>

#include "AddressBook/doc/copy_namer.h"
#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/doc/tests/doc_test_support.h"
#include "AddressBook/model/adr_strings.h"

namespace {

using namespace doc_test;

// Tests on this fixture drive a whole client as a user would: the scripted dialogs hold the
// selection and the category, Command runs Copy or Paste, and the book and its marks are read
// back. Rows are codes with the entry's kind in the high part and its id in the low 16 bits, so
// 0x80001 is PC-fax entry 1 and 0x800C9 is PC-fax entry 201.
class DocPaste : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // Started without a file here; a test that needs PC-fax entries writes a file and calls
        // Start again with its path.
        user_->Start();
    }
    CQuillmereDoc& Doc() { return *user_->doc; }
    kv::test::ScriptedDocUi& Ui() { return user_->ui; }
    // Copies the rows, then pastes into category.
    void CopyTo(std::initializer_list<uint32_t> rows, int category) {
        // Copy works on the selection and Paste on the category, so each is set before its
        // command. Command also answers true for a paste that adds nothing, so callers have to
        // check the book itself. A failed ASSERT leaves only this helper, not the calling test.
        Ui().Select(rows);
        ASSERT_TRUE(user_->Command(doc_cmd::kCopy));
        Ui().category = category;
        ASSERT_TRUE(user_->Command(doc_cmd::kPaste));
    }
    std::u16string PcFaxName(uint16_t id) {
        // An id without an entry gives "(none)", which lets a test check that Undo removed an
        // entry without following a null pointer.
        const CAdrMemberPcFax* p = user_->Book().m_PcFaxMembers.Lookup(id);
        return p ? p->GetName() : u"(none)";
    }
};

TEST_F(DocPaste, PastedPcFaxEntriesAreNamedAsNumberedCopies) {
    CAdrData pc;
    CAdrMemberPcFax n = NamedPcFax(1, u"Nora");
    pc.SetPcFaxMember(&n);
    std::u16string long_name(24, u'x');
    long_name += u"\U0001F600"; // 26 units
    CAdrMemberPcFax l = NamedPcFax(2, long_name);
    pc.SetPcFaxMember(&l);
    user_->Start(Utf8ToUtf16(user_->WriteKvd(pc, "pc.kvd")));

    // Each round copies entry 1 again, not the copy made before it, so the name stays built on
    // "Nora" and only the number grows. The file holds ids 1 and 2, so the three pastes take 3, 4
    // and 5.
    for (int i = 0; i < 3; ++i)
        CopyTo({0x80001}, doc_category::kPcFax);
    EXPECT_EQ(PcFaxName(3), u"Copy - Nora");
    EXPECT_EQ(PcFaxName(4), u"Copy (1) - Nora");
    EXPECT_EQ(PcFaxName(5), u"Copy (2) - Nora");
    // The copy is stamped with the time of the paste but keeps the source's number: 555-1 although
    // its own id is 5.
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(5)->m_tUpdated, kNow);
    EXPECT_EQ(user_->Book().m_PcFaxMembers.Lookup(5)->m_strPhoneNumber, u"555-1");
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    // One snapshot for the opened book and one for each of the three pastes, which is what lets
    // Undo take back a single paste.
    EXPECT_EQ(Doc().GetHistory().GetSnapshotCount(), 4u);

    // Cut to 32 units, never inside the emoji's pair.
    CopyTo({0x80002}, doc_category::kAddressBooks);
    // "Copy - " is 7 units and the name 26, so 33 in all. A plain cut at 32 would leave the first
    // half of the emoji; the cut moves back to 31 and drops the whole character.
    EXPECT_EQ(PcFaxName(6), u"Copy - " + std::u16string(24, u'x'));
    EXPECT_EQ(PcFaxName(6).size(), 31u);
    // Paste never goes to the system clipboard, and Undo takes one paste back.
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    EXPECT_EQ(PcFaxName(6), u"(none)");
    EXPECT_EQ(PcFaxName(5), u"Copy (2) - Nora");
}

// The limit counts UTF-16 units. With 31 letters and a pair the cut at 32 would split the pair, so
// 31 units stay; with 30 letters the pair ends exactly at 32 and is kept. A lone high surrogate
// followed by a letter is not a pair and counts as one ordinary unit. A pair that has room for one
// unit leaves an empty name.
TEST(CopyNamer, CutsAtWholeCharactersAndKeepsTheNameWhenAllAreTaken) {
    const std::u16string pair = u"\U0001F600";
    const struct {
        std::u16string in;
        size_t units;
        std::u16string out;
    } cases[] = {
        {u"abc", 32, u"abc"},
        {std::u16string(33, u'a'), 32, std::u16string(32, u'a')},
        {std::u16string(31, u'a') + pair, 32, std::u16string(31, u'a')},
        {std::u16string(30, u'a') + pair + u"b", 32, std::u16string(30, u'a') + pair},
        {std::u16string(31, u'a') + u"\xD83D" + u"b", 32, std::u16string(31, u'a') + u"\xD83D"},
        {pair, 1, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCopyNamer::CutText(c.in, c.units), c.out);

    // Fills every candidate for "N": the unnumbered name and the numbers 1 to kCandidates - 1.
    // Take then falls back to the plain name, so a paste still gets a name, though not a unique
    // one.
    CCopyNamer names;
    names.Use(u"Copy - N");
    for (int n = 1; n < CCopyNamer::kCandidates; ++n)
        names.Use(AdrFormat(u"Copy (%d) - %s", {u"N"}, {n}));
    EXPECT_EQ(names.Take(u"N"), u"N");
    // Take also records the name it hands out. That is why the second call for "M" moves on to
    // number 1 without a Use in between.
    EXPECT_EQ(names.Take(u"M"), u"Copy - M");
    EXPECT_EQ(names.Take(u"M"), u"Copy (1) - M");
}

TEST_F(DocPaste, PcFaxEntriesPastedIntoFaxBecomeFaxEntries) {
    CAdrData pc;
    // Ids 201 and 450 lie above the 200 entries that the fax book holds, so a pasted entry cannot
    // simply keep its PC-fax id.
    for (uint16_t id : {3, 201, 450}) {
        CAdrMemberPcFax p = NamedPcFax(id, u"PC" + Utf8ToUtf16(std::to_string(id)));
        pc.SetPcFaxMember(&p);
    }
    CAdrGroupPcFax g = adr_test::PcFaxGroup(7, {3, 201});
    pc.SetPcFaxGroup(&g);
    user_->Start(Utf8ToUtf16(user_->WriteKvd(pc, "pc.kvd")));
    CAdrData printer;
    CAdrMemberKvoFax one = adr_test::Fax(1);
    printer.SetFaxMember(&one);
    user_->PutPrinterBook(printer);

    // Three entries and the group 7 that names two of them. The entries are converted, but the
    // group is not: no fax group appears below.
    CopyTo({0x80003, 0x800C9, 0x801C2, 0x8000007}, doc_category::kFax);
    // Fax entry 1 is there already, so PC-fax 3, 201 and 450 become fax 2, 3 and 4 in that order.
    // A star marks a changed entry; the sources and the old fax entry carry none, and only the
    // printer book counts as modified.
    EXPECT_EQ(user_->Describe(true), "F1 F2* F3* F4* P3 P201 P450 Q7[3,201]");
    // Entries that change to the fax kind keep their name without the "Copy - " prefix, and the
    // phone number becomes the fax number.
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(3)->GetName(), u"PC201");
    EXPECT_EQ(user_->Book().m_FaxMembers.Lookup(4)->m_strFaxNumber, u"555-450");
    EXPECT_EQ(Doc().m_bPrinterModified, 1);
    EXPECT_EQ(Doc().m_bPcFaxModified, 0);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocPaste, FaxEntriesPastedIntoPcFaxBecomePcFaxCopies) {
    CAdrData printer;
    CAdrMemberKvoFax f = NamedFax(9, u"Office", u"0123");
    printer.SetFaxMember(&f);
    user_->PutPrinterBook(printer);
    CopyTo({0x10009}, doc_category::kPcFax);
    const CAdrMemberPcFax* p = user_->Book().m_PcFaxMembers.Lookup(1);
    ASSERT_NE(p, nullptr);
    // In this direction the name does get the prefix, even though the PC-fax book is empty and
    // nothing could clash. The fax number becomes the phone number, and the company, which the
    // source does not supply, is left empty.
    EXPECT_EQ(p->GetName(), u"Copy - Office");
    EXPECT_EQ(p->m_strPhoneNumber, u"0123");
    EXPECT_EQ(p->m_strCompany, u"");
    EXPECT_EQ(p->m_tUpdated, kNow);
    EXPECT_EQ(p->m_nChangeMark, 1);
    EXPECT_EQ(Doc().m_bPcFaxModified, 1);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
}

// The members of a pasted group are those that name, in the book before
// the paste, the entry they named when the group was copied.
TEST_F(DocPaste, APastedGroupKeepsOnlyMembersThatNameTheSameEntries) {
    CAdrData printer;
    for (uint16_t id : {1, 2, 3, 4}) {
        CAdrMemberKvoFax f = adr_test::Fax(id);
        printer.SetFaxMember(&f);
    }
    // Member 9 names no entry even at the time of the copy. The source group keeps it, but no
    // pasted group may take it over.
    CAdrGroupKvoFax g = adr_test::FaxGroup(1, {1, 2, 3, 4, 9});
    printer.SetFaxGroup(&g);
    user_->PutPrinterBook(printer);
    Ui().Select({0x1000001});
    ASSERT_TRUE(user_->Command(doc_cmd::kCopy));
    // Since the copy: entry 2 deleted, entry 3 changed.
    Ui().Select({0x10002});
    // Answers the question that Delete asks; without the answer the entry would not be removed and
    // the group would keep member 2.
    user_->folder.Script("101 OK\n");
    ASSERT_TRUE(user_->Command(doc_cmd::kDelete));
    Ui().Select({0x10003});
    Ui().Ok(135, [](kv::test::DocDialogArgs& a) {
        a.fax->m_strFaxNumber = u"999";
        a.groups->push_back(1); // still in group 1
    });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));

    Ui().category = doc_category::kPrinter;
    ASSERT_TRUE(user_->Command(doc_cmd::kPaste));
    // Deleting entry 2 took it out of group 1 itself. The pasted group also loses 3, whose number
    // is no longer the one copied, and 9, which never named an entry, so [1,4] is left.
    EXPECT_EQ(user_->Describe(), "F1 F3 F4 G1[1,3,4,9] G2[1,4]");
    // A second paste takes the next id, with the same members.
    ASSERT_TRUE(user_->Command(doc_cmd::kPaste));
    EXPECT_EQ(user_->Describe(), "F1 F3 F4 G1[1,3,4,9] G2[1,4] G3[1,4]");
}

TEST_F(DocPaste, PastedServerEntriesTakeNewIdsWithoutShareData) {
    CAdrData printer;
    CAdrMemberKvoServer s = adr_test::Server(3);
    printer.SetServerMember(&s, nullptr);
    user_->PutPrinterBook(printer);
    Ui().Select({0x40003});
    // The share data comes in through the edit dialog, as the entry was put into the book with
    // none. The plus sign in the description shows an entry that has it.
    Ui().Ok(140, [](kv::test::DocDialogArgs& a) { *a.share = adr_test::Share(3); });
    ASSERT_TRUE(user_->Command(doc_cmd::kEdit));
    ASSERT_EQ(user_->Describe(), "S3+");
    // Entry 3 is copied afresh for every category. All three accept a server entry, so each round
    // adds one.
    for (int category :
         {doc_category::kServer, doc_category::kPrinter, doc_category::kAddressBooks})
        CopyTo({0x40003}, category);
    // New ids fill the lowest gaps: 1, 2, then 4 because 3 is taken. None of the copies has the
    // plus sign, yet the share name, which belongs to the entry itself, is copied along.
    EXPECT_EQ(user_->Describe(true), "S1* S2* S3+* S4*");
    EXPECT_EQ(user_->Book().m_ServerMembers.Lookup(1)->GetShareName(), u"scans");
}

TEST_F(DocPaste, APasteThatDoesNotFitShows119AndPastesNothing) {
    CAdrData printer;
    for (uint16_t id = 1; id <= 190; ++id) {
        CAdrMemberKvoFax f = adr_test::Fax(id);
        printer.SetFaxMember(&f);
    }
    user_->PutPrinterBook(printer);
    // Ten fit while ten ids are free.
    CopyTo(
        {0x10001, 0x10002, 0x10003, 0x10004, 0x10005, 0x10006, 0x10007, 0x10008, 0x10009, 0x1000A},
        doc_category::kFax);
    // 190 entries and 10 pasted ones reach the full 200. Undo then brings back 190 but leaves the
    // copied rows in the buffer, so the later Paste needs no new Copy.
    EXPECT_EQ(user_->Book().m_FaxMembers.GetCount(), 200u);
    ASSERT_TRUE(user_->Command(doc_cmd::kUndo));
    // One more entry leaves nine.
    Ui().Ok(135, [](kv::test::DocDialogArgs& a) { a.fax->SetName(u"One more"); });
    ASSERT_TRUE(user_->Command(doc_cmd::kNewFaxMember));
    user_->ClearLogs();
    const size_t snapshots = user_->doc->GetHistory().GetSnapshotCount();
    // Ten entries against nine free ids. The paste is refused as a whole: nine are not squeezed
    // in, no step is added to the history and the lists are not told to update.
    ASSERT_TRUE(user_->Command(doc_cmd::kPaste));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{119});
    EXPECT_EQ(user_->Book().m_FaxMembers.GetCount(), 191u);
    EXPECT_EQ(user_->doc->GetHistory().GetSnapshotCount(), snapshots);
    EXPECT_EQ(Ui().Called("UpdateChangedKinds"), 0u);
    EXPECT_TRUE(Ui().unexpected.empty());
}

TEST_F(DocPaste, NothingFitsACategoryOfAnotherKind) {
    CAdrData printer;
    CAdrMemberKvoEmail e = adr_test::Email(1);
    printer.SetEmailMember(&e);
    user_->PutPrinterBook(printer);
    // Taken before the loop so that a refused paste that still opened a step would show up as an
    // extra snapshot.
    const size_t snapshots = user_->doc->GetHistory().GetSnapshotCount();
    for (int category :
         {doc_category::kFax, doc_category::kServer, doc_category::kPcFax, doc_category::kNone})
        CopyTo({0x20001}, category);
    EXPECT_EQ(user_->doc->GetHistory().GetSnapshotCount(), snapshots);
    EXPECT_EQ(Doc().m_bPrinterModified, 0);
    // Copy with nothing selected empties the buffer.
    Ui().selected.clear();
    ASSERT_TRUE(user_->Command(doc_cmd::kCopy));
    Ui().category = doc_category::kAddressBooks;
    // This category accepts any kind of entry, so the command can only be disabled because the
    // buffer is empty.
    EXPECT_FALSE(user_->Update(doc_cmd::kPaste).m_bEnabled);
}

TEST(CopyAndPasteRules, CopyWantsOneKindFaxAndPcFaxMixing) {
    const struct {
        std::vector<uint32_t> rows;
        bool copy;
    } cases[] = {
        {{}, false},
        {{0x20001}, true},
        {{0x10001, 0x8000002}, true},          // a fax entry and a PC-fax group
        {{0x10001, 0x20001}, false},           // fax and e-mail
        {{0x2000001, 0x20003}, true},          // an e-mail group counts as e-mail
        {{0x10001, 0x80001, 0x1000001}, true}, // fax, PC-fax, fax group
        {{0x10001, 0x80001, 0x40001}, false},  // a server entry among them
    };
    // Rows are judged by their kinds alone, with no book behind them. Fax and PC-fax count as one
    // family because each can be pasted as the other, and a group counts as the kind of its
    // members.
    for (const auto& c : cases)
        EXPECT_EQ(IsCopyAllowed(c.rows), c.copy) << c.rows.size();
}

TEST(CopyAndPasteRules, PasteFitsTheCategoryAndThePrinterNeedsTheDevice) {
    // Builds a buffer that holds a single entry or group of the given kind. Kind 0 reaches the
    // default branch and leaves it empty, which is the case that no category may accept.
    auto clip_of = [](AdrKind kind) {
        auto clip = std::make_unique<_CLIPDATA>();
        CAdrData& d = clip->m_Data;
        switch (kind) {
        case adr::kFax: {
            CAdrMemberKvoFax f = adr_test::Fax(1);
            d.SetFaxMember(&f);
            break;
        }
        case adr::kEmail: {
            CAdrMemberKvoEmail e = adr_test::Email(1);
            d.SetEmailMember(&e);
            break;
        }
        case adr::kServer: {
            CAdrMemberKvoServer s = adr_test::Server(1);
            d.SetServerMember(&s, nullptr);
            break;
        }
        case adr::kPcFax: {
            CAdrMemberPcFax p = adr_test::PcFax(1);
            d.SetPcFaxMember(&p);
            break;
        }
        case adr::kEmailGroup: {
            CAdrGroupKvoEmail g = EmailGroup(1, {1});
            d.SetEmailGroup(&g);
            break;
        }
        default:
            break;
        }
        return clip;
    };
    // Categories 1 to 7, with and without the device's book read.
    const struct {
        // Each string has one letter per category, read at category - 1. For fax, "YYY__Y_"
        // accepts categories 1, 2, 3 and 6; without the device "Y____Y_" leaves 1 and 6, as the
        // entry can still become a PC-fax one. An e-mail group has the same row as an e-mail
        // entry, and the empty buffer fits nowhere.
        AdrKind kind;
        const char* with_device;    // categories 1-7
        const char* without_device; // categories 1-7
    } cases[] = {
        {adr::kFax, "YYY__Y_", "Y____Y_"},    {adr::kPcFax, "Y_Y__Y_", "Y____Y_"},
        {adr::kEmail, "YY_Y___", "Y______"},  {adr::kEmailGroup, "YY_Y___", "Y______"},
        {adr::kServer, "YY__Y__", "Y______"}, {0, "_______", "_______"},
    };
    for (const auto& c : cases) {
        const auto clip = clip_of(c.kind);
        for (int category = 1; category <= 7; ++category) {
            EXPECT_EQ(IsPasteAllowed(*clip, true, category), c.with_device[category - 1] == 'Y')
                << c.kind << " " << category;
            EXPECT_EQ(IsPasteAllowed(*clip, false, category), c.without_device[category - 1] == 'Y')
                << c.kind << " " << category;
        }
    }
}

} // namespace
