/*
 * Pins the byte layout of the fixed-size book records and the behaviour of the accessors that read
 * and write them. The tests write into a record on the stack through SetField or SetMembers with a
 * field descriptor, then check the raw bytes or what GetField, GetMembers and CompareRecords give
 * back. Offsets and sizes stand as literal numbers, so a changed layout fails here even when
 * writer and reader still agree with each other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "IFDLL/abif_record_traits.h"

namespace {

using namespace yarnstok;
namespace f = yarnstok::fields;

TEST(Records, SizesOfTheNineLayouts) {
    EXPECT_EQ(sizeof(CAbifMyFaxData), 949u);
    EXPECT_EQ(sizeof(CAbifMyFaxGroupData), 138u);
    EXPECT_EQ(sizeof(CAbifFaxData), 170u);
    EXPECT_EQ(sizeof(CAbifFaxGroupData), 470u);
    EXPECT_EQ(sizeof(CAbifEMailData), 198u);
    EXPECT_EQ(sizeof(CAbifEMailGroupData), 90u);
    EXPECT_EQ(sizeof(CAbifServerAddressData), 723u);
    EXPECT_EQ(sizeof(CAbifEMailSubjectData), 102u);
    EXPECT_EQ(sizeof(CAbifEMailBodyData), 402u);
}

TEST(Records, ThreeServersLieEndToEnd) {
    CAbifServerAddressData servers[3] = {};
    EXPECT_EQ(sizeof servers, 2169u);
    // With no padding the second record starts at an odd address, so its 16-bit units lie
    // unaligned and the accessors must cope with that.
    SetField(&servers[1], f::server::name, u"Scans");
    SetField(&servers[1], f::server::port, uint16_t(0x1234));
    const auto* bytes = reinterpret_cast<const uint8_t*>(servers);
    // The second record starts at 723, its name at 726 (odd), its port at 922.
    EXPECT_EQ(bytes[726], 'S');
    EXPECT_EQ(bytes[727], 0);
    EXPECT_EQ(bytes[728], 'c');
    // The port is at offset 199 of the record, low byte first: 0x34, then 0x12.
    EXPECT_EQ(bytes[723 + 199], 0x34);
    EXPECT_EQ(bytes[723 + 200], 0x12);
}

TEST(Records, FieldBytesAreLittleEndianAtTheirOffsets) {
    CAbifMyFaxData r = {};
    SetField(&r, f::myfax::number, uint16_t(0x0102));
    SetField(&r, f::myfax::comm_mode, uint8_t(7));
    SetField(&r, f::myfax::update_time, int64_t(-2));
    SetField(&r, f::myfax::reserved, u"R");
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(b[0], 0x02);
    EXPECT_EQ(b[1], 0x01);
    EXPECT_EQ(b[810], 7);
    // As a 64-bit value -2 is 0xFE followed by seven 0xFF bytes, and it starts right behind the
    // single byte at 810.
    for (int i = 811; i < 819; ++i)
        EXPECT_EQ(b[i], i == 811 ? 0xFE : 0xFF) << i;
    EXPECT_EQ(b[819], 'R');
    EXPECT_EQ(GetField(&r, f::myfax::update_time), -2);

    CAbifEMailGroupData g = {};
    SetMembers(&g, f::email_group::members, {9, 2});
    SetField(&g, f::email_group::name, u"G");
    const auto* gb = reinterpret_cast<const uint8_t*>(&g);
    EXPECT_EQ(gb[2], 2); // the count before the name
    EXPECT_EQ(gb[4], 'G');
    EXPECT_EQ(gb[70], 9); // members after the name
    EXPECT_EQ(gb[72], 2);
}

TEST(Records, TextsAreCutToTheFieldLessItsTerminator) {
    CAbifFaxData r;
    // The fill makes bytes that SetField leaves alone differ from zeros it writes.
    std::memset(&r, 0xAB, sizeof r);
    // The name has 33 units from offset 2, so it ends at 2 + 33 * 2 = 68; 32 units of text just
    // fit before the zero.
    const std::u16string name32(32, u'n');
    SetField(&r, f::fax::name, name32);
    EXPECT_EQ(GetField(&r, f::fax::name), name32);
    EXPECT_EQ(TextUnit(&r, f::fax::name, 32), 0); // the last unit holds the zero

    SetField(&r, f::fax::name, std::u16string(40, u'x'));
    EXPECT_EQ(GetField(&r, f::fax::name), std::u16string(32, u'x'));
    // A short text over a long one must clear the rest, or the old x units would remain behind the
    // zero.
    SetField(&r, f::fax::name, u"ab");
    for (size_t i = 2; i < 33; ++i)
        EXPECT_EQ(TextUnit(&r, f::fax::name, i), 0);
    // The field next door is untouched.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&r)[68], 0xAB);
}

TEST(Records, UnitsAfterTheTerminatorCarryNoMeaning) {
    CAbifFaxData a = {}, b = {};
    SetField(&a, f::fax::name, u"Ann");
    SetField(&b, f::fax::name, u"Ann");
    // Skips the 2 bytes of the number and the 8 of "Ann" with its zero; bytes 10 to 49 still lie
    // within the name.
    std::memset(reinterpret_cast<uint8_t*>(&b) + 2 + 8, 0x5A, 40); // behind the zero
    EXPECT_EQ(GetField(&b, f::fax::name), u"Ann");
    EXPECT_EQ(CompareRecords(a, b), 0);
}

TEST(Records, TextOrderIsOrdinal) {
    CAbifFaxData a = {}, b = {};
    const struct {
        const char16_t* left;
        const char16_t* right;
        int order;
    } cases[] = {
        {u"Ann", u"Anna", -1},                       // a prefix first
        {u"B", u"a", -1},                            // upper case before lower case
        {u"", u"a", -1},       {u"\uFFFF", u"z", 1}, // units compare unsigned
        {u"same", u"same", 0},
    };
    for (const auto& c : cases) {
        SetField(&a, f::fax::name, c.left);
        SetField(&b, f::fax::name, c.right);
        const int r = CompareRecords(a, b);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1; swapping the records
        // must turn it round.
        EXPECT_EQ((r > 0) - (r < 0), c.order);
        EXPECT_EQ(-((r > 0) - (r < 0)), ((CompareRecords(b, a) > 0) - (CompareRecords(b, a) < 0)));
    }
}

TEST(Records, MemberCountPastTheArrayReadsWithinIt) {
    CAbifMyFaxGroupData g = {};
    SetMembers(&g, f::myfax_group::members, std::vector<uint16_t>(40, 3));
    EXPECT_EQ(GetMemberCount(&g, f::myfax_group::members), 30);
    // Writes the count directly, past the cut that SetMembers makes, so that GetMembers has to
    // limit 500 to the array's 30 by itself.
    SetField(&g, U16Field{f::myfax_group::members.count_offset}, uint16_t(500));
    EXPECT_EQ(GetMembers(&g, f::myfax_group::members).size(), 30u);
}

} // namespace
