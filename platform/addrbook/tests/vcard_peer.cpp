// vCards written by python3-vobject, read by our vCard back end.
#include <gtest/gtest.h>

#include "platform/addrbook/vcard_addrbook.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::addrbook;

TEST(VCardPeer, PythonVobjectCardsReadRight) {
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
    ASSERT_EQ(book->OpenEntry("zoe", zoe), S_OK);
    Row p;
    zoe->GetAllProps(p);
    EXPECT_EQ(FindProp(p, PR_DISPLAY_NAME)->text, "Zo\xC3\xAB, Ltd");
    EXPECT_EQ(FindProp(p, PR_COMPANY_NAME)->text, "Acme; Inc");
    EXPECT_EQ(FindProp(p, PR_COMMENT)->text, "first\r\nsecond");
    EXPECT_EQ(FindProp(p, PR_EMAIL_ADDRESS)->text, "zoe@acme.example");
    EXPECT_EQ(FindProp(p, PR_BUSINESS_FAX_NUMBER)->text, "03-1111");
    EXPECT_EQ(FindProp(p, PR_HOME_FAX_NUMBER)->text, "03-2222");
    std::vector<Row> rows;
    book->Contents(rows);
    ASSERT_EQ(rows.size(), 2u);
    std::unique_ptr<Entry> team;
    ASSERT_EQ(book->OpenEntry(FindProp(rows[1], PR_ENTRYID)->text, team), S_OK);
    EXPECT_EQ(team->ObjectType(), MAPI_DISTLIST);
    std::vector<Row> members;
    team->GetContents(members);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(FindProp(members[0], PR_ENTRYID)->text, "zoe");
}

} // namespace
