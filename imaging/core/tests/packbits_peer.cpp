// PackBits against libtiff: every strip of a file made by `tiffcp -c
// packbits` decodes to the bytes of the same strip from `tiffcp -c none`.
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/unpackbits.h"

#include "tests/support/imaging/packbits_support.h"

#include <map>
#include <random>

namespace {

using namespace codec_test;

// Reports are collected instead of thrown, and the test ends by expecting none.
class PackBitsPeer : public QuietReports {};

// The first directory of a classic TIFF file: the fields this test needs.
struct Tiff {
    std::map<int, std::vector<uint32_t>> fields;
    Bytes file;
    // Gives the first value of a field, or the fallback when the field is absent or has no values.
    uint32_t one(int tag, uint32_t fallback = 0) const {
        auto it = fields.find(tag);
        return it == fields.end() || it->second.empty() ? fallback : it->second[0];
    }
};

// Reads the header, then the 12-byte entries of the first directory, and collects their values by
// tag. Returns false when a piece lies outside the file; the fields read up to then stay in t, but
// the file bytes are stored only on success.
bool parse_tiff(const Bytes& b, Tiff& t) {
    if (b.size() < 8 || (b[0] != 'I' && b[0] != 'M') || b[0] != b[1]) {
        return false;
    }
    bool le = b[0] == 'I';
    // The two readers do no bounds check themselves, so each use below follows a test of the
    // offset against the file size.
    auto u16 = [&](size_t at) -> uint32_t {
        return le ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return le ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    size_t ifd = u32(4);
    if (ifd + 2 > b.size()) {
        return false;
    }
    int count = int(u16(ifd));
    for (int i = 0; i < count; ++i) {
        size_t e = ifd + 2 + 12 * size_t(i);
        if (e + 12 > b.size()) {
            return false;
        }
        int tag = int(u16(e)), type = int(u16(e + 2));
        uint32_t n = u32(e + 4);
        // Only SHORT (3) and LONG (4) values are needed; entries of other types get size 0 and are
        // skipped.
        int size = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0) {
            continue;
        }
        // Values of up to four bytes in total sit in the entry itself, larger ones at the offset
        // stored there. One SHORT is inline, while three take 6 bytes and are read through the
        // offset.
        size_t at = size_t(n) * size <= 4 ? e + 8 : u32(e + 8);
        if (at + size_t(n) * size > b.size()) {
            return false;
        }
        std::vector<uint32_t> values;
        for (uint32_t k = 0; k < n; ++k) {
            values.push_back(size == 2 ? u16(at + 2 * k) : u32(at + 4 * k));
        }
        t.fields[tag] = values;
    }
    t.file = b;
    return true;
}

Bytes strip(const Tiff& t, size_t i) {
    // Strip offsets are in tag 273 and byte counts in 279. A missing tag or strip makes at()
    // throw.
    uint32_t off = t.fields.at(273).at(i), n = t.fields.at(279).at(i);
    return Bytes(t.file.begin() + off, t.file.begin() + off + n);
}

Bytes make_rows(int row_bytes, int height, std::mt19937& rng) {
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < row_bytes) {
            int kind = int(rng() % 3);
            // Kind 0 gives runs of up to 400 equal bytes, well past the 128 one packet can hold;
            // the others stay within 20, and kind 2 draws each byte anew. The cut to the rest of
            // the row keeps each row at exactly row_bytes.
            int n = std::min(row_bytes - x, 1 + int(rng() % (kind == 0 ? 400 : 20)));
            uint8_t v = uint8_t(rng());
            for (int k = 0; k < n; ++k) {
                rows.push_back(kind == 2 ? uint8_t(rng()) : v);
            }
            x += n;
        }
    }
    return rows;
}

