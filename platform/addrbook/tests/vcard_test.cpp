#include <gtest/gtest.h>

#include "platform/addrbook/pick.h"
#include "platform/addrbook/vcard_addrbook.h"

namespace {

using namespace kv::addrbook;

Row AllProps(AddrBook& book, const std::string& id) {
    std::unique_ptr<Entry> e;
    EXPECT_EQ(book.OpenEntry(id, e), S_OK);
    Row props;
    if (e)
        e->GetAllProps(props);
    return props;
}

std::string TextProp(const Row& r, uint32_t tag) {
    const Prop* p = FindProp(r, tag);
    return p ? p->text : "<none>";
}

TEST(VCard, PropertiesOfAPerson) {
    auto book = ParseVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:urn:uuid:p1\r\n"
                            "FN:Ann\r\n  Example\r\nORG:Co\\, Ltd;Sales\r\nNOTE:one\\ntwo\r\n"
                            "EMAIL;TYPE=INTERNET:a@home.example\r\n"
                            "item1.EMAIL;TYPE=INTERNET,PREF:a@work.example\r\n"
                            "TEL;TYPE=WORK,FAX:03-11\r\nTEL;TYPE=\"home,fax\":03-22\r\n"
                            "TEL;TYPE=FAX:03-33\r\nTEL;TYPE=WORK:99\r\nEND:VCARD\r\n");
    ASSERT_EQ(book->items().size(), 1u);
    const Row r = AllProps(*book, "p1");
    EXPECT_EQ(TextProp(r, PR_DISPLAY_NAME), "Ann Example");
    EXPECT_EQ(TextProp(r, PR_COMPANY_NAME), "Co, Ltd");
    EXPECT_EQ(TextProp(r, PR_COMMENT), "one\r\ntwo");
    EXPECT_EQ(TextProp(r, PR_EMAIL_ADDRESS), "a@work.example");
    EXPECT_EQ(TextProp(r, PR_ADDRTYPE), "SMTP");
    EXPECT_EQ(FindProp(r, PR_CONTACT_EMAIL_ADDRESSES)->list,
              (std::vector<std::string>{"a@home.example", "a@work.example"}));
    EXPECT_EQ(FindProp(r, PR_CONTACT_DEFAULT_ADDRESS_INDEX)->number, 1);
    EXPECT_EQ(TextProp(r, PR_BUSINESS_FAX_NUMBER), "03-11");
    EXPECT_EQ(TextProp(r, PR_HOME_FAX_NUMBER), "03-22");
    EXPECT_EQ(TextProp(r, PR_PRIMARY_FAX_NUMBER), "03-33");
    EXPECT_EQ(FindProp(r, PR_OBJECT_TYPE)->number, MAPI_MAILUSER);
}

TEST(VCard, GroupsOldStyleAndMissingProps) {
    auto book = ParseVCards("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nTEL;FAX;HOME:12\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nUID:g\nX-ADDRESSBOOKSERVER-KIND:group\n"
                            "FN:G\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:nobody\nEND:VCARD\n"
                            "garbage without colon\nEND:VCARD\n");
    ASSERT_EQ(book->items().size(), 2u);
    const Row jo = AllProps(*book, "#0");
    EXPECT_EQ(TextProp(jo, PR_DISPLAY_NAME), "Jo Doe");
    EXPECT_EQ(TextProp(jo, PR_HOME_FAX_NUMBER), "12");
    std::unique_ptr<Entry> g;
    ASSERT_EQ(book->OpenEntry("g", g), S_OK);
    EXPECT_EQ(g->ObjectType(), MAPI_DISTLIST);
    std::vector<Row> members;
    EXPECT_EQ(g->GetContents(members), S_OK);
    EXPECT_TRUE(members.empty()); // a member that is not in the book is left out
    // Asked-for tags that a person lacks come back with the error type.
    std::unique_ptr<Entry> p;
    ASSERT_EQ(book->OpenEntry("#0", p), S_OK);
    Row props;
    p->GetProps({PR_COMPANY_NAME, PR_DISPLAY_NAME}, props);
    ASSERT_EQ(props.size(), 2u);
    EXPECT_EQ(PropType(props[0].tag), PT_ERROR);
    EXPECT_EQ(FindProp(props, PR_COMPANY_NAME), nullptr);
    EXPECT_EQ(p->GetContents(members), MAPI_E_NO_SUPPORT);
}

TEST(Pick, ScriptedRules) {
    auto book = ParseVCards("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n");
    std::vector<Row> rows;
    book->Contents(rows);
    std::vector<size_t> chosen;
    EXPECT_EQ(ScriptedPick("cancel", rows, chosen), MAPI_E_USER_CANCEL);
    EXPECT_EQ(ScriptedPick("B|A|Z", rows, chosen), S_OK);
    EXPECT_EQ(chosen, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(ScriptedPick("all", rows, chosen), S_OK);
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_EQ(ScriptedPick("none", rows, chosen), S_OK);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
