// The height reduction's kernels and cell mean against the plain formula:
// the mean over every sum a cell can have for representative steps, each
// kernel set over a table of line lengths, alignments and steps, and the
// whole pass over pages (run the binary with RST_PORTABLE=1 to hold the pass
// to the portable kernels).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_pp.h"
#include "imaging/geometry/scale_pp_kernels.h"
#include "tests/support/portable_switch.h"
#include "tests/support/raster_rig.h"

namespace {

// floor((2 sum + span) / (2 span)): the sum over the span rounded half up.
uint64_t exact_mean(uint64_t sum, uint64_t span) {
    return (2 * sum + span) / (2 * span);
}

// Cells of 16, 16.04 (the thumbnail of a 200 dpi page), 7.3, 1.5 and 255
// lines, and the edges of the mean's forms: the smallest reduction, the last
// span of the 48-bit reciprocal, the largest of the 32-bit sums.
const uint64_t kSpans[] = {65536,  65700,  29901, 6144, 1044480, 4097,
                           524287, 524288, 65537, 4099, 16777215};

std::vector<const RstScalePPKernels*> kernel_sets() {
    std::vector<const RstScalePPKernels*> sets{&rst_scale_pp_portable_kernels(),
                                               &rst_scale_pp_kernels()};
    if (const RstScalePPKernels* avx2 = rst_scale_pp_avx2_kernels()) {
        sets.push_back(avx2);
    }
    return sets;
}

TEST(ScalePPKernels, CellMeanEqualsTheRoundedQuotientOverEverySum) {
    for (uint64_t span : kSpans) {
        const RstCellMean mean(span);
        // The lane form is exact by construction wherever it is offered;
        // below 2^23 units it always is.
        if (span < (uint64_t(1) << 23)) {
            ASSERT_TRUE(mean.has_lanes()) << span;
        }
        const uint64_t top = 255 * span;
        size_t wrong = 0;
        uint64_t first_wrong = 0;
        auto check = [&](uint64_t s) {
            const uint64_t want = exact_mean(s, span);
            if (mean(s) != want || (mean.has_lanes() && mean.lane(uint32_t(s)) != want)) {
                first_wrong = wrong++ == 0 ? s : first_wrong;
            }
        };
        // Every sum where that stays quick, else every sum within 40 of the
        // places the mean steps and of the ends.
        if (span <= 65700) {
            for (uint64_t s = 0; s <= top; ++s) {
                check(s);
            }
        } else {
            for (uint64_t q = 0; q <= 256; ++q) {
                const int64_t step_at = int64_t(q * span) - int64_t(span / 2);
                for (int64_t d = -40; d <= 40; ++d) {
                    const int64_t s = step_at + d;
                    if (s >= 0 && uint64_t(s) <= top) {
                        check(uint64_t(s));
                    }
                }
            }
            check(top);
        }
        EXPECT_EQ(wrong, 0u) << "span " << span << ", first at sum " << first_wrong;
    }
}

TEST(ScalePPKernels, LaneFormOnlyWhereItIsExact) {
    // Every sampled span below 2^23 units (cells of 2048 lines) has it;
    // spans whose sums pass 32 bits never do, and the wide form still rounds
    // them right.
    for (uint64_t span = 4097; span < (uint64_t(1) << 23); span += 9973) {
        EXPECT_TRUE(RstCellMean(span).has_lanes()) << span;
    }
    for (uint64_t span : {uint64_t(16843010), uint64_t(1) << 26, uint64_t(1) << 33}) {
        const RstCellMean mean(span);
        EXPECT_FALSE(mean.has_lanes()) << span;
        for (uint64_t s :
             {uint64_t(0), span / 2 - 1, span / 2, 100 * span + span / 2, 255 * span}) {
            EXPECT_EQ(mean(s), exact_mean(s, span)) << span << " " << s;
        }
    }
}

// One cell as the reduction builds it: a weighted first line, whole lines
// and a weighted last one, through the kernel set, against the formula.
struct Cell {
    uint64_t span;
    uint32_t offset; // where the cell starts inside its first line
};

TEST(ScalePPKernels, EveryKernelSetBuildsCellsAsTheFormula) {
    const size_t lengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 63, 100, 318, 1037};
    const Cell cells[] = {{65536, 0},    {65700, 1234}, {29901, 4095}, {6144, 2048},
                          {1044480, 17}, {4097, 4095},  {65536, 1}};
    std::mt19937 rng(11);
    for (const RstScalePPKernels* k : kernel_sets()) {
        for (size_t n : lengths) {
            for (size_t align = 0; align < 4; ++align) {
                for (const Cell& c : cells) {
                    for (int style = 0; style < 2; ++style) {
                        const uint32_t head = 4096 - c.offset;
                        const uint64_t end = c.offset + c.span;
                        const size_t whole_lines = size_t(end >> 12) - 1;
                        const uint32_t tail = uint32_t(end & 0xFFF);
                        // Lines of the cell, the first and the last included;
                        // style 1 is all 255, the largest totals.
                        std::vector<std::vector<uint8_t>> lines(whole_lines + 2);
                        for (auto& l : lines) {
                            l.resize(n + align);
                            for (uint8_t& b : l) {
                                b = style ? 255 : uint8_t(rng());
                            }
                        }
                        std::vector<uint32_t> sums(n + align, 7);
                        std::vector<uint16_t> whole(n + align, 9);
                        std::vector<uint8_t> out(n + align + 1, 0xA5);
                        k->start_cells(sums.data() + align, whole.data() + align,
                                       lines[0].data() + align, head, n);
                        for (size_t l = 1; l <= whole_lines; ++l) {
                            k->add_line(whole.data() + align, lines[l].data() + align, n);
                        }
                        const RstCellMean mean(c.span);
                        k->finish_cells(sums.data() + align, whole.data() + align,
                                        lines.back().data() + align, tail, mean, out.data() + align,
                                        n);
                        for (size_t j = 0; j < n; ++j) {
                            uint64_t s = uint64_t(lines[0][align + j]) * head +
                                         uint64_t(lines.back()[align + j]) * tail;
                            for (size_t l = 1; l <= whole_lines; ++l) {
                                s += uint64_t(lines[l][align + j]) << 12;
                            }
                            ASSERT_EQ(out[align + j], exact_mean(s, c.span))
                                << k->name << " n " << n << " align " << align << " span " << c.span
                                << " at " << j;
                        }
                        // Nothing written outside the line.
                        for (size_t j = 0; j < align; ++j) {
                            ASSERT_EQ(out[j], 0xA5) << k->name;
                        }
                        ASSERT_EQ(out[align + n], 0xA5) << k->name << " n " << n;
                    }
                }
            }
        }
    }
}