TEST_F(PackBitsPeer, StripsOfTiffcpDecodeToTheUncompressedStrips) {
    for (const char* tool : {"tiffcp", "pnmtotiff"}) {
        if (!have_tool(tool)) {
            // A missing tool skips the test rather than failing it.
            GTEST_SKIP() << tool << " is not installed (libtiff-tools, netpbm)";
        }
    }
    TempDir dir;
    std::mt19937 rng(5);
    struct Case {
        char kind;
        int width;
        int height;
        int rows_per_strip;
    } cases[] = {
        {'5', 300, 40, 7}, {'5', 1, 50, 16}, {'6', 129, 30, 4}, {'4', 77, 60, 9}, {'4', 1000, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("P") + c.kind + " width " + std::to_string(c.width));
        Pnm src{c.kind, c.width, c.height, {}};
        src.pixels = make_rows(src.row_bytes(), c.height, rng);
        std::string pnm = dir.file("in.pnm"), tif = dir.file("in.tif");
        std::string packed = dir.file("packbits.tif"), plain = dir.file("none.tif");
        write_bytes(pnm, pnm_bytes(src));
        ASSERT_EQ(run_with_files({"pnmtotiff", "-none", pnm}, "", tif), 0);
        std::string rps = std::to_string(c.rows_per_strip);
        // Both files are made with the same rows per strip, so strip s covers the same lines in
        // each and can be compared alone.
        ASSERT_EQ(run_with_files({"tiffcp", "-c", "packbits", "-r", rps, tif, packed}), 0);
        ASSERT_EQ(run_with_files({"tiffcp", "-c", "none", "-r", rps, tif, plain}), 0);
        Tiff tp, tn;
        ASSERT_TRUE(parse_tiff(read_bytes(packed), tp));
        ASSERT_TRUE(parse_tiff(read_bytes(plain), tn));
        // Compression 32773 is PackBits and 1 is none, so a tool that ignored the option is
        // noticed before the strips are compared.
        ASSERT_EQ(tp.one(259), 32773u);
        ASSERT_EQ(tn.one(259), 1u);
        int width = int(tp.one(256)), height = int(tp.one(257));
        // The fallbacks are the TIFF defaults of one bit and one sample; without a rows per strip
        // field, the whole image is one strip.
        int bits = int(tp.one(258, 1)), samples = int(tp.one(277, 1));
        int rows = int(tp.one(278, uint32_t(height)));
        size_t strips = tp.fields.at(273).size();
        ASSERT_EQ(strips, tn.fields.at(273).size());
        for (size_t s = 0; s < strips; ++s) {
            // The last strip can be shorter: 40 rows in strips of 7 give six strips, the last with
            // 40 - 35 = 5 lines.
            int lines = std::min(rows, height - int(s) * rows);
            RstHeader h(width, lines, bits, samples,
                        samples == 3 ? rst_color_type_rgb() : rst_color_type_gray(), 10);
            // Through the code reader over the file, as the TIFF reader does,
            // and in chunks that cut runs apart.
            ByteArrayInputStorage file(tp.file.data(), int(tp.file.size()));
            // The code reader is given only a byte count and no offset, so the storage has to
            // stand at the start of the strip first.
            ASSERT_EQ(file.seek_from_begin(int(tp.fields.at(273).at(s))),
                      int(tp.fields.at(273).at(s)));
            RstRoot* code = RstReadCode::create(&file, h, int(tp.fields.at(279).at(s)), false);
            ASSERT_NE(code, nullptr);
            for (RstRoot* input :
                 {code, static_cast<RstRoot*>(ChunkReader::create(h, strip(tp, s), 61))}) {
                // The holder ends the decoder together with its input on each pass, before the
                // storage above goes out of scope.
                RstNodePtr node(RstUnPackBits::create(input));
                ASSERT_TRUE(node);
                Bytes decoded;
                for (const Bytes& line : read_all(node.as<RstRead>())) {
                    decoded.insert(decoded.end(), line.begin(), line.end());
                }
                ASSERT_EQ(decoded, strip(tn, s)) << "strip " << s;
            }
        }
    }
    EXPECT_TRUE(reports().empty());
}

} // namespace
