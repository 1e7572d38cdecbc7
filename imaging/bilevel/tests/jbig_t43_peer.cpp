// T.43 streams against jbigkit: the bi-level image entity inside our streams
// decodes with jbgtopbm (whole gray images, and plane by plane joined by an
// independent Python join), and jbigkit's BIE of a gray page inside a T.43
// head reads back through our reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "imaging/bilevel/tests/jbig_support.h"
#include "imaging/core/color_type.h"
#include "tests/support/files.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace jbig_test;
using kv::test::Raster;

// Compares T.43 coding with jbigkit's command-line tools in both directions. `smooth` makes a
// repeatable raster, our writer codes it and `bie_of` cuts out the bi-level entity, which jbgtopbm
// decodes either as one gray image or plane by plane for the Python script to join. The last test
// wraps an entity made by pbmtojbg in a hand-built head and reads it with our reader. Files pass
// through a temporary directory, and the tests are skipped when a tool is missing.
Raster smooth(int width, int height, int bits, int samples, const RstColorType* type) {
    Raster r(width, height, bits, samples);
    r.header.color_type = type;
    std::mt19937 rng(11);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < r.line_bytes; ++i)
            r.line(y)[i] = uint8_t(((i * 5 + y * 3) / 9 * 29) ^ (rng() % 6 == 0 ? rng() : 0));
        int pad = int(int64_t(r.line_bytes) * 8 - int64_t(width) * bits * samples);
        // Clears the unused low bits of the last byte, because whole bytes are compared and
        // decoded lines end in zero bits. At 203 pixels of three 1-bit samples, 609 bits fill 77
        // bytes with 7 left over, so the mask is 0x80.
        if (pad)
            r.line(y)[r.line_bytes - 1] &= uint8_t(0xFF << pad);
    }
    return r;
}

// The BIE of one of our T.43 streams: after the end segment, before FF A9.
Bytes bie_of(const Bytes& s) {
    // The length 8 counts its own two bytes, the five signature bytes and the type 0xFF, but not
    // the marker, so the segment takes ten bytes in the stream.
    const Bytes end = {0xFF, 0xE1, 0x00, 0x08, 'G', '3', 'F', 'A', 'X', 0xFF};
    auto it = std::search(s.begin(), s.end(), end.begin(), end.end());
    EXPECT_NE(s.end(), it);
    // The last two bytes are dropped as the end marker, so the stream must come from a writer that
    // received its full number of lines.
    return Bytes(it + long(end.size()), s.end() - 2);
}

bool have_peers() {
    return kv::test::have_tool("jbgtopbm") && kv::test::have_tool("pbmtojbg") &&
           kv::test::have_tool("python3");
}

TEST(JbigT43Peer, JbgtopbmDecodesOurGrayImage) {
    if (!have_peers())
        GTEST_SKIP() << "jbigkit-bin or python3 not installed";
    kv::test::TempDir dir;
    Raster r = smooth(640, 300, 8, 1, rst_color_type_gray());
    // Flag 0x01 codes the planes one after the other instead of stripe by stripe, so the peer sees
    // both plane orders.
    for (int flags : {0, 0x01, 0x48}) {
        RstEncodeJBIGT43Option option(64, 0, 200, flags);
        kv::test::write_bytes(dir.file("gray.jbg"), bie_of(write_t43(r, &option)));
        auto run = kv::test::run_tool({"jbgtopbm", dir.file("gray.jbg"), dir.file("gray.pgm")});
        ASSERT_TRUE(run.ok()) << run.err;
        int w = 0, h = 0, comps = 0;
        // The bytes match only if jbgtopbm undoes the same Gray code that our writer applied to
        // the planes.
        EXPECT_EQ(r.bytes, kv::test::read_pnm(dir.file("gray.pgm"), &w, &h, &comps)) << flags;
        EXPECT_EQ(640, w);
        EXPECT_EQ(300, h);
    }
}

// Joins plane PBMs into packed lines of the given component bits (Gray code
// undone per component) and compares them with the raw input.
const char* kJoin = R"(
import sys
w, h, gray, raw = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
bits = [int(b) for b in sys.argv[5].split(",")]
planes = []
for path in sys.argv[6:]:
    data = open(path, "rb").read()
    fields, i = [], 2
    while len(fields) < 2:
        while data[i:i+1].isspace(): i += 1
        j = i
        while data[j:j+1].isdigit(): j += 1
        fields.append(int(data[i:j])); i = j
    planes.append(data[i+1:])
