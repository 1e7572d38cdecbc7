// The device's packets: sizes and bytes from the packet tables, texts cut at
// whole characters, the answers the parsers refuse, and what cannot travel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IFDLL/pab_data.h"
#include "kv_device_mask.h"

namespace {

using namespace yarnstok;
namespace f = yarnstok::fields;
using Bytes = std::vector<uint8_t>;

// Packet numbers are big-endian: bytes 12 34 read as 0x1234. A position past the end throws
// through at(), so a packet that is too short fails the test instead of being read beyond its end.
uint16_t U16(const Bytes& b, size_t at) {
    return uint16_t(b.at(at) << 8 | b.at(at + 1));
}
// The reverse of U16, used to build answers by hand and to damage single fields of them.
void PutU16(Bytes& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v >> 8);
    b.at(at + 1) = uint8_t(v);
}

CAbifEMailData EMail(uint16_t n, const std::u16string& name = u"", const std::u16string& a = u"") {
    // Zeroing the record first leaves every field that is not set here empty, so packets built
    // from it are predictable.
    CAbifEMailData r = {};
    SetField(&r, f::email::number, n);
    SetField(&r, f::email::name, name);
    SetField(&r, f::email::address, a);
    return r;
}
CAbifEMailGroupData EMailGroup(uint16_t n, const std::vector<uint16_t>& members) {
    CAbifEMailGroupData r = {};
    SetField(&r, f::email_group::number, n);
    SetField(&r, f::email_group::name, u"group");
    // Stores the member count along with the numbers; the size calculations depend on that count.
    SetMembers(&r, f::email_group::members, members);
    return r;
}
CAbifFaxData Fax(uint16_t n, const std::u16string& name = u"") {
    CAbifFaxData r = {};
    SetField(&r, f::fax::number, n);
    SetField(&r, f::fax::name, name);
    SetField(&r, f::fax::fax, u"0123-456");
    return r;
}
CAbifFaxGroupData FaxGroup(uint16_t n, const std::vector<uint16_t>& members) {
    CAbifFaxGroupData r = {};
    SetField(&r, f::fax_group::number, n);
    SetMembers(&r, f::fax_group::members, members);
    return r;
}
// Fills the text fields with differing values, so that a field written to the wrong place shows
// when the record is read back.
CAbifServerAddressData Server(uint16_t n) {
    CAbifServerAddressData r = {};
    SetField(&r, f::server::number, n);
    SetField(&r, f::server::type, 1);
    SetField(&r, f::server::name, u"share");
    SetField(&r, f::server::server, u"10.0.0.2");
    SetField(&r, f::server::port, 445);
    SetField(&r, f::server::login, u"scan");
    SetField(&r, f::server::password, u"secret");
    SetField(&r, f::server::path, u"\\scans\\in");
    SetField(&r, f::server::share, u"scans");
    return r;
}
template <class R> void Add(CArray2<R>& l, const R& r) {
    // ASSERT_EQ needs a function returning void; a refused record is reported as a failure from
    // here.
    ASSERT_EQ(l.Add(1, &r), ABIF_OK);
}

Bytes Build(uint64_t size, const std::function<uint32_t(uint8_t*, size_t)>& make,
            uint32_t expect = ABIF_OK) {
    // The 0xEE filling makes bytes that the builder forgot to write stand out, above all those
    // that must be zero.
    Bytes b(size_t(size), 0xEE);
    EXPECT_EQ(make(b.data(), b.size()), expect);
    return b;
}

// The passcode as the device reads it back: its 4 header bytes XOR the mask.
uint32_t Unscramble(const Bytes& packet) {
    // XOR is its own inverse, so applying the mask again gives the plain value. The most
    // significant byte comes first: 0x1234 travels as 00 00 12 34 under the mask.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 8 | uint8_t(packet.at(6 + i) ^ kv::device::kXspMask[i]);
    return v;
}

// Refusals come in three steps: -1 for a null pointer, -2 for a zero length or zero room, and -3
// for room smaller than the input.
TEST(XSPEncrypt, ResultsAndMaskBytes) {
    const uint8_t in[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    uint8_t out[8] = {};
    int n = -7;
    EXPECT_EQ(XSPEncrypt(nullptr, 4, out, &n, 4), -1);
    EXPECT_EQ(XSPEncrypt(in, 4, nullptr, &n, 4), -1);
    EXPECT_EQ(XSPEncrypt(in, 4, out, nullptr, 4), -1);
    EXPECT_EQ(XSPEncrypt(in, 0, out, &n, 4), -2);
    EXPECT_EQ(XSPEncrypt(in, 4, out, &n, 0), -2);
    EXPECT_EQ(XSPEncrypt(in, 4, out, &n, 3), -3);
    // After the refusal for 3 bytes of room the count holds 3, not the 4 that were to be written.
    EXPECT_EQ(n, 3);
    ASSERT_EQ(XSPEncrypt(in, 6, out, &n, 8), 0);
    EXPECT_EQ(n, 6);
    // The mask has four bytes and starts over: input byte 4 is combined with mask byte 0 again.
    const int mask_index[6] = {0, 1, 2, 3, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], in[i] ^ kv::device::kXspMask[mask_index[i]]) << i;
}

