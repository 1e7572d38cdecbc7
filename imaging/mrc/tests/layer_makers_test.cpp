// The foreground and background makers and their nodes on small pages whose
// answer can be seen: thinning of runs, the middle of gaps, neutral layers,
// block sizes, the lines below the last block row, padded blocks, masked
// blocks among masked ones, the mask widening, skipping, refusals, and the
// inputs read once, in step.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/expand_mask.h"
#include "imaging/mrc/generate_block_back_from_mask.h"
#include "imaging/mrc/generate_fore_from_mask.h"
#include "imaging/mrc/make_back.h"
#include "imaging/mrc/make_fore.h"
#include "imaging/mrc/move_mid.h"
#include "imaging/mrc/shrink_mask.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;

// An 8-bit one-sample raster of the given rows.
RstRoot* bytes_source(const std::vector<std::vector<uint8_t>>& rows,
                      std::shared_ptr<SourceLog> log = {}) {
    return ScriptedLines::create(
        RstHeader(int(rows[0].size()), int(rows.size()), 8, 1, rst_color_type_gray()), rows, log);
}

std::vector<std::vector<uint8_t>> read_all(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<std::vector<uint8_t>> lines;
    auto* r = held.as<RstRead>();
    EXPECT_NE(r, nullptr);
    if (r) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        for (int n; (n = r->read(line.data())) > 0;) {
            lines.emplace_back(line.begin(), line.begin() + n);
        }
    }
    return lines;
}

// A page of a colour type whose pixel (x, y) is (x * 3 + y, y * 5 + x, x ^ y).
Raster colour_page(int width, int height, const RstColorType* type) {
    Raster page(width, height, 8, type->channels());
    page.header.color_type = type;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = page.line(y) + size_t(x) * size_t(type->channels());
            p[0] = uint8_t(x * 3 + y);
            if (type->channels() == 3) {
                p[1] = uint8_t(y * 5 + x);
                p[2] = uint8_t(x ^ y);
            }
        }
    }
    return page;
}

Raster empty_mask(int width, int height) {
    Raster m(width, height, 1, 1);
    m.header.color_type = rst_color_type_gray_reverse();
    return m;
}

std::vector<uint8_t> pixel(const std::vector<uint8_t>& line, int x, int samples = 3) {
    return {line.begin() + x * samples, line.begin() + (x + 1) * samples};
}

TEST(ShrinkMask, RunsKeepTheirMiddleOrLoseTwoPixelsAtEachEnd) {
    struct Case {
        std::string row;  // '#' 255, '.' 0, 'o' 128
        std::string kept; // the output the same way
    };
    const Case cases[] = {
        {"..#..........", "..#.........."}, // run of 1: its pixel
        {"..##.........", "...#........."}, // 2: its right pixel (1)
        {"..###........", "...#........."}, // 3: the middle (1)
        {"..####.......", "....#........"}, // 4: the third (2)
        {"..#####......", "....#........"}, // 5: the middle (2)
        {"..######.....", "....##......."}, // 6: two off each end
        {"..##########.", "....######..."}, // 10
        {"#.#.##.###...", "#.#..#..#...."}, // runs after gaps of one
        {"###..........", ".#..........."}, // at the left border
        {"...........##", "............#"}, // at the right border
        {"..#o#........", "..#o#........"}, // a neighbour neither 0 nor 255 keeps
        {"..o..........", "..o.........."}, // a centre neither: kept as it is
    };
    auto bytes = [](const std::string& s) {
        std::vector<uint8_t> v;
        for (char c : s) {
            v.push_back(c == '#' ? 255 : c == 'o' ? 128 : 0);
        }
        return v;
    };
    for (const Case& c : cases) {
        const auto lines = read_all(RstShrinkMask::create(bytes_source({bytes(c.row)}), false));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], bytes(c.kept)) << c.row;
    }
    // Both directions keep what the rows and the columns both keep: a 5 x 5
    // block keeps its centre.
    std::vector<std::vector<uint8_t>> block(7, std::vector<uint8_t>(7, 0));
    for (int y = 1; y < 6; ++y) {
        for (int x = 1; x < 6; ++x) {
            block[size_t(y)][size_t(x)] = 255;
        }
    }
    const auto lines = read_all(RstShrinkMask::create(bytes_source(block), true));
    ASSERT_EQ(lines.size(), 7u);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(lines[size_t(y)][size_t(x)], x == 3 && y == 3 ? 255 : 0) << x << "," << y;
        }
    }
}

