// TIFF-FX pages with JBIG strips: Compression 9 (T.85) and 10 (T.43) through
// the TIFF writer, every strip a stream of its own that the JBIG readers
// read back to the page's rows.
#include <gtest/gtest.h>

#include <random>

#include "imaging/bilevel/jbig_option.h"
#include "imaging/bilevel/read_jbig.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff_multi_page_manager.h"
#include "imaging/tiff/write_tiff_option.h"
#include "tests/support/raster_rig.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Strips {
    uint32_t compression = 0;
    std::vector<Bytes> data;
};

// Walks the first IFD of a little-endian TIFF by hand, so the tests see what was written without
// going through the library's own TIFF reader.
Strips strips_of(const Bytes& b) {
    Strips s;
    size_t ifd = le32(b, 4);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0, n = le16(b, ifd); i < n; ++i) {
        size_t e = ifd + 2 + 12 * i;
        uint32_t tag = le16(b, e), type = le16(b, e + 2), count = le32(b, e + 4);
        auto value = [&](uint32_t k) -> uint32_t {
            // Type 3 is SHORT, two bytes; other types are read as four. Values that fit in four
            // bytes sit in the entry itself, otherwise the entry holds their file offset: three
            // 4-byte strip offsets take 12 bytes and are followed, a single SHORT is read in
            // place.
            size_t size = type == 3 ? 2 : 4;
            size_t at = count * size <= 4 ? e + 8 + k * size : le32(b, e + 8) + k * size;
            return type == 3 ? le16(b, at) : le32(b, at);
        };
        if (tag == 259)
            s.compression = value(0);
        // 273 is StripOffsets and 279 StripByteCounts; equal positions in the two lists describe
        // one strip.
        for (uint32_t k = 0; k < count && (tag == 273 || tag == 279); ++k)
            (tag == 273 ? offsets : counts).push_back(value(k));
    }
    for (size_t k = 0; k < offsets.size() && k < counts.size(); ++k)
        s.data.emplace_back(b.begin() + offsets[k], b.begin() + offsets[k] + counts[k]);
    return s;
}

Bytes write_page(const kv::test::Raster& r, int encode_type, uint32_t rows,
                 const RstCodingOption* coding) {
    MemoryOutputStorage storage;
    // 0x4949 is "II", little-endian order, which strips_of depends on.
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstWriteTIFFOption option(200, 200, encode_type, rows, coding);
    RstRoot* src = kv::test::raster_reader(r);
    RstWrite* w = RstWriteTIFF::create(src, m, &option);
    EXPECT_NE(nullptr, w);
    // Without a writer the source is still this function's to end; once a writer exists, only the
    // writer is ended. The manager is released after it, and before the bytes are taken.
    if (!w) {
        src->end();
        RstWriteMultiPageManager::release(m);
        return {};
    }
    EXPECT_EQ(1, rst_drive_writer(*w));
    w->end();
    EXPECT_EQ(1, RstWriteMultiPageManager::release(m));
    return storage_bytes(storage);
}

// Collects lines until read gives 0 or a negative result, so a failure midway shows up only as too
// few bytes in the caller's comparison. When no reader is made, line_bytes is left unset.
template <class Reader> Bytes read_strip(const Bytes& strip, int* line_bytes) {
    ByteArrayInputStorage in(strip.data(), int(strip.size()));
    RstRead* r = Reader::create(&in, nullptr);
    EXPECT_NE(nullptr, r);
    if (!r)
        return {};
    *line_bytes = r->line_bytes();
    Bytes all;
    Bytes line(static_cast<size_t>(*line_bytes));
    while (r->read(line.data()) > 0)
        all.insert(all.end(), line.begin(), line.end());
    r->end();
    return all;
}

