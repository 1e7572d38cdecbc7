// The white-paper text finder's pieces: the stroke matcher's position
// behind its input and its skip, the line extraction on thin lines and
// uniform pages, refusals, and the strips of the finder.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/extract_line.h"
#include "imaging/mrc/yorve_for_tresk.h"
#include "imaging/mrc/yorve_pattern_match.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;

// Typed as lightness, the colour type RstTresk::create() gives the channel its text finder reads.
Raster gray_page(int width, int height, uint8_t value) {
    Raster page(width, height, 8, 1);
    page.header.color_type = rst_color_type_lstar();
    std::fill(page.bytes.begin(), page.bytes.end(), value);
    return page;
}

// Strokes of several widths over noisy paper.
Raster strokes(int width, int height, uint32_t seed) {
    // The standard fixes the sequence of mt19937, so a seed gives the same page on any platform
    // and a failure can be repeated.
    Raster page = gray_page(width, height, 0);
    std::mt19937 rng(seed);
    for (uint8_t& v : page.bytes) {
        // Paper stays at 0 to 29 and ink at 200 to 249, so noise cannot pass for a stroke.
        v = uint8_t(rng() % 30);
    }
    // The number of strokes follows the area: 81 on a 64 x 64 page, 4 on 20 x 12.
    for (int i = 0; i < width * height / 50; ++i) {
        const int x = int(rng() % uint32_t(width)), y = int(rng() % uint32_t(height));
        const int thick = 1 + int(rng() % 3), length = 4 + int(rng() % 12);
        const bool across = rng() % 2;
        for (int t = 0; t < length; ++t) {
            for (int d = 0; d < thick; ++d) {
                const int px = across ? x + t : x + d, py = across ? y + d : y + t;
                // Strokes start inside the page and grow right and down, so these two tests are
                // enough to clip them.
                if (px < width && py < height) {
                    page.line(py)[px] = uint8_t(200 + rng() % 50);
                }
            }
        }
    }
    return page;
}

RstRoot* matcher(RstRoot* input, int kind) {
    // Static, so that the address handed to the matcher stays valid after this function returns.
    static const uint8_t border = 0;
    // One flag picks both the template and its parameters, so the two cannot be mixed; a kind
    // other than 1 falls to the thick pair.
    const bool thin = kind == 1;
    return RstYorvePatternMatch::create(
        input,
        thin ? &RstYorvePatternMatch::thin_template() : &RstYorvePatternMatch::thick_template(),
        &border, thin ? RstYorvePatternMatch::thin_param() : RstYorvePatternMatch::thick_param());
}

std::vector<std::vector<uint8_t>> rows_of(const Raster& r) {
    std::vector<std::vector<uint8_t>> rows;
    for (int y = 0; y < r.header.height; ++y) {
        rows.emplace_back(r.line(y), r.line(y) + r.line_bytes);
    }
    return rows;
}

TEST(YorvePatternMatch, DeliversRowZeroOnceKindMoreRowsAreMatched) {
    // The template reaches anchor rows below the row it matches: thin 2,
    // thick 3. Row 0 comes after rows 0 ... kind are matched.
    struct Case {
        int kind;
        int lines_read;
    };
    // Kind 1 must match rows 0 and 1, and row 1 reaches down to row 3: four reads. Kind 2 must
    // match rows 0 to 2, and row 2 reaches row 5: six reads. The page has 12 lines, so its end
    // cuts neither count short.
    for (const Case& c : {Case{1, 2 + 2}, Case{2, 3 + 3}}) {
        SCOPED_TRACE(c.kind);
        const Raster page = strokes(20, 12, 3);
        auto log = std::make_shared<SourceLog>();
        RstNodePtr node(matcher(ScriptedLines::create(page.header, rows_of(page), log), c.kind));
        ASSERT_TRUE(node);
        std::vector<uint8_t> line(20);
        ASSERT_EQ(node.as<RstRead>()->read(line.data()), 20);
        EXPECT_EQ(log->reads, c.lines_read);
    }
}

TEST(YorvePatternMatch, SkipLeavesItWhereReadsWould) {
    for (int kind : {1, 2}) {
        // Skips of 1 and 2 rows fall within the lines the matcher holds ahead of its output; 40
        // goes far past them.
        for (uint32_t k : {1u, 2u, 5u, 40u}) {
            SCOPED_TRACE(std::to_string(kind) + " skip " + std::to_string(k));
            const Raster page = strokes(64, 64, 11);
            RstNodePtr read(matcher(kv::test::raster_reader(page), kind));
            RstNodePtr skipped(matcher(kv::test::raster_reader(page), kind));
            ASSERT_TRUE(read && skipped);
            std::vector<uint8_t> want(64), got(64);
            // One read more than k, so `want` ends as row k, the row the other matcher must give
            // after skip(k).
            for (uint32_t i = 0; i <= k; ++i) {
                ASSERT_EQ(read.as<RstRead>()->read(want.data()), 64);
            }
            ASSERT_EQ(skipped.as<RstRead>()->skip(k), k);
            ASSERT_EQ(skipped.as<RstRead>()->read(got.data()), 64);
            EXPECT_EQ(got, want);
            // And on to the end in step.
            for (uint32_t y = k + 1; y < 64; ++y) {
                ASSERT_EQ(read.as<RstRead>()->read(want.data()), 64);
                ASSERT_EQ(skipped.as<RstRead>()->read(got.data()), 64);
                ASSERT_EQ(got, want) << "row " << y;
            }
            EXPECT_EQ(skipped.as<RstRead>()->read(got.data()), 0);
        }
    }
}

