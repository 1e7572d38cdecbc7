// vCards written by python3-vobject, read by our vCard back end.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/addrbook/vcard_addrbook.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::addrbook;

// Python writes one person and one group to a file, and OpenVCardFile reads it back. This covers
// another writer's escaping and folding, and the link from the group's member to the person's uid.
TEST(VCardPeer, PythonVobjectCardsReadRight) {
    // A trial import tells a missing module, which skips the test, from a script that fails, which
    // the check on r reports.
    if (!kv::test::run_tool({"/usr/bin/python3", "-c", "import vobject"}).ok())
        GTEST_SKIP() << "python3-vobject not installed";
    kv::test::TempDir dir;
    const std::string path = dir.file("book.vcf");
    const auto r = kv::test::run_tool({"/usr/bin/python3", "-c", R"(
import sys, vobject
cards = []
c = vobject.vCard()
c.add('fn').value = 'Zo\u00eb, Ltd'
c.add('n').value = vobject.vcard.Name(family='Zo\u00eb', given='')
c.add('uid').value = 'urn:uuid:zoe'
c.add('org').value = ['Acme; Inc', 'Lab']
c.add('note').value = 'first\nsecond'
e = c.add('email'); e.value = 'zoe@acme.example'; e.type_param = ['INTERNET', 'PREF']
t = c.add('tel'); t.value = '03-1111'; t.type_param = ['WORK', 'FAX']
t = c.add('tel'); t.value = '03-2222'; t.type_param = ['HOME', 'FAX']
cards.append(c)
g = vobject.vCard()
g.add('fn').value = 'Team'
g.add('n').value = vobject.vcard.Name(family='Team')
g.add('kind').value = 'group'
g.add('member').value = 'urn:uuid:zoe'
cards.append(g)
with open(sys.argv[1], 'w', encoding='utf-8', newline='') as f:
    for card in cards:
        f.write(card.serialize())
)",
                                       path});
    ASSERT_TRUE(r.ok()) << r.err;
    std::unique_ptr<AddrBook> book;
    ASSERT_EQ(OpenVCardFile(path, book), S_OK);
    std::unique_ptr<Entry> zoe;
    // The uid was written as urn:uuid:zoe; the reader strips the prefix, so the entry id is the
    // bare "zoe".
    ASSERT_EQ(book->OpenEntry("zoe", zoe), S_OK);
    Row p;
    zoe->GetAllProps(p);
    EXPECT_EQ(FindProp(p, PR_DISPLAY_NAME)->text, "Zo\xC3\xAB, Ltd");
    // The semicolon inside the first component must not split it, and the second component, Lab,
    // is not part of the company name.
    EXPECT_EQ(FindProp(p, PR_COMPANY_NAME)->text, "Acme; Inc");
    // The single line feed of the note comes back as CR LF, the line end the reader gives every
    // escaped newline.
    EXPECT_EQ(FindProp(p, PR_COMMENT)->text, "first\r\nsecond");
    EXPECT_EQ(FindProp(p, PR_EMAIL_ADDRESS)->text, "zoe@acme.example");
    EXPECT_EQ(FindProp(p, PR_BUSINESS_FAX_NUMBER)->text, "03-1111");
    EXPECT_EQ(FindProp(p, PR_HOME_FAX_NUMBER)->text, "03-2222");
    std::vector<Row> rows;
    book->Contents(rows);
    ASSERT_EQ(rows.size(), 2u);
    std::unique_ptr<Entry> team;
    // The script gives the group no uid, so its id is taken from its row; rows follow the order of
    // the cards, which puts the group second.
    ASSERT_EQ(book->OpenEntry(FindProp(rows[1], PR_ENTRYID)->text, team), S_OK);
    EXPECT_EQ(team->ObjectType(), MAPI_DISTLIST);
    std::vector<Row> members;
    team->GetContents(members);
    // The member urn:uuid:zoe loses its prefix just as the uid did, so the two ids match.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(FindProp(members[0], PR_ENTRYID)->text, "zoe");
}