TEST(CPabData, RequestsOfFixedSize) {
    struct Case {
        const char* name;
        size_t size;
        std::function<uint32_t(uint8_t*, size_t)> make;
        std::vector<std::array<int, 4>> blocks; // class, kind, parameter, count
        uint16_t lock;
    };
    // The first five values are the capacities for mail entries, mail groups, servers, fax entries
    // and fax groups. The read requests repeat them as block counts, for example 100 and 10 for
    // mail.
    const PabSpec spec{100, 10, 32, 200, 6, 1, 1};
    const uint16_t pass = 0x1234;
    // A request is a 10-byte header plus 6 bytes for each block: 16 for one block, 22 for two and
    // 40 for the five of ReadSpec.
    const std::vector<Case> cases = {
        {"CheckPassword",
         16,
         [&](uint8_t* o, size_t s) { return CPabData::MakeCheckPassword(pass, 2, o, s); },
         {{1, 7, 0, 0}},
         2},
        {"CheckPasswordLock",
         16,
         [&](uint8_t* o, size_t s) { return CPabData::MakeCheckPasswordLock(o, s); },
         {{1, 7, 0, 0}},
         0},
        {"ReadSpec",
         40,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadSpec(pass, 1, o, s); },
         {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0}, {0, 4, 0, 0}},
         1},
        {"ReadEMail",
         22,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadEMail(pass, 1, spec, o, s); },
         {{1, 0, 1, 100}, {1, 1, 1, 10}},
         1},
        {"ReadFax",
         22,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadFax(pass, 1, spec, o, s); },
         {{1, 3, 1, 200}, {1, 4, 1, 6}},
         1},
        {"ReadServer",
         16,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadServerAddress(pass, 1, spec, o, s); },
         {{1, 2, 1, 32}},
         1},
        {"ReadSubject",
         16,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadEMailSubject(pass, 1, o, s); },
         {{1, 5, 0, 1}},
         1},
        {"ReadBody",
         16,
         [&](uint8_t* o, size_t s) { return CPabData::MakeReadEMailBody(pass, 1, o, s); },
         {{1, 6, 0, 1}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes b = Build(c.size, c.make);
        EXPECT_EQ(U16(b, 0), c.blocks.size());
        EXPECT_EQ(U16(b, 2), 0);
        EXPECT_EQ(U16(b, 4), c.lock);
        // A request without a lock carries passcode 0. The mask is still applied, so the header
        // bytes then equal the mask itself.
        EXPECT_EQ(Unscramble(b), c.lock ? pass : 0u);
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            // Block i starts at 10 + 6 * i with class and kind as single bytes, followed by
            // parameter and count as 16-bit numbers.
            const size_t at = 10 + 6 * i;
            EXPECT_EQ(b[at], c.blocks[i][0]);
            EXPECT_EQ(b[at + 1], c.blocks[i][1]);
            EXPECT_EQ(U16(b, at + 2), c.blocks[i][2]);
            EXPECT_EQ(U16(b, at + 4), c.blocks[i][3]);
        }
        // One byte short is refused rather than overrun.
        Bytes small(c.size - 1);
        // The buffer size decides, so a caller that calculated too little gets an error and the
        // memory behind its buffer is left alone.
        EXPECT_EQ(c.make(small.data(), small.size()), ABIF_ERR_FAILED);
    }
}

TEST(CPabData, NoServersWriteAndDeleteEverything) {
    CAbifData book;
    const PabSpec spec{100, 10, 32, 200, 6, 1, 1};
    // Even an empty list is sent as one block with count 0: 10 + 6 = 16 bytes.
    ASSERT_EQ(CPabData::WriteServerAddressSize(book), 16u);
    const Bytes w = Build(16, [&](uint8_t* o, size_t s) {
        return CPabData::MakeWriteServerAddress(0, 0, book, o, s);
    });
    EXPECT_EQ(U16(w, 0), 1);
    EXPECT_EQ(w[10], 1);
    EXPECT_EQ(w[11], 2);
    EXPECT_EQ(U16(w, 14), 0);

    // With no server in the book every number is free, so the delete packet names all 32, two
    // bytes each: 16 + 64 = 80.
    ASSERT_EQ(CPabData::DeleteServerAddressSize(book, spec), 16u + 2 * 32);
    const Bytes d = Build(16 + 64, [&](uint8_t* o, size_t s) {
        return CPabData::MakeDeleteServerAddress(0, 0, book, spec, o, s);
    });
    EXPECT_EQ(d[10], 2);
    EXPECT_EQ(d[11], 2);
    // Checked with ASSERT because the loop below relies on the 32 numbers being there.
    ASSERT_EQ(U16(d, 14), 32);
    for (uint16_t n = 1; n <= 32; ++n)
        EXPECT_EQ(U16(d, 16 + 2 * (n - 1)), n);
}

