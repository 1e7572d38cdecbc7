// Growing and shrinking bilevel masks, run-length and packed, and spreading
// a value over an 8-bit window: the shapes they make, the image border,
// skipping, and what they refuse.
#include <gtest/gtest.h>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/pixel/expansion_filter.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/kernel.h"
#include "labels_support.h"

namespace {

using namespace labels_test;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Small pictures drawn as text, or rows of byte values, go through growing, shrinking and
// window-spreading nodes, and the drained output is compared byte by byte with a picture of the
// expected result. Each source is handed to a create function, and draining the returned node
// pulls the lines through it. After a successful create the node is held by RstNodePtr and the
// source is left to it; after a refused create the source still belongs to the caller, which ends
// it. Refusals are checked through a StatusRecorder, which has to exist before the call that
// reports.
struct ShapeCase {
    const char* name;
    bool grow;
    // The radius: the square is 2r + 1 pixels on a side, so r = 1 turns one pixel into 3 x 3.
    uint32_t r;
    // Decides for shrinking what lies outside the page: a gray input counts it as set, a
    // gray-reverse one as clear. The expected picture is built without it, since only the bytes
    // are compared.
    const RstColorType* type;
    std::vector<std::string> in;
    std::vector<std::string> out;
};

// Hands back the factory's raw result, nullptr included, so the refusal test can use it as well.
// Shrinking goes through RstShrinkFilter1, which is given run-length input here and packed input
// in the next test.
RstRoot* filter(bool grow, RstRoot* in, uint32_t r) {
    return grow ? static_cast<RstRoot*>(RstExpansionFilter1RLE::create(in, r))
                : RstShrinkFilter1::create(in, r);
}

// The joining cases with r = 2: pixels 0 and 5 grow to 0..2 and 3..7, which meet as 0..7; pixels 0
// and 6 grow to 0..2 and 4..8, which leaves column 3 clear. In the last case column 2 goes because
// column 3 is clear, while columns 0 and 1 stay in all three rows because the outside counts as
// set.
TEST(RstFilter1RLE, GrowsAndShrinksBySquares) {
    const RstColorType* gray = rst_color_type_gray();
    const RstColorType* reverse = rst_color_type_gray_reverse();
    const std::vector<ShapeCase> cases = {
        {"a pixel becomes a square",
         true,
         1,
         reverse,
         {".....", ".....", "..#..", ".....", "....."},
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"clipped at the border",
         true,
         1,
         reverse,
         {"#....", ".....", "....#"},
         {"##...", "##.##", "...##"}},
        {"a gap of 2r joins", true, 2, reverse, {"#....#...."}, {"########.."}},
        {"a gap of 2r + 1 keeps one pixel", true, 2, reverse, {"#.....#..."}, {"###.#####."}},
        {"a thin line goes",
         false,
         1,
         reverse,
         {".....", "#####", "....."},
         {".....", ".....", "....."}},
        {"a 3 x 3 block keeps its centre",
         false,
         1,
         reverse,
         {".....", ".###.", ".###.", ".###.", "....."},
         {".....", ".....", "..#..", ".....", "....."}},
        {"full, not gray: the border goes",
         false,
         1,
         reverse,
         {"########", "########", "########", "########", "########", "########", "########",
          "########"},
         {"........", ".######.", ".######.", ".######.", ".######.", ".######.", ".######.",
          "........"}},
        {"full, gray: outside counts as set",
         false,
         1,
         gray,
         {"########", "########", "########", "########", "########", "########", "########",
          "########"},
         {"########", "########", "########", "########", "########", "########", "########",
          "########"}},
        {"gray keeps marks touching the border",
         false,
         1,
         gray,
         {"###..", "###..", "###.."},
         {"##...", "##...", "##..."}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster in = bilevel(c.in, c.type);
        RstNodePtr node(filter(c.grow, runs_source(in), c.r));
        // A null node would be dereferenced below, so this ends the whole test, and the cases
        // after it do not run. A wrong shape only fails its own case.
        ASSERT_TRUE(node);
        // Comparing packed pixels instead of run lists checks which pixels are set, not how the
        // line is divided into runs.
        EXPECT_EQ(read_runs_packed(node.get()).bytes, bilevel(c.out).bytes);
    }
}

// The run-length path clears the border of this same full gray-reverse square, so the colour type
// decides there but not on packed lines.
TEST(RstShrinkFilter1, PackedLinesCountOutsideAsSet) {
    // The same full 8 x 8 of another colour type as packed lines: the AND of
    // placed copies leaves uncovered pixels alone, so nothing is cleared.
    const std::vector<std::string> full(8, "########");
    const Raster in = bilevel(full, rst_color_type_gray_reverse());
    RstNodePtr node(RstShrinkFilter1::create(kv::test::raster_reader(in), 1));
    ASSERT_TRUE(node);
    EXPECT_EQ(kv::test::drain(node.get()).bytes, in.bytes);
    // The block keeps clear of the page border, so the outside plays no part: 4 pixels lose one on
    // each side and 2 x 2 remain.
    const Raster block = bilevel({"......", ".####.", ".####.", ".####.", ".####.", "......"});
    RstNodePtr shrunk(RstShrinkFilter1::create(kv::test::raster_reader(block), 1));
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(kv::test::drain(shrunk.get()).bytes,
              bilevel({"......", "......", "..##..", "..##..", "......", "......"}).bytes);
}

// The reference is one plain pass over the page; every skip is then judged by whether the row read
// after it equals that pass's row.
TEST(RstFilter1RLE, SkipNeverPassesTheLastRow) {
    std::vector<std::string> rows;
    for (int y = 0; y < 10; ++y) {
        // A diagonal on rows 12 wide makes every grown row different: with r = 2, row 6 covers
        // columns 2..10 and row 9 covers 5..11. A row delivered from the wrong place therefore
        // cannot pass.
        rows.push_back(std::string(size_t(y), '.') + "#" + std::string(size_t(11 - y), '.'));
    }
    const Raster in = bilevel(rows);
    RstNodePtr whole(RstExpansionFilter1RLE::create(runs_source(in), 2));
    ASSERT_TRUE(whole);
    const std::vector<std::vector<uint8_t>> all = kv::test::drain_lines(whole.get());
    ASSERT_EQ(all.size(), 10u);
    // Rows read before the skip, so that it starts both at the very top and with the filter's
    // window already under way.
    for (uint32_t first : {0u, 1u, 3u, 6u}) {
        RstNodePtr node(RstExpansionFilter1RLE::create(runs_source(in), 2));
        auto* reader = node.as<RstRead>();
        std::vector<uint8_t> line(size_t(reader->line_bytes()));
        for (uint32_t y = 0; y < first; ++y) {
            ASSERT_GT(reader->read(line.data()), 0);
        }
        // More rows are asked for than are left. The skip stops in front of the last row and
        // returns what it really passed: after 3 reads it passes rows 3 to 8, which is 6, and the
        // next read gives row 9.
        EXPECT_EQ(reader->skip(20), 9u - first);
        int n = reader->read(line.data());
        // Run lines differ in length, so only the n bytes this read returned are compared; what
        // lies behind them may be left from an earlier row.
        ASSERT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + n), all[9]);
        EXPECT_EQ(reader->read(line.data()), 0);
        // The input is used up here, so the reset has to rewind the source and the filter's own
        // rows too; otherwise skip(6) could not land on row 6.
        reader->reset();
        EXPECT_EQ(reader->skip(6), 6u);
        n = reader->read(line.data());
        EXPECT_EQ(std::vector<uint8_t>(line.begin(), line.begin() + n), all[6]);
    }
}

