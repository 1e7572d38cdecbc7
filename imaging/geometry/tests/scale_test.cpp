// The scaling passes and dispatchers on small rasters whose results follow
// from the formulas by hand.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_height_0d.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/geometry/scale_li.h"
#include "imaging/geometry/scale_pp.h"
#include "imaging/geometry/scale_width_nn.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;
using Values = std::vector<int>;
using Report = std::pair<int, std::string>;

// A raster of `samples` 8-bit samples per pixel with the values row by row.
Raster raster(int width, int height, const Values& values, int samples = 1) {
    // At 8 bits each value fills one byte, so values needs at most width x height x samples
    // entries; a longer list would write past the buffer. The cast keeps the low eight bits.
    Raster r(width, height, 8, samples);
    for (size_t i = 0; i < values.size(); ++i) {
        r.bytes[i] = uint8_t(values[i]);
    }
    return r;
}

// Returns the whole byte buffer, so at 8 bits there is one number per sample and a wrong output
// size also shows up as a mismatch.
Values values_of(const Raster& r) {
    return Values(r.bytes.begin(), r.bytes.end());
}

// Builds a node over a source of the raster, drains it and ends it.
template <class Make> Values scaled(const Raster& in, Make make) {
    // The pointer ends the outermost node when the helper returns. The null check is a non-fatal
    // expectation, so a refused node yields an empty list and the caller's comparison fails
    // instead of a null node being drained.
    RstNodePtr node(make(kv::test::raster_reader(in)));
    EXPECT_TRUE(node);
    return node ? values_of(kv::test::drain(node.get())) : Values{};
}

// Pixel x of a line is 10 x + 5, so that a copy tells its source.
Raster ramp(int width) {
    // Widths up to 26 keep the values distinct: pixel 25 is 255, and pixel 26 would wrap to 9.
    Values v;
    for (int x = 0; x < width; ++x) {
        v.push_back(10 * x + 5);
    }
    return raster(width, 1, v);
}

// Inverts the ramp, turning output values back into source columns: 25 becomes (25 - 5) / 10 = 2.
Values picks(const Values& v) {
    Values p;
    for (int x : v) {
        p.push_back((x - 5) / 10);
    }
    return p;
}

// Output pixel x takes the input column containing (x + 0.5) x from / to. For 3 to 5 the centres
// are 0.3, 0.9, 1.5, 2.1 and 2.7, hence 0, 0, 1, 2, 2. A negative width makes the same picks in
// reverse order: 5 to -2 has centres 1.25 and 3.75, hence 3, 1.
TEST(ScaleNN, WidthTakesThePixelUnderEachCellCentre) {
    struct Case {
        int from, to;
        Values take;
    } cases[] = {{4, 2, {1, 3}},        {2, 4, {0, 0, 1, 1}},  {3, 5, {0, 0, 1, 2, 2}},
                 {4, -4, {3, 2, 1, 0}}, {2, -4, {1, 1, 0, 0}}, {5, -2, {3, 1}}};
    for (const Case& c : cases) {
        Raster in = ramp(c.from);
        EXPECT_EQ(picks(scaled(in, [&](RstRoot* r) { return RstScaleWidthNN::create(r, c.to); })),
                  c.take)
            << c.from << " to " << c.to;
        // The dispatcher is given the source's own height of 1, so only the width changes and the
        // picks must equal those of the direct width pass.
        EXPECT_EQ(picks(scaled(in, [&](RstRoot* r) { return RstScaleNN::create(r, c.to, 1); })),
                  c.take);
    }
}

