/*
 * Runs the encoder on small pages and checks the bytes it writes, the codes it returns and the
 * fields of its engine. Some tests use encode() and search the MemoryStream for marker bytes;
 * others call create, start, put_line and destroy themselves, in that order, to look between the
 * calls. Function pointers in the engine are replaced after create and before the first line.
 * g_script and g_blocks point to locals of the running test, so one encoder at a time can use
 * them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"

using namespace jpegtest;

namespace {

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<uint8_t> bytes_of(const uint8_t* p, size_t n) {
    return std::vector<uint8_t>(p, p + n);
}

// DQT lists its steps in zigzag order, while the tables here run row by row. At k = 2 the order
// gives 8, the start of the second row, so the third byte for the standard luminance table is 12.
std::vector<uint8_t> zigzag_bytes(const int32_t* natural_table) {
    std::vector<uint8_t> out;
    for (int k = 0; k < 64; ++k) {
        out.push_back(static_cast<uint8_t>(natural_table[rst_jpeg_natural_order()[k]]));
    }
    return out;
}

uint16_t sof_height(const std::vector<uint8_t>& s) {
    // Behind FF C0 come two length bytes and the precision, so the height starts at offset 5. A
    // stream without SOF0 gives 0.
    long p = find_bytes(s, {0xFF, 0xC0});
    return p < 0 ? 0 : static_cast<uint16_t>(s[p + 5] << 8 | s[p + 6]);
}

TEST(JPEGEncoder, GrayHeadAtQuality50) {
    MemoryStream out;
    EncodeParams p;
    p.width = 16;
    p.height = 8;
    p.quality = 50;
    ASSERT_EQ(encode(p, make_page(16, 8, 1), out), 1);
    // Quality 50 leaves the standard steps unscaled. The DHT length 0xD2 is 210 = 2 + 29 + 179 for
    // the two tables, the DQT length 0x43 is 67 = 2 + 65, and the restart interval 2 is the
    // 16-pixel width in blocks of 8.
    std::vector<uint8_t> head = concat({
        {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0xD2, 0x00},
        bytes_of(rst_jpeg_dc_luminance_counts, 16),
        bytes_of(rst_jpeg_dc_luminance_values, 12),
        {0x10},
        bytes_of(rst_jpeg_ac_luminance_counts, 16),
        bytes_of(rst_jpeg_ac_luminance_values, 162),
        {0xFF, 0xDB, 0x00, 0x43, 0x00},
        zigzag_bytes(rst_jpeg_std_luminance_qtable()),
        {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x02},
        {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0x00, 0x11, 0x00},
        {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00},
    });
    ASSERT_GT(out.bytes.size(), head.size());
    EXPECT_EQ(std::vector<uint8_t>(out.bytes.begin(), out.bytes.begin() + head.size()), head);
    EXPECT_EQ(out.bytes[out.bytes.size() - 2], 0xFF);
    EXPECT_EQ(out.bytes.back(), 0xD9);
}

TEST(JPEGEncoder, RgbHead444) {
    MemoryStream out;
    EncodeParams p;
    p.width = 100;
    p.height = 50;
    p.components = 3;
    ASSERT_EQ(encode(p, make_page(100, 50, 3), out), 1);
    const auto& s = out.bytes;
    EXPECT_EQ(find_bytes(s, {0xFF, 0xC4, 0x01, 0xA2, 0x00}), 2);
    // dht + 4 is the first Tc/Th byte. Each table takes 17 bytes for that byte and its counts,
    // plus 12 symbols for DC or 162 for AC, which adds up to the segment length 0x01A2 = 418 = 2 +
    // 2 * (29 + 179).
    long dht = 2;
    // DC 0, AC 0, DC 1, AC 1 in one segment.
    EXPECT_EQ(s[dht + 4 + 17 + 12], 0x10);
    EXPECT_EQ(s[dht + 4 + 2 * 17 + 12 + 162], 0x01);
    EXPECT_EQ(s[dht + 4 + 3 * 17 + 2 * 12 + 162], 0x11);
    long dqt = find_bytes(s, {0xFF, 0xDB, 0x00, 0x84, 0x00});
    ASSERT_GT(dqt, 0);
    EXPECT_EQ(s[dqt + 4 + 65], 0x01);
    // 100 pixels need 13 MCUs of 8, the last one half filled, hence the interval 0x0D.
    EXPECT_GT(find_bytes(s, {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x0D}), 0);
    EXPECT_GT(find_bytes(s, {0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x32, 0x00, 0x64, 0x03, 0x00, 0x11,
                             0x00, 0x01, 0x11, 0x01, 0x02, 0x11, 0x01}),
              0);
    EXPECT_GT(find_bytes(s, {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11, 0x00,
                             0x3F, 0x00}),
              0);
}

TEST(JPEGEncoder, RestartIntervalFollowsPaddedWidth) {
    // The sampling byte sets the MCU width: 0x22 and 0x21 make it 16 pixels, 0x41 makes it 32 and
    // 0x11 makes it 8. A width of 17 thus needs 2, 2 and 3 MCUs, and 33 needs 2 of 32. One
    // component is coded as 0x11 even when kind is 3.
    struct Case {
        int width, components, kind;
        uint8_t ri;
        uint8_t sampling0;
    } cases[] = {
        {17, 3, 2, 2, 0x22}, {17, 3, 1, 2, 0x21}, {17, 3, 0, 3, 0x11},
        {33, 3, 3, 2, 0x41}, {1, 1, 0, 1, 0x11},  {9, 1, 3, 2, 0x11},
    };
    for (const Case& c : cases) {
        MemoryStream out;
        EncodeParams p;
        p.width = c.width;
        p.height = 5;
        p.components = c.components;
        p.kind = c.kind;
        ASSERT_EQ(encode(p, make_page(c.width, 5, c.components), out), 1);
        EXPECT_GT(find_bytes(out.bytes, {0xFF, 0xDD, 0x00, 0x04, 0x00, c.ri}), 0) << c.width;
        long sof = find_bytes(out.bytes, {0xFF, 0xC0});
        EXPECT_EQ(out.bytes[sof + 11], c.sampling0) << c.width << " kind " << c.kind;
    }
}

TEST(JPEGEncoder, RefusesBadArguments) {
    // -65536 + 50 and 65536 + 50 both have 50 in their low 16 bits, so the quality has to be
    // checked before it is narrowed. Status starts at 99 to show that a refusal writes it.
    struct Case {
        int width, components, kind, quality;
    } cases[] = {
        {16, 1, 0, 101}, {16, 1, 0, -1}, {16, 1, 0, -65536 + 50}, {16, 1, 0, 65536 + 50},
        {0, 1, 0, 75},   {16, 2, 0, 75}, {16, 3, 4, 75},          {16, 3, -1, 75},
    };
    for (const Case& c : cases) {
        MemoryStream out;
        RstJPEGEngineIO io = out.io();
        int status = 99;
        RstJPEGEngine* e =
            rst_jpeg_enc_create(&io, nullptr, nullptr, &out, static_cast<uint16_t>(c.width), 8, 200,
                                200, c.components, c.kind, c.quality, 1, nullptr, nullptr, &status);
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(status, -2) << c.width << " " << c.quality;
        // The handle is null here, so destroy has to accept that.
        rst_jpeg_enc_destroy(e);
    }
    int status = 0;
    EXPECT_EQ(rst_jpeg_enc_create(nullptr, nullptr, nullptr, nullptr, 8, 8, 200, 200, 1, 0, 75, 0,
                                  nullptr, nullptr, &status),
              nullptr);
    EXPECT_EQ(status, -2);
}

TEST(JPEGEncoder, AcceptsLargestSize) {
    MemoryStream out;
    RstJPEGEngineIO io = out.io();
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 65535, 65535, 200, 200, 1,
                                           0, 75, 0, nullptr, nullptr, &status);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(rst_jpeg_enc_destroy(e), 1); // never started: writes nothing
    EXPECT_TRUE(out.bytes.empty());
}

TEST(JPEGEncoder, RestartMarkersAndEarlyEnd) {
    // All 16 lines of a 16-line gray image: RST0 after the first row only.
    {
        // Two rows of 8 lines: RST0 divides them and EOI follows the second one directly. The
        // search can't hit coded data, where a 0xFF byte is followed by a stuffed zero.
        MemoryStream out;
        EncodeParams p;
        ASSERT_EQ(encode(p, make_page(16, 16, 1), out), 1);
        long sos = find_bytes(out.bytes, {0xFF, 0xDA});
        long rst0 = find_bytes(out.bytes, {0xFF, 0xD0}, sos);
        EXPECT_GT(rst0, sos);
        EXPECT_EQ(find_bytes(out.bytes, {0xFF, 0xD1}, sos), -1);
        EXPECT_NE(out.bytes[out.bytes.size() - 3], 0xD0);
        EXPECT_EQ(sof_height(out.bytes), 16);
    }
    // 4:4:4 declared 20 lines, given 16: ends with RST1 and EOI, height 16.
    {
        MemoryStream out;
        EncodeParams p;
        p.components = 3;
        p.height = 16;
        p.declared_height = 20;
        ASSERT_EQ(encode(p, make_page(16, 16, 3), out), 1);
        const auto& s = out.bytes;
        ASSERT_GE(s.size(), 4u);
        EXPECT_EQ(std::vector<uint8_t>(s.end() - 4, s.end()),
                  (std::vector<uint8_t>{0xFF, 0xD1, 0xFF, 0xD9}));
        EXPECT_EQ(sof_height(s), 16);
    }
    // Height 0: declared 0xFFFF, patched to the lines given (not a row multiple).
    {
        // 11 lines fill one row and 3 lines of the second, which has to be completed before it can
        // be coded.
        MemoryStream out;
        EncodeParams p;
        p.height = 11;
        p.declared_height = 0;
        ASSERT_EQ(encode(p, make_page(16, 11, 1), out), 1);
        EXPECT_EQ(sof_height(out.bytes), 11);
        const auto& s = out.bytes;
        // The completed last row is flushed and ends the stream without RSTn.
        EXPECT_EQ(s[s.size() - 1], 0xD9);
        EXPECT_NE(s[s.size() - 3], 0xFF);
    }
}

TEST(JPEGEncoder, LineOrderErrors) {
    MemoryStream out;
    RstJPEGEngineIO io = out.io();
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 8, 2, 200, 200, 1, 0, 75, 0,
                                           nullptr, nullptr, &status);
    ASSERT_NE(e, nullptr);
    uint8_t line[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A line before start and a line past the declared height have codes of their own, -9997 and
    // -9998; rst_jpeg_status turns the latter into a plain 0. The surplus line doesn't spoil the
    // stream: destroy still returns 1 and the height stays 2.
    EXPECT_EQ(rst_jpeg_enc_put_line(e, line), -9997);
    ASSERT_EQ(rst_jpeg_enc_start(e), 1);
    EXPECT_EQ(rst_jpeg_enc_put_line(e, line), 1);
    EXPECT_EQ(rst_jpeg_enc_put_line(e, line), 1);
    EXPECT_EQ(rst_jpeg_enc_put_line(e, line), -9998);
    EXPECT_EQ(rst_jpeg_status(-9998), 0);
    EXPECT_EQ(rst_jpeg_enc_destroy(e), 1);
    EXPECT_EQ(sof_height(out.bytes), 2);
}

TEST(JPEGEncoder, StreamWithoutLinesIsAFailure) {
    MemoryStream out;
    EncodeParams p;
    p.lines = 0;
    EXPECT_EQ(encode(p, make_page(16, 16, 1), out), -3);
    EXPECT_EQ(find_bytes(out.bytes, {0xFF, 0xD9}), -1);
}

int failing_entropy(const int16_t*, uint8_t*, int32_t*, int16_t*, const RstJPEGHuffmanEncodeSpec*,
                    const RstJPEGHuffmanEncodeSpec*, RstJPEGHuffmanState*) {
    return 0;
}

TEST(JPEGEncoder, BlockThatFailsToCodeFailsTheStream) {
    // The failure shows when a row of 8 lines is full: with 8 or 16 lines put_line returns 0 at
    // the eighth and the loop ends. With 3 lines no row is coded until destroy completes it, so
    // only destroy can report the failure.
    for (int lines : {8, 16, 3}) {
        MemoryStream out;
        RstJPEGEngineIO io = out.io();
        int status = 0;
        RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 16, 16, 200, 200, 1, 0,
                                               75, 0, nullptr, nullptr, &status);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(rst_jpeg_enc_start(e), 1);
        e->block_entropy = failing_entropy;
        std::vector<uint8_t> page = make_page(16, 16, 1);
        int r = 1;
        for (int y = 0; y < lines && r == 1; ++y) {
            r = rst_jpeg_enc_put_line(e, page.data() + 16 * y);
        }
        if (lines >= 8) {
            EXPECT_EQ(r, 0);
            // Later lines keep the failure.
            EXPECT_EQ(rst_jpeg_enc_put_line(e, page.data()), 0);
        }
        EXPECT_EQ(rst_jpeg_enc_destroy(e), 0) << lines;
        EXPECT_EQ(find_bytes(out.bytes, {0xFF, 0xD9}), -1);
    }
}

TEST(JPEGEncoder, WriteFailuresGiveIOError) {
    std::vector<uint8_t> page = make_page(64, 64, 3);
    MemoryStream whole;
    EncodeParams p;
    p.width = p.height = 64;
    p.components = 3;
    ASSERT_EQ(encode(p, page, whole), 1);
    // With the segment lengths seen in RgbHead444 the head takes 595 bytes: a cut at 300 falls in
    // the Huffman tables and one at 620 in the coded data. The last cut refuses just the final
    // byte of EOI, and that has to be reported too.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{300}, size_t{620}, whole.bytes.size() - 1}) {
        MemoryStream out;
        out.fail_after = cut;
        EXPECT_EQ(encode(p, page, out), -11) << cut;
    }
}

TEST(JPEGEncoder, TablePositionsPointIntoTheHead) {
    for (int comps : {1, 3}) {
        MemoryStream out;
        RstJPEGEngineIO io = out.io();
        int32_t pos[9];
        // -5 can't be a position, so it marks the entries the encoder leaves alone.
        for (int& v : pos) {
            v = -5;
        }
        int32_t ri = 0;
        int status = 0;
        RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 24, 8, 200, 200, comps,
                                               0, 75, 1, pos, &ri, &status);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ri, 3);
        ASSERT_EQ(rst_jpeg_enc_start(e), 1);
        rst_jpeg_enc_destroy(e);
        const auto& s = out.bytes;
        // Entries 0 to 2 are for the quantisation table of each component and point at the Pq/Tq
        // byte, 4 bytes after the start of the marker. Entries 3 to 5 (DC) and 6 to 8 (AC) point
        // one byte past Tc/Th, at the counts.
        EXPECT_EQ(s[pos[0]], 0x00);
        EXPECT_EQ(s[pos[0] - 4], 0xFF);
        EXPECT_EQ(s[pos[0] - 3], 0xDB);
        EXPECT_EQ(s[pos[3] - 1], 0x00);
        EXPECT_EQ(0, memcmp(&s[pos[3]], rst_jpeg_dc_luminance_counts, 16));
        EXPECT_EQ(s[pos[6] - 1], 0x10);
        EXPECT_EQ(0, memcmp(&s[pos[6]], rst_jpeg_ac_luminance_counts, 16));
        if (comps == 3) {
            EXPECT_EQ(pos[1], pos[2]);
            EXPECT_EQ(s[pos[1]], 0x01);
            EXPECT_EQ(pos[4], pos[5]);
            EXPECT_EQ(0, memcmp(&s[pos[4]], rst_jpeg_dc_chrominance_counts, 16));
            EXPECT_EQ(pos[7], pos[8]);
            EXPECT_EQ(0, memcmp(&s[pos[7]], rst_jpeg_ac_chrominance_counts, 16));
        } else {
            EXPECT_EQ(pos[1], -5);
            EXPECT_EQ(pos[8], -5);
        }
    }
}

// The hook writes one byte per call so the calls can be counted in the stream.
struct HookScript {
    // The return value for each call in turn; once they run out the hook returns 1.
    std::vector<int> answers;
    std::vector<int32_t> seen;
    MemoryStream* out;
};
HookScript* g_script = nullptr;

int scripted_hook(void* user, int32_t n) {
    g_script->seen.push_back(n);
    (void)user;
    size_t i = g_script->seen.size() - 1;
    return i < g_script->answers.size() ? g_script->answers[i] : 1;
}

TEST(JPEGEncoder, MarkerHookProtocol) {
    // Answer 1 ends the calls, 3 asks for another with n raised by one and 2 for another with the
    // same n, so 3, 2, 1 sees n = 0, 1, 1. The answers 0 and -11 end start with that value. The
    // last case keeps answering 3 and is stopped after 16 calls, n = 0 to 15, without an error.
    struct Case {
        std::vector<int> answers;
        std::vector<int32_t> seen;
        int start;
    } cases[] = {
        {{1}, {0}, 1},
        {{3, 2, 1}, {0, 1, 1}, 1},
        {{3, 0}, {0, 1}, 0},
        {{-11}, {0}, -11},
        {std::vector<int>(20, 3), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 1},
    };
    for (Case& c : cases) {
        MemoryStream out;
        HookScript script{c.answers, {}, &out};
        g_script = &script;
        RstJPEGEngineIO io = out.io();
        int status = 0;
        RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, scripted_hook, &out, 8, 8, 200, 200, 1,
                                               0, 75, 0, nullptr, nullptr, &status);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(rst_jpeg_enc_start(e), c.start);
        EXPECT_EQ(script.seen, c.seen);
        // A started stream that gets no line is a failure; a failed head writes nothing more.
        EXPECT_EQ(rst_jpeg_enc_destroy(e), c.start == 1 ? -3 : 1);
        g_script = nullptr;
    }
}

// Captures the level-shifted blocks handed to the transform.
std::vector<std::vector<int16_t>>* g_blocks = nullptr;
// The transform works in place, so the samples are copied before it runs. It still runs, so that
// the entropy coder gets real coefficients.
void capture_transform(int16_t block[64], const RstJPEGFwdQuantTable* t) {
    g_blocks->push_back(std::vector<int16_t>(block, block + 64));
    rst_jpeg_dct_quant_fwd8x8_int(block, t);
}

TEST(JPEGEncoder, McuContentPerKind) {
    // An MCU holds its luma blocks first, then one Cb and one Cr: 4 + 2 for kinds 2 and 3, 2 + 2
    // for kind 1, 1 + 2 for kind 0. With rgb 0 the samples are only shifted, 10 - 128 = -118; with
    // rgb 1 white becomes Y 255 and neutral chroma, so 127, 0, 0.
    struct Case {
        int kind, rgb;
        uint8_t pixel[3];
        int blocks;
        int16_t y, cb, cr; // level-shifted values
    } cases[] = {
        {3, 1, {255, 255, 255}, 6, 127, 0, 0},    {3, 1, {0, 0, 0}, 6, -128, 0, 0},
        {0, 1, {255, 255, 255}, 3, 127, 0, 0},    {2, 1, {0, 0, 0}, 6, -128, 0, 0},
        {1, 0, {10, 20, 30}, 4, -118, -108, -98}, {3, 0, {10, 20, 30}, 6, -118, -108, -98},
        {2, 0, {200, 100, 0}, 6, 72, -28, -128},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<int16_t>> blocks;
        g_blocks = &blocks;
        MemoryStream out;
        RstJPEGEngineIO io = out.io();
        int status = 0;
        // 20 by 3 pixels don't fill whole MCUs, so the padding at the right and the bottom is
        // checked too: it has to repeat the page's colour, not a fixed value.
        RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 20, 3, 200, 200, 3,
                                               c.kind, 75, c.rgb, nullptr, nullptr, &status);
        ASSERT_NE(e, nullptr);
        e->block_transform = capture_transform;
        // With no pair transform the blocks come one at a time through capture_transform, which
        // the count by MCU below relies on.
        e->block_pair_transform = nullptr;
        ASSERT_EQ(rst_jpeg_enc_start(e), 1);
        std::vector<uint8_t> line(60);
        for (int x = 0; x < 20; ++x) {
            memcpy(&line[3 * x], c.pixel, 3);
        }
        for (int y = 0; y < 3; ++y) {
            ASSERT_EQ(rst_jpeg_enc_put_line(e, line.data()), 1);
        }
        EXPECT_EQ(rst_jpeg_enc_destroy(e), 1);
        ASSERT_EQ(blocks.size() % c.blocks, 0u);
        for (size_t b = 0; b < blocks.size(); ++b) {
            int in_mcu = static_cast<int>(b % c.blocks);
            int16_t want = in_mcu < c.blocks - 2 ? c.y : in_mcu == c.blocks - 2 ? c.cb : c.cr;
            for (int i = 0; i < 64; ++i) {
                ASSERT_EQ(blocks[b][i], want) << "kind " << c.kind << " block " << b;
            }
        }
        g_blocks = nullptr;
    }
}

TEST(JPEGQuant, QualityScale) {
    const int32_t* lum = rst_jpeg_std_luminance_qtable();
    const int32_t* chrom = rst_jpeg_std_chrominance_qtable();
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(rst_jpeg_scale_quant(lum[i], 50), lum[i]);
        EXPECT_EQ(rst_jpeg_scale_quant(chrom[i], 50), chrom[i]);
        EXPECT_EQ(rst_jpeg_scale_quant(lum[i], 100), 1);
        EXPECT_EQ(rst_jpeg_scale_quant(lum[i], 0), std::min(255, 2 * lum[i]));
    }
    // 11 at quality 75 halves to 5.5 and gives 6; 200 at quality 0 would be 400 and stops at 255,
    // the largest step one byte can hold; 1 at quality 99 stays 1, since a step of 0 couldn't be
    // divided by.
    struct Case {
        int32_t base, quality, want;
    } cases[] = {{16, 75, 8},  {11, 75, 6},   {25, 49, 25}, {75, 49, 76},
                 {99, 0, 198}, {200, 0, 255}, {1, 99, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(rst_jpeg_scale_quant(c.base, c.quality), c.want) << c.base << " q" << c.quality;
    }
}

// Each encoder codes with the pair it is given, whatever the process-wide
// pair says; a pair with only a luminance table uses the standard chroma.
TEST(JPEGQuant, EncoderUsesItsOwnPair) {
    int32_t flat[64];
    for (int& v : flat) {
        v = 40;
    }
    // The process-wide pair is set to 40 so that a case falling back on it would show. At quality
    // 50 the steps aren't scaled, so 16 and 17 below are the first standard luminance and
    // chrominance steps.
    rst_jpeg_set_base_quant_tables(flat, flat);
    struct Case {
        RstJPEGQuantBase base;
        int32_t want_lum0, want_chrom0;
    } cases[] = {
        {{nullptr, nullptr}, 16, 17},
        {{flat, nullptr}, 40, 17},
        {{nullptr, flat}, 16, 40},
    };
    for (const Case& c : cases) {
        MemoryStream out;
        RstJPEGEngineIO io = out.io();
        int status = 0;
        RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 8, 8, 200, 200, 3, 0,
                                               50, 1, nullptr, nullptr, &status, &c.base);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->qtables[0][0], c.want_lum0);
        EXPECT_EQ(e->qtables[1][0], c.want_chrom0);
        rst_jpeg_enc_destroy(e);
    }
    // Without a pair the encoder takes the process-wide one.
    MemoryStream out;
    RstJPEGEngineIO io = out.io();
    int status = 0;
    RstJPEGEngine* e = rst_jpeg_enc_create(&io, nullptr, nullptr, &out, 8, 8, 200, 200, 3, 0, 50, 1,
                                           nullptr, nullptr, &status);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->qtables[0][0], 40);
    rst_jpeg_enc_destroy(e);
    // The pair is process-wide, so later tests in this process would get the 40s without this.
    rst_jpeg_reset_base_quant_tables();
}

} // namespace