stride = (w + 7) // 8
out = bytearray()
for y in range(h):
    acc, n, line = 0, 0, bytearray()
    for x in range(w):
        p = 0
        for b in bits:
            v, prev = 0, 0
            for k in range(b):
                bit = (planes[p][y*stride + x//8] >> (7 - x % 8)) & 1
                if gray and k > 0: bit ^= prev
                prev = bit
                v = (v << 1) | bit
                p += 1
            acc, n = (acc << b) | v, n + b
            while n >= 8:
                line.append((acc >> (n - 8)) & 0xFF); n -= 8
    if n: line.append((acc << (8 - n)) & 0xFF)
    out += line
print("same" if bytes(out) == open(raw, "rb").read() else "different")
)";

TEST(JbigT43Peer, PlanesDecodedOneByOneJoinToTheInput) {
    if (!have_peers())
        GTEST_SKIP() << "jbigkit-bin or python3 not installed";
    kv::test::TempDir dir;
    struct Case {
        int bits, samples;
        const RstColorType* type;
        std::string comps;
        bool gray;
    };
    // `comps` must add up to bits times samples, since the script takes that many plane files.
    // Gray code is undone only for the 8-bit case; a 1-bit component has no higher bit to combine
    // with.
    for (const Case& c : {Case{1, 3, rst_color_type_rgb(), "1,1,1", false},
                          Case{1, 3, rst_color_type_cmyk(), "1,1,1", false},
                          Case{1, 4, rst_color_type_cmyk(), "1,1,1,1", false},
                          Case{8, 3, rst_color_type_itulab(), "8,8,8", true}}) {
        Raster r = smooth(203, 150, c.bits, c.samples, c.type);
        kv::test::write_bytes(dir.file("in.jbg"), bie_of(write_t43(r)));
        kv::test::write_bytes(dir.file("in.raw"), r.bytes);
        int planes = c.bits * c.samples;
        std::vector<std::string> argv = {
            "python3", "-c", kJoin, "203", "150", c.gray ? "1" : "0", dir.file("in.raw"), c.comps};
        // The plane files are appended in coding order, first component first and its top bit
        // first, which is the order the script walks through them.
        for (int p = 0; p < planes; ++p) {
            std::string out = dir.file("plane" + std::to_string(p) + ".pbm");
            auto run =
                kv::test::run_tool({"jbgtopbm", "-p", std::to_string(p), dir.file("in.jbg"), out});
            ASSERT_TRUE(run.ok()) << run.err;
            argv.push_back(out);
        }
        auto joined = kv::test::run_tool(argv);
        ASSERT_TRUE(joined.ok()) << joined.err;
        // The script prints its verdict instead of failing, so a clean exit alone does not prove a
        // match; the newline comes from Python's print.
        EXPECT_EQ("same\n", joined.out) << c.comps << " " << planes << " planes";
    }
}

TEST(JbigT43Peer, JbigkitBieInAT43HeadReadsBack) {
    if (!have_peers())
        GTEST_SKIP() << "jbigkit-bin or python3 not installed";
    kv::test::TempDir dir;
    Raster r = smooth(500, 260, 8, 1, rst_color_type_gray());
    kv::test::write_pnm(dir.file("gray.pgm"), 500, 260, 1, r.bytes);
    // `-q` keeps the image at a single resolution, and order 3 is the order byte that our own
    // writer puts in its BIH by default.
    auto run = kv::test::run_tool({"pbmtojbg", "-q", "-o", "3", "-p", "0", "-m", "0", "-s", "128",
                                   dir.file("gray.pgm"), dir.file("gray.jbg")});
    ASSERT_TRUE(run.ok()) << run.err;
    Bytes bie = kv::test::read_bytes(dir.file("gray.jbg"));
    // The first segment's length 0x12 is 18: two length bytes, five of signature and eleven of
    // content, ending in mode 32 and its component bits 8, 0, 0, 0.
    Bytes s = {0xFF, 0xA8, 0xFF, 0xE1, 0x00, 0x12, 'G', '3', 'F', 'A', 'X',
               0x00, 0x07, 0xCD, 0x00, 0xC8, 0x00, 32,  8,   0,   0,   0,
               0xFF, 0xE1, 0x00, 0x08, 'G',  '3',  'F', 'A', 'X', 0xFF};
    s.insert(s.end(), bie.begin(), bie.end());
    s.insert(s.end(), {0xFF, 0xA9});
    ReadBack rb = read_jbig<RstReadJBIGT43>(s);
    ASSERT_TRUE(rb.node);
    // The page went in as plain gray, but the reader takes the colour type from the head's mode
    // 32, which stands for L*; the sample bytes are unchanged.
    EXPECT_EQ(rst_color_type_lstar(), rb.header.color_type);
    EXPECT_EQ(r.bytes, rb.joined());
}

} // namespace