// Whole pages against the decision applied pixel by pixel: long stretches
// of paper, runs and specks, a few pixels neither 0 nor 255, in both
// directions and along rows only, also read after a skip.
TEST(ShrinkMask, PagesEqualTheDecisionTakenPixelByPixel) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        const int w = 61 + int(seed) * 17, h = 23;
        std::mt19937 rng(seed);
        std::vector<std::vector<uint8_t>> page(size_t(h), std::vector<uint8_t>(size_t(w), 0));
        for (auto& row : page) {
            for (int x = int(rng() % 30); x < w; x += 1 + int(rng() % 30)) {
                for (int run = 1 + int(rng() % 9); run > 0 && x < w; --run, ++x) {
                    row[size_t(x)] = rng() % 40 ? 255 : 128;
                }
            }
        }
        auto at = [&](int x, int y) -> uint8_t {
            return x < 0 || y < 0 || x >= w || y >= h ? 0 : page[size_t(y)][size_t(x)];
        };
        for (bool both : {false, true}) {
            SCOPED_TRACE(std::to_string(seed) + (both ? " both" : " rows"));
            std::vector<std::vector<uint8_t>> want(size_t(h), std::vector<uint8_t>(size_t(w), 0));
            std::vector<uint8_t> columns(size_t(w), 0);
            for (int y = 0; y < h; ++y) {
                uint8_t s = 0;
                for (int x = 0; x < w; ++x) {
                    uint8_t v = RstShrinkMask::decide(at(x - 2, y), at(x - 1, y), at(x, y),
                                                      at(x + 1, y), at(x + 2, y), s);
                    if (both) {
                        const uint8_t u =
                            RstShrinkMask::decide(at(x, y - 2), at(x, y - 1), at(x, y),
                                                  at(x, y + 1), at(x, y + 2), columns[size_t(x)]);
                        v = v == 255 && u == 255 ? 255 : 0;
                    }
                    want[size_t(y)][size_t(x)] = v;
                }
            }
            EXPECT_EQ(read_all(RstShrinkMask::create(bytes_source(page), both)), want);
            RstNodePtr skipped(RstShrinkMask::create(bytes_source(page), both));
            ASSERT_EQ(skipped.as<RstRead>()->skip(9), 9u);
            const auto rest = read_all(skipped.release());
            EXPECT_EQ(rest, std::vector<std::vector<uint8_t>>(want.begin() + 9, want.end()));
        }
    }
}

TEST(MoveMid, MarksTheMiddleOfEveryGapThatEndsAtARun) {
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<int>>> cases = {
        {{0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF}, {4, 8}},
        {{0, 0, 0, 0, 0, 0, 0xFF}, {4}},
        {{0xFF, 0, 0, 0, 0}, {}},        // a gap that ends at the border
        {{0, 0x80, 0xFF, 0, 0xFF}, {3}}, // 0x80 counts as gap; 0xFF after it starts no run
    };
    for (const auto& [row, marks] : cases) {
        const auto lines = read_all(RstMoveMid::create(bytes_source({row})));
        ASSERT_EQ(lines.size(), 1u);
        std::vector<uint8_t> want(row.size(), 0);
        for (int x : marks) {
            want[size_t(x)] = 0xFF;
        }
        EXPECT_EQ(lines[0], want);
    }
}

