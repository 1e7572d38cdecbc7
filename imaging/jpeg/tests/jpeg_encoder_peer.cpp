// The encoder's streams checked by libjpeg-turbo's cjpeg and djpeg.
#include <gtest/gtest.h>

#include <map>

#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"

using namespace jpegtest;

namespace {

bool peers_missing() {
    return !have_tool("cjpeg") || !have_tool("djpeg");
}
// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body. In a helper it would leave only the helper, and the test would go on to run the
// tools.
#define NEED_PEERS()                                                                               \
    if (peers_missing())                                                                           \
    GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) not installed"

// One marker segment: marker is the byte after 0xFF, and body leaves out the two length bytes.
struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body;
};

// Marker segments up to SOS, and the entropy-coded data after it (to EOI).
std::vector<Segment> segments(const std::vector<uint8_t>& s, std::vector<uint8_t>* entropy) {
    std::vector<Segment> out;
    size_t i = 2;
    while (i + 4 <= s.size() && s[i] == 0xFF) {
        uint8_t m = s[i + 1];
        // The length counts its own two bytes but not the marker. A DRI segment with length 4 has
        // a body of 2 bytes, and the next marker stands 6 bytes on.
        size_t len = s[i + 2] << 8 | s[i + 3];
        out.push_back({m, std::vector<uint8_t>(s.begin() + i + 4, s.begin() + i + 2 + len)});
        i += 2 + len;
        // Past the SOS header, i is at the first coded byte. The data keeps its stuffed zeros and
        // RSTn markers; only the two EOI bytes are cut off.
        if (m == 0xDA) {
            if (entropy) {
                entropy->assign(s.begin() + i, s.end() - 2);
            }
            break;
        }
    }
    return out;
}

// Quantisation tables by their Pq/Tq byte. Each takes 65 bytes, that byte and 64 one-byte steps,
// so one segment with two tables and two segments with one each give the same map. Sixteen-bit
// tables don't fit this stride.
std::map<int, std::vector<uint8_t>> dqt_tables(const std::vector<uint8_t>& s) {
    std::map<int, std::vector<uint8_t>> t;
    for (const Segment& seg : segments(s, nullptr)) {
        if (seg.marker != 0xDB) {
            continue;
        }
        for (size_t i = 0; i + 65 <= seg.body.size(); i += 65) {
            t[seg.body[i]] =
                std::vector<uint8_t>(seg.body.begin() + i + 1, seg.body.begin() + i + 65);
        }
    }
    return t;
}

// Huffman tables by Tc/Th, each as counts and values.
std::map<int, std::vector<uint8_t>> dht_tables(const std::vector<uint8_t>& s) {
    std::map<int, std::vector<uint8_t>> t;
    for (const Segment& seg : segments(s, nullptr)) {
        if (seg.marker != 0xC4) {
            continue;
        }
        size_t i = 0;
        // A table is as long as its counts say: for the luminance DC table they add up to 12, so
        // it takes 1 + 16 + 12 = 29 bytes and the next Tc/Th byte follows at i + 29.
        while (i + 17 <= seg.body.size()) {
            int n = 0;
            for (int k = 0; k < 16; ++k) {
                n += seg.body[i + 1 + k];
            }
            t[seg.body[i]] =
                std::vector<uint8_t>(seg.body.begin() + i + 1, seg.body.begin() + i + 17 + n);
            i += 17 + n;
        }
    }
    return t;
}

