// Quarter turns: the whole-page and block-wise forms against a pixel-by-pixel
// model, the run-length forms against the packed ones, and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/rle_convert.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/rotate90_block.h"
#include "imaging/geometry/rotate90_rle.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Pixel (x, y) as an integer: a bit, or the pixel's bytes.
uint32_t pixel(const Raster& r, int x, int y) {
    // Only valid coordinates may be passed, since nothing here checks x or y against the header.
    const uint8_t* line = r.line(y);
    if (r.header.bits == 1) {
        // The leftmost pixel is the top bit of a byte: x = 9 reads byte 1 shifted right by 6, its
        // second bit from the top.
        return (line[x / 8] >> (7 - x % 8)) & 1u;
    }
    uint32_t v = 0;
    // The first sample ends up in the highest byte, so up to four samples fit the 32-bit result
    // without loss.
    for (int s = 0; s < r.header.samples; ++s) {
        v = (v << 8) | line[x * r.header.samples + s];
    }
    return v;
}

// The inverse of pixel(). For 1-bit rasters it only sets bits and never clears one, so the target
// must start out zeroed for a 0 pixel to come out as 0.
void set_pixel(Raster& r, int x, int y, uint32_t v) {
    uint8_t* line = r.line(y);
    if (r.header.bits == 1) {
        if (v) {
            line[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        return;
    }
    // The last sample is the low byte of v, so the samples are written from last to first while v
    // is shifted down.
    for (int s = r.header.samples - 1; s >= 0; --s) {
        line[x * r.header.samples + s] = uint8_t(v);
        v >>= 8;
    }
}

// The turn as the mapping says, pixel by pixel (bits past a line's end 0).
Raster model(const Raster& in, int degrees) {
    const int w = in.header.width;
    const int h = in.header.height;
    // A quarter turn exchanges width and height; a half turn keeps them.
    const bool swap = degrees != 180;
    Raster out(swap ? h : w, swap ? w : h, in.header.bits, in.header.samples);
    for (int y = 0; y < out.header.height; ++y) {
        for (int x = 0; x < out.header.width; ++x) {
            // Each output pixel looks up its source. With the 3 x 2 page "abc", "def", output (0,
            // 0) takes input (0, 1) = d at 90, (2, 1) = f at 180 and (2, 0) = c at 270.
            uint32_t v = degrees == 90    ? pixel(in, y, h - 1 - x)
                         : degrees == 180 ? pixel(in, w - 1 - x, h - 1 - y)
                                          : pixel(in, w - 1 - y, x);
            set_pixel(out, x, y, v);
        }
    }
    return out;
}

// The colour type is set to suit the sample count; any count other than one or three gets CMYK.
// The same arguments are expected to give the same page again, so a failure can be repeated from
// its size and seed.
Raster noise(int w, int h, int bits, int samples, uint32_t seed) {
    Raster r = kv::test::make_noise(w, h, bits, samples, seed);
    r.header.color_type = samples == 1   ? rst_color_type_gray()
                          : samples == 3 ? rst_color_type_rgb()
                                         : rst_color_type_cmyk();
    return r;
}

// Drains and ends a node made over the raster; an empty raster without one.
Raster turned(RstRoot* node) {
    // A refused creation becomes an empty raster, so that a caller comparing bytes sees a mismatch
    // instead of a null dereference.
    if (!node) {
        return Raster();
    }
    RstNodePtr owner(node);
    return kv::test::drain(node);
}

// Gives the runs of every line as one string, lines separated by a space. An empty line is written
// "{}", which keeps the line count visible and lets the empty-text test below stand for "first
// line". The node is ended on return, so it must not be used afterwards.
std::string lines_of(RstRoot* node) {
    std::string text;
    RstNodePtr owner(node);
    for (const auto& line : kv::test::drain_lines(node)) {
        if (!text.empty()) {
            text += " ";
        }
        std::string runs = kv::test::dump_runs(line.data(), int(line.size()));
        text += runs.empty() ? "{}" : runs;
    }
    return text;
}

// A 1-bit run-length source whose height is the number of run lists. Runs are pairs of first and
// last column, both included, so {0, 0} is one pixel and {1, 2} is two. An empty list is a blank
// line, and the pairs are handed on unchecked, which lets a test feed runs that lie outside the
// width.
RstRoot* runs_source(int width, const std::vector<std::vector<std::pair<int, int>>>& lines) {
    RstHeader h(width, int(lines.size()), 1, 1, rst_color_type_gray_reverse(), 15);
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& runs : lines) {
        bytes.push_back(kv::test::runs_line(runs));
    }
    return ScriptedLines::create(h, bytes, nullptr);
}

TEST(Rotate90, SmallRastersTurnAsTheMappingSays) {
    Raster r(3, 2, 8, 1);
    const char* rows = "abcdef";
    // The six letters fill both rows at once, which relies on 8-bit lines of three pixels being
    // stored without padding.
    std::memcpy(r.bytes.data(), rows, 6);
    struct Case {
        int degrees;
        std::string lines;
    } cases[] = {{90, "daebfc"}, {270, "cfbead"}, {180, "fedcba"}};
    // The turned pages are 2 wide and 3 high, so "daebfc" reads as rows "da", "eb", "fc": at 90
    // each input column comes out bottom-up. At 270 the last column comes first, top-down: "cf",
    // "be", "ad".
    for (const Case& c : cases) {
        Raster out = turned(RstRotate90::create(kv::test::raster_reader(r), c.degrees));
        EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), c.lines) << c.degrees;
    }

    // 10 pixels wide at 180: two bytes, the row reversed, 6 zero bits.
    Raster wide(10, 1, 1, 1);
    wide.bytes = {0xC4, 0x40}; // 1100 0100 01
    Raster out = turned(RstRotate90::create(kv::test::raster_reader(wide), 180));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0x88, 0xC0})); // 1000 1000 11
    // 5 rows high at 90: one byte, the column bottom-up in the top 5 bits.
    Raster tall(1, 5, 1, 1);
    tall.bytes = {0x80, 0x00, 0x80, 0x80, 0x00}; // column 1 0 1 1 0 top-down
    out = turned(RstRotate90::create(kv::test::raster_reader(tall), 90));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0x68})); // 0 1 1 0 1, then 000
}