TEST(MakeFore, EmptyMaskGivesTheNeutralColour) {
    const std::pair<const RstColorType*, std::vector<uint8_t>> cases[] = {
        {rst_color_type_itulab(), {255, 128, 96}}, {rst_color_type_ycbcr(), {255, 128, 128}}};
    for (const auto& [type, neutral] : cases) {
        const Raster image = colour_page(40, 32, type);
        const Raster mask = empty_mask(40, 32);
        const auto lines = read_all(
            RstMakeFore::create(kv::test::raster_reader(image), kv::test::raster_reader(mask), 4));
        ASSERT_EQ(lines.size(), 32u);
        for (const auto& line : lines) {
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(pixel(line, x), neutral);
            }
        }
    }
}

TEST(MakeFore, ReductionsGiveBlocksOf8_32And16) {
    const uint32_t cases[][2] = {{1, 8}, {8, 32}, {4, 16}, {2, 16}, {0, 16}};
    for (const auto& c : cases) {
        // One mark at (0, 0): its block takes its colour, the blocks to its
        // right take it from there, the row below is neutral.
        const Raster image = colour_page(64, 64, rst_color_type_itulab());
        Raster mask = empty_mask(64, 64);
        kv::test::set_bit(mask, 0, 0);
        const auto lines = read_all(RstMakeFore::create(kv::test::raster_reader(image),
                                                        kv::test::raster_reader(mask), c[0]));
        ASSERT_EQ(lines.size(), 64u);
        const std::vector<uint8_t> mark = pixel(image.bytes, 0);
        const std::vector<uint8_t> neutral{255, 128, 96};
        for (uint32_t y = 0; y < 64; ++y) {
            EXPECT_EQ(pixel(lines[y], 63), y < c[1] ? mark : neutral)
                << "reduction " << c[0] << ", line " << y;
        }
    }
}

TEST(MakeFore, LinesBelowTheLastBlockRowRepeatTheImageLineThere) {
    const Raster image = colour_page(32, 20, rst_color_type_ycbcr());
    const Raster mask = kv::test::random_marks(32, 20, 5, 8);
    const auto lines = read_all(
        RstMakeFore::create(kv::test::raster_reader(image), kv::test::raster_reader(mask), 4));
    ASSERT_EQ(lines.size(), 20u);
    const std::vector<uint8_t> line16(image.line(16), image.line(16) + 96);
    for (size_t y = 16; y < 20; ++y) {
        EXPECT_EQ(lines[y], line16) << "line " << y;
    }
    for (size_t y = 1; y < 16; ++y) {
        EXPECT_EQ(lines[y], lines[0]) << "one colour a block row";
    }
}

TEST(MakeFore, BlocksTakeTheColourOfTheStrokesCores) {
    // A band of mask across a 32 x 32 page whose rows are coloured by
    // `rows`: the edge rows of a stroke mix ink with paper and must not
    // lighten its block; a block row that holds only a stroke's edge takes
    // their colour rather than the neutral one.
    struct Row {
        int y;
        uint8_t lightness;
    };
    struct Case {
        const char* what;
        std::vector<Row> rows;
        uint8_t block_row_0, block_row_1;
    } cases[] = {
        {"a stroke with half-paper edges",
         {{4, 128}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}, {10, 0}, {11, 128}},
         0,
         255},
        {"the top of a stroke above a block row", {{14, 60}, {15, 60}, {16, 0}, {17, 0}}, 60, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster image(32, 32, 8, 3);
        image.header.color_type = rst_color_type_itulab();
        Raster mask = empty_mask(32, 32);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                uint8_t* p = image.line(y) + x * 3;
                p[0] = 255;
                p[1] = 128;
                p[2] = 96;
            }
        }
        for (const Row& r : c.rows) {
            for (int x = 0; x < 32; ++x) {
                image.line(r.y)[x * 3] = r.lightness;
                kv::test::set_bit(mask, x, r.y);
            }
        }
        const auto lines = read_all(
            RstMakeFore::create(kv::test::raster_reader(image), kv::test::raster_reader(mask), 4));
        ASSERT_EQ(lines.size(), 32u);
        for (int x : {0, 31}) {
            EXPECT_EQ(pixel(lines[0], x), (std::vector<uint8_t>{c.block_row_0, 128, 96}));
            EXPECT_EQ(pixel(lines[16], x), (std::vector<uint8_t>{c.block_row_1, 128, 96}));
        }
    }
}

