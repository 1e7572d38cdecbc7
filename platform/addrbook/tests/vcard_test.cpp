/*
 * Feeds short vCard texts to ParseVCards and checks the properties that come out through the same
 * OpenEntry, GetAllProps and GetContents calls that other users of a book make. The cases cover
 * persons, groups, the encodings of version 2.1 and the scripted pick. The cards are literals in
 * memory, so no test here needs a file or a window.
 */
#include <gtest/gtest.h>

#include "platform/addrbook/pick.h"
#include "platform/addrbook/vcard_addrbook.h"

namespace {

using namespace kv::addrbook;

Row AllProps(AddrBook& book, const std::string& id) {
    std::unique_ptr<Entry> e;
    // EXPECT, because ASSERT can only return from a void function; the check of e below then keeps
    // a failed open from crashing.
    EXPECT_EQ(book.OpenEntry(id, e), S_OK);
    Row props;
    if (e)
        e->GetAllProps(props);
    return props;
}

std::string TextProp(const Row& r, uint32_t tag) {
    const Prop* p = FindProp(r, tag);
    // The marker tells an absent property from one that is present with empty text.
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
    // The folded line begins with two spaces; unfolding removes one and the other separates the
    // words.
    EXPECT_EQ(TextProp(r, PR_DISPLAY_NAME), "Ann Example");
    EXPECT_EQ(TextProp(r, PR_COMPANY_NAME), "Co, Ltd");
    EXPECT_EQ(TextProp(r, PR_COMMENT), "one\r\ntwo");
    // The second address carries PREF, so it becomes the main one and the default index is 1,
    // while the list keeps the order of the card.
    EXPECT_EQ(TextProp(r, PR_EMAIL_ADDRESS), "a@work.example");
    EXPECT_EQ(TextProp(r, PR_ADDRTYPE), "SMTP");
    EXPECT_EQ(FindProp(r, PR_CONTACT_EMAIL_ADDRESSES)->list,
              (std::vector<std::string>{"a@home.example", "a@work.example"}));
    EXPECT_EQ(FindProp(r, PR_CONTACT_DEFAULT_ADDRESS_INDEX)->number, 1);
    EXPECT_EQ(TextProp(r, PR_BUSINESS_FAX_NUMBER), "03-11");
    // The types come from a quoted "home,fax", which must still be split at the comma.
    EXPECT_EQ(TextProp(r, PR_HOME_FAX_NUMBER), "03-22");
    // A fax number with neither WORK nor HOME goes here. The last TEL is no fax and is left out
    // altogether.
    EXPECT_EQ(TextProp(r, PR_PRIMARY_FAX_NUMBER), "03-33");
    EXPECT_EQ(FindProp(r, PR_OBJECT_TYPE)->number, MAPI_MAILUSER);
}

TEST(VCard, GroupsOldStyleAndMissingProps) {
    auto book = ParseVCards("BEGIN:VCARD\nVERSION:2.1\nN:Doe;Jo\nTEL;FAX;HOME:12\nEND:VCARD\n"
                            "BEGIN:VCARD\nVERSION:3.0\nUID:g\nX-ADDRESSBOOKSERVER-KIND:group\n"
                            "FN:G\nX-ADDRESSBOOKSERVER-MEMBER:urn:uuid:nobody\nEND:VCARD\n"
                            "garbage without colon\nEND:VCARD\n");
    // The line without a colon is skipped, and the END that closes nothing neither makes an item
    // nor upsets the count of open cards.
    ASSERT_EQ(book->items().size(), 2u);
    // The card has no UID, so its id is "#" and its index among the cards.
    const Row jo = AllProps(*book, "#0");
    // N holds the family name first: "Doe;Jo" is shown as given name, space, family name.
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
    // Values come back in the order asked, so the company this person lacks is the first one, and
    // FindProp with the plain tag misses it.
    EXPECT_EQ(PropType(props[0].tag), PT_ERROR);
    EXPECT_EQ(FindProp(props, PR_COMPANY_NAME), nullptr);
    EXPECT_EQ(p->GetContents(members), MAPI_E_NO_SUPPORT);
}

// vCard 2.1 values in quoted-printable (soft line breaks included) and in
// named charsets come out as UTF-8; 3.0 and 4.0 cards keep their own rules,
// where neither exists and the text stands as written.
TEST(VCard, Version21EncodingsAndCharsets) {
    // In the Shift_JIS case "=8ER" is the byte 8E followed by a plain R, which is 52, so
    // "=8ER=93c" gives the same four bytes as the case above it. In the 3.0 case the final "="
    // must not join the NOTE line to the name, as it would in a 2.1 card.
    const struct {
        const char* what;
        std::string card;
        uint32_t tag;
        std::string text;
    } cases[] = {
        {"UTF-8 in quoted-printable",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:"
         "=E5=B1=B1=E7=94=B0 =E8=8A=B1=E5=AD=90\r\nEND:VCARD\r\n",
         PR_DISPLAY_NAME, "\xE5\xB1\xB1\xE7\x94\xB0 \xE8\x8A\xB1\xE5\xAD\x90"},
        {"Shift_JIS bytes as they stand",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=SHIFT_JIS:\x8E\x52\x93\x63 \x89\xD4\x8E\x71\r\n"
         "END:VCARD\r\n",
         PR_DISPLAY_NAME, "\xE5\xB1\xB1\xE7\x94\xB0 \xE8\x8A\xB1\xE5\xAD\x90"},
        {"Shift_JIS in quoted-printable",
         "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=Shift_JIS;ENCODING=QUOTED-PRINTABLE:=8ER=93c;"
         "=89=D4=8Eq\nEND:VCARD\n",
         PR_DISPLAY_NAME, "\xE8\x8A\xB1\xE5\xAD\x90 \xE5\xB1\xB1\xE7\x94\xB0"},
        {"a note with a soft line break and a coded line end",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nNOTE;ENCODING=QUOTED-PRINTABLE:first "
         "line=0D=0Asecond =\r\nhalf, =3D sign\r\nEND:VCARD\r\n",
         PR_COMMENT, "first line\r\nsecond half, = sign"},
        {"bare parameters of 2.1, Latin-1",
         "BEGIN:VCARD\nVERSION:2.1\nFN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Zo=EB=\n Ltd\n"
         "END:VCARD\n",
         PR_DISPLAY_NAME, "Zo\xC3\xAB Ltd"},
        {"a card that names no version follows 2.1",
         "BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:a=3Db\nEND:VCARD\n", PR_DISPLAY_NAME, "a=b"},
        {"an unknown charset leaves the bytes",
         "BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=X-NONE:abc\nEND:VCARD\n", PR_DISPLAY_NAME, "abc"},
        {"3.0 keeps the text as written",
         "BEGIN:VCARD\nVERSION:3.0\nFN;ENCODING=QUOTED-PRINTABLE;CHARSET=SHIFT_JIS:a=3Db=\n"
         "NOTE:x\nEND:VCARD\n",
         PR_DISPLAY_NAME, "a=3Db="},
        {"4.0 keeps the text as written",
         "BEGIN:VCARD\nVERSION:4.0\nFN;ENCODING=QUOTED-PRINTABLE:=E5=B1=B1\nEND:VCARD\n",
         PR_DISPLAY_NAME, "=E5=B1=B1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto book = ParseVCards(c.card);
        ASSERT_EQ(book->items().size(), 1u);
        std::vector<Row> rows;
        book->Contents(rows);
        ASSERT_EQ(rows.size(), 1u);
        // None of these cards has a UID, so the id is read from the row.
        const Row r = AllProps(*book, FindProp(rows[0], PR_ENTRYID)->text);
        EXPECT_EQ(TextProp(r, c.tag), c.text);
    }
}

TEST(Pick, ScriptedRules) {
    auto book = ParseVCards("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\nEND:VCARD\n");
    std::vector<Row> rows;
    book->Contents(rows);
    std::vector<size_t> chosen;
    EXPECT_EQ(ScriptedPick("cancel", rows, chosen), MAPI_E_USER_CANCEL);
    EXPECT_EQ(ScriptedPick("B|A|Z", rows, chosen), S_OK);
    // The result follows the script and not the book: B is entry 1 and A is entry 0. Z matches
    // nothing and is passed over without an error.
    EXPECT_EQ(chosen, (std::vector<size_t>{1, 0}));
    EXPECT_EQ(ScriptedPick("all", rows, chosen), S_OK);
    EXPECT_EQ(chosen.size(), 2u);
    // Runs after "all" on purpose of the check below: chosen still holds two indices, which the
    // call has to clear.
    EXPECT_EQ(ScriptedPick("none", rows, chosen), S_OK);
    EXPECT_TRUE(chosen.empty());
}

} // namespace
