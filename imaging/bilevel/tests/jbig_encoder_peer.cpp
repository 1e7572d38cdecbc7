// The JBIG encoder against jbigkit: its decoders read our streams back to the
// source page, and its T.85 encoder makes the same bytes for the same options.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "imaging/bilevel/jbig_engine.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// Rows are packed with the leftmost pixel in the top bit and start on a byte boundary; unused bits
// at a row's end stay 0, because the tests compare whole bytes.
struct Page {
    uint32_t width, height;
    std::vector<uint8_t> bits; // packed rows, 1 = black
    size_t stride() const { return (width + 7) / 8; }
};

// Text-like blocks, rules and blank stretches, so that every template
// context, typical prediction and long white runs all take part.
Page make_page(uint32_t width, uint32_t height) {
    Page pg{width, height, std::vector<uint8_t>(size_t((width + 7) / 8) * height)};
    // A fixed seed gives the same page on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = &pg.bits[y * pg.stride()];
        // Rows 80 to 119 of each 120 are blank. The skip comes before the rules are drawn, so row
        // 97 stays white although 97 % 97 is 0, while row 194 gets its rule.
        if ((y / 40) % 3 == 2)
            continue; // blank band
        for (uint32_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits of seed are below 12 in 12 of 16 cases, so about three quarters of
            // the pixels in a text block are ink.
            bool ink =
                ((x / 7 + y / 9) % 5 == 0 && (seed >> 28) < 12) || y % 97 == 0 || (x % 211 == 3);
            if (ink)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        // Keeps the padding bits 0: for width 13 the shift by 5 gives 0x7F8, cut to 0xF8, which
        // holds the last five pixels. A width divisible by 8 must skip this, as its mask would be
        // 0 and wipe the last byte.
        if (width % 8)
            row[pg.stride() - 1] &= uint8_t(0xFF00 >> (width % 8));
    }
    return pg;
}

// Binary PBM uses the same packing with 1 as black, so the rows follow the header unchanged.
std::vector<uint8_t> to_pbm(const Page& pg) {
    std::string head = "P4\n" + std::to_string(pg.width) + " " + std::to_string(pg.height) + "\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), pg.bits.begin(), pg.bits.end());
    return out;
}

// Size, stripe length and options are set before the header is written, and the lines go in from
// top to bottom between begin and end. l0 is the number of lines in a stripe.
std::vector<uint8_t> encode(const Page& pg, uint32_t l0, uint8_t options) {
    auto e = std::make_unique<RstJBIGEngine>();
    *e = RstJBIGEngine{};
    std::vector<uint8_t> out;
    EXPECT_EQ(0u, rst_jbig_enc_init(e.get(), 0, 1, 4, sizeof(RstJBIGEngine)));
    // The lambda captures nothing so that it can convert to a plain function pointer; it reaches
    // out through the user pointer, so out must live until the last engine call.
    rst_jbig_enc_set_output(
        e.get(),
        [](RstJBIGEngine*, uint8_t b, void* u) {
            static_cast<std::vector<uint8_t>*>(u)->push_back(b);
        },
        &out);
    rst_jbig_set_size(e.get(), pg.width, pg.height);
    rst_jbig_set_stripe_lines(e.get(), l0);
    rst_jbig_set_options(e.get(), options);
    EXPECT_EQ(0u, rst_jbig_enc_write_header(e.get()));
    EXPECT_EQ(0u, rst_jbig_enc_begin(e.get()));
    for (uint32_t y = 0; y < pg.height; ++y)
        EXPECT_EQ(0u, rst_jbig_enc_put_line(e.get(), &pg.bits[y * pg.stride()]));
    EXPECT_EQ(0u, rst_jbig_enc_end(e.get()));
    return out;
}

