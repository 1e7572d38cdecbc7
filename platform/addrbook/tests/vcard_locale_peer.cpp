// vCards read under a caller's Turkish LC_CTYPE, where tolower('I') is not
// 'i': property names, parameters and the BEGIN and END values must still
// fold as ASCII. localedef makes the locale where none is installed.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/addrbook/vcard_addrbook.h"
#include "tests/support/scoped_locale.h"

namespace {

using namespace kv::addrbook;

// Every item of the book with all its properties, as text to compare.
std::string Dump(AddrBook& book) {
    std::vector<Row> rows;
    book.Contents(rows);
    std::ostringstream out;
    for (const Row& row : rows) {
        const Prop* id = FindProp(row, PR_ENTRYID);
        std::unique_ptr<Entry> e;
        // A failed lookup is written into the text, so it shows up as a difference between two
        // dumps instead of passing as a missing item.
        if (!id || book.OpenEntry(id->text, e) != S_OK) {
            out << "unopened item\n";
            continue;
        }
        Row props;
        e->GetAllProps(props);
        out << "item " << id->text << "\n";
        for (const Prop& p : props) {
            out << std::hex << p.tag << std::dec << " " << p.number << " [" << p.text << "]";
            for (const std::string& s : p.list)
                out << " <" << s << ">";
            out << "\n";
        }
        std::vector<Row> members;
        // Only a list returns S_OK here; a person returns MAPI_E_NO_SUPPORT and gets no members
        // line.
        if (e->GetContents(members) == S_OK)
            out << members.size() << " members\n";
    }
    return out.str();
}

TEST(VCardLocale, ATurkishLcCtypeReadsTheSameRecords) {
    const struct {
        const char* what;
        std::string cards;
        size_t items;
        const char* shows; // a line of the C locale's records
    } cases[] = {
        {"upper-case names, 3.0",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:p1\r\nFN:Irmak Ilgin\r\n"
         "EMAIL;TYPE=INTERNET,PREF:irmak@example.test\r\nTEL;TYPE=WORK,FAX:0312 111\r\n"
         "TEL;TYPE=HOME,FAX:0312 222\r\nORG:Ilik Ltd\r\nNOTE:bir\\niki\r\nEND:VCARD\r\n",
         1, "[0312 222]"},
        {"lower-case names",
         "begin:vcard\nversion:3.0\nuid:urn:uuid:p2\nfn:Ilkay\nemail;type=internet:i@example.test\n"
         "tel;type=fax:0312 333\nend:vcard\n",
         1, "[0312 333]"},
        {"mixed-case names and an item group",
         "Begin:VCard\nVersion:3.0\nUid:p3\nFn:Inci\nItem1.Email;Type=Internet,Pref:inci@example."
         "test\n"
         "Tel;Type=Work,Fax:0312 444\nEnd:VCard\n",
         1, "[inci@example.test]"},
        {"2.1 with bare and named parameters",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:=DCnal;"
         "Ismet\r\n"
         "FN;QUOTED-PRINTABLE:Ismet =\r\n Unal\r\nTEL;FAX;HOME:0312 "
         "555\r\nEMAIL;INTERNET:ismet@example.test\r\n"
         "END:VCARD\r\n",
         1, "[0312 555]"},
        {"a group and its member",
         "BEGIN:VCARD\nVERSION:3.0\nUID:urn:uuid:m1\nFN:Ipek\nEMAIL:ipek@example.test\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nUID:g1\nX-ADDRESSBOOKSERVER-KIND:GROUP\nFN:Iller\n"
         "X-ADDRESSBOOKSERVER-MEMBER:URN:UUID:m1\nEND:VCARD\n",
         2, "1 members"},
    };
    // Holds one dump per case, in the order of cases, for the second loop to compare with by
    // index.
    std::vector<std::string> in_c;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto book = ParseVCards(c.cards);
        // ASSERT ends the test at a wrong count, so the second loop never runs with fewer dumps
        // than cases.
        ASSERT_EQ(book->items().size(), c.items);
        in_c.push_back(Dump(*book));
        // Checks the baseline itself: without it, two dumps that lack the same property would
        // still compare equal.
        EXPECT_NE(in_c.back().find(c.shows), std::string::npos) << in_c.back();
    }

    // Must stay below the first loop, which has to read the cards before the locale changes.
    kv::test::TurkishLetters turkish;
    REQUIRE_LOCALE(turkish);

    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto book = ParseVCards(cases[i].cards);
        // EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ(book->items().size(), cases[i].items);
        EXPECT_EQ(Dump(*book), in_c[i]) << "every record as in the C locale";
    }
}

} // namespace