TEST(ScalePPKernels, WholeLineCountsWrapAsSixteenBits) {
    for (const RstScalePPKernels* k : kernel_sets()) {
        for (size_t n : {size_t(5), size_t(32), size_t(77)}) {
            std::vector<uint16_t> whole(n), want(n);
            std::vector<uint8_t> in(n);
            for (size_t j = 0; j < n; ++j) {
                whole[j] = uint16_t(65535 - j * 3);
                in[j] = uint8_t(j * 37);
                want[j] = uint16_t(whole[j] + in[j]);
            }
            k->add_line(whole.data(), in.data(), n);
            EXPECT_EQ(whole, want) << k->name << " " << n;
        }
    }
}

// The kernels run unless the switch holds the library to its portable forms.
TEST(ScalePPKernels, ChosenSetFollowsProcessorAndSwitch) {
    const RstScalePPKernels* avx2 = rst_scale_pp_avx2_kernels();
    const RstScalePPKernels* best = avx2 ? avx2 : &rst_scale_pp_portable_kernels();
    kv::test::for_each_portable_switch("RST_COLOR_PORTABLE", [&](bool forced) {
        EXPECT_EQ(&rst_scale_pp_choose_kernels(), forced ? &rst_scale_pp_portable_kernels() : best)
            << rst_scale_pp_choose_kernels().name;
    });
    EXPECT_EQ(&rst_scale_pp_kernels(), &rst_scale_pp_choose_kernels())
        << rst_scale_pp_kernels().name;
}