TEST(CPabData, DeleteListsHoldTheFreeNumbers) {
    CAbifData book;
    // Capacity for 3 mail entries, 2 mail groups, 5 fax entries and 2 fax groups keeps the lists
    // of free numbers short enough to check one by one.
    const PabSpec spec{3, 2, 32, 5, 2, 1, 1};
    for (uint16_t n : {3, 1, 2})
        Add(book.EMail(), EMail(n)); // a full list, in device order
    Add(book.EMailGroup(), EMailGroup(2, {1, 3}));
    Add(book.Fax(), Fax(4));
    Add(book.Fax(), Fax(2));
    const Bytes e = Build(CPabData::DeleteEMailSize(book, spec), [&](uint8_t* o, size_t s) {
        return CPabData::MakeDeleteEMail(0, 0, book, spec, o, s);
    });
    // Two blocks take 22 bytes, no mail number is free, and one group number adds 2.
    ASSERT_EQ(e.size(), 22u + 0 + 2);
    EXPECT_EQ(U16(e, 14), 0); // e-mail entries: none free
    // The first block has no items, so the second follows straight after it at offset 16.
    EXPECT_EQ(e[16], 2);      // then the group block
    EXPECT_EQ(e[17], 1);
    EXPECT_EQ(U16(e, 20), 1);
    EXPECT_EQ(U16(e, 22), 1); // group 1 is free
    const Bytes x = Build(CPabData::DeleteFaxSize(book, spec), [&](uint8_t* o, size_t s) {
        return CPabData::MakeDeleteFax(0, 0, book, spec, o, s);
    });
    // Fax numbers 2 and 4 are in use, which leaves 1, 3 and 5 in 6 bytes; both group numbers are
    // free and take 4 more.
    ASSERT_EQ(x.size(), 22u + 6 + 4);
    EXPECT_EQ(U16(x, 14), 3);
    EXPECT_EQ(U16(x, 16), 1);
    EXPECT_EQ(U16(x, 18), 3);
    EXPECT_EQ(U16(x, 20), 5);
    // The second block starts at 16 + 6 = 22, its count stands at 26 and its numbers follow from
    // 28.
    EXPECT_EQ(U16(x, 26), 2);
    EXPECT_EQ(U16(x, 28), 1);
    EXPECT_EQ(U16(x, 30), 2);
}

TEST(CPabData, WriteSizesFollowTheTable) {
    CAbifData book;
    for (uint16_t n = 1; n <= 4; ++n)
        Add(book.EMail(), EMail(n, u"n", u"a@b"));
    Add(book.EMailGroup(), EMailGroup(1, {1, 2}));
    Add(book.EMailGroup(), EMailGroup(2, {}));
    // Each group gets room for as many members as there are entries, here 4, even if it has fewer.
    // That makes 22 + 408 + 92 = 522 bytes.
    EXPECT_EQ(CPabData::WriteEMailSize(book), 22u + 102 * 4 + (38 + 2 * 4) * 2);
    for (uint16_t n = 1; n <= 3; ++n)
        Add(book.Fax(), Fax(n));
    Add(book.FaxGroup(), FaxGroup(1, {1, 2, 3}));
    EXPECT_EQ(CPabData::WriteFaxSize(book), 22u + 88 * 3 + (38 + 2 * 3));
    Add(book.ServerAddress(), Server(1));
    EXPECT_EQ(CPabData::WriteServerAddressSize(book), 16u + 370);
    CAbifEMailSubjectData s = {};
    Add(book.EMailSubject(), s);
    EXPECT_EQ(CPabData::WriteEMailSubjectSize(book), 16u + 52);
    // No body was added, so only the header and an empty block remain.
    EXPECT_EQ(CPabData::WriteEMailBodySize(book), 16u);

    // Items are packed; the room the table gives groups stays zero.
    const Bytes w = Build(CPabData::WriteEMailSize(book), [&](uint8_t* o, size_t s) {
        return CPabData::MakeWriteEMail(0, 0, book, o, s);
    });
    // The group block follows the four entries of 102 bytes at offset 424.
    const size_t groups = 10 + 6 + 4 * 102;
    EXPECT_EQ(w[groups], 1);
    EXPECT_EQ(w[groups + 1], 1);
    EXPECT_EQ(U16(w, groups + 4), 2);
    const size_t g1 = groups + 6;
    EXPECT_EQ(U16(w, g1 + 2), 2);
    EXPECT_EQ(U16(w, g1 + 38), 1);
    EXPECT_EQ(U16(w, g1 + 40), 2);
    // Group 1 takes only 38 + 2 * 2 = 42 bytes although room for 46 was counted, so group 2 starts
    // at once behind it.
    const size_t g2 = g1 + 42;
    EXPECT_EQ(U16(w, g2), 2);
    // The last 12 bytes are the unused room: 4 from group 1 and 8 from group 2. They must be
    // cleared, because Build filled the buffer with 0xEE.
    for (size_t i = g2 + 38; i < w.size(); ++i)
        ASSERT_EQ(w[i], 0) << i;
}