TEST(GenerateForeFromMask, AFullBlockTakesTheMeanOfItsPixels) {
    // Thinned mask all 255: each 16 x 16 block is the rounded mean.
    Raster image(32, 16, 8, 3);
    image.header.color_type = rst_color_type_ycbcr();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = image.line(y) + x * 3;
            p[0] = uint8_t(x < 16 ? (y * 16 + x) % 3 : 200); // 255 over 256 pixels
            p[1] = uint8_t(x < 16 ? 10 : (x + y) % 2);       // 0.5 rounds up
            p[2] = 7;
        }
    }
    const std::vector<std::vector<uint8_t>> full(16, std::vector<uint8_t>(32, 255));
    const std::vector<std::vector<uint8_t>> none(16, std::vector<uint8_t>(32, 0));
    const auto lines = read_all(RstGenerateForeFromMask::create(
        {kv::test::raster_reader(image), bytes_source(full), bytes_source(none)}, 16, 16));
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(pixel(lines[5], 3), (std::vector<uint8_t>{1, 10, 7}));
    EXPECT_EQ(pixel(lines[5], 20), (std::vector<uint8_t>{200, 1, 7}));
}

TEST(MakeBack, ABlockPageOf20x20HasTwoBlocksEachWayAndPaddingAsPaper) {
    // Columns 16-19 all masked: the right-hand blocks' paper is only the
    // padding beyond the image (columns 20-31), of the neutral colour.
    const Raster image = colour_page(20, 20, rst_color_type_itulab());
    Raster mask = empty_mask(20, 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 15; x < 20; ++x) { // the dilation widens it to 14-19
            kv::test::set_bit(mask, x, y);
        }
    }
    const auto lines = read_all(
        RstMakeBack::create(kv::test::raster_reader(image), kv::test::raster_reader(mask), 1));
    ASSERT_EQ(lines.size(), 20u);
    for (size_t y = 0; y < 20; ++y) {
        ASSERT_EQ(lines[y].size(), 60u);
        for (int x = 16; x < 20; ++x) {
            EXPECT_EQ(pixel(lines[y], x), (std::vector<uint8_t>{255, 128, 96})) << x << "," << y;
        }
        EXPECT_EQ(pixel(lines[y], 0), pixel({image.line(int(y)), image.line(int(y)) + 60}, 0))
            << "paper stays";
    }
}

TEST(GenerateBlockBackFromMask, AMaskedBlockAmongMaskedOnesTakesTheColourFromItsLeft) {
    // Four blocks of 4 x 4 in a row, all masked but block 0, which is mixed
    // (one masked pixel) on paper of gray 77. Block 1 takes it from its
    // mixed left neighbour, block 2 (no mixed neighbour) the colour carried
    // in from its left, block 3 likewise.
    std::vector<std::vector<uint8_t>> image(4, std::vector<uint8_t>(16, 77));
    std::vector<std::vector<uint8_t>> mask(4, std::vector<uint8_t>(16, 255));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            mask[size_t(y)][size_t(x)] = x == 1 && y == 1 ? 255 : 0;
            image[size_t(y)][size_t(x)] = uint8_t(70 + x + y);
        }
        for (int x = 4; x < 16; ++x) {
            image[size_t(y)][size_t(x)] = 3; // ink
        }
    }
    const auto lines = read_all(
        RstGenerateBlockBackFromMask::create(bytes_source(image), bytes_source(mask), 4, 4));
    ASSERT_EQ(lines.size(), 4u);
    // The mean of block 0's paper is 73.0 (3 + ... over 15 pixels); the first
    // paper pixel at distance 0 is (3, 0) = 73.
    EXPECT_EQ(lines[1][1], 73) << "the masked pixel of the mixed block";
    for (int x = 4; x < 16; ++x) {
        EXPECT_EQ(lines[2][size_t(x)], 73) << "column " << x;
    }
    // All masked and no paper anywhere: the colour carried in, neutral.
    const std::vector<std::vector<uint8_t>> ink(4, std::vector<uint8_t>(8, 3));
    const std::vector<std::vector<uint8_t>> all(4, std::vector<uint8_t>(8, 255));
    const auto masked =
        read_all(RstGenerateBlockBackFromMask::create(bytes_source(ink), bytes_source(all), 4, 4));
    EXPECT_EQ(masked[0], std::vector<uint8_t>(8, 255)) << "gray's neutral is 255";
}