// The pass over whole pages against the formula, cell by cell.
TEST(ScalePPKernels, HeightReductionEqualsTheFormula) {
    struct Case {
        int width, samples, from, to;
    } cases[] = {
        {106, 3, 2200, 137}, // the thumbnail of a 200 dpi page: 16.06 lines a cell
        {37, 3, 160, 10},    // 16 lines, by the reducing pass itself
        {50, 1, 73, 10},     // 7.3
        {21, 4, 3, 2},       // 1.5
        {33, 3, 510, 2},     // 255
        {19, 1, 1000, 3},    // 333: whole lines flushed in the 32-bit sums
        {5, 3, 8200, 2},     // 4100: the 64-bit sums
    };
    for (const Case& c : cases) {
        const kv::test::Raster page = kv::test::make_raster_page(c.width, c.from, c.samples, 3);
        RstNodePtr node(RstScaleHeightPPR::create(kv::test::raster_reader(page), uint32_t(c.to)));
        ASSERT_TRUE(node);
        const kv::test::Raster out = kv::test::drain(node.get());
        ASSERT_EQ(out.header.height, c.to);
        const uint64_t step = (uint64_t(c.from) << 12) / uint64_t(c.to);
        const size_t bytes = size_t(c.width) * size_t(c.samples);
        for (int i = 0; i < c.to; ++i) {
            const uint64_t phase = uint64_t(i) * step;
            const uint64_t k = phase >> 12;
            const uint64_t e = phase + step;
            for (size_t j = 0; j < bytes; ++j) {
                uint64_t s = uint64_t(page.line(int(k))[j]) * (((k + 1) << 12) - phase);
                for (uint64_t l = k + 1; l < (e >> 12); ++l) {
                    s += uint64_t(page.line(int(l))[j]) << 12;
                }
                if ((e & 0xFFF) != 0) {
                    s += uint64_t(page.line(int(e >> 12))[j]) * (e & 0xFFF);
                }
                ASSERT_EQ(out.line(i)[j], exact_mean(s, step))
                    << c.from << " to " << c.to << " row " << i << " byte " << j;
            }
        }
    }
}

// The width pass in 32-bit sums (and 64-bit beyond them) against the
// formula: each output pixel covers [left, right) of the line in 1/4096
// units, mirrored lines from the right end.
TEST(ScalePPKernels, WidthReductionEqualsTheFormula) {
    struct Case {
        int from, to, samples;
    } cases[] = {
        {1700, 106, 3}, {1700, -106, 3}, {160, 10, 1}, {73, 10, 4},  {73, -10, 1},
        {3, 2, 3},      {510, 2, 3},     {9, 7, 4},    {8200, 2, 1}, {8200, -3, 3},
    };
    for (const Case& c : cases) {
        const kv::test::Raster page = kv::test::make_raster_page(c.from, 3, c.samples, 5);
        RstNodePtr node(RstScaleWidthPPR::create(kv::test::raster_reader(page), c.to));
        ASSERT_TRUE(node);
        const kv::test::Raster out = kv::test::drain(node.get());
        const int count = std::abs(c.to);
        ASSERT_EQ(out.header.width, c.to < 0 ? -c.to : c.to);
        const int64_t span = int64_t(c.from) << 12;
        const int64_t step = span / count;
        for (int y = 0; y < 3; ++y) {
            for (int i = 0; i < count; ++i) {
                const int64_t left = c.to < 0 ? span - (i + 1) * step : i * step;
                const int64_t right = left + step;
                for (int ch = 0; ch < c.samples; ++ch) {
                    uint64_t s = 0;
                    for (int64_t x = left >> 12; x <= (right - 1) >> 12; ++x) {
                        const int64_t from = std::max(left, x << 12);
                        const int64_t to = std::min(right, (x + 1) << 12);
                        s += uint64_t(to - from) * page.line(y)[x * c.samples + ch];
                    }
                    ASSERT_EQ(out.line(y)[i * c.samples + ch], exact_mean(s, uint64_t(step)))
                        << c.from << " to " << c.to << " pixel " << i << " sample " << ch;
                }
            }
        }
    }
}