std::vector<uint8_t> cjpeg(const TempDir& dir, const std::string& input,
                           std::vector<std::string> args) {
    std::vector<std::string> argv = {"cjpeg"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("-outfile");
    argv.push_back(dir.file("peer.jpg"));
    argv.push_back(input);
    EXPECT_EQ(kv::test::run_with_files(argv), 0);
    return read_file(dir.file("peer.jpg"));
}

// Decodes with djpeg; fails the test on an error or any warning.
std::vector<uint8_t> djpeg(const TempDir& dir, const std::vector<uint8_t>& stream, int* w, int* h,
                           int* c, const std::string& what) {
    write_file(dir.file("ours.jpg"), stream);
    int rc =
        kv::test::run_with_files({"djpeg", "-outfile", dir.file("ours.pnm"), dir.file("ours.jpg")},
                                 "", "", dir.file("djpeg.err"));
    std::vector<uint8_t> err = read_file(dir.file("djpeg.err"));
    EXPECT_EQ(rc, 0) << what;
    // djpeg can go on after corrupt data and just print a warning, so text in its message file
    // counts as a failure beside the exit status.
    EXPECT_TRUE(err.empty()) << what << ": " << std::string(err.begin(), err.end());
    return read_pnm(dir.file("ours.pnm"), w, h, c);
}

TEST(JPEGEncoderPeer, QuantTablesMatchCjpegFrom49To100) {
    NEED_PEERS();
    TempDir dir;
    std::vector<uint8_t> px = make_page(16, 16, 3);
    write_pnm(dir.file("in.ppm"), 16, 16, 3, px);
    // At low qualities the two scales part: cjpeg uses 5000/q percent, 500 at quality 10, while
    // the encoder no more than doubles a step even at quality 0. At 49 cjpeg's scale is still near
    // neutral, 102 percent.
    for (int q = 49; q <= 100; ++q) {
        MemoryStream ours;
        EncodeParams p;
        p.components = 3;
        p.quality = q;
        ASSERT_EQ(encode(p, px, ours), 1);
        std::vector<uint8_t> peer =
            cjpeg(dir, dir.file("in.ppm"), {"-baseline", "-quality", std::to_string(q)});
        EXPECT_EQ(dqt_tables(ours.bytes), dqt_tables(peer)) << "quality " << q;
    }
}

TEST(JPEGEncoderPeer, HuffmanTablesMatchCjpeg) {
    NEED_PEERS();
    TempDir dir;
    std::vector<uint8_t> px = make_page(16, 16, 3);
    write_pnm(dir.file("in.ppm"), 16, 16, 3, px);
    MemoryStream ours;
    EncodeParams p;
    p.components = 3;
    ASSERT_EQ(encode(p, px, ours), 1);
    // cjpeg without -optimize writes the example tables, one segment for each, while the encoder
    // puts all four in one segment. The maps hide that difference.
    EXPECT_EQ(dht_tables(ours.bytes), dht_tables(cjpeg(dir, dir.file("in.ppm"), {})));
}

TEST(JPEGEncoderPeer, EveryKindDecodesWithoutWarning) {
    NEED_PEERS();
    TempDir dir;
    // A negative lines feeds the whole page. Two cases stop early: 16 lines where 20 were
    // declared, and 21 of 37 with a declared height of 0. The decoded height must be the lines
    // given.
    struct Case {
        int width, height, components, kind, rgb, quality, lines, declared;
    } cases[] = {
        {1, 1, 1, 0, 0, 75, -1, -1},    {16, 8, 1, 0, 0, 50, -1, -1},
        {37, 29, 1, 0, 0, 100, -1, -1}, {100, 50, 3, 0, 1, 75, -1, -1},
        {17, 23, 3, 1, 1, 75, -1, -1},  {17, 23, 3, 2, 1, 30, -1, -1},
        {45, 21, 3, 3, 1, 90, -1, -1},  {33, 40, 3, 2, 0, 75, -1, -1},
        {33, 40, 3, 3, 0, 0, -1, -1},   {16, 16, 3, 0, 1, 75, 16, 20},
        {40, 37, 3, 2, 1, 75, 21, 0},   {300, 9, 1, 0, 0, 1, -1, -1},
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " kind " +
                           std::to_string(c.kind) + " q" + std::to_string(c.quality);
        std::vector<uint8_t> px = make_page(c.width, c.height, c.components, c.width);
        MemoryStream ours;
        // EncodeParams takes quality before rgb, the reverse of Case. All of them are ints here,
        // so a swap would compile.
        EncodeParams p{c.width,   c.height, c.components, c.kind,
                       c.quality, c.rgb,    c.lines,      c.declared};
        ASSERT_EQ(encode(p, px, ours), 1) << what;
        int w, h, n;
        std::vector<uint8_t> dec = djpeg(dir, ours.bytes, &w, &h, &n, what);
        int lines = c.lines < 0 ? c.height : c.lines;
        EXPECT_EQ(w, c.width) << what;
        EXPECT_EQ(h, lines) << what;
        EXPECT_EQ(n, c.components) << what;
        // With three components and rgb 0 the page is coded as YCbCr as it stands, and djpeg
        // returns RGB, so the two can't be compared. Otherwise the page is cut to the lines coded,
        // 40 * 21 * 3 = 2520 bytes for the case that stops at 21.
        if (c.rgb || c.components == 1) {
            px.resize(static_cast<size_t>(c.width) * lines * c.components);
            // The example tables at these qualities keep the page recognisable.
            EXPECT_GT(psnr(px, dec), c.quality >= 50 ? 25.0 : 15.0) << what;
        }
    }
}

TEST(JPEGEncoderPeer, PsnrBesideCjpeg) {
    NEED_PEERS();
    TempDir dir;
    const int w = 640, h = 832;
    std::vector<uint8_t> px = make_page(w, h, 3, 5);
    write_pnm(dir.file("page.ppm"), w, h, 3, px);
    struct Case {
        int kind;
        const char* sample;
    } cases[] = {{0, "1x1"}, {2, "2x2"}};
    for (const Case& c : cases) {
        MemoryStream ours;
        EncodeParams p{w, h, 3, c.kind, 75, 1, -1, -1};
        ASSERT_EQ(encode(p, px, ours), 1);
        int dw, dh, dn;
        std::vector<uint8_t> a = djpeg(dir, ours.bytes, &dw, &dh, &dn, c.sample);
        std::vector<uint8_t> peer =
            cjpeg(dir, dir.file("page.ppm"), {"-baseline", "-quality", "75", "-sample", c.sample});
        // Both streams go through the same djpeg, so the loss in decoding weighs on both sides and
        // the gap comes from the encoders.
        std::vector<uint8_t> b = djpeg(dir, peer, &dw, &dh, &dn, "peer");
        double pa = psnr(px, a), pb = psnr(px, b);
        EXPECT_NEAR(pa, pb, 0.3) << c.sample;
    }
}

// With the integer DCT both encoders agree to the bit on MCU-aligned images.
TEST(JPEGEncoderPeer, EntropyDataEqualsCjpegIntegerDct) {
    NEED_PEERS();
    TempDir dir;
    struct Case {
        int width, height, components, kind, quality;
        const char* sample;
    } cases[] = {
        {64, 48, 1, 0, 75, "1x1"},   {128, 64, 3, 0, 75, "1x1"}, {128, 64, 3, 1, 75, "2x1"},
        {128, 64, 3, 2, 75, "2x2"},  {96, 32, 3, 2, 95, "2x2"},  {96, 32, 3, 0, 50, "1x1"},
        {256, 128, 1, 0, 60, "1x1"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = make_page(c.width, c.height, c.components, 3);
        std::string in = dir.file(c.components == 3 ? "in.ppm" : "in.pgm");
        write_pnm(in, c.width, c.height, c.components, px);
        MemoryStream ours;
        EncodeParams p{c.width, c.height, c.components, c.kind, c.quality, 1, -1, -1};
        ASSERT_EQ(encode(p, px, ours), 1);
        // "-restart 1" puts a marker after each MCU row, as the encoder does. DC prediction starts
        // again at each marker, so with another interval the coded bits would differ.
        std::vector<uint8_t> peer = cjpeg(dir, in,
                                          {"-baseline", "-dct", "int", "-restart", "1", "-quality",
                                           std::to_string(c.quality), "-sample", c.sample});
        std::vector<uint8_t> ea, eb;
        segments(ours.bytes, &ea);
        segments(peer, &eb);
        // Two streams without SOS would leave both vectors empty, and so equal.
        ASSERT_FALSE(ea.empty());
        EXPECT_TRUE(ea == eb) << c.width << "x" << c.height << " " << c.sample << " q" << c.quality
                              << " sizes " << ea.size() << " " << eb.size();
    }
}

} // namespace