TEST(ExpandMask, ALonePixelStaysAndTouchingPixelsGrowToSquares) {
    auto page = [](std::vector<std::string> rows) { return kv::test::bilevel(rows); };
    const Raster lone = page({"..........", "..........", "..........", "....#.....", "..........",
                              "..........", ".........."});
    const Raster pair = page({"..........", "..........", "..........", "....##....", "..........",
                              "..........", ".........."});
    const Raster grown = page({"..........", "..######..", "..######..", "..######..", "..######..",
                               "..######..", ".........."});
    struct Case {
        const Raster* in;
        const Raster* out;
    };
    for (const Case& c : {Case{&lone, &lone}, Case{&pair, &grown}}) {
        RstNodePtr widened(RstExpandMask::create(
            RstConvertBits1To8::create(kv::test::raster_reader(*c.in), 0, 255)));
        ASSERT_TRUE(widened);
        const auto lines = read_all(widened.release());
        ASSERT_EQ(lines.size(), 7u);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 10; ++x) {
                EXPECT_EQ(lines[size_t(y)][size_t(x)], kv::test::bit(*c.out, x, y) ? 255 : 0)
                    << x << "," << y;
            }
        }
    }
}

// Makers over sources that log what is asked of them.
struct Maker {
    const char* name;
    const RstColorType* type;
    std::function<RstRoot*(RstRoot*, RstRoot*)> create;
};

std::vector<Maker> makers() {
    return {
        {"fore, 16", rst_color_type_itulab(),
         [](RstRoot* i, RstRoot* m) { return RstMakeFore::create(i, m, 4); }},
        {"fore, 8", rst_color_type_ycbcr(),
         [](RstRoot* i, RstRoot* m) { return RstMakeFore::create(i, m, 1); }},
        {"back, mode 0", rst_color_type_itulab(),
         [](RstRoot* i, RstRoot* m) { return RstMakeBack::create(i, m, 0); }},
        {"back, mode 1", rst_color_type_itulab(),
         [](RstRoot* i, RstRoot* m) { return RstMakeBack::create(i, m, 1); }},
        {"back, mode 1, gray", rst_color_type_gray(),
         [](RstRoot* i, RstRoot* m) { return RstMakeBack::create(i, m, 1); }},
    };
}

TEST(LayerMakers, ReadTheImageAndTheMaskOnceInStep) {
    for (const Maker& maker : makers()) {
        SCOPED_TRACE(maker.name);
        auto image_log = std::make_shared<SourceLog>(), mask_log = std::make_shared<SourceLog>();
        const Raster image = colour_page(70, 75, maker.type);
        const Raster mask = kv::test::random_marks(70, 75, 11, 6);
        RstRoot* layer = maker.create(ScriptedLines::create(image, image_log),
                                      ScriptedLines::create(mask, mask_log));
        const auto lines = read_all(layer);
        EXPECT_EQ(lines.size(), 75u);
        for (const auto* log : {image_log.get(), mask_log.get()}) {
            EXPECT_EQ(log->resets, 0) << "no line read again";
            // The foreground reads no further than it needs: the lines below
            // its last block row repeat one image line.
            EXPECT_GE(log->reads, std::string(maker.name).rfind("fore", 0) == 0 ? 65 : 75);
            EXPECT_LE(log->reads, 75);
            for (size_t i = 0; i < log->lines.size(); ++i) {
                ASSERT_EQ(log->lines[i], int(i));
            }
        }
        EXPECT_TRUE(image_log->deleted && mask_log->deleted);
    }
}