kv::test::Raster noise(int w, int h, int bits, int samples, const RstColorType* type) {
    kv::test::Raster r(w, h, bits, samples);
    r.header.color_type = type;
    std::mt19937 rng(2);
    // Unused bits at the end of a row are cleared so that whole rows can be compared byte for
    // byte: 500 pixels of 3 bits are 1500 bits, which in 188 bytes leave 4 spare bits and the mask
    // 0xF0.
    int pad = r.line_bytes * 8 - w * bits * samples;
    for (int y = 0; y < h; ++y) {
        // Cells of 5 bytes by 3 rows, one in three random and the rest zero, mix noise with flat
        // areas; the fixed seed makes each run the same.
        for (int i = 0; i < r.line_bytes; ++i)
            r.line(y)[i] = uint8_t((i / 5 + y / 3) % 3 ? 0 : rng());
        r.line(y)[r.line_bytes - 1] &= uint8_t(0xFF << pad);
    }
    return r;
}

TEST(JbigTiff, T85StripsCarryTheRows) {
    StatusCapture status;
    kv::test::Raster r = noise(1728, 250, 1, 1, rst_color_type_gray_reverse());
    RstEncodeJBIGT85Option coding(64, 0, 0x08);
    // Runs once with the writer's defaults (null) and once with explicit options, to show that the
    // options reach the strip headers.
    for (const RstCodingOption* c : {static_cast<const RstCodingOption*>(nullptr),
                                     static_cast<const RstCodingOption*>(&coding)}) {
        Strips s = strips_of(write_page(r, RST_ENCODE_JBIG_T85, 100, c));
        EXPECT_EQ(9u, s.compression);
        // 250 rows at 100 a strip give 100, 100 and 50.
        ASSERT_EQ(3u, s.data.size());
        Bytes rows;
        for (const Bytes& strip : s.data) {
            EXPECT_EQ(c ? 64u : 128u, uint32_t(strip[14]) << 8 | strip[15]); // L0
            EXPECT_EQ(c ? 0x08 : 0x00, strip[19]);
            int n = 0;
            Bytes got = read_strip<RstReadJBIGT85>(strip, &n);
            rows.insert(rows.end(), got.begin(), got.end());
        }
        // Strips are decoded separately and joined in file order, so a lost, repeated or misplaced
        // row breaks the equality.
        EXPECT_EQ(r.bytes, rows);
    }
}

TEST(JbigTiff, T43StripsCarryTheRows) {
    StatusCapture status;
    kv::test::Raster r = noise(500, 90, 1, 3, rst_color_type_rgb());
    RstEncodeJBIGT43Option coding(32, 0, 300, 0x80);
    // 90 rows at 40 a strip give 40, 40 and 10.
    Strips s = strips_of(write_page(r, RST_ENCODE_JBIG_T43, 40, &coding));
    EXPECT_EQ(10u, s.compression);
    ASSERT_EQ(3u, s.data.size());
    Bytes rows;
    for (const Bytes& strip : s.data) {
        EXPECT_EQ('4', strip[7]);   // G4FAX
        // 300 is 0x012C, high byte first. The page itself is written at 200, so these bytes must
        // come from the coding option.
        EXPECT_EQ(0x01, strip[14]); // resolution 300
        EXPECT_EQ(0x2C, strip[15]);
        int n = 0;
        Bytes got = read_strip<RstReadJBIGT43>(strip, &n);
        EXPECT_EQ(r.line_bytes, n);
        rows.insert(rows.end(), got.begin(), got.end());
    }
    EXPECT_EQ(r.bytes, rows);

    // Gray pages go in as L*.
    kv::test::Raster gray = noise(64, 20, 8, 1, rst_color_type_gray());
    Strips g = strips_of(write_page(gray, RST_ENCODE_JBIG_T43, 0, nullptr));
    // A strip height of 0 puts all 20 rows in one strip; the assertion also guards the indexing of
    // data[0] below.
    ASSERT_EQ(1u, g.data.size());
    EXPECT_EQ(32, g.data[0][17]); // colour mode 32
    int n = 0;
    // Only the amount is checked, 64 x 20 = 1280 bytes at one byte a pixel, not the sample values.
    EXPECT_EQ(size_t(64 * 20), read_strip<RstReadJBIGT43>(g.data[0], &n).size());
}

} // namespace