TEST(ExtractLine, ThinTemplateFindsOnePixelLines) {
    for (uint8_t paper : {uint8_t(0), uint8_t(10)}) {
        SCOPED_TRACE(int(paper));
        Raster page = gray_page(80, 80, paper);
        // Both lines run from 10 to 69 and cross at column 55 of row 30.
        for (int i = 10; i < 70; ++i) {
            page.line(30)[i] = 255; // across
            page.line(i)[55] = 255; // down
        }
        RstNodePtr lines(RstExtractLine::create(kv::test::raster_reader(page), 2, 1, 0));
        ASSERT_TRUE(lines);
        const Raster out = kv::test::drain(lines.get());
        ASSERT_EQ(out.header.width, 80);
        ASSERT_EQ(out.header.height, 80);
        // Six pixels at either end of the lines are not judged, 10 to 15 and 64 to 69, where a
        // template may reach past the stroke.
        for (int i = 16; i < 64; ++i) {
            EXPECT_EQ(out.line(30)[i], 255) << "across at " << i;
            EXPECT_EQ(out.line(i)[55], 255) << "down at " << i;
        }
        // Far from both lines nothing is found.
        EXPECT_EQ(out.line(5)[5], 0);
        // Row 70 is just below the end of the upright line, but 35 columns to its left.
        EXPECT_EQ(out.line(70)[20], 0);
    }
}

TEST(ExtractLine, UniformPageGivesNothing) {
    for (uint8_t value : {uint8_t(0), uint8_t(90), uint8_t(255)}) {
        for (int kind : {1, 2}) {
            for (uint32_t factor : {2u, 6u, 12u}) {
                SCOPED_TRACE(std::to_string(value) + " kind " + std::to_string(kind) + " factor " +
                             std::to_string(factor));
                const Raster page = gray_page(96, 60, value);
                RstNodePtr lines(
                    RstExtractLine::create(kv::test::raster_reader(page), factor, kind, 0));
                ASSERT_TRUE(lines);
                const Raster out = kv::test::drain(lines.get());
                // The outer 8 rows and 16 columns are left out, so the test says nothing about
                // results next to the page edge.
                for (int y = 8; y < 52; ++y) {
                    for (int x = 16; x < 80; ++x) {
                        ASSERT_EQ(out.line(y)[x], 0) << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST(ExtractLine, Refusals) {
    struct Case {
        uint32_t factor;
        int kind;
    };
    StatusRecorder status;
    // Kinds 3 and 0 lie on both sides of the valid 1 and 2; the last case has a good kind and a
    // zero factor.
    for (const Case& c : {Case{2, 3}, Case{2, 0}, Case{0, 1}}) {
        // Without this the report of an earlier case would satisfy the check below.
        status.clear();
        const Raster page = gray_page(16, 16, 0);
        RstRoot* in = kv::test::raster_reader(page);
        EXPECT_EQ(RstExtractLine::create(in, c.factor, c.kind, 0), nullptr);
        EXPECT_TRUE(status.saw(RST_E_INVALID, "RstExtractLine::create()"));
        // A refused input stays with the caller, so the test has to end it.
        in->end();
    }
    status.clear();
    EXPECT_EQ(RstExtractLine::create(nullptr, 2, 1, 0), nullptr);
    EXPECT_TRUE(status.saw(RST_E_INVALID, "RstExtractLine::create()"));
}

TEST(YorveForTresk, OneMaskPerStripAndNothingOnBlankPaper) {
    struct Case {
        int height;
        uint32_t strip;
        size_t strips;
    };
    // 1000 lines in strips of 300 need four masks, the last for 100 lines. A strip height of 0
    // takes the whole page as one strip, and 300 lines in strips of 300 must not give an empty
    // second mask.
    for (const Case& c : {Case{1000, 300, 4}, Case{1000, 0, 1}, Case{300, 300, 1}}) {
        SCOPED_TRACE(std::to_string(c.height) + " / " + std::to_string(c.strip));
        const Raster page = gray_page(40, c.height, 0);
        std::vector<RstRoot*> masks =
            RstYorveForTresk::create(kv::test::raster_reader(page), c.strip, 0);
        ASSERT_EQ(masks.size(), c.strips);
        int lines = 0;
        for (RstRoot* m : masks) {
            const Raster r = kv::test::drain(m);
            lines += r.header.height;
            for (uint8_t v : r.bytes) {
                ASSERT_EQ(v, 0);
            }
            m->end();
        }
        // The heights must add up to the page, so a line lost or repeated where strips meet would
        // show here.
        EXPECT_EQ(lines, c.height);
    }
    StatusRecorder status;
    EXPECT_TRUE(RstYorveForTresk::create(nullptr, 0, 0).empty());
    EXPECT_TRUE(status.saw(RST_E_NOMEM, "RstYorveForTresk::create()"));
    Raster unknown = gray_page(8, 1, 0);
    // Height 0 stands for a page of unknown length, which cannot be divided into strips.
    unknown.header.height = 0;
    unknown.bytes.clear();
    RstRoot* in = ScriptedLines::create(unknown.header, {}, nullptr);
    EXPECT_TRUE(RstYorveForTresk::create(in, 0, 0).empty());
    EXPECT_TRUE(status.saw(RST_E_HEADER, "RstYorveForTresk::create()"));
    in->end();
}

} // namespace
