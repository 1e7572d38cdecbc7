/*
 * Builds TIFF directories entry by entry, writes them to a memory storage and compares the bytes
 * with offsets worked out by hand. A directory is a two-byte count, 12-byte entries in tag order,
 * a four-byte link to the next directory, and then the values too long for their entries. write()
 * returns the number of entries, or 0 on failure, and can record the positions to be patched
 * later. The last test checks the 8-byte file header in both byte orders.
 */
#include "imaging/core/bases.h"
#include "imaging/core/memory_storage.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff_ifd.h"

#include <gtest/gtest.h>

namespace {

// Only the pointer in data is stored, so the caller's array has to live until the directory is
// written.
RstWriteTIFFIFDEntry entry(uint32_t tag, uint32_t type, uint32_t count, uint32_t value,
                           const void* data = nullptr) {
    RstWriteTIFFIFDEntry e;
    e.tag = tag;
    e.type = type;
    e.count = count;
    e.value = value;
    e.data = data;
    return e;
}

TEST(TIFFDirectory, EntriesAreKeptInTagOrderAndEqualTagsGoBehind) {
    RstWriteTIFFImageFileDirectory dir;
    dir.add_entry(entry(258, 3, 1, 8));
    dir.add_entry(entry(256, 4, 1, 100));
    dir.add_entry(entry(257, 4, 1, 250));
    // The values 1 and 2 tell the two equal tags apart: the one added later has to stay behind.
    dir.add_entry(entry(273, 4, 1, 1));
    dir.add_entry(entry(273, 4, 1, 2));
    ASSERT_EQ(dir.entries.size(), 5u);
    EXPECT_EQ(dir.entries[0].tag, 256u);
    EXPECT_EQ(dir.entries[1].tag, 257u);
    EXPECT_EQ(dir.entries[2].tag, 258u);
    EXPECT_EQ(dir.entries[3].value, 1u);
    EXPECT_EQ(dir.entries[4].value, 2u);
}

TEST(TIFFDirectory, LayoutOfInlineAndOutOfLineValues) {
    MemoryOutputStorage storage;
    char pad[8] = {};
    storage.write(pad, 8);
    uint16_t bits[3] = {8, 8, 8};
    const char text[] = "abcd";
    RstRational r{300, 1};
    uint32_t offsets[2] = {1000, 2000};
    RstWriteTIFFImageFileDirectory dir;
    dir.add_entry(entry(258, 3, 3, 0, bits));
    dir.add_entry(entry(277, 3, 1, 3));
    dir.add_entry(entry(270, 2, 5, 0, text));
    dir.add_entry(entry(282, 5, 1, 0, &r));
    dir.add_entry(entry(273, 4, 2, 0, offsets));
    dir.add_entry(entry(279, 4, 1, 777));
    // Six entries take 72 bytes, count and link 6. Out of line follow three shorts (6), the text
    // with its NUL padded to an even length (6), two offsets (8) and the rational (8): 106 in all.
    EXPECT_EQ(dir.size(), 12u * 6 + 6 + 6 + 6 + 8 + 8);
    DataOutput out(&storage, 1);
    RstTIFFPatchPositions positions;
    ASSERT_EQ(dir.write(out, positions), 6);
    std::vector<uint8_t> b = storage_bytes(storage);
    ASSERT_EQ(b.size(), 8u + dir.size());
    EXPECT_EQ(le16(b, 8), 6);
    size_t data = 8 + 2 + 72 + 4; // 86
    // 258: out of line at 86.
    EXPECT_EQ(le32(b, 10 + 8), data);
    EXPECT_EQ(le16(b, data), 8);
    EXPECT_EQ(le16(b, data + 4), 8);
    // 270: five bytes at 92, then one padding byte.
    EXPECT_EQ(le32(b, 22 + 8), data + 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&b[data + 6])), "abcd");
    // 273: two offsets at 98 (even), recorded for patching.
    EXPECT_EQ(le32(b, 34 + 8), data + 12);
    EXPECT_EQ(positions.strip_offsets, data + 12);
    EXPECT_EQ(le32(b, data + 12), 1000u);
    // 277: in line, left-justified, then two zero bytes.
    EXPECT_EQ(le16(b, 46 + 8), 3);
    EXPECT_EQ(le16(b, 46 + 10), 0);
    // 279: a single count is patched in the entry itself.
    EXPECT_EQ(positions.strip_byte_counts, 58u + 8);
    EXPECT_EQ(le32(b, 58 + 8), 777u);
    // The rational of tag 282 comes last, at 86 + 20 = 106, numerator before denominator, and ends
    // the file at 114.
    EXPECT_EQ(le32(b, data + 20), 300u);
    EXPECT_EQ(le32(b, data + 24), 1u);
    // The link lies behind the entries, at 8 + 2 + 72. It is 0, which marks the last directory,
    // until a following page is linked.
    EXPECT_EQ(positions.next_ifd, 82u);
    EXPECT_EQ(le32(b, 82), 0u);
}

TEST(TIFFDirectory, FifteenEntriesPutTheirValuesFrom194) {
    MemoryOutputStorage storage;
    char pad[8] = {};
    storage.write(pad, 8);
    RstWriteTIFFImageFileDirectory dir;
    RstRational r{100, 1};
    for (uint32_t tag = 300; tag < 315; ++tag) {
        dir.add_entry(entry(tag, 5, 1, 0, &r));
    }
    DataOutput out(&storage, 1);
    ASSERT_EQ(dir.write(out), 15);
    // 8 + 2 + 15 * 12 + 4 = 194. write() puts the offset of an out-of-line value into the entry
    // itself, so it can be read back here.
    EXPECT_EQ(dir.entries[0].value, 194u);
}

TEST(TIFFDirectory, BigEndianRationalAndUnknownTypes) {
    MemoryOutputStorage storage;
    RstRational r{300, 1};
    RstWriteTIFFImageFileDirectory dir;
    dir.add_entry(entry(282, 5, 1, 0, &r));
    DataOutput out(&storage, 0);
    ASSERT_EQ(dir.write(out), 1);
    std::vector<uint8_t> b = storage_bytes(storage);
    // Without padding the directory starts at 0, so the value follows at 2 + 12 + 4 = 18. 300 is
    // 0x012C, high byte first.
    std::vector<uint8_t> value(b.begin() + 18, b.begin() + 26);
    EXPECT_EQ(value, (std::vector<uint8_t>{0, 0, 1, 0x2C, 0, 0, 0, 1}));

    StatusCapture capture;
    MemoryOutputStorage other;
    RstWriteTIFFImageFileDirectory bad;
    bad.add_entry(entry(300, 99, 1, 0));
    DataOutput out2(&other, 1);
    EXPECT_EQ(bad.write(out2), 0);
    EXPECT_TRUE(
        capture.has(-11, "RstWriteTIFFImageFileDirectory::write() - can't write IFD Entry"));
}

TEST(TIFFFileHeader, BothByteOrders) {
    // Both bytes of a mark are equal, so it reads the same in either order; the 42 and the offset
    // 8 behind it show which order is used.
    struct Case {
        uint32_t mark;
        std::vector<uint8_t> bytes;
    } cases[] = {{0x4949, {0x49, 0x49, 0x2A, 0, 8, 0, 0, 0}},
                 {0x4D4D, {0x4D, 0x4D, 0, 0x2A, 0, 0, 0, 8}}};
    for (const Case& c : cases) {
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWriteTIFFImageFileHeader(c.mark, 8).write(storage), 8);
        EXPECT_EQ(storage_bytes(storage), c.bytes);
    }
}

} // namespace
