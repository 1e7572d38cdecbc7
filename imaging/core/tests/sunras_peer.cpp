// Sun raster byte encoding against netpbm: the body of `pnmtorast -rle`
// output decodes to the rows `rasttopnm` gives for the same file.
#include "imaging/core/byte_decode.h"

#include "tests/support/imaging/packbits_support.h"

#include <random>

namespace {

using namespace codec_test;

class SunRasPeer : public QuietReports {};

uint32_t be32(const Bytes& b, size_t at) {
    // Header words are big-endian. No bounds are checked, so the caller must make sure that four
    // bytes follow the offset.
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Rows with long runs (so the encoder escapes them), the escape byte itself,
// and noise.
Bytes make_rows(int row_bytes, int height, std::mt19937& rng) {
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < row_bytes) {
            // Kind 0 makes runs of up to 300 bytes, more than a single count byte can express, and
            // the other kinds at most 6. Kind 1 repeats the escape byte 0x80 and kind 3 draws a
            // new value for each byte. Runs are cut at the row's end, so each row has exactly
            // row_bytes.
            int kind = int(rng() % 4);
            int n = std::min(row_bytes - x, 1 + int(rng() % (kind == 0 ? 300 : 6)));
            uint8_t v = kind == 1 ? 0x80 : uint8_t(rng());
            for (int i = 0; i < n; ++i) {
                rows.push_back(kind == 3 ? uint8_t(rng()) : v);
            }
            x += n;
        }
    }
    return rows;
}

// RGB rows from a palette small enough for an 8-bit colormap (pnmtorast
// byte-encodes depths 1 and 8 only).
Bytes make_palette_rows(int width, int height, std::mt19937& rng) {
    Bytes palette;
    for (int i = 0; i < 40 * 3; ++i) {
        palette.push_back(uint8_t(rng()));
    }
    palette[0] = palette[1] = palette[2] = 0x80;
    Bytes rows;
    int colour = 0;
    for (int i = 0; i < width * height; ++i) {
        // The colour is redrawn for about one pixel in five, which leaves runs of equal pixels for
        // the encoder to find.
        if (rng() % 5 == 0) {
            colour = int(rng() % 40);
        }
        rows.insert(rows.end(), palette.begin() + 3 * colour, palette.begin() + 3 * colour + 3);
    }
    return rows;
}

struct Decoded {
    int depth = 0;
    Bytes map; // maplength bytes: red plane, green plane, blue plane
    std::vector<Bytes> lines;
};

// Writes `source`, converts it with pnmtorast -rle, and decodes the body.
bool encode_and_decode(const TempDir& dir, const Pnm& source, Decoded& out) {
    std::string pnm = dir.file("in.pnm"), ras = dir.file("out.ras");
    write_bytes(pnm, pnm_bytes(source));
    EXPECT_EQ(run_with_files({"pnmtorast", "-rle", pnm}, "", ras), 0);
    Bytes r = read_bytes(ras);
    // The size is tested first because be32 would otherwise read past a short file. 32 bytes cover
    // the header, whose last word starts at 28.
    if (r.size() < 32 || be32(r, 0) != 0x59a66a95) {
        ADD_FAILURE() << "no Sun raster from pnmtorast";
        return false;
    }
    int width = int(be32(r, 4)), height = int(be32(r, 8));
    out.depth = int(be32(r, 12));
    EXPECT_EQ(be32(r, 20), 2u) << "byte-encoded type";
    size_t maplength = be32(r, 28);
    out.map.assign(r.begin() + 32, r.begin() + 32 + long(maplength));
    // The colormap lies between the 32-byte header and the body. With 40 colours it takes 120
    // bytes, so the body would start at 152.
    Bytes body(r.begin() + 32 + long(maplength), r.end());
    int bits = out.depth == 1 ? 1 : 8;
    int samples = out.depth == 24 ? 3 : 1;
    RstHeader h(width, height, bits, samples,
                samples == 3 ? rst_color_type_rgb() : rst_color_type_gray(), 9);
    RstNodePtr node(RstByteDecode::create(ChunkReader::create(h, body, 37)));
    if (!node) {
        ADD_FAILURE() << "no decoder";
        return false;
    }
    out.lines = read_all(node.as<RstRead>());
    return true;
}