// The pages are 4 pixels wide and the radius is 4, the smallest that is refused.
TEST(RstFilter1RLE, RadiusNotBelowTheWidthIsRefusedOnce) {
    // Growing, shrinking by intersection, shrinking a gray page through its
    // complement: one report each, and no node.
    const std::vector<std::pair<bool, const RstColorType*>> cases = {
        {true, rst_color_type_gray_reverse()},
        {false, rst_color_type_gray_reverse()},
        {false, rst_color_type_gray()},
    };
    for (const auto& [grow, type] : cases) {
        // A new recorder for each case, so that the count of reports starts at zero.
        StatusRecorder status;
        const Raster in = bilevel({"#...", "..#.", "...."}, type);
        RstRoot* src = runs_source(in);
        EXPECT_EQ(filter(grow, src, 4), nullptr);
        // Exactly one report: the shift states the reason, and the callers above it must pass the
        // failure on without adding their own.
        ASSERT_EQ(status.reports().size(), 1u);
        EXPECT_EQ(status.last(), Report(-2, "RstRLELineEx::sifht_x()"));
        src->end();
    }
}

// Runs must rise from left to right. Creating the filter already reads the first rows, so a bad
// first row fails the create, while a bad row further down shows only when reading gets there.
TEST(RstFilter1RLE, RunsOutOfOrderAreRefused) {
    StatusRecorder status;
    RstRoot* src = runs_source(10, {{{5, 6}, {1, 2}}, {}, {}});
    EXPECT_EQ(RstExpansionFilter1RLE::create(src, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstFilter1RLE::initiate()"));
    src->end();
    // Later rows: the output ends there, with the report.
    src = runs_source(10, {{{1, 2}}, {}, {}, {}, {{40, 50}, {3, 4}}});
    RstNodePtr node(RstExpansionFilter1RLE::create(src, 1));
    ASSERT_TRUE(node);
    // With r = 1 output row y needs input row y + 1. Rows 0, 1 and 2 come out, and row 3 would
    // need the bad row 4.
    EXPECT_EQ(kv::test::drain_lines(node.get()).size(), 3u);
    EXPECT_EQ(status.last(), Report(-3, "RstFilter1RLE::read()"));
}

// The codes tell two kinds of refusal apart: -2 for a bad argument, such as a null source or a
// radius of 0, and -3 for a source in a form the filter does not take. One source serves several
// attempts, because a refusal leaves it usable.
TEST(RstFilter1RLE, RefusesWhatItCannotFilter) {
    StatusRecorder status;
    const Raster packed = bilevel({"#...", "..#."});
    RstRoot* in = kv::test::raster_reader(packed);
    EXPECT_EQ(RstExpansionFilter1RLE::create(in, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstExpansionFilter1RLE::create()"));
    EXPECT_EQ(RstShrinkFilter1RLE::create(in, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstShrinkFilter1RLE::create()"));
    // This factory accepts packed lines, so here the radius of 0 is the only reason to refuse.
    EXPECT_EQ(RstShrinkFilter1::create(in, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstShrinkFilter1::create()"));
    in->end();
    EXPECT_EQ(RstExpansionFilter1RLE::create(nullptr, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstExpansionFilter1RLE::create()"));
    in = runs_source(packed);
    EXPECT_EQ(RstExpansionFilter1RLE::create(in, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstExpansionFilter1RLE::create()"));
    EXPECT_EQ(RstShrinkFilter1RLE::create(in, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstShrinkFilter1RLE::create()"));
    in->end();
    // Eight bits per sample, where the filter wants bilevel input; the radius of 1 is valid, so
    // the report has to be about the format.
    Raster bytes(4, 2, 8, 1);
    in = kv::test::raster_reader(bytes);
    EXPECT_EQ(RstShrinkFilter1::create(in, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstShrinkFilter1::create()"));
    in->end();
}

// --- the 8-bit window ------------------------------------------------------------------

struct SpreadCase {
    const char* name;
    // Width, height, then the column and row of the window that lie on the pixel being computed.
    // {2, 3, 0, 2} covers columns x and x + 1 in rows y - 2 to y.
    RstFilterWindow window;
    // Chooses what lies outside the image: the fill value when true, the repeated edge pixels when
    // false, in which case create gets a null pointer.
    bool filled;
    // A pixel whose window holds match becomes value; any other pixel keeps what it had.
    uint8_t fill, match, value;
    std::vector<std::vector<uint8_t>> in;
    std::vector<std::vector<uint8_t>> out;
};

// In the first case the window at column 2 covers columns 2..4, and column 4 is margin filled with
// the match, so columns 2 and 3 of row 0 become 7 while 0 and 1 do not. In row 1 every window
// reaches the filled row below, so the whole row becomes 7.
TEST(RstExpansionFilter, SpreadsTheValueOverEveryWindowHoldingTheMatch) {
    const std::vector<SpreadCase> cases = {
        {"a match in the right margin stops at the line's end",
         {3, 2, 0, 0},
         true,
         0,
         0,
         7,
         {{255, 255, 255, 255}, {255, 255, 255, 255}},
         {{255, 255, 7, 7}, {7, 7, 7, 7}}},
        {"3 x 3 centred: every pixel next to a 0 becomes 0",
         {3, 3, 1, 1},
         false,
         0,
         0,
         0,
         {{9, 9, 9, 9, 9}, {9, 9, 9, 9, 9}, {9, 9, 9, 0, 9}, {9, 9, 9, 9, 9}},
         {{9, 9, 9, 9, 9}, {9, 9, 0, 0, 0}, {9, 9, 0, 0, 0}, {9, 9, 0, 0, 0}}},
        {"edges repeated: a match at the border reaches outwards only by repetition",
         {2, 2, 1, 1},
         false,
         0,
         5,
         1,
         {{5, 3, 3}, {3, 3, 3}},
         {{1, 1, 3}, {1, 1, 3}}},
        {"dilation of a 0/255 mask by a window anchored at its corner",
         {2, 3, 0, 2},
         true,
         0,
         255,
         255,
         {{0, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 0, 0}},
         {{0, 0, 0, 0}, {255, 255, 0, 0}, {255, 255, 0, 0}}},
    };
    for (const SpreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster in = bytes_raster(c.in);
        RstNodePtr node(RstExpansionFilter::create(kv::test::raster_reader(in), &c.window,
                                                   c.filled ? &c.fill : nullptr, c.match, c.value));
        ASSERT_TRUE(node);
        EXPECT_EQ(kv::test::drain(node.get()).bytes, bytes_raster(c.out).bytes);
    }
}

// Only the kernel's size and anchor matter: with weights 1 to 6 it gives the same bytes as the
// plain {3, 2, 0, 0} window above.
TEST(RstExpansionFilter, AKernelServesAsTheWindow) {
    RstKernel kernel;
    const int32_t weights[6] = {1, 2, 3, 4, 5, 6};
    kernel.set(3, 2, 0, 0, weights);
    const Raster in = bytes_raster({{255, 255, 255, 255}, {255, 255, 255, 255}});
    // The fill equals the match, so the margin to the right and below sets pixels although the
    // page itself holds no 0.
    const uint8_t fill = 0;
    RstNodePtr node(RstExpansionFilter::create(kv::test::raster_reader(in), &kernel, &fill, 0, 7));
    ASSERT_TRUE(node);
    EXPECT_EQ(kv::test::drain(node.get()).bytes,
              (std::vector<uint8_t>{255, 255, 7, 7, 7, 7, 7, 7}));
}

TEST(RstExpansionFilter, RefusesWhatItCannotSpread) {
    StatusRecorder status;
    const Raster in = bytes_raster({{1, 2}, {3, 4}});
    RstRoot* src = kv::test::raster_reader(in);
    // One fault each: a width of 1, a height of 1, and an anchor column of 3 where a window 3 wide
    // has columns 0 to 2.
    const RstFilterWindow narrow{1, 3, 0, 0}, low{3, 1, 0, 0}, outside{3, 3, 3, 0};
    for (const RstFilterWindow* w :
         {static_cast<const RstFilterWindow*>(nullptr), &narrow, &low, &outside}) {
        EXPECT_EQ(RstExpansionFilter::create(src, w, nullptr, 0, 0), nullptr);
        EXPECT_EQ(status.last(), Report(-2, "RstExpansionFilter::create()"));
    }
    src->end();
    Raster rgb(2, 2, 8, 3);
    src = kv::test::raster_reader(rgb);
    // A valid window, so that the three samples per pixel are what is refused, with -3 instead of
    // -2.
    const RstFilterWindow w{2, 2, 0, 0};
    EXPECT_EQ(RstExpansionFilter::create(src, &w, nullptr, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstExpansionFilter::create()"));
    src->end();
}

} // namespace