// The three-sample width kernel of every set: cells of 16.04, 16, 7.3, 1.5,
// 1.01 and 255 pixels, mirrored too, against the area formula; the line has
// the four spare bytes the pass gives it, set to a value that would show.
TEST(ScalePPKernels, EveryKernelSetReducesColourLinesAsTheFormula) {
    struct Case {
        int from, to;
    } cases[] = {{1700, 106}, {1700, -106}, {160, 10}, {73, 10},  {73, -10},
                 {3, 2},      {101, 100},   {510, 2},  {510, -2}, {17, 1}};
    std::mt19937 rng(23);
    for (const RstScalePPKernels* k : kernel_sets()) {
        for (const Case& c : cases) {
            std::vector<uint8_t> in(size_t(c.from) * 3 + 4, 0xEE);
            for (size_t j = 0; j < size_t(c.from) * 3; ++j) {
                in[j] = uint8_t(rng());
            }
            std::vector<uint32_t> coverage;
            ASSERT_TRUE(RstScaleWidthPPR::make_table(uint32_t(c.from), c.to, coverage));
            const int count = std::abs(c.to);
            const int64_t span = int64_t(c.from) << 12;
            const int64_t step = span / c.to;
            const RstCellMean mean(uint64_t(std::llabs(step)));
            ASSERT_TRUE(mean.has_lanes());
            std::vector<uint8_t> out(size_t(count) * 3 + 1, 0xA5);
            k->width_cells3(in.data(), coverage.data(), step < 0 ? span + step : 0, step,
                            uint32_t(count), mean, out.data());
            const int64_t cell = std::llabs(step);
            for (int i = 0; i < count; ++i) {
                const int64_t left = c.to < 0 ? span - (i + 1) * cell : i * cell;
                for (int ch = 0; ch < 3; ++ch) {
                    uint64_t s = 0;
                    for (int64_t x = left >> 12; x <= (left + cell - 1) >> 12; ++x) {
                        const int64_t from = std::max(left, x << 12);
                        const int64_t to = std::min(left + cell, (x + 1) << 12);
                        s += uint64_t(to - from) * in[size_t(x) * 3 + size_t(ch)];
                    }
                    ASSERT_EQ(out[size_t(i) * 3 + size_t(ch)], exact_mean(s, uint64_t(cell)))
                        << k->name << " " << c.from << " to " << c.to << " pixel " << i;
                }
            }
            ASSERT_EQ(out.back(), 0xA5) << k->name;
        }
    }
}

// Run by the next test, once held to the portable kernels and once not: the
// pixel-proportional reduction of pages, the thumbnail's included.
TEST(ScalePPKernels, PagesChild) {
    if (kv::test::portable_child_output().empty()) {
        GTEST_SKIP() << "run by PortableSwitchKeepsThePagesBytes";
    }
    struct Case {
        int width, height, samples;
        int32_t to_width;
        uint32_t to_height;
    } cases[] = {{1700, 2200, 3, 106, 137}, {301, 211, 1, 37, 23}, {97, 64, 4, 13, 9}};
    std::vector<uint8_t> bytes;
    for (const Case& c : cases) {
        const kv::test::Raster page = kv::test::make_raster_page(c.width, c.height, c.samples, 5);
        RstNodePtr node(RstScalePP::create(kv::test::raster_reader(page), c.to_width, c.to_height));
        ASSERT_TRUE(node);
        const kv::test::Raster out = kv::test::drain(node.get());
        bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
    }
    kv::test::write_portable_child_output(rst_scale_pp_kernels().name, bytes);
}

TEST(ScalePPKernels, PortableSwitchKeepsThePagesBytes) {
    kv::test::expect_same_bytes_held_portable("ScalePPKernels.PagesChild");
}

} // namespace