TEST(LayerMakers, SkipThenReadEqualsReadingAsMany) {
    for (const Maker& maker : makers()) {
        const Raster image = colour_page(50, 70, maker.type);
        const Raster mask = kv::test::random_marks(50, 70, 17, 7);
        const auto all =
            read_all(maker.create(kv::test::raster_reader(image), kv::test::raster_reader(mask)));
        ASSERT_EQ(all.size(), 70u) << maker.name;
        for (uint32_t n : {1u, 5u, 15u, 16u, 17u, 33u, 47u, 64u, 69u}) {
            RstNodePtr layer(
                maker.create(kv::test::raster_reader(image), kv::test::raster_reader(mask)));
            auto* r = layer.as<RstRead>();
            std::vector<uint8_t> line(size_t(r->line_bytes()));
            if (n > 20) {
                ASSERT_GT(r->read(line.data()), 0); // skips from a line inside
                EXPECT_EQ(r->skip(n - 1), n - 1) << maker.name << ", skip " << n;
            } else {
                EXPECT_EQ(r->skip(n), n) << maker.name << ", skip " << n;
            }
            ASSERT_EQ(r->read(line.data()), int(all[n].size()));
            EXPECT_EQ(line, all[n]) << maker.name << ", line " << n;
            r->reset();
            ASSERT_GT(r->read(line.data()), 0);
            EXPECT_EQ(line, all[0]) << maker.name << ", after reset";
        }
    }
}

TEST(LayerMakers, Refusals) {
    struct Case {
        const char* name;
        std::function<RstRoot*(RstRoot*, RstRoot*)> create;
        const RstColorType* type;
        int image_width;
        int mask_bits;
        int code;
        std::string text;
    };
    const std::string fore = "RstMakeFore::create()", back = "RstMakeBack::create()";
    auto make_fore = [](RstRoot* i, RstRoot* m) { return RstMakeFore::create(i, m, 4); };
    auto mode = [](int32_t n) {
        return [n](RstRoot* i, RstRoot* m) { return RstMakeBack::create(i, m, n); };
    };
    const Case cases[] = {
        {"fore, RGB image", make_fore, rst_color_type_rgb(), 8, 1, RST_E_HEADER, fore},
        {"fore, widths differ", make_fore, rst_color_type_itulab(), 9, 1, RST_E_HEADER, fore},
        {"fore, 8-bit mask", make_fore, rst_color_type_itulab(), 8, 8, RST_E_HEADER, fore},
        {"back, mode 2", mode(2), rst_color_type_itulab(), 8, 1, RST_E_INVALID, back},
        {"back, mode -1", mode(-1), rst_color_type_itulab(), 8, 1, RST_E_INVALID, back},
        {"back, mode 0, YCbCr", mode(0), rst_color_type_ycbcr(), 8, 1, RST_E_HEADER, back},
        {"back, mode 1, RGB", mode(1), rst_color_type_rgb(), 8, 1, RST_E_HEADER, back},
        {"back, widths differ", mode(1), rst_color_type_itulab(), 9, 1, RST_E_HEADER, back},
        {"back, 8-bit mask", mode(0), rst_color_type_itulab(), 8, 8, RST_E_HEADER, back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image_log = std::make_shared<SourceLog>(), mask_log = std::make_shared<SourceLog>();
        RstRoot* image = ScriptedLines::create(colour_page(c.image_width, 8, c.type), image_log);
        Raster m(8, 8, c.mask_bits, 1);
        RstRoot* mask = ScriptedLines::create(m, mask_log);
        {
            StatusRecorder recorder;
            EXPECT_EQ(c.create(image, mask), nullptr);
            EXPECT_EQ(recorder.last(), std::make_pair(c.code, c.text));
        }
        EXPECT_FALSE(image_log->deleted || mask_log->deleted) << "both stay with the caller";
        image->end();
        mask->end();
    }
    StatusRecorder recorder;
    EXPECT_EQ(RstMakeFore::create(nullptr, nullptr, 4), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_INVALID, fore));
    EXPECT_EQ(RstMakeBack::create(nullptr, nullptr, 1), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_INVALID, back));
}

} // namespace