// Reads the out.ras that encode_and_decode left in the same folder, so it has to run after that
// call.
Pnm back_to_pnm(const TempDir& dir) {
    std::string back = dir.file("back.pnm");
    EXPECT_EQ(run_with_files({"rasttopnm", dir.file("out.ras")}, "", back), 0);
    Pnm p;
    EXPECT_TRUE(parse_pnm(read_bytes(back), p));
    return p;
}

TEST_F(SunRasPeer, BodyDecodesToTheRowsOfRasttopnm) {
    if (!have_tool("pnmtorast") || !have_tool("rasttopnm")) {
        GTEST_SKIP() << "netpbm's pnmtorast and rasttopnm are not installed";
    }
    TempDir dir;
    // The fixed seed gives the same rows on each run, so a failing line can be reproduced.
    std::mt19937 rng(99);
    struct Case {
        char kind;
        int width;
        int height;
    } cases[] = {
        {'4', 9, 40},  {'4', 16, 40}, {'4', 20, 40}, {'4', 33, 17}, // 2, 2, 3, 5 bytes a row
        {'5', 13, 30}, {'5', 14, 30}, {'5', 301, 9},                // gray through a map
        {'6', 5, 200}, {'6', 6, 200},                               // 24-bit: 15 and 18 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("P") + c.kind + " width " + std::to_string(c.width));
        Pnm src{c.kind, c.width, c.height, {}};
        src.pixels = c.kind == '6' ? make_palette_rows(c.width, c.height, rng)
                                   : make_rows(src.row_bytes(), c.height, rng);
        if (c.kind == '4' && c.width % 8) {
            // Width 20 uses 4 bits of its last byte, so the mask is 0xF0. Widths divisible by 8
            // must stay out of this: the shift would be 8 and the mask 0, which would wipe eight
            // real pixels.
            for (int y = 0; y < c.height; ++y) { // netpbm ignores pad bits; keep them 0
                src.pixels[size_t((y + 1) * src.row_bytes() - 1)] &=
                    uint8_t(0xFF << (8 - c.width % 8));
            }
        }
        Decoded d;
        ASSERT_TRUE(encode_and_decode(dir, src, d));
        ASSERT_EQ(d.depth, c.kind == '4' ? 1 : 8);
        Pnm back = back_to_pnm(dir);
        // Both heights are checked before the loop, which indexes the decoded lines and cuts rows
        // out of the other image without further tests.
        ASSERT_EQ(int(d.lines.size()), c.height);
        ASSERT_EQ(back.height, c.height);
        for (int y = 0; y < c.height; ++y) {
            const Bytes& line = d.lines[size_t(y)];
            Bytes want(back.pixels.begin() + long(y) * back.row_bytes(),
                       back.pixels.begin() + long(y + 1) * back.row_bytes());
            Bytes got;
            if (d.depth == 8) {
                // Indices through the colormap into what rasttopnm wrote.
                int entries = int(d.map.size() / 3);
                // The map stores whole planes one after another. With 40 entries, index 5 has its
                // red at 5, its green at 45 and its blue at 85. The bound is asserted first
                // because a wrongly decoded byte could point outside the map.
                for (uint8_t i : line) {
                    ASSERT_LT(i, entries);
                    // Goes by the kind of the image read back, because the wanted row has that
                    // image's layout: one byte a pixel for P5, three for P6. For gray the first
                    // plane is enough.
                    if (back.kind == '5') {
                        got.push_back(d.map[i]);
                    } else {
                        for (int p = 0; p < 3; ++p) {
                            got.push_back(d.map[size_t(p * entries + i)]);
                        }
                    }
                }
            } else {
                // One-bit rows are compared as packed bytes, pad bits included, which is why those
                // were cleared in the source.
                got = line;
            }
            ASSERT_EQ(got, want) << "line " << y;
        }
    }
    EXPECT_TRUE(reports().empty());
}

} // namespace