TEST(CPabData, GroupWithMoreMembersThanEntriesGetsRoom) {
    CAbifData book;
    Add(book.Fax(), Fax(1));
    Add(book.FaxGroup(), FaxGroup(1, {1, 7, 9, 11})); // members the list does not hold
    Add(book.FaxGroup(), FaxGroup(2, {1}));
    const uint64_t size = CPabData::WriteFaxSize(book);
    // The room for a group is the larger of its member count and the number of entries: 4 for the
    // first group, 1 for the second. Going by the entries alone would leave the first group short
    // by 6 bytes.
    EXPECT_EQ(size, 22u + 88 + (38 + 2 * 4) + (38 + 2 * 1));
    const Bytes w =
        Build(size, [&](uint8_t* o, size_t s) { return CPabData::MakeWriteFax(0, 0, book, o, s); });
    CAbifData back;
    // Reading the packet back shows that the parser finds the second group by the stored member
    // count of the first.
    ASSERT_EQ(CPabData::ParseBlocks(w.data(), w.size(), back), ABIF_OK);
    ASSERT_EQ(back.FaxGroup().GetCount(), 2);
    EXPECT_EQ(GetMembers(&back.FaxGroup().GetAt(0), f::fax_group::members),
              (std::vector<uint16_t>{1, 7, 9, 11}));
}

TEST(CPabData, TextsAreCutAtWholeCharacters) {
    struct Case {
        std::u16string name;
        size_t bytes; // UTF-8 bytes written before the zero
        std::u16string back;
    };
    const std::u16string ascii32(32, u'x');
    const std::u16string cjk20(20, u'\u6F22'); // three UTF-8 bytes each
    std::u16string pairs;                      // four-byte characters: 8 fit in 32 bytes
    for (int i = 0; i < 10; ++i)
        pairs += u"\U0001F600";
    // The limit is 32 bytes and a character that does not fit whole is left out. Twenty three-byte
    // characters would need 60 bytes; ten fit in 30, since an eleventh would end at 33. After "a"
    // they end at 31 and after "ab" at exactly 32.
    const std::vector<Case> cases = {
        {ascii32, 32, ascii32},
        {cjk20, 30, cjk20.substr(0, 10)},
        {u"ab" + cjk20, 32, u"ab" + cjk20.substr(0, 10)},
        {u"a" + cjk20, 31, u"a" + cjk20.substr(0, 10)},
        {pairs, 32, pairs.substr(0, 16)},
        {u"\xD800x", 4, u"\uFFFDx"}, // a lone surrogate cannot travel as is
    };
    for (const Case& c : cases) {
        CAbifData book;
        Add(book.Fax(), Fax(1, c.name));
        const Bytes w = Build(CPabData::WriteFaxSize(book), [&](uint8_t* o, size_t s) {
            return CPabData::MakeWriteFax(0, 0, book, o, s);
        });
        // The name follows the header, the block head and the 2-byte entry number: 10 + 6 + 2 =
        // 18.
        const size_t name = 16 + 2;
        size_t n = 0;
        while (n < 34 && w[name + n] != 0)
            ++n;
        EXPECT_EQ(n, c.bytes);
        // The rest of the 34-byte field must be zero, which also guarantees a terminator after a
        // text of the full 32 bytes.
        for (size_t i = n; i < 34; ++i)
            EXPECT_EQ(w[name + i], 0);
        CAbifData back;
        ASSERT_EQ(CPabData::ParseFax(w.data(), w.size(), back), ABIF_OK);
        EXPECT_EQ(GetField(&back.Fax().GetAt(0), f::fax::name), c.back);
    }
}