TEST(Rotate90, AnglesNormaliseAndOddOnesAreRefused) {
    StatusRecorder status;
    Raster r = noise(7, 5, 8, 1, 3);
    RstRoot* in = kv::test::raster_reader(r);
    // Full turns hand back the input itself, not a new node, so the same source serves all three
    // angles and must not be ended inside the loop.
    for (int degrees : {0, 360, -720}) {
        EXPECT_EQ(RstRotate90::create(in, degrees), in) << degrees;
    }
    const std::type_info* kind = nullptr;
    Raster first;
    // All three are the same turn: -90 + 360 = 270 and 630 - 360 = 270. They must give the same
    // class and the same bytes.
    for (int degrees : {-90, 270, 630}) {
        RstRoot* node = RstRotate90::create(kv::test::raster_reader(r), degrees);
        ASSERT_NE(node, nullptr) << degrees;
        if (!kind) {
            // The type is taken before turned() ends the node. The type_info object itself lives
            // as long as the program, so the pointer stays good for the later comparisons.
            kind = &typeid(*node);
            first = turned(node);
        } else {
            EXPECT_EQ(typeid(*node), *kind) << degrees;
            EXPECT_EQ(turned(node).bytes, first.bytes) << degrees;
        }
    }
    EXPECT_EQ(*kind, typeid(RstRotate90_8_270));
    // A refusal leaves the input with the caller, which is why it can still be ended at the
    // bottom. A null input is reported with the same code and name as an odd angle.
    EXPECT_EQ(RstRotate90::create(in, 45), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRotate90::create()"));
    EXPECT_EQ(RstRotate90::create(nullptr, 90), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRotate90::create()"));
    in->end();
}

TEST(Rotate90, DepthsNoFormHandlesAreRefused) {
    StatusRecorder status;
    struct Case {
        const char* name;
        RstHeader header;
        // The report tells who refused. The first three headers are turned down by the chooser
        // with -50, while the 8-bit page of form 16 gets as far as the 8-bit class, which answers
        // with its own -3.
        Report report;
    } cases[] = {
        {"16-bit", RstHeader(4, 4, 16, 1, rst_color_type_gray()), {-50, "RstRotate90::create()"}},
        {"8-bit two samples",
         RstHeader(4, 4, 8, 2, rst_color_type_gray()),
         {-50, "RstRotate90::create()"}},
        {"1-bit form 16",
         RstHeader(4, 4, 1, 1, rst_color_type_gray(), 16),
         {-50, "RstRotate90::create()"}},
        {"8-bit form 16",
         RstHeader(4, 4, 8, 1, rst_color_type_gray(), 16),
         {-3, "RstRotate90_8::create()"}},
    };
    for (const Case& c : cases) {
        for (bool block : {false, true}) {
            // Cleared on every pass, or a report left by the previous one could satisfy the check
            // when this creation reports nothing.
            status.clear();
            // The source has no lines to give, so these refusals have to come from the header
            // alone.
            RstRoot* in = ScriptedLines::create(c.header, {}, nullptr);
            EXPECT_EQ(RstRotate90::create(in, 90, block), nullptr) << c.name;
            EXPECT_EQ(status.last(), c.report) << c.name;
            in->end();
        }
    }
    // The angle classes name themselves: without parentheses for a missing
    // input, with them for a header of another depth.
    status.clear();
    EXPECT_EQ(RstRotate90_24_180::create(nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRotate90_24_180::create"));
    RstRoot* gray = kv::test::raster_reader(noise(4, 4, 8, 1, 1));
    EXPECT_EQ(RstRotate90_1_270::create(gray), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstRotate90_1_270::create()"));
    gray->end();
}

TEST(Rotate90, ShortInputFailsTheCreation) {
    StatusRecorder status;
    Raster r = noise(9, 6, 8, 3, 5);
    // Three 8-bit samples are a depth that both the whole-page and the block-wise form take, so
    // each one's own initiate() gets to report.
    for (bool block : {false, true}) {
        status.clear();
        std::vector<std::vector<uint8_t>> lines;
        // Five of the six promised rows. The failure shows up at creation, not at the first read,
        // because creating the node already draws the input in.
        for (int y = 0; y < 5; ++y) {
            lines.emplace_back(r.line(y), r.line(y) + r.line_bytes);
        }
        auto log = std::make_shared<kv::test::SourceLog>();
        RstRoot* in = ScriptedLines::create(r.header, lines, log);
        EXPECT_EQ(RstRotate90::create(in, 90, block), nullptr);
        EXPECT_EQ(status.last(),
                  Report(-3, block ? "RstRotate90Block::initiate()" : "RstRotate90::initiate()"));
        EXPECT_FALSE(log->deleted) << "the input stays the caller's";
        in->end();
        EXPECT_TRUE(log->deleted);
    }
}

TEST(Rotate90, EveryDepthAndAngleEqualsTheModel) {
    // A fixed seed gives the same sizes on every run. The remainder plus one keeps both sides in 1
    // to 90, so widths that do not fill a byte and very thin pages can occur.
    std::mt19937 random(17);
    struct Depth {
        int bits, samples;
    } depths[] = {{1, 1}, {8, 1}, {8, 3}, {8, 4}};
    for (const Depth& d : depths) {
        for (int trial = 0; trial < 12; ++trial) {
            const int w = 1 + int(random() % 90);
            const int h = 1 + int(random() % 90);
            Raster in = noise(w, h, d.bits, d.samples, uint32_t(trial + 1));
            for (int degrees : {90, 180, 270}) {
                Raster want = model(in, degrees);
                for (bool block : {false, true}) {
                    Raster got =
                        turned(RstRotate90::create(kv::test::raster_reader(in), degrees, block));
                    // For 1-bit pages this compares the unused bits at each line's end too, which
                    // the model leaves 0.
                    ASSERT_EQ(got.bytes, want.bytes)
                        << d.bits << "x" << d.samples << " " << w << "x" << h << " at " << degrees
                        << (block ? " block" : "");
                    // Equal bytes do not prove an equal shape: an 8-bit page of 12 x 5 holds as
                    // many bytes as one of 5 x 12.
                    EXPECT_EQ(got.header.width, want.header.width);
                    EXPECT_EQ(got.header.height, want.header.height);
                }
            }
        }
    }
}

// Pages over several bands of output lines and tiles of input rows, none of
// them whole: every pixel still lands where the mapping says.
TEST(Rotate90, PagesOfSeveralBandsAndTilesEqualTheModel) {
    struct Case {
        int w, h, samples;
    } cases[] = {{130, 70, 3}, {200, 97, 1}, {65, 129, 4}, {129, 33, 3}, {64, 64, 3}};
    for (const Case& c : cases) {
        // The seed is built from the size, 130 x 70 giving 130070, so each page has its own noise
        // and can be made again from the failure message.
        Raster in = noise(c.w, c.h, 8, c.samples, uint32_t(c.w * 1000 + c.h));
        for (int degrees : {90, 270}) {
            Raster want = model(in, degrees);
            for (bool block : {false, true}) {
                Raster got =
                    turned(RstRotate90::create(kv::test::raster_reader(in), degrees, block));
                ASSERT_EQ(got.bytes, want.bytes) << c.w << "x" << c.h << "x" << c.samples << " at "
                                                 << degrees << (block ? " block" : "");
            }
        }
    }
}

// Pages big enough for page-sized buffers, which the next page of the same
// size takes over: nothing of the last page may show in the next, also when
// the same bytes hold a page of another shape.
TEST(Rotate90, KeptPageBuffersGiveTheNextPagesOwnBytes) {
    struct Case {
        int w, h;
        uint32_t seed;
    } cases[] = {
        {1200, 1200, 1}, {1200, 1200, 2}, {1440, 1000, 3}, {1000, 1440, 4}, {1300, 1200, 5}};
    for (bool block : {false, true}) {
        for (const Case& c : cases) {
            Raster in = noise(c.w, c.h, 8, 3, c.seed);
            // turned() ends the node before the next page is made, which is what lets go of the
            // buffers for the next page.
            Raster got = turned(RstRotate90::create(kv::test::raster_reader(in), 90, block));
            ASSERT_EQ(got.bytes, model(in, 90).bytes)
                << c.w << "x" << c.h << " seed " << c.seed << (block ? " block" : "");
        }
    }
}

TEST(Rotate90Block, EveryTileSizeGivesTheWholePageLines) {
    std::mt19937 random(29);
    struct Case {
        int bits, samples;
        // Tile sizes to try at each depth. With sides of up to 450 a tile size of 200 needs at
        // most three tiles each way, the last one mostly padding, while 8 cuts the page into many.
        std::vector<int> blocks;
    } cases[] = {{1, 1, {8, 12, 16, 32}}, {8, 1, {8, 13, 200}}, {8, 3, {8, 64, 200}}};
    for (const Case& c : cases) {
        for (int trial = 0; trial < 6; ++trial) {
            const int w = 1 + int(random() % 450);
            const int h = 1 + int(random() % 450);
            Raster in = noise(w, h, c.bits, c.samples, uint32_t(100 + trial));
            for (int degrees : {90, 270}) {
                Raster whole =
                    turned(RstRotate90::create(kv::test::raster_reader(in), degrees, false));
                for (int b : c.blocks) {
                    RstRoot* node =
                        RstRotate90Block::create(kv::test::raster_reader(in), degrees, b);
                    // Without this check the comparison could pass for nothing: had the whole-page
                    // form been chosen, it would only be compared with itself.
                    ASSERT_NE(dynamic_cast<RstRotate90Block*>(node), nullptr);
                    ASSERT_EQ(turned(node).bytes, whole.bytes)
                        << c.bits << "x" << c.samples << " " << w << "x" << h << " at " << degrees
                        << " b " << b;
                }
            }
        }
    }
}

TEST(Rotate90Block, PaddedPageLayout) {
    StatusRecorder status;
    // 450 x 300 with b = 200 at 270: Wp 600, Hp 400, output line 0 is padded
    // row 150.
    Raster gray = noise(450, 300, 8, 1, 8);
    RstRoot* node = RstRotate90Block::create(kv::test::raster_reader(gray), 270, 200);
    auto* block = dynamic_cast<RstRotate90Block*>(node);
    ASSERT_NE(block, nullptr);
    // The sides are rounded up to whole tiles, 450 to 3 x 200 and 300 to 2 x 200. An output line
    // runs along the input's height, so the stride is the 400.
    EXPECT_EQ(block->stride(), 400);
    // At 270 the input's last column comes out first, so the 600 - 450 = 150 padding columns on
    // the right would lead the page. Skipping them means starting 150 x 400 = 60000 bytes in.
    EXPECT_EQ(block->first_line_offset(), 150u * 400u);
    node->end();
    // A 1-bit raster 5 rows high at 90 with b = 8 starts at the page.
    Raster low = noise(20, 5, 1, 1, 2);
    node = RstRotate90Block::create(kv::test::raster_reader(low), 90, 8);
    block = dynamic_cast<RstRotate90Block*>(node);
    ASSERT_NE(block, nullptr);
    // At 90 column 0 comes out first and the padding columns come last, so no line has to be
    // skipped.
    EXPECT_EQ(block->first_line_offset(), 0u);
    EXPECT_EQ(turned(node).bytes, model(low, 90).bytes);

    // b = 12 builds 16-line tiles; 7 and 33 are refused.
    node = RstRotate90Block_1::create(kv::test::raster_reader(low), 90, 12);
    ASSERT_NE(dynamic_cast<RstRotate90Block*>(node), nullptr);
    EXPECT_EQ(static_cast<RstRotate90Block*>(node)->block(), 16u);
    node->end();
    RstRoot* in = kv::test::raster_reader(low);
    // These lie just outside 8 and 32, the smallest and largest 1-bit tile sizes used above. The
    // input outlives both refusals and is ended once.
    for (int b : {7, 33}) {
        status.clear();
        EXPECT_EQ(RstRotate90Block_1::create(in, 90, b), nullptr);
        EXPECT_EQ(status.last(), Report(-2, "RstRotate90Block_1::create()"));
    }
    in->end();
    // 180 degrees and four samples take the whole-page form.
    Raster cmyk = noise(10, 6, 8, 4, 4);
    node = RstRotate90Block::create(kv::test::raster_reader(cmyk), 90, 200);
    EXPECT_EQ(typeid(*node), typeid(RstRotate90_32_90));
    node->end();
    node = RstRotate90Block::create(kv::test::raster_reader(gray), 180, 200);
    EXPECT_EQ(typeid(*node), typeid(RstRotate90_8_180));
    node->end();
}

TEST(Rotate90RLE, SmallRastersTurnAsTheMappingSays) {
    struct Case {
        int degrees;
        std::string lines;
    } cases[] = {
        {90, "{} {2,2} {2,2} {}"},
        {270, "{} {0,0} {0,0} {}"},
        {180, "{} {} {1,2}"},
    };
    for (const Case& c : cases) {
        RstRoot* in = runs_source(4, {{{1, 2}}, {}, {}});
        RstRoot* node = RstRotate90::create(in, c.degrees);
        // The general chooser must pick the run-length form from the input's header by itself.
        ASSERT_NE(dynamic_cast<RstRotate90RLE*>(node), nullptr);
        EXPECT_EQ(lines_of(node), c.lines) << c.degrees;
    }
    // A column set in rows 0, 1 and 3 at 270.
    RstRoot* in = runs_source(1, {{{0, 0}}, {{0, 0}}, {}, {{0, 0}}});
    // At 270 a row number becomes a column, so the neighbouring rows 0 and 1 have to join into one
    // run {0,1} and the gap at row 2 has to split it from row 3.
    EXPECT_EQ(lines_of(RstRotate90RLE::create(in, 270)), "{0,1},{3,3}");
    // Mirroring {0,0},{5,7} in a line of 10.
    in = runs_source(10, {{{0, 0}, {5, 7}}});
    // A run {a, b} becomes {9 - b, 9 - a}, so {5,7} turns into {2,4} and {0,0} into {9,9}. The
    // order of the runs turns round as well, which keeps them ascending.
    EXPECT_EQ(lines_of(RstMirrorXRLE::create(in)), "{2,4},{9,9}");
}

TEST(Rotate90RLE, RunsFromOutsideAreClippedToTheWidth) {
    // A damaged file's run {0, 0x7FFFFFFF}, one wholly past the width and a
    // reversed pair: every form stays inside the line.
    std::vector<std::vector<std::pair<int, int>>> lines = {
        {{0, 0x7FFFFFFF}}, {{2, 1}, {3, 3}}, {{50, 60}}, {{-5, 1}}};
    struct Case {
        int degrees;
        std::string want;
    } cases[] = {
        {90, "{0,0},{3,3} {0,0},{3,3} {3,3} {2,3}"},
        {180, "{2,3} {} {0,0} {0,3}"},
        {270, "{0,1} {0,0} {0,0},{3,3} {0,0},{3,3}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines_of(RstRotate90::create(runs_source(4, lines), c.degrees)), c.want)
            << c.degrees;
    }
    EXPECT_EQ(lines_of(RstMirrorXRLE::create(runs_source(4, lines))), "{0,3} {0,0} {} {2,3}");
}

TEST(Rotate90RLE, ShortInputGivesNoNodeWithoutAReport) {
    StatusRecorder status;
    RstHeader h(4, 3, 1, 1, rst_color_type_gray_reverse(), 15);
    // One line where the header promises three. Unlike the packed forms, which report -3 from
    // initiate(), the run-length form returns null and stays silent.
    RstRoot* in = ScriptedLines::create(h, {kv::test::runs_line({{1, 2}})}, nullptr);
    EXPECT_EQ(RstRotate90RLE::create(in, 90), nullptr);
    EXPECT_EQ(status.reports().size(), 0u);
    EXPECT_EQ(RstRotate90RLE::create(in, 45), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRotate90RLE::create()"));
    in->end();
    RstRoot* packed = kv::test::raster_reader(noise(4, 3, 1, 1, 1));
    // A turn by 0 gives the input back even though it is packed; only a real turn looks at the
    // form and refuses it with -3.
    EXPECT_EQ(RstRotate90RLE::create(packed, 0), packed);
    EXPECT_EQ(RstRotate90RLE::create(packed, 90), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstRotate90RLE::create()"));
    EXPECT_EQ(RstMirrorXRLE::create(packed), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstMirrorXRLE::create()"));
    packed->end();
}

TEST(Rotate90RLE, RunLengthTurnsEqualThePackedOnes) {
    std::mt19937 random(41);
    for (int trial = 0; trial < 10; ++trial) {
        const int w = 1 + int(random() % 300);
        const int h = 1 + int(random() % 300);
        Raster in = noise(w, h, 1, 1, uint32_t(trial + 50));
        // Only the colour type changes, to the one runs_source() uses; the bits stay as they are,
        // so model() can work on the same raster.
        in.header.color_type = rst_color_type_gray_reverse();
        for (int degrees : {90, 180, 270}) {
            RstRoot* runs = RstEncodeRLE::create(kv::test::raster_reader(in));
            // Encode, turn and decode form one chain, and ending the last node in turned() ends it
            // all. A fresh encoder is needed for each angle because the previous one has gone with
            // its chain.
            RstRoot* node = RstDecodeRLE::create(RstRotate90::create(runs, degrees));
            EXPECT_EQ(turned(node).bytes, model(in, degrees).bytes)
                << w << "x" << h << " at " << degrees;
        }
        // The mirror is the 180-degree turn of the page turned upside down.
        RstRoot* runs = RstEncodeRLE::create(kv::test::raster_reader(in));
        Raster mirrored = turned(RstDecodeRLE::create(RstMirrorXRLE::create(runs)));
        Raster want = model(in, 180);
        for (int y = 0; y < h; ++y) {
            // Line h - 1 - y of the half turn is input row y reversed, which is what the mirror
            // must give as line y. Both pages keep the input's width, so its line length fits
            // both.
            ASSERT_EQ(
                std::vector<uint8_t>(mirrored.line(y), mirrored.line(y) + in.line_bytes),
                std::vector<uint8_t>(want.line(h - 1 - y), want.line(h - 1 - y) + in.line_bytes))
                << w << "x" << h << " line " << y;
        }
    }
}

} // namespace
