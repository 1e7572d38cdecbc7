/*
 * Builds run-length lines by hand, calls one operation on them and reads the runs back. A line is
 * an array of inclusive first and last columns closed by an end pair, with used_length counting
 * the bytes up to and including that pair. put writes this layout straight into the array and get
 * walks it again, so a comparison made through get also checks that the line is properly closed.
 * Refused operations show up as entries in the fixture's reports(), after which the tests check
 * that the target kept its old runs.
 */
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"

#include <gtest/gtest.h>

#include "tests/support/imaging/quiet_reports.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Runs = std::vector<std::pair<int, int>>;

class RleLine : public codec_test::QuietReports {};

// Fills an owned line of `width` with runs and the end pair.
void put(RstRLELineEx& line, const Runs& runs) {
    // The index outlives the loop because its final value is the slot for the end pair. Nothing
    // checks the array's size here, so the line must have room for one pair more than the runs
    // given.
    size_t i = 0;
    for (; i < runs.size(); ++i) {
        line.runs[i] = {runs[i].first, runs[i].second};
    }
    line.runs[i] = {RST_RUN_END, RST_RUN_END};
    // A pair takes 8 bytes and the end pair counts too: two runs give 24.
    line.used_length = int(runs.size() * 8 + 8);
}

Runs get(const RstRLELine& line) {
    Runs out;
    int n = line.used_length / 8;
    for (int i = 0; i < n && !rst_run_is_end(line.runs[i]); ++i) {
        out.emplace_back(line.runs[i].first, line.runs[i].last);
    }
    // The loop stops at the first end pair, while this looks at the last pair counted, so a
    // used_length that is too long or too short fails here. Testing n first avoids reading index
    // -1.
    EXPECT_TRUE(n > 0 && rst_run_is_end(line.runs[n - 1])) << "used length ends at the end pair";
    return out;
}

TEST_F(RleLine, MaxBytesAndEmptyOwnedLine) {
    // The worst case is every second pixel set: width 7 holds at most 4 runs, and with the end
    // pair that makes 5 x 8 = 40 bytes. Width 0 still needs the 8 bytes of the end pair.
    EXPECT_EQ(rst_rle_max_bytes(7), 40);
    EXPECT_EQ(rst_rle_max_bytes(1), 16);
    EXPECT_EQ(rst_rle_max_bytes(0), 8);
    RstRLELineEx line(nullptr, 7, 8);
    ASSERT_NE(line.owned, nullptr);
    EXPECT_EQ(line.capacity, 40);
    EXPECT_TRUE(rst_run_is_end(line.runs[0])) << "an all-0 line is the end pair alone";
    EXPECT_TRUE(get(line).empty());
}

TEST_F(RleLine, Append) {
    struct Case {
        int left_width;
        Runs left;
        int right_width;
        Runs right;
        Runs joined;
    } cases[] = {
        {10, {{8, 9}}, 10, {{0, 1}, {5, 5}}, {{8, 11}, {15, 15}}}, // one run across the seam
        {10, {{8, 8}}, 10, {{0, 1}}, {{8, 8}, {10, 11}}},          // gap on the left
        {10, {{8, 9}}, 10, {{1, 1}}, {{8, 9}, {11, 11}}},          // gap on the right
        {10, {}, 10, {{0, 3}}, {{10, 13}}},                        // empty left
        {0, {}, 10, {{0, 0}, {9, 9}}, {{0, 0}, {9, 9}}},           // start from width 0
        {4, {{0, 3}}, 6, {{0, 5}}, {{0, 9}}},                      // full both sides
        {10, {{2, 3}}, 5, {{-4, 1}, {3, 99}}, {{2, 3}, {10, 11}, {13, 14}}}, // clipped
    };
    for (const Case& c : cases) {
        // The constructor sizes the array from the width it is given, so the line is created at
        // the joined width and narrowed afterwards. append then places the right line's columns
        // after left.width.
        RstRLELineEx left(nullptr, c.left_width + c.right_width, 0);
        left.width = c.left_width; // the array is sized for the joined width
        put(left, c.left);
        RstRLELineEx right(nullptr, c.right_width, 0);
        put(right, c.right);
        // Right columns are clipped to the right width and moved by the left width. In the last
        // case 3..99 becomes 3..4 in width 5, then 13..14. Runs that touch are merged: 8..9
        // followed by 10..11 gives 8..11.
        left.append(right);
        EXPECT_EQ(get(left), c.joined) << "left width " << c.left_width;
        EXPECT_EQ(left.width, c.left_width + c.right_width);
        // append uses up the right line, and a used_length of 0 means that get would no longer
        // accept it.
        EXPECT_EQ(right.position, 0);
        EXPECT_EQ(right.used_length, 0);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(RleLine, AppendOfAnEmptyLineOnlyAddsItsWidth) {
    RstRLELineEx left(nullptr, 20, 0);
    left.width = 10;
    put(left, {{3, 4}});
    RstRLELineEx right(nullptr, 10, 0);
    left.append(right);
    EXPECT_EQ(left.width, 20);
    EXPECT_EQ(get(left), (Runs{{3, 4}}));
}

TEST_F(RleLine, AppendThatDoesNotFitIsRefusedAndChangesNothing) {
    // Width 4 gives 24 bytes, two runs and the end pair. The joined line would need the four
    // separate runs 0, 2, 5 and 7, which is 40 bytes.
    RstRLELineEx left(nullptr, 4, 0); // room for two runs
    put(left, {{0, 0}, {2, 2}});
    RstRLELineEx right(nullptr, 4, 0);
    put(right, {{1, 1}, {3, 3}});
    left.append(right);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], (std::pair<int, std::string>{-2, "RstRLELineEx::append()"}));
    EXPECT_EQ(left.width, 4);
    EXPECT_EQ(get(left), (Runs{{0, 0}, {2, 2}}));
}