TEST(ScaleNN, OneBitAndMultiSampleMembers) {
    // 10 pixels 1011001110 to 3 take pixels 1, 5 and 8: 0, 0, 1.
    Raster bits(10, 1, 1, 1);
    // Pixels are packed from the most significant bit: 1011 0011, then 10 followed by six padding
    // bits.
    bits.bytes = {0xB3, 0x80};
    RstNodePtr node(RstScaleWidthNN::create(kv::test::raster_reader(bits), 3));
    Raster out = kv::test::drain(node.get());
    // Three 1-bit pixels fit in one byte, and the check on the whole byte also requires the unused
    // bits to be zero. It must be fatal because the next line indexes the buffer.
    ASSERT_EQ(out.bytes.size(), 1u);
    EXPECT_EQ(out.bytes[0], 0x20) << "low five bits 0";

    // Mirroring swaps whole pixels; the three samples inside each pixel keep their order.
    Raster rgb = raster(2, 1, {1, 2, 3, 4, 5, 6}, 3);
    EXPECT_EQ(scaled(rgb, [](RstRoot* r) { return RstScaleWidthNN::create(r, -2); }),
              (Values{4, 5, 6, 1, 2, 3}));
    // The middle cell's centre lies exactly between the two pixels and goes to the left one. In
    // 1/4096 steps, 8192 / 3 is cut to 2730, so the position is 1365 + 2730 = 4095, one short of
    // pixel 1.
    Raster cmyk = raster(2, 1, {1, 2, 3, 4, 5, 6, 7, 8}, 4);
    EXPECT_EQ(scaled(cmyk, [](RstRoot* r) { return RstScaleWidthNN::create(r, 3); }),
              (Values{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ScaleNN, PaletteKeptAndSixteenBitsRefused) {
    Raster pal = ramp(4);
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    RstNodePtr node(RstScaleNN::create(kv::test::raster_reader(pal), 2, 3));
    ASSERT_TRUE(node);
    // The header is copied from the node so that its colormap can be compared by address: the
    // output must share the input's object, not hold an equal copy.
    RstHeader h(*node.get());
    EXPECT_EQ(h.colormap.get(), pal.header.colormap.get());
    EXPECT_EQ(picks(values_of(kv::test::drain(node.get()))), (Values{1, 3, 1, 3, 1, 3}));

    StatusRecorder status;
    Raster wide(4, 1, 16, 1);
    // A refused create returns null and leaves the input with the caller, which therefore ends it
    // here.
    RstRoot* in = kv::test::raster_reader(wide);
    EXPECT_EQ(RstScaleWidthNN::create(in, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstScaleWidthNN::create()"));
    in->end();
}

TEST(ScaleHeight0D, LinesSelectedRepeatedAndSkipped) {
    struct Case {
        int from, to;
        Values lines;
    } cases[] = {{3, 2, {0, 2}}, {5, 3, {0, 2, 4}}, {2, 5, {0, 0, 0, 1, 1}}};
    for (const Case& c : cases) {
        // Each line is one pixel holding its own row number, so the drained values are the
        // selected row numbers.
        Values v;
        for (int y = 0; y < c.from; ++y) {
            v.push_back(y);
        }
        auto log = std::make_shared<SourceLog>();
        RstNodePtr node(RstScaleHeight0D::create(ScriptedLines::create(raster(1, c.from, v), log),
                                                 uint32_t(c.to), 0));
        ASSERT_TRUE(node);
        EXPECT_EQ(values_of(kv::test::drain(node.get())), c.lines) << c.from << " to " << c.to;
        if (c.to > c.from) {
            EXPECT_EQ(log->reads, c.from) << "every line read once";
        } else {
            EXPECT_EQ(log->reads, c.to) << "dropped lines are skipped, not read";
        }
    }

    Raster four = raster(1, 4, {0, 1, 2, 3});
    RstNodePtr a(RstScaleHeight0D::create(kv::test::raster_reader(four), 2, 0));
    auto* pass = static_cast<RstRead*>(a.get());
    uint8_t line[1];
    EXPECT_EQ(pass->skip(2), 2u);
    EXPECT_EQ(pass->read(line), 0) << "only two output lines exist";
    RstNodePtr b(RstScaleHeight0D::create(kv::test::raster_reader(four), 2, 0));
    pass = static_cast<RstRead*>(b.get());
    EXPECT_EQ(pass->read(line), 1);
    EXPECT_EQ(pass->skip(2), 1u);
}

// Run-length lines vary in size, so a repeated line has to report the length of the line it
// repeats. Doubling the height gives 24, 24, 36, 36, not one common maximum.
TEST(ScaleHeight0D, RunLengthLinesKeepTheirLengths) {
    RstHeader h(20, 2, 8, 1, rst_color_type_gray(), 16);
    std::vector<uint8_t> one(24, 0), two(36, 0);
    std::fill(one.begin() + 16, one.end(), 0xFF); // end entry's columns -1
    std::fill(two.begin() + 28, two.end(), 0xFF);
    RstNodePtr node(RstScaleHeight0D::create(ScriptedLines::create(h, {one, two}, nullptr), 4, 0));
    ASSERT_TRUE(node);
    auto lines = kv::test::drain_lines(node.get());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].size(), 24u);
    EXPECT_EQ(lines[1].size(), 24u);
    EXPECT_EQ(lines[2].size(), 36u);
    EXPECT_EQ(lines[3].size(), 36u);
}

// Each output centre is mapped to (x + 0.5) x from / to - 0.5 and blended between its two
// neighbours, clamped at the borders. For 0, 255 to 4 the positions are -0.25, 0.25, 0.75 and
// 1.25, giving 0, 63.75, 191.25 and 255 before rounding. Halves round up: 10 and 21 average to
// 15.5, hence 16.
TEST(ScaleLI, InterpolatedValues) {
    struct Case {
        Values in;
        int to;
        Values out;
    } cases[] = {{{0, 255}, 4, {0, 64, 191, 255}},
                 {{10, 21}, 1, {16}},
                 {{0, 100, 200}, 2, {25, 175}},
                 {{1, 2, 3, 4}, -4, {4, 3, 2, 1}},
                 {{0, 255}, -4, {255, 191, 64, 0}}};
    for (const Case& c : cases) {
        Raster in = raster(int(c.in.size()), 1, c.in);
        EXPECT_EQ(scaled(in, [&](RstRoot* r) { return RstScaleLI::create(r, c.to, 1); }), c.out);
        // The same along the height.
        Raster column = raster(1, int(c.in.size()), c.in);
        // Heights are unsigned, so the mirrored cases apply to the width alone.
        if (c.to > 0) {
            EXPECT_EQ(
                scaled(column,
                       [&](RstRoot* r) { return RstScaleHeightLI::create(r, uint32_t(c.to)); }),
                c.out);
        }
    }
    // A single input line has no second line to blend with, so every output line must repeat it.
    Raster one = raster(3, 1, {7, 8, 9});
    EXPECT_EQ(scaled(one, [](RstRoot* r) { return RstScaleLI::create(r, 3, 3); }),
              (Values{7, 8, 9, 7, 8, 9, 7, 8, 9}));
    Raster rgb = raster(2, 1, {0, 100, 255, 255, 0, 0}, 3);
    EXPECT_EQ(scaled(rgb, [](RstRoot* r) { return RstScaleWidthLI::create(r, 1); }),
              (Values{128, 50, 128}));
}

// A block mean is (sum + factor / 2) / factor in integers: 1 and 2 give (3 + 1) / 2 = 2, while 0,
// 0, 1 give (1 + 1) / 3 = 0. Samples left over after the last full block are dropped, so 99 has no
// effect.
TEST(ScaleIAR, BlockMeansAndSizes) {
    struct Case {
        Values in;
        uint32_t factor;
        Values out;
    } cases[] = {{{1, 2}, 2, {2}},
                 {{1, 1, 0}, 3, {1}},
                 {{0, 0, 1}, 3, {0}},
                 {{10, 20, 30, 40, 99}, 2, {15, 35}}};
    for (const Case& c : cases) {
        Raster in = raster(int(c.in.size()), 1, c.in);
        EXPECT_EQ(scaled(in, [&](RstRoot* r) { return RstScaleIAR::create(r, c.factor, 1); }),
                  c.out);
        Raster column = raster(1, int(c.in.size()), c.in);
        EXPECT_EQ(scaled(column, [&](RstRoot* r) { return RstScaleIAR::create(r, 1, c.factor); }),
                  c.out);
    }
    Raster rgb = raster(2, 1, {0, 10, 255, 1, 20, 255}, 3);
    EXPECT_EQ(scaled(rgb, [](RstRoot* r) { return RstScaleIAR::create(r, 2, 1); }),
              (Values{1, 15, 255}));
    // Sizes are divided in integers: 98 / 49 is 2, as 100 / 50 is.
    for (int width : {98, 100}) {
        Raster wide(width, 1, 8, 1);
        RstNodePtr node(RstScaleIAR::create(kv::test::raster_reader(wide), uint32_t(width / 2), 1));
        EXPECT_EQ(RstHeader(*node.get()).width, 2) << width;
    }
}

// The factors straddle the 16-bit limit: 257 x 255 is 65,535, which just fits, and 258 x 255 is
// 65,790, which does not.
TEST(ScaleIAR, WideSumsForLargeFactors) {
    // Factors past 257 lines need 32-bit sums; the means stay exact.
    for (uint32_t factor : {257u, 258u, 300u}) {
        Values v;
        for (uint32_t y = 0; y < 2 * factor; ++y) {
            v.push_back(int((y * 37 + 11) % 256));
        }
        // The reference means are computed apart from the passes with a 32-bit sum and the same
        // rounding. Two blocks are used so that a sum not reset between them would show.
        Values expect;
        for (uint32_t block = 0; block < 2; ++block) {
            uint32_t sum = 0;
            for (uint32_t y = block * factor; y < (block + 1) * factor; ++y) {
                sum += uint32_t(v[y]);
            }
            expect.push_back(int((sum + factor / 2) / factor));
        }
        Raster column = raster(1, int(2 * factor), v);
        EXPECT_EQ(scaled(column, [&](RstRoot* r) { return RstScaleIAR::create(r, 1, factor); }),
                  expect)
            << factor;
        Raster row = raster(int(2 * factor), 1, v);
        EXPECT_EQ(scaled(row, [&](RstRoot* r) { return RstScaleIAR::create(r, factor, 1); }),
                  expect)
            << factor;
    }
}

TEST(ScaleIAR, FactorOneAndRefusals) {
    StatusRecorder status;
    Raster wide(4, 2, 16, 1);
    wide.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 16));
    RstRoot* in = kv::test::raster_reader(wide);
    // Factor one in both directions returns the input itself, ahead of any check of depth or
    // palette.
    EXPECT_EQ(RstScaleIAR::create(in, 1, 1), in) << "even a paletted 16-bit input";
    EXPECT_EQ(RstScaleIAR::create(in, 0, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstScaleIAR::create()"));
    in->end();

    Raster two = raster(4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    in = kv::test::raster_reader(two);
    // Two lines cannot fill one block of three, so the output would have no lines. The report
    // looked for carries the height pass's name, not the dispatcher's.
    EXPECT_EQ(RstScaleIAR::create(in, 1, 3), nullptr);
    EXPECT_TRUE(status.saw(-2, "RstScaleHeightIAR::create()"));
    EXPECT_EQ(RstScaleWidthIAR::create(in, 5), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstScaleWidthIAR::create()"));
    in->end();
}

// Each output pixel is the mean of the input it covers, weighted by overlap. For 0, 255, 0 to 4
// each cell is 0.75 wide; the second spans 0.75 to 1.5 and holds 0.5 of the white pixel, so 255 x
// 0.5 / 0.75 = 170. Unlike interpolation, 0, 255 to 4 stays sharp because no cell crosses an edge.
TEST(ScalePP, AreaWeightedValues) {
    struct Case {
        Values in;
        int to;
        Values out;
    } cases[] = {
        {{0, 255}, 4, {0, 0, 255, 255}},         {{0, 255, 0}, 4, {0, 170, 170, 0}},
        {{0, 255, 0}, 5, {0, 85, 255, 85, 0}},   {{0, 0, 255}, 2, {0, 170}},
        {{0, 255, 255, 0, 0}, 3, {102, 204, 0}}, {{10, 20, 30, 40, 50}, -5, {50, 40, 30, 20, 10}}};
    for (const Case& c : cases) {
        Raster in = raster(int(c.in.size()), 1, c.in);
        EXPECT_EQ(scaled(in, [&](RstRoot* r) { return RstScalePP::create(r, c.to, 1); }), c.out)
            << "width " << c.to;
        if (c.to > 0) {
            Raster column = raster(1, int(c.in.size()), c.in);
            EXPECT_EQ(scaled(column,
                             [&](RstRoot* r) { return RstScalePP::create(r, 1, uint32_t(c.to)); }),
                      c.out)
                << "height " << c.to;
        }
    }
}

// An exact positive division goes to block averaging, other reductions to the PPR classes and
// enlargements to the PPE classes. Width -3 divides 6 exactly too, but its mirroring sends it to
// PPR.
TEST(ScalePP, MethodChosenBySizes) {
    Raster six(6, 4, 8, 1);
    struct Case {
        RstRoot* (*make)(RstRoot*);
        bool (*is)(RstRoot*);
    } cases[] = {
        {[](RstRoot* r) { return RstScaleWidthPP::create(r, 3); },
         [](RstRoot* n) {
             // The cast gives null for another class and for a null node, so a refused create
             // fails the case without being dereferenced.
             auto* iar = dynamic_cast<RstScaleWidthIAR*>(n);
             return iar && iar->factor() == 2;
         }},
        {[](RstRoot* r) { return RstScaleWidthPP::create(r, -3); },
         [](RstRoot* n) { return dynamic_cast<RstScaleWidthPPR*>(n) != nullptr; }},
        {[](RstRoot* r) { return RstScaleWidthPP::create(r, 7); },
         [](RstRoot* n) { return dynamic_cast<RstScaleWidthPPE*>(n) != nullptr; }},
        {[](RstRoot* r) { return RstScaleHeightPP::create(r, 2); },
         [](RstRoot* n) { return dynamic_cast<RstScaleHeightIAR*>(n) != nullptr; }},
        {[](RstRoot* r) { return RstScaleHeightPP::create(r, 3); },
         [](RstRoot* n) { return dynamic_cast<RstScaleHeightPPR*>(n) != nullptr; }},
        {[](RstRoot* r) { return RstScaleHeightPP::create(r, 5); },
         [](RstRoot* n) { return dynamic_cast<RstScaleHeightPPE*>(n) != nullptr; }},
    };
    int i = 0;
    for (const Case& c : cases) {
        RstNodePtr node(c.make(kv::test::raster_reader(six)));
        EXPECT_TRUE(c.is(node.get())) << "case " << i++;
    }
}

TEST(ScaleDispatch, SameSizeMirrorsAndPassOrder) {
    Raster page = kv::test::make_raster_page(9, 7, 3);
    for (auto make : {RstScaleNN::create, RstScaleLI::create, RstScalePP::create}) {
        RstRoot* in = kv::test::raster_reader(page);
        // With nothing to do the dispatcher adds no node, so ending the input ends everything.
        EXPECT_EQ(make(in, 9, 7), in);
        in->end();
        // A negative width of the same magnitude mirrors without resizing.
        Raster mirrored =
            kv::test::drain(RstNodePtr(make(kv::test::raster_reader(page), -9, 7)).get());
        // Column x must hold the pixel from column 8 - x with its samples in the original order,
        // and rows must not move.
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(mirrored.line(y)[3 * x + c], page.line(y)[3 * (8 - x) + c]);
                }
            }
        }
        // A shrinking height puts the height pass under the width pass.
        RstNodePtr down(make(kv::test::raster_reader(page), 5, 3));
        // The class of the outermost node reveals the order. From 7 lines to 3 the height pass
        // runs first and the width pass sees only 3 lines; from 7 to 8 the width pass runs first,
        // on 7 lines instead of 8.
        EXPECT_TRUE(dynamic_cast<RstScaleWidth*>(down.get()));
        RstNodePtr up(make(kv::test::raster_reader(page), 5, 8));
        EXPECT_TRUE(dynamic_cast<RstScaleHeight*>(up.get()));
    }
}

TEST(ScaleDispatch, Refusals) {
    StatusRecorder status;
    Raster gray = raster(2, 2, {0, 1, 2, 3});
    RstRoot* in = kv::test::raster_reader(gray);
    struct Case {
        RstRoot* node;
        Report report;
    } cases[] = {
        {RstScaleLI::create(in, 0, 2), {-2, "RstScaleLI::create()"}},
        {RstScaleLI::create(nullptr, 2, 2), {-2, "RstScaleLI::create()"}},
        {RstScaleNN::create(in, 2, 0), {-2, "RstScaleNN::create()"}},
        {RstScalePP::create(in, 0, 1), {-2, "RstScalePP::create()"}},
        {RstScaleIAR::create(in, 2, 0), {-2, "RstScaleIAR::create()"}},
    };
    // All the creates ran while the array was being built, so each report is searched for in the
    // record instead of being taken as the last one.
    for (const Case& c : cases) {
        EXPECT_EQ(c.node, nullptr);
        EXPECT_TRUE(status.saw(c.report.first, c.report.second)) << c.report.second;
    }
    in->end();

    // A palette in the interpolating methods whenever the size changes.
    Raster pal = ramp(4);
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    in = kv::test::raster_reader(pal);
    for (auto make : {RstScaleLI::create, RstScalePP::create}) {
        // Clearing makes the front report the first one of this method. At an unchanged size the
        // palette is accepted and the same input comes back.
        status.clear();
        EXPECT_EQ(make(in, 2, 1), nullptr);
        EXPECT_EQ(status.reports().front().first, -3);
        EXPECT_EQ(make(in, 4, 1), in);
    }
    in->end();

    RstHeader nbit(8, 1, 8, 1, rst_color_type_gray(), 16);
    RstHeader runs(8, 1, 1, 1, rst_color_type_gray_reverse(), 15);
    in = ScriptedLines::create(nbit, {std::vector<uint8_t>(12, 0xFF)}, nullptr);
    // The dispatcher refuses 8-bit run-length lines, although the line-selecting height pass takes
    // them.
    EXPECT_EQ(RstScaleNN::create(in, 4, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstScaleNN::create()"));
    in->end();
    // Run-length lines are scaled as they are.
    in = ScriptedLines::create(runs, {kv::test::runs_line({{1, 2}})}, nullptr);
    RstRoot* scaled = RstScaleNN::create(in, 4, 1);
    ASSERT_NE(scaled, nullptr);
    std::vector<uint8_t> line(size_t(static_cast<RstRead*>(scaled)->line_bytes()));
    int n = static_cast<RstRead*>(scaled)->read(line.data());
    // The run covers columns 1 up to but not including 3. Halved, that is 0.5 to 1.5, and both
    // bounds round up to 1 and 2, leaving the single column 1.
    EXPECT_EQ(kv::test::dump_runs(line.data(), n), "{1,1}");
    // The accepted input now hangs under the scaling node, so only the outer node is ended.
    scaled->end();
}

TEST(ScaleDispatch, SizesPastThe32BitPositions) {
    // 600,000 x 4096 does not fit 32 bits; the picks must still be right.
    const int width = 600000;
    // 600,000 x 4096 is 2,457,600,000, above the signed 32-bit maximum of 2,147,483,647. Values
    // repeat every 251 columns, so a pick that is off by one column changes the result; the
    // expected samples are 102, 55 and 8.
    Raster line(width, 1, 8, 1);
    for (int x = 0; x < width; ++x) {
        line.bytes[size_t(x)] = uint8_t(x % 251);
    }
    EXPECT_EQ(scaled(line, [](RstRoot* r) { return RstScaleNN::create(r, 3, 1); }),
              (Values{100000 % 251, 300000 % 251, 500000 % 251}));
    // 255 x the step of 3,000 pixels to one passes 2^31 in the area sums.
    Raster white(3000, 1, 8, 1);
    std::fill(white.bytes.begin(), white.bytes.end(), 255);
    // The negative width matters: 3,000 to 1 divides exactly and would go to block averaging,
    // while -1 reaches the area-weighting pass whose sums are to be tested.
    EXPECT_EQ(scaled(white, [](RstRoot* r) { return RstScalePP::create(r, -1, 1); }), Values{255});
    Raster tall(1, 3000, 8, 1);
    std::fill(tall.bytes.begin(), tall.bytes.end(), 255);
    // The pass is created directly at a ratio barely below one, and only the line count is
    // checked: all 2,999 lines must come out.
    EXPECT_EQ(scaled(tall, [](RstRoot* r) { return RstScaleHeightPPR::create(r, 2999); }).size(),
              2999u);
}

} // namespace