// One e-mail answer: 2 blocks, entries then groups.
Bytes EMailAnswer(std::vector<Bytes> entries, std::vector<Bytes> groups) {
    Bytes a(10, 0);
    PutU16(a, 0, 2);
    // Appends one block and takes its count from the items, so the answer is consistent. Tests
    // that need a broken one change bytes afterwards.
    auto block = [&](uint8_t kind, const std::vector<Bytes>& items) {
        const size_t at = a.size();
        a.resize(at + 6, 0);
        a[at] = 1;
        a[at + 1] = kind;
        PutU16(a, at + 4, uint16_t(items.size()));
        for (const Bytes& i : items)
            a.insert(a.end(), i.begin(), i.end());
    };
    block(0, entries);
    block(1, groups);
    return a;
}
Bytes EMailItem(uint16_t n, const std::string& name) {
    Bytes b(102, 0);
    PutU16(b, 0, n);
    // The name starts behind the number and must stay within 34 bytes, because the address field
    // begins at offset 36.
    std::copy(name.begin(), name.end(), b.begin() + 2);
    return b;
}
Bytes GroupItem(uint16_t n, uint16_t members) {
    // The fixed part of 38 bytes is followed by the members, numbered 1, 2, 3 and so on; ten of
    // them make an item of 58 bytes.
    Bytes b(38 + 2 * members, 0);
    PutU16(b, 0, n);
    PutU16(b, 2, members);
    for (uint16_t i = 0; i < members; ++i)
        PutU16(b, 38 + 2 * i, uint16_t(i + 1));
    return b;
}

