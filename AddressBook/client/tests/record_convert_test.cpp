// The converter pairs: texts cut at whole characters and read within their
// fields, members within their slots, the widened and narrowed numbers, and
// records the model cannot hold.
#include <gtest/gtest.h>

#include <cstring>

#include "AddressBook/client/adr_record_convert.h"
#include "IFDLL/abif_records.h"

namespace {

namespace f = yarnstok::fields;
using adr_convert::FromRecord;
using adr_convert::ToRecord;

const std::u16string kEmoji = u"\U0001F600"; // two code units

// Repeats the alphabet, so a shorter text is always the beginning of a longer one. Units(32) is
// therefore exactly what Units(33) leaves when cut by one unit.
std::u16string Units(size_t n) {
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char16_t(u'a' + i % 26));
    return s;
}

TEST(RecordConvert, TextsAreCutAtWholeCharacters) {
    // The name takes 32 units and a terminator. After 31 letters an emoji would need units 32 and
    // 33, so it is dropped whole and 31 remain; after 30 letters it just fits. In the last case
    // the letters behind the emoji do not move up to fill the gap.
    const struct {
        const char* what;
        std::u16string text;
        std::u16string written;
    } cases[] = {
        {"33 units", Units(33), Units(32)},
        {"32 units", Units(32), Units(32)},
        {"31 units and an emoji", Units(31) + kEmoji, Units(31)},
        {"30 units and an emoji", Units(30) + kEmoji, Units(30) + kEmoji},
        {"an emoji across the end of 40 units", Units(31) + kEmoji + Units(7), Units(31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAdrMemberKvoFax m;
        m.SetId(7);
        m.SetName(c.text);
        m.m_strFaxNumber = Units(49) + kEmoji; // 51 units into 50
        CAbifFaxData r;
        ASSERT_TRUE(ToRecord(m, r));
        EXPECT_EQ(yarnstok::GetField(&r, f::fax::name), c.written);
        EXPECT_EQ(yarnstok::GetField(&r, f::fax::fax), Units(49));
        // The unit after the text must be zero. When an emoji was dropped, this is the place its
        // first half would have taken.
        EXPECT_EQ(yarnstok::TextUnit(&r, f::fax::name, c.written.size()), 0);
    }
    // The same rule for every text of every record, at its own capacity.
    CAdrMemberKvoServer s;
    // 32 is the highest server number a record may carry; 33 is refused further down.
    s.SetId(32);
    s.m_strLoginName = Units(96) + kEmoji; // 98 units into 97
    s.m_strPath = Units(95) + kEmoji;      // 97 units into 96
    CAbifServerAddressData sr;
    ASSERT_TRUE(ToRecord(s, sr));
    EXPECT_EQ(yarnstok::GetField(&sr, f::server::login), Units(96));
    EXPECT_EQ(yarnstok::GetField(&sr, f::server::path), Units(95));
    CAdrSubComm texts;
    texts.m_strSubject = Units(49) + kEmoji;
    texts.m_strBody = Units(200);
    CAbifEMailSubjectData subject;
    CAbifEMailBodyData body;
    // Subject and body are one object in the model but two records, so both are filled by a single
    // call.
    adr_convert::ToRecords(texts, subject, body);
    EXPECT_EQ(yarnstok::GetField(&subject, f::email_subject::text), Units(49));
    EXPECT_EQ(yarnstok::GetField(&body, f::email_body::text), Units(200));
}

// A text without its terminator is read to its field's end, never into the
// next field; a member count beyond the slots counts the slots.
TEST(RecordConvert, RecordsAreReadWithinTheirFieldsAndSlots) {
    CAbifEMailData e;
    // Clears the whole record, so that what the test does not set is known to be zero.
    std::memset(&e, 0, sizeof e);
    yarnstok::SetField(&e, f::email::number, 4);
    // The units are written one by one through a number field at name.offset + 2 * i, which fills
    // all 33 places and leaves none for the terminator.
    for (size_t i = 0; i < 33; ++i) // the name's field full, no terminator
        yarnstok::SetField(&e, yarnstok::U16Field{f::email::name.offset + 2 * i}, u'n');
    // Reading the name too far would show up as address text at its end.
    yarnstok::SetField(&e, f::email::address, u"a@b.example");
    CAdrMemberKvoEmail m;
    ASSERT_TRUE(FromRecord(e, m));
    EXPECT_EQ(m.GetName(), std::u16string(33, u'n'));
    EXPECT_EQ(m.m_strMailAddress, u"a@b.example");

    CAbifEMailGroupData g;
    std::memset(&g, 0, sizeof g);
    yarnstok::SetField(&g, f::email_group::number, 2);
    yarnstok::SetMembers(&g, f::email_group::members, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Written after SetMembers so that the false count stands. Ten slots are filled, and a reader
    // that believed 4000 would run far past them.
    yarnstok::SetField(&g, yarnstok::U16Field{f::email_group::members.count_offset}, 4000);
    CAdrGroupKvoEmail group;
    ASSERT_TRUE(FromRecord(g, group));
    EXPECT_EQ(group.GetMemberCount(), 10);
}

TEST(RecordConvert, PcFaxModeTimesAndMemberOrderTravel) {
    CAdrMemberPcFax m;
    m.SetId(500);
    // 0x1FF does not fit the record's field and is written as 0xFF. Reading it back gives 0xFF in
    // the wider model field, so the original value is not restored.
    m.m_nCommMode = 0x1FF;
    m.m_tUpdated = 4102444800; // 2100-01-01, past 32 bits
    CAbifMyFaxData r;
    ASSERT_TRUE(ToRecord(m, r));
    EXPECT_EQ(yarnstok::GetField(&r, f::myfax::comm_mode), 0xFF);
    EXPECT_EQ(yarnstok::GetField(&r, f::myfax::update_time), 4102444800);
    // The test does not zero r itself, so the reserved units have to come out of the conversion as
    // zeros.
    for (size_t i = 0; i < f::myfax::reserved.units; ++i)
        EXPECT_EQ(yarnstok::TextUnit(&r, f::myfax::reserved, i), 0);
    CAdrMemberPcFax back;
    ASSERT_TRUE(FromRecord(r, back));
    EXPECT_EQ(back.m_nCommMode, 0xFF); // widened
    EXPECT_EQ(back.m_tUpdated, 4102444800);

    CAbifMyFaxGroupData g;
    // The comparison at the end covers every byte, including unused member slots, so the starting
    // record must hold no leftover bytes.
    std::memset(&g, 0, sizeof g);
    yarnstok::SetField(&g, f::myfax_group::number, 500);
    yarnstok::SetField(&g, f::myfax_group::update_time, 1262304000);
    yarnstok::SetMembers(&g, f::myfax_group::members, {1, 7, 30, 499});
    CAdrGroupPcFax group;
    ASSERT_TRUE(FromRecord(g, group));
    CAbifMyFaxGroupData again;
    ASSERT_TRUE(ToRecord(group, again));
    // Record to model and back must give the same bytes: number, time, members in their order, and
    // zeros elsewhere.
    EXPECT_EQ(std::memcmp(&g, &again, sizeof g), 0);
}

TEST(RecordConvert, RecordsTheModelCannotHoldFail) {
    // Server numbers run from 1 to 32 and types are 0 or 1. The good cases sit on both ends of the
    // range, the bad ones just outside it.
    const struct {
        const char* what;
        uint16_t number;
        uint8_t type;
        bool ok;
    } cases[] = {{"server 1 of type 1", 1, 1, true},
                 {"server 32 of type 0", 32, 0, true},
                 {"type 2", 4, 2, false},
                 {"number 0", 0, 1, false},
                 {"number 33", 33, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CAbifServerAddressData r;
        std::memset(&r, 0, sizeof r);
        yarnstok::SetField(&r, f::server::number, c.number);
        yarnstok::SetField(&r, f::server::type, c.type);
        CAdrMemberKvoServer m;
        EXPECT_EQ(FromRecord(r, m), c.ok);
    }
    CAbifMyFaxData r;
    std::memset(&r, 0, sizeof r);
    // One past 500, the highest PC-fax id, which the test above converts successfully.
    yarnstok::SetField(&r, f::myfax::number, 501);
    CAdrMemberPcFax m;
    EXPECT_FALSE(FromRecord(r, m));
    // An entry whose id was never set has no number to be written under.
    CAdrMemberKvoFax unset;
    CAbifFaxData fr;
    EXPECT_FALSE(ToRecord(unset, fr));
}

} // namespace