// The raster of a binary PBM file, whatever whitespace its header holds.
std::vector<uint8_t> pbm_raster(const std::vector<uint8_t>& f, uint32_t& w, uint32_t& h) {
    // Starts behind the two magic bytes, which are checked only at the end.
    size_t i = 2;
    uint32_t v[2] = {0, 0};
    // Reads width, then height. In "P4\n13 40\n" the second number ends at index 8, and the raster
    // starts at 9.
    for (uint32_t& n : v) {
        while (i < f.size() && isspace(f[i]))
            ++i;
        while (i < f.size() && isdigit(f[i]))
            n = n * 10 + (f[i++] - '0');
    }
    w = v[0];
    h = v[1];
    // Skips exactly one byte, since the first raster byte may itself have the value of a
    // whitespace character.
    ++i; // the one whitespace byte before the raster
    // A header cut short leaves i beyond the end and gives an empty raster; w and h are already
    // set by then.
    if (f.size() < 2 || f[0] != 'P' || f[1] != '4' || i > f.size())
        return {};
    return std::vector<uint8_t>(f.begin() + long(i), f.end());
}

// Both tests are skipped unless all three tools are installed.
bool have_peers() {
    return kv::test::have_tool("jbgtopbm85") && kv::test::have_tool("jbgtopbm") &&
           kv::test::have_tool("pbmtojbg85");
}

TEST(JbigEncoderPeer, JbigkitDecodesOurStreams) {
    if (!have_peers())
        GTEST_SKIP() << "jbigkit-bin not installed";
    kv::test::TempDir dir;
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1728, 300}, {13, 40}, {2550, 200}}) {
        Page pg = make_page(w, h);
        // One line per stripe makes every line end a stripe; 128 splits 300 lines into 128, 128
        // and 44, and leaves the 40-line page as one short stripe.
        for (uint32_t l0 : {1u, 128u}) {
            for (uint8_t options : {uint8_t(0), uint8_t(0x08), uint8_t(0x40), uint8_t(0x48)}) {
                std::string tag = std::to_string(w) + "x" + std::to_string(h) + " L0 " +
                                  std::to_string(l0) + " options " + std::to_string(options);
                std::string jbg = dir.file("ours.jbg");
                kv::test::write_bytes(jbg, encode(pg, l0, options));
                for (const char* tool : {"jbgtopbm85", "jbgtopbm"}) {
                    std::string pbm_out = dir.file("back.pbm");
                    auto r = kv::test::run_tool({tool, jbg, pbm_out});
                    // Stops before reading back.pbm, which every turn reuses and which could still
                    // hold the previous result.
                    ASSERT_TRUE(r.ok()) << tool << " " << tag << ": " << r.err;
                    uint32_t bw = 0, bh = 0;
                    EXPECT_EQ(pg.bits, pbm_raster(kv::test::read_bytes(pbm_out), bw, bh))
                        << tool << " " << tag;
                    EXPECT_EQ(w, bw);
                    EXPECT_EQ(h, bh);
                }
            }
        }
    }
}

TEST(JbigEncoderPeer, SameBytesAsJbigkitT85Encoder) {
    if (!have_peers())
        GTEST_SKIP() << "jbigkit-bin not installed";
    kv::test::TempDir dir;
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{1728, 300}, {2550, 330}, {13, 40}}) {
        Page pg = make_page(w, h);
        std::string in = dir.file("page.pbm"), theirs = dir.file("theirs.jbg");
        kv::test::write_bytes(in, to_pbm(pg));
        // These settings must mirror encode(pg, 128, 0): no AT moves, no option flags, 128 lines a
        // stripe. By default this tool uses TPBON and may move the AT pixel, which changes the
        // bytes.
        auto r = kv::test::run_tool({"pbmtojbg85", "-m", "0", "-p", "0", "-s", "128", in, theirs});
        ASSERT_TRUE(r.ok()) << r.err;
        // A newly added page can differ here although both streams decode alike: where a stripe's
        // data ends in zero bytes, our encoder drops them and jbigkit keeps them.
        EXPECT_EQ(kv::test::read_bytes(theirs), encode(pg, 128, 0)) << w << "x" << h;
    }
}

} // namespace