// vCard 2.1 cards as phones export them, written by Python's own
// quoted-printable coder (binascii: line ends coded, lines broken at 76 with
// soft line breaks) in UTF-8, Shift_JIS and Latin-1: every name and note
// reads back as Python's text.
TEST(VCardPeer, Version21QuotedPrintableFromPythonReadsRight) {
    // No skip for a missing module here: the script needs only Python's standard library.
    kv::test::TempDir dir;
    const std::string path = dir.file("phone.vcf");
    const std::string expected = dir.file("expected.txt");
    // The script writes two files: the cards as coded bytes, and the expected texts in UTF-8 as
    // name, tab, note and a closing NUL. The second is written straight from Python's strings, so
    // it does not depend on the coding under test.
    const auto r = kv::test::run_tool({"/usr/bin/python3", "-c", R"(
import binascii, sys
people = [('UTF-8', '\u5c71\u7530 \u82b1\u5b50', '\u4f1a\u8b70\u306f\u6708\u66dc\u65e5\u3067\u3059\u3002' * 4),
          ('SHIFT_JIS', '\u9234\u6728 \u4e00\u90ce', '\u6771\u4eac\u90fd\u5343\u4ee3\u7530\u533a\n\u4e38\u306e\u5185 1-1'),
          ('ISO-8859-1', 'Zo\u00eb M\u00fcller', 'caf\u00e9 = cr\u00e8me ' * 6)]
with open(sys.argv[1], 'wb') as f, open(sys.argv[2], 'w', encoding='utf-8') as e:
    for charset, name, note in people:
        def qp(text):
            # Line ends coded (=0D=0A), lines broken at 76 by soft line breaks.
            return binascii.b2a_qp(text.encode(charset).replace(b'\n', b'\r\n'), istext=False).replace(b'\n', b'\r\n')
        f.write(b'BEGIN:VCARD\r\nVERSION:2.1\r\n')
        f.write(b'FN;CHARSET=' + charset.encode() + b';ENCODING=QUOTED-PRINTABLE:' + qp(name) + b'\r\n')
        f.write(b'NOTE;CHARSET=' + charset.encode() + b';ENCODING=QUOTED-PRINTABLE:' + qp(note) + b'\r\n')
        f.write(b'END:VCARD\r\n')
        e.write(name + '\t' + note.replace('\n', '\r\n') + '\0')
)",
                                       path, expected});
    ASSERT_TRUE(r.ok()) << r.err;
    std::unique_ptr<AddrBook> book;
    ASSERT_EQ(OpenVCardFile(path, book), S_OK);
    std::vector<Row> rows;
    book->Contents(rows);
    std::ifstream want(expected);
    size_t n = 0;
    // Records end in NUL because one of the notes holds line breaks itself. After the third NUL
    // nothing is left to read, so the loop stops with n at 3.
    for (std::string line; std::getline(want, line, '\0'); ++n) {
        // Keeps rows[n] in range when the reader made fewer entries than Python wrote.
        ASSERT_LT(n, rows.size());
        const size_t tab = line.find('\t');
        std::unique_ptr<Entry> e;
        ASSERT_EQ(book->OpenEntry(FindProp(rows[n], PR_ENTRYID)->text, e), S_OK);
        Row p;
        e->GetAllProps(p);
        EXPECT_EQ(FindProp(p, PR_DISPLAY_NAME)->text, line.substr(0, tab));
        // A card without its note ends the test here, before the next line would follow a null
        // pointer.
        ASSERT_NE(FindProp(p, PR_COMMENT), nullptr);
        EXPECT_EQ(FindProp(p, PR_COMMENT)->text, line.substr(tab + 1));
    }
    // Without these counts an empty expected file would pass, since the loop would never run, and
    // so would surplus cards.
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(rows.size(), 3u);
}

} // namespace