TEST(CPabData, EMailAnswers) {
    struct Case {
        const char* name;
        Bytes answer;
        uint32_t result;
        int entries, groups;
    };
    // Each damaged answer differs from a valid one in a single point, so its refusal can have only
    // that cause.
    Bytes wrong_count = EMailAnswer({EMailItem(1, "a")}, {});
    PutU16(wrong_count, 0, 3);
    Bytes wrong_class = EMailAnswer({EMailItem(1, "a")}, {});
    wrong_class[10] = 2;
    Bytes wrong_kind = EMailAnswer({EMailItem(1, "a")}, {});
    // The second block starts behind the header, the first block head and one entry, at 118; its
    // kind is the byte after that.
    wrong_kind[10 + 6 + 102 + 1] = 4;
    Bytes truncated = EMailAnswer({EMailItem(1, "a"), EMailItem(2, "b")}, {});
    // Leaves only 50 of the second entry's 102 bytes.
    truncated.resize(10 + 6 + 102 + 50);
    Bytes short_group = EMailAnswer({}, {GroupItem(1, 10)});
    short_group.pop_back();
    // Records read before the fault stay in the book, so a refusal can still leave one entry
    // behind. A mail group holds at most 10 members: the group with 11 is refused, while the entry
    // before it remains.
    const std::vector<Case> cases = {
        {"10 members", EMailAnswer({EMailItem(1, "a")}, {GroupItem(1, 10)}), ABIF_OK, 1, 1},
        {"11 members", EMailAnswer({EMailItem(1, "a")}, {GroupItem(1, 11)}), ABIF_ERR_DEVICE_DATA,
         1, 0},
        {"block count", wrong_count, ABIF_ERR_DEVICE_DATA, 0, 0},
        {"class", wrong_class, ABIF_ERR_DEVICE_DATA, 0, 0},
        {"kind", wrong_kind, ABIF_ERR_DEVICE_DATA, 1, 0},
        {"truncated item", truncated, ABIF_ERR_DEVICE_DATA, 1, 0},
        {"truncated members", short_group, ABIF_ERR_DEVICE_DATA, 0, 0},
        {"header only", Bytes(9, 0), ABIF_ERR_DEVICE_DATA, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAbifData book;
        // The parser gets exactly the answer's bytes: ASan sees any overread.
        auto copy = std::make_unique<uint8_t[]>(c.answer.size());
        std::copy(c.answer.begin(), c.answer.end(), copy.get());
        EXPECT_EQ(CPabData::ParseEMail(copy.get(), c.answer.size(), book), c.result);
        EXPECT_EQ(book.EMail().GetCount(), c.entries);
        EXPECT_EQ(book.EMailGroup().GetCount(), c.groups);
    }
}

TEST(CPabData, FullListKeepsEarlierRecords) {
    CAbifData book;
    book.EMail().SetLimit(2);
    const Bytes a = EMailAnswer({EMailItem(1, "a"), EMailItem(2, "b"), EMailItem(3, "c")}, {});
    // The third entry meets the limit of 2; the error is reported and the first two records stay.
    EXPECT_EQ(CPabData::ParseEMail(a.data(), a.size(), book), ABIF_ERR_LIMIT);
    ASSERT_EQ(book.EMail().GetCount(), 2);
    EXPECT_EQ(GetField(&book.EMail().GetAt(1), f::email::name), u"b");
    // After the refused record the list no longer counts as valid, which tells a partly read list
    // from a complete one.
    EXPECT_FALSE(book.EMail().IsValid());
}

TEST(CPabData, AnswerTextsStayInTheirFields) {
    Bytes item = EMailItem(7, "");
    // The name field has 34 bytes and the address field 66, but only 32 and 64 of them count as
    // text. Without these bounds the missing zero would let the name run on into the address.
    std::fill(item.begin() + 2, item.begin() + 36, 'n'); // name without a zero
    std::fill(item.begin() + 36, item.end(), 'a');       // address up to the item's end
    // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte that "(" is not. Each becomes
    // one replacement character, and the bracket is kept.
    Bytes bad = EMailItem(8, "ok\xff\xc3(z");
    const Bytes a = EMailAnswer({item, bad}, {});
    CAbifData book;
    ASSERT_EQ(CPabData::ParseEMail(a.data(), a.size(), book), ABIF_OK);
    EXPECT_EQ(GetField(&book.EMail().GetAt(0), f::email::name), std::u16string(32, u'n'));
    EXPECT_EQ(GetField(&book.EMail().GetAt(0), f::email::address), std::u16string(64, u'a'));
    EXPECT_EQ(GetField(&book.EMail().GetAt(1), f::email::name), u"ok\uFFFD\uFFFD(z");
}

TEST(CPabData, SubjectAnswerCarriesOneText) {
    // Whatever count the block states, one text is read from the 52 bytes after it, so a count of
    // 0 or 5 makes no difference.
    for (uint16_t count : {0, 1, 5}) {
        Bytes a(68, 0);
        PutU16(a, 0, 1);
        a[10] = 1;
        a[11] = 5;
        PutU16(a, 14, count);
        a[16] = 'S';
        CAbifData book;
        EXPECT_EQ(CPabData::ParseEMailSubject(a.data(), a.size(), book), ABIF_OK);
        ASSERT_EQ(book.EMailSubject().GetCount(), 1);
        EXPECT_EQ(GetField(&book.EMailSubject().GetAt(0), f::email_subject::text), u"S");
        // The answer needs 16 + 52 = 68 bytes, and one byte less is refused.
        EXPECT_EQ(CPabData::ParseEMailSubject(a.data(), 67, book), ABIF_ERR_DEVICE_DATA);
    }
}

TEST(CPabData, SpecAndPasswordAnswers) {
    // Five blocks of 10 bytes follow the header. Each has its kind at offset 1 and its capacity at
    // offset 6, so block k holds its value at 16 + 10 * k.
    Bytes spec(60, 0);
    PutU16(spec, 0, 5);
    const uint16_t caps[5] = {100, 10, 32, 200, 6};
    for (int k = 0; k < 5; ++k) {
        spec[10 + 10 * k + 1] = uint8_t(k);
        PutU16(spec, 16 + 10 * k, caps[k]);
    }
    PabSpec s;
    ASSERT_EQ(CPabData::ParseSpec(spec.data(), spec.size(), s), ABIF_OK);
    // The answer carries only the five capacities; the last two fields come out as 1.
    EXPECT_EQ(s, (PabSpec{100, 10, 32, 200, 6, 1, 1}));
    Bytes swapped = spec;
    // Offsets 21 and 31 are the kinds of blocks 1 and 2. All five kinds are still present, so this
    // shows that their order counts as well.
    std::swap(swapped[21], swapped[31]);
    EXPECT_EQ(CPabData::ParseSpec(swapped.data(), swapped.size(), s), ABIF_ERR_DEVICE_DATA);
    EXPECT_EQ(CPabData::ParseSpec(spec.data(), 59, s), ABIF_ERR_DEVICE_DATA);
    // The largest capacities a device can report give over 22 million bytes, more than a caller
    // may accept as an answer.
    EXPECT_GT(CPabData::EMailAnswerSize({65535, 65535, 0, 0, 0, 1, 1}), PAB_MAX_ANSWER_SIZE);
    // Each group is given room for all 100 entries, which is 200 bytes: 22 + 10200 + 2380 = 12602.
    EXPECT_EQ(CPabData::EMailAnswerSize(kPabSpecBackup), 22u + 102 * 100 + (38 + 200) * 10);

    Bytes pw(18, 0);
    PutU16(pw, 0, 1);
    pw[10] = 1;
    pw[11] = 7;
    struct Lock {
        uint8_t panel, scanfax;
        bool flag;
        uint16_t lock;
    };
    // The flag chooses which byte is looked at: panel when true, giving lock 1, and scanfax when
    // false, giving lock 2. If the chosen byte is 0 the lock is 0, even when the other byte is 1.
    for (const Lock& l :
         std::vector<Lock>{{1, 1, true, 1}, {0, 1, true, 0}, {1, 1, false, 2}, {1, 0, false, 0}}) {
        pw[16] = l.panel;
        pw[17] = l.scanfax;
        // 9 is not an expected result, so a parser that never writes the lock is noticed.
        uint16_t lock = 9;
        ASSERT_EQ(CPabData::ParseCheckPasswordLock(pw.data(), pw.size(), l.flag, lock), ABIF_OK);
        EXPECT_EQ(lock, l.lock);
    }
    uint16_t lock = 0;
    EXPECT_EQ(CPabData::ParseCheckPasswordLock(pw.data(), 17, true, lock), ABIF_ERR_DEVICE_DATA);
    // The plain password answer ends after its block, so 16 bytes are enough where the lock query
    // needs 18.
    EXPECT_EQ(CPabData::ParseCheckPassword(pw.data(), 16), ABIF_OK);
    pw[11] = 6;
    EXPECT_EQ(CPabData::ParseCheckPassword(pw.data(), 16), ABIF_ERR_DEVICE_DATA);
}

TEST(CPabData, WhatPacketsCannotCarryIsRefused) {
    const PabSpec spec{3, 2, 2, 3, 2, 1, 1};
    struct Case {
        const char* name;
        std::function<void(CAbifData&)> fill;
        uint32_t kind;
        uint32_t result;
    };
    CAbifFaxGroupData big = FaxGroup(1, {});
    // Writes only the count word and no members, which is enough, since the refusal rests on the
    // count.
    SetField(&big, U16Field{f::fax_group::members.count_offset}, 201);
    CAbifEMailGroupData big_e = EMailGroup(1, {});
    SetField(&big_e, U16Field{f::email_group::members.count_offset}, 11);
    const std::vector<Case> cases = {
        {"fits", [](CAbifData& d) { d.EMail().Add(1, std::vector{EMail(3)}.data()); },
         ABIF_KIND_EMAIL, ABIF_OK},
        {"over capacity",
         [](CAbifData& d) {
             // Four entries exceed the capacity of 3. Too many records give ABIF_ERR_LIMIT, while
             // a number that is 0, too high or used twice gives ABIF_ERR_FAILED.
             for (uint16_t n = 1; n <= 4; ++n)
                 d.EMail().Add(1, std::vector{EMail(n)}.data());
         },
         ABIF_KIND_EMAIL, ABIF_ERR_LIMIT},
        {"number above capacity", [](CAbifData& d) { d.Fax().Add(1, std::vector{Fax(4)}.data()); },
         ABIF_KIND_FAX, ABIF_ERR_FAILED},
        {"number 0", [](CAbifData& d) { d.Fax().Add(1, std::vector{Fax(0)}.data()); },
         ABIF_KIND_FAX, ABIF_ERR_FAILED},
        {"duplicate",
         [](CAbifData& d) {
             d.ServerAddress().Add(1, std::vector{Server(2)}.data());
             d.ServerAddress().Add(1, std::vector{Server(2)}.data());
         },
         ABIF_KIND_SERVER, ABIF_ERR_FAILED},
        {"fax members", [&](CAbifData& d) { d.FaxGroup().Add(1, &big); }, ABIF_KIND_FAX,
         ABIF_ERR_LIMIT},
        {"e-mail members", [&](CAbifData& d) { d.EMailGroup().Add(1, &big_e); }, ABIF_KIND_EMAIL,
         ABIF_ERR_LIMIT},
        {"other kind not looked at",
         [](CAbifData& d) { d.Fax().Add(1, std::vector{Fax(0)}.data()); }, ABIF_KIND_EMAIL,
         ABIF_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAbifData book;
        // The lists must accept everything, so that a refusal comes from the check of the book and
        // not from adding the records.
        book.ServerAddress().SetLimit(-1);
        book.EMail().SetLimit(-1);
        c.fill(book);
        EXPECT_EQ(CPabData::CheckBook(book, spec, c.kind), c.result);
        // 65536 bytes are ample, so a small buffer cannot be the reason for an error.
        Bytes out(1 << 16);
        // The delete packet must give the same result as CheckBook, because its list of free
        // numbers makes sense only for a book that fits the device.
        const uint32_t del =
            c.kind == ABIF_KIND_EMAIL
                ? CPabData::MakeDeleteEMail(0, 0, book, spec, out.data(), out.size())
            : c.kind == ABIF_KIND_FAX
                ? CPabData::MakeDeleteFax(0, 0, book, spec, out.data(), out.size())
                : CPabData::MakeDeleteServerAddress(0, 0, book, spec, out.data(), out.size());
        EXPECT_EQ(del, c.result);
    }
    // The write packet refuses what its items cannot hold, capacity or not.
    CAbifData book;
    book.FaxGroup().Add(1, &big);
    Bytes out(1 << 16);
    // Writing takes no PabSpec, so it cannot check capacities; too many members and repeated
    // numbers are refused all the same.
    EXPECT_EQ(CPabData::MakeWriteFax(0, 0, book, out.data(), out.size()), ABIF_ERR_LIMIT);
    CAbifData dup;
    dup.Fax().Add(1, std::vector{Fax(5)}.data());
    dup.Fax().Add(1, std::vector{Fax(5)}.data());
    EXPECT_EQ(CPabData::MakeWriteFax(0, 0, dup, out.data(), out.size()), ABIF_ERR_FAILED);
}

TEST(CPabData, ParseBlocksReadsWritePacketsBack) {
    CAbifData book;
    // Two three-byte characters and a digit make names that differ per entry and also test the
    // conversion to UTF-8 and back.
    for (uint16_t n = 1; n <= 3; ++n)
        Add(book.EMail(),
            EMail(n, u"\u540D\u524D" + std::u16string(1, char16_t(u'0' + n)), u"x@example.org"));
    Add(book.EMailGroup(), EMailGroup(2, {1, 3}));
    Add(book.Fax(), Fax(9, u"fax"));
    Add(book.FaxGroup(), FaxGroup(1, {9}));
    Add(book.ServerAddress(), Server(4));
    CAbifEMailSubjectData subject = {};
    SetField(&subject, f::email_subject::text, u"Scan");
    Add(book.EMailSubject(), subject);
    CAbifEMailBodyData body = {};
    SetField(&body, f::email_body::text, u"Attached.");
    Add(book.EMailBody(), body);

    CAbifData back;
    // All packets are read into the same book, so it fills up step by step and can be compared as
    // a whole at the end.
    auto walk = [&](uint64_t size, const std::function<uint32_t(uint8_t*, size_t)>& make) {
        const Bytes p = Build(size, make);
        EXPECT_EQ(CPabData::ParseBlocks(p.data(), p.size(), back), ABIF_OK);
    };
    const PabSpec& spec = kPabSpecBackup;
    // A delete packet must be accepted without adding a record, or the final comparison would
    // fail.
    walk(CPabData::DeleteEMailSize(book, spec),
         [&](uint8_t* o, size_t s) { return CPabData::MakeDeleteEMail(0, 0, book, spec, o, s); });
    walk(CPabData::WriteEMailSize(book),
         [&](uint8_t* o, size_t s) { return CPabData::MakeWriteEMail(0, 0, book, o, s); });
    walk(CPabData::WriteFaxSize(book),
         [&](uint8_t* o, size_t s) { return CPabData::MakeWriteFax(0, 0, book, o, s); });
    walk(CPabData::WriteServerAddressSize(book),
         [&](uint8_t* o, size_t s) { return CPabData::MakeWriteServerAddress(0, 0, book, o, s); });
    walk(CPabData::WriteEMailSubjectSize(book),
         [&](uint8_t* o, size_t s) { return CPabData::MakeWriteEMailSubject(0, 0, book, o, s); });
    walk(CPabData::WriteEMailBodySize(book),
         [&](uint8_t* o, size_t s) { return CPabData::MakeWriteEMailBody(0, 0, book, o, s); });
    EXPECT_TRUE(book.IsEqual(back, 0x3E000));
    // The password is checked on its own to show that the device packet returns it as readable
    // text.
    EXPECT_EQ(GetField(&back.ServerAddress().GetAt(0), f::server::password), u"secret");
}

TEST(CPabData, ParseBlocksRefusesWhatABackupCannotHold) {
    Bytes unknown(16, 0);
    // Class 1 with kind 8 names a kind of data that the parser does not know.
    PutU16(unknown, 0, 1);
    unknown[10] = 1;
    unknown[11] = 8;
    Bytes del_unknown = unknown;
    del_unknown[10] = 2;
    // Kind 5 is known as data under class 1 but is refused under the delete class 2.
    del_unknown[11] = 5;
    // The block announces two numbers, while its 18 bytes have room for only one.
    Bytes short_delete(18, 0);
    PutU16(short_delete, 0, 1);
    short_delete[10] = 2;
    PutU16(short_delete, 14, 2);
    // A spec block takes 10 bytes rather than 6, so the walk must step over its value as well.
    Bytes spec_ok(20, 0), other_class(16, 0);
    PutU16(spec_ok, 0, 1);
    PutU16(other_class, 0, 1);
    other_class[10] = 9;
    // A block of another class is passed over, and its count of 500 does not make the parser
    // expect data.
    PutU16(other_class, 14, 500);
    // The header promises two blocks, but the bytes end after the first.
    Bytes two_blocks_one_given = spec_ok;
    PutU16(two_blocks_one_given, 0, 2);
    struct Case {
        const char* name;
        Bytes packet;
        uint32_t result;
    };
    // Two kinds of error are kept apart: ABIF_ERR_FAILED for kinds that are not known and
    // ABIF_ERR_FILE_FORMAT for packets that end too early.
    for (const Case& c :
         std::vector<Case>{{"unknown data kind", unknown, ABIF_ERR_FAILED},
                           {"unknown delete kind", del_unknown, ABIF_ERR_FAILED},
                           {"short delete list", short_delete, ABIF_ERR_FILE_FORMAT},
                           {"spec block", spec_ok, ABIF_OK},
                           {"other class", other_class, ABIF_OK},
                           {"missing block", two_blocks_one_given, ABIF_ERR_FILE_FORMAT},
                           {"short header", Bytes(9, 0), ABIF_ERR_FILE_FORMAT}}) {
        SCOPED_TRACE(c.name);
        CAbifData book;
        EXPECT_EQ(CPabData::ParseBlocks(c.packet.data(), c.packet.size(), book), c.result);
    }
}

} // namespace