TEST_F(RleLine, ShiftX) {
    struct Case {
        int n;
        Runs before;
        Runs after;
    } cases[] = {
        {1, {{0, 0}, {2, 2}}, {{0, 3}}},
        {-1, {{3, 4}}, {}},
        {-1, {{1, 3}, {5, 9}}, {{2, 2}, {6, 8}}},
        {2, {{0, 0}, {9, 9}}, {{0, 2}, {7, 9}}},
        {3, {{2, 2}, {6, 6}}, {{0, 9}}},
        {-2, {{0, 0}, {2, 6}, {8, 9}}, {{4, 4}}},
        {0, {{1, 2}}, {{1, 2}}},
    };
    for (const Case& c : cases) {
        RstRLELineEx line(nullptr, 10, 0);
        put(line, c.before);
        // A positive n widens each run by n on both sides, clips it to the line and merges what
        // meets: with n 2, 9..9 becomes 7..9. A negative n narrows both ends and drops runs that
        // vanish: with -2, 2..6 becomes 4..4 and 8..9 disappears.
        line.sifht_x(c.n);
        EXPECT_EQ(get(line), c.after) << "n " << c.n;
        EXPECT_EQ(line.position, int(c.before.size() * 8)) << "cursor at the old end pair";
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(RleLine, ShiftOfTheWholeWidthIsRefused) {
    for (int n : {10, -10, 11}) {
        // Reports pile up within one test, so they are cleared for the count below to cover this n
        // alone.
        reports().clear();
        RstRLELineEx line(nullptr, 10, 0);
        put(line, {{4, 5}});
        line.sifht_x(n);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0], (std::pair<int, std::string>{-2, "RstRLELineEx::sifht_x()"}));
        EXPECT_EQ(get(line), (Runs{{4, 5}}));
    }
}

TEST_F(RleLine, CopyTakesOverRunsAndIsBoundedByTheTarget) {
    RstRLELineEx source(nullptr, 10, 0);
    put(source, {{1, 2}, {5, 6}});
    source.position = 8;
    RstRLELineEx wide(nullptr, 20, 8);
    wide.copy(source);
    EXPECT_EQ(wide.width, 10);
    EXPECT_EQ(wide.position, 8);
    EXPECT_EQ(get(wide), (Runs{{1, 2}, {5, 6}}));

    // The pair of sevens is a marker: a copy that began writing before it compared sizes would
    // replace it with the source's second run.
    RstRun small[2] = {{RST_RUN_END, RST_RUN_END}, {7, 7}};
    RstRLELine tiny(small, 8, int(sizeof small));
    tiny.copy(source); // 24 bytes into 16
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].first, -2);
    EXPECT_EQ(tiny.used_length, 8);
    EXPECT_EQ(small[1].first, 7) << "nothing written past the array";
}

TEST_F(RleLine, RunHoldersOfFormSixteen) {
    RstRLELineN16 holder;
    EXPECT_EQ(holder.capacity, 128);
    EXPECT_EQ(holder.runs, nullptr);
    holder.new_buf();
    ASSERT_NE(holder.runs, nullptr);
    // The bound is inclusive because the buffer has one entry more than its capacity, so a full
    // holder still ends in a -1 entry. The check of runs[256] after growing relies on the same
    // rule.
    for (int i = 0; i <= 128; ++i) {
        ASSERT_EQ(holder.runs[i].first, -1);
        ASSERT_EQ(holder.runs[i].last, -1);
    }
    for (int i = 0; i < 128; ++i) {
        holder.runs[i] = {uint32_t(i * 3), i * 2, i * 2};
    }
    holder.count = 128;
    ASSERT_TRUE(holder.expand_buf());
    EXPECT_EQ(holder.capacity, 256);
    EXPECT_EQ(holder.runs[127].value, 381u);
    EXPECT_EQ(holder.runs[127].first, 254);
    EXPECT_EQ(holder.runs[128].first, -1);
    EXPECT_EQ(holder.runs[256].first, -1);
    EXPECT_EQ(sizeof(RstRunN), 12u);

    // Three entries for a capacity of 2, again one extra for the end. With owns false, expand_buf
    // must refuse and leave the pointer and the capacity alone.
    RstRunN outside[3] = {{1, 0, 0}, {0, -1, -1}, {0, -1, -1}};
    RstRLELineN8 borrowed(2);
    borrowed.owns = false;
    borrowed.runs = outside;
    borrowed.count = 2;
    EXPECT_FALSE(borrowed.expand_buf());
    EXPECT_EQ(borrowed.runs, outside);
    EXPECT_EQ(borrowed.capacity, 2);
}

} // namespace
