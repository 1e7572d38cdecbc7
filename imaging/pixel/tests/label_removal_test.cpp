// Label removal on label rasters and label rewriting on run-length label
// lines: which labels go, how the rest are renumbered, what the rectangle
// table shows afterwards, and labels the table does not know.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/color_type.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/modify_label_rle.h"
#include "imaging/pixel/remove_label.h"
#include "labels_support.h"

namespace {

using namespace labels_test;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Four marks numbered 1 ... 4 in raster order.
const std::vector<std::string> kFour = {
    "##..#.....", //
    "##..#..###", //
    "....#.....", //
    ".#........", //
};

// Owns the records the labelling allocates and frees them at the end of the scope. The removal
// nodes change the same vector in place, so text() shows the table as it stands after the removal.
struct Table {
    std::vector<RstLabelRect*> rects;
    ~Table() { rst_delete_label_rects(rects); }
    // Joins the records with blanks, each as {left,right,top,bottom,count}, so a whole table can
    // be compared as one string.
    std::string text() const {
        std::string s;
        for (const RstLabelRect* r : rects) {
            s += (s.empty() ? "" : " ") + describe(*r);
        }
        return s;
    }
};

// Labels the pixels equal to 1 and fills the table. It returns a value, so it can only use EXPECT;
// a null node is reported here and still handed to the caller.
RstRoot* labelled(const Raster& page, Table& table) {
    int32_t count = 0;
    RstRoot* node =
        RstGetLabelRectInfo::create(kv::test::raster_reader(page), 1, &count, &table.rects);
    EXPECT_TRUE(node);
    return node;
}

// A record cleared to zeros is the request to drop its label; this form of create() takes no
// limits. Both numbering modes are checked in the raster and in the table.
TEST(RstRemoveArea, MarkedRecordsGoAndTheRestAreRenumbered) {
    const Raster page = bilevel(kFour);
    for (bool renumber : {true, false}) {
        SCOPED_TRACE(renumber);
        Table t;
        RstRoot* labels = labelled(page, t);
        ASSERT_EQ(t.rects.size(), 5u);
        *t.rects[2] = {0, 0, 0, 0, 0}; // the vertical stroke, marked as callers mark it
        RstNodePtr node(RstRemoveArea::create(labels, &t.rects, renumber, nullptr));
        ASSERT_TRUE(node);
        std::vector<uint32_t> words = read_words(node.get());
        // The page is 10 wide, so word 17 is row 1, column 7 (mark 3) and word 31 is row 3, column
        // 1 (mark 4). With label 2 gone they become 2 and 3, and the table shrinks to four
        // records. Record 0 keeps its empty box, with left at the width and top at the height.
        if (renumber) {
            EXPECT_EQ(t.text(), "{10,0,4,0,0} {0,1,0,1,4} {7,9,1,1,3} {1,1,3,3,1}");
            EXPECT_EQ(words[0], 1u);
            EXPECT_EQ(words[4], 0u);
            EXPECT_EQ(words[17], 2u);
            EXPECT_EQ(words[31], 3u);
        } else {
            // Without renumbering the cleared record stays as a gap, so a label is still the index
            // of its own record.
            EXPECT_EQ(t.text(), "{10,0,4,0,0} {0,1,0,1,4} {0,0,0,0,0} {7,9,1,1,3} {1,1,3,3,1}");
            EXPECT_EQ(words[17], 3u);
            EXPECT_EQ(words[31], 4u);
        }
    }
}

// A limit of 0 switches that test off, and a mark below a limit that is set goes. Mark 2 is 1 wide
// and falls to the width limit; mark 3 is 1 high and falls to the height limit. Mark 4, the only
// one under two pixels, lies in row 3, so row 1 stays the same in the second case.
TEST(RstRemoveArea, LimitsDropSmallMarksOnlyInsideTheRange) {
    const Raster page = bilevel(kFour);
    struct AreaCase {
        const char* name;
        RstRemoveAreaLimits limits;
        bool ranged; // only columns 0 ... 4 of every row
        std::vector<uint32_t> row1;
    };
    const std::vector<AreaCase> cases = {
        {"limits 0 remove nothing", {0, 0, 0}, false, {1, 1, 0, 0, 2, 0, 0, 3, 3, 3}},
        {"two pixels at least", {2, 0, 0}, false, {1, 1, 0, 0, 2, 0, 0, 3, 3, 3}},
        {"two wide at least", {0, 2, 0}, false, {1, 1, 0, 0, 0, 0, 0, 3, 3, 3}},
        {"two high at least", {0, 0, 2}, false, {1, 1, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"two high, in the range only", {0, 0, 2}, true, {1, 1, 0, 0, 2, 0, 0, 3, 3, 3}},
        {"two wide, in the range only", {0, 2, 0}, true, {1, 1, 0, 0, 0, 0, 0, 3, 3, 3}},
    };
    for (const AreaCase& c : cases) {
        SCOPED_TRACE(c.name);
        Table t;
        RstRoot* labels = labelled(page, t);
        RstRectangleRange range(10, 4);
        // Only the end column is set; the begin column stays as constructed. The end is inclusive:
        // mark 2 in column 4 still falls to the width limit, while mark 3 in columns 7 ... 9 lies
        // outside and outlives the height limit.
        for (int y = 0; y < 4; ++y) {
            range.end_[size_t(y)] = 4;
        }
        RstNodePtr node(
            RstRemoveArea::create(labels, &t.rects, c.limits, false, c.ranged ? &range : nullptr));
        ASSERT_TRUE(node);
        std::vector<uint32_t> words = read_words(node.get());
        // Words 10 ... 19 are row 1, the one row that crosses marks 1, 2 and 3.
        EXPECT_EQ(std::vector<uint32_t>(words.begin() + 10, words.begin() + 20), c.row1);
    }
}

TEST(RstRemoveArea, LabelsTheTableDoesNotKnowBecomeBackground) {
    // A raster with labels 0 ... 6 and a table of three records: the map
    // has entries 0 ... 2 and nothing is read past them.
    const std::vector<uint32_t> words = {0, 1, 2, 3, 4, 5, 6, 2};
    // No record has count 0, so nothing is dropped and the same table can serve both rounds of the
    // loop. Label 2 appears twice, in columns 2 and 7, which is why its box spans them with a
    // count of 2.
    std::vector<RstLabelRect*> rects = {new RstLabelRect{8, 0, 1, 0, 5},
                                        new RstLabelRect{1, 1, 0, 0, 1},
                                        new RstLabelRect{2, 7, 0, 0, 2}};
    for (bool renumber : {false, true}) {
        RstNodePtr node(
            RstRemoveArea::create(label_raster_source(8, 1, words), &rects, renumber, nullptr));
        ASSERT_TRUE(node);
        // Record 0 counts pixels here, yet the background stays 0 and label
        // 1 stays 1 when renumbered.
        EXPECT_EQ(read_words(node.get()), (std::vector<uint32_t>{0, 1, 2, 0, 0, 0, 0, 2}));
    }
    rst_delete_label_rects(rects);
}

// Arguments that do not fit give status -2 and an input of the wrong raster type gives -3, each
// under the name of the create() that refused. A refused create() leaves the input with the
// caller, so one source serves several calls and is ended by hand.
TEST(RstRemoveArea, RefusesRangesAndTablesThatDoNotFit) {
    StatusRecorder status;
    const std::vector<uint32_t> words(8, 1);
    RstRoot* in = label_raster_source(4, 2, words);
    // A single record is the background alone, with no label to decide on.
    std::vector<RstLabelRect*> one = {new RstLabelRect{}};
    EXPECT_EQ(RstRemoveArea::create(in, &one, false, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveArea::create()"));
    std::vector<RstLabelRect*> two = {new RstLabelRect{}, new RstLabelRect{}};
    RstRectangleRange range(4, 1); // a row short
    EXPECT_EQ(RstRemoveArea::create(in, &two, false, &range), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveArea::create()"));
    RstRectangleRange wide(5, 2); // end columns past the width
    EXPECT_EQ(RstRemoveArea::create(in, &two, false, &wide), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveArea::create()"));
    // The table has enough records here, but a null one among them is refused as well.
    std::vector<RstLabelRect*> holes = {new RstLabelRect{}, nullptr};
    EXPECT_EQ(RstRemoveThinLine::create(in, &holes, 1, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveThinLine::create()"));
    // The smallest width limit accepted is 1, as the cases of the next test use it.
    EXPECT_EQ(RstRemoveThinLine::create(in, &two, 0, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveThinLine::create()"));
    in->end();
    // Plain 8-bit pixels instead of label words: the arguments are now good, so the refusal comes
    // from the input and the status changes to -3.
    Raster bytes(4, 2, 8, 1);
    in = kv::test::raster_reader(bytes);
    EXPECT_EQ(RstRemoveThinLine::create(in, &two, 1, false), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstRemoveThinLine::create()"));
    EXPECT_EQ(RstRemoveArea::create(in, &two, {0, 0, 0}, false, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstRemoveArea::create()"));
    in->end();
    rst_delete_label_rects(one);
    rst_delete_label_rects(two);
    rst_delete_label_rects(holes);
}

// A page with one mark, the width limit to apply, and whether the mark must survive it.
struct ThinCase {
    const char* name;
    std::vector<std::string> rows;
    uint32_t limit;
    bool solid;
};

// A filled square of side pixels with margin empty pixels all round: square(2) is a 4 x 4 page
// with its mark in rows and columns 1 ... 2.
std::vector<std::string> square(int side, int margin = 1) {
    std::vector<std::string> rows(size_t(side + 2 * margin),
                                  std::string(size_t(side + 2 * margin), '.'));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            rows[size_t(y + margin)][size_t(x + margin)] = '#';
        }
    }
    return rows;
}

// For the squares here the side needed is 2 at limit 1, 4 at limits 2 and 3, and 6 at limits 4 and
// 5, so it grows with every second limit. The block alone does not decide: 3 rows by 2 columns
// suffice in a mark 4 high and 4 wide, yet a 3 x 3 square fails at the same limit 2.
TEST(RstRemoveThinLine, KeepsMarksHoldingASolidBlock) {
    const std::vector<ThinCase> cases = {
        {"2 x 2 at limit 1", square(2), 1, true},
        {"1 x 10 at limit 1", {"............", ".##########.", "............"}, 1, false},
        {"4 x 4 at limit 2", square(4), 2, true},
        {"3 x 3 at limit 2", square(3), 2, false},
        {"4 x 4 at limit 3", square(4), 3, true},
        {"3 x 3 at limit 3", square(3), 3, false},
        {"6 x 6 at limit 4", square(6), 4, true},
        {"5 x 5 at limit 4", square(5), 4, false},
        {"6 x 6 at limit 5", square(6), 5, true},
        {"5 x 5 at limit 5", square(5), 5, false},
        {"stairs at limit 2", {"####", "##..", "##..", "#..."}, 2, true},
        {"a ring at limit 2", {"#####", "#...#", "#...#", "#####"}, 2, false},
        {"a block found after a column that fails",
         {"#.####", "######", "######", "#.####"},
         2,
         true},
        {"a block of 3 rows by 2 columns is enough", {"##..", "##..", "##..", "####"}, 2, true},
    };
    for (const ThinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round labels the page afresh, because the removal has changed the table of the
        // round before.
        for (bool renumber : {false, true}) {
            Table t;
            RstRoot* labels = labelled(bilevel(c.rows), t);
            ASSERT_EQ(t.rects.size(), 2u);
            // Copied by value, since the removal may clear the record the pointer leads to.
            const RstLabelRect before = *t.rects[1];
            RstNodePtr node(RstRemoveThinLine::create(labels, &t.rects, c.limit, renumber));
            ASSERT_TRUE(node);
            std::vector<uint32_t> words = read_words(node.get());
            bool any = std::any_of(words.begin(), words.end(), [](uint32_t w) { return w != 0; });
            EXPECT_EQ(any, c.solid);
            // Thin-line removal clears the background record too, unlike area removal, which
            // leaves its empty box as it was.
            EXPECT_EQ(describe(*t.rects[0]), "{0,0,0,0,0}") << "record 0 is never solid";
            // If the only mark goes, a renumbered table shrinks to record 0 alone.
            if (renumber) {
                EXPECT_EQ(t.rects.size(), c.solid ? 2u : 1u);
            } else {
                ASSERT_EQ(t.rects.size(), 2u);
                EXPECT_EQ(describe(*t.rects[1]), c.solid ? describe(before) : "{0,0,0,0,0}");
            }
        }
    }
}

// The page is 8 x 8 with a 4 x 4 mark that survives limit 2, so the rows compared are not all
// background. Reading past the end gives 0, and reset() must bring back the same rows each time.
TEST(RstRemoveThinLine, DeliversRowsFromMemoryAndRewinds) {
    Table t;
    RstRoot* labels = labelled(bilevel(square(4, 2)), t);
    RstNodePtr node(RstRemoveThinLine::create(labels, &t.rects, 2, false));
    ASSERT_TRUE(node);
    auto* reader = node.as<RstRead>();
    std::vector<uint32_t> first = read_words(node.get());
    std::vector<uint8_t> line(size_t(reader->line_bytes()));
    EXPECT_EQ(reader->read(line.data()), 0);
    reader->reset();
    // More rows are asked for than exist; the result is the number really skipped, all 8.
    EXPECT_EQ(reader->skip(100), 8u);
    reader->reset();
    EXPECT_EQ(read_words(node.get()), first);
    // The rows still to come lie in the held raster as they are delivered.
    reader->reset();
    EXPECT_EQ(reader->skip(3), 3u);
    RstStoredLines stored;
    ASSERT_TRUE(rst_lines_in_place(*reader, reader->line_bytes(), stored));
    // Three of the 8 rows are behind the reader, so 5 remain, and stored line i is row 3 + i of
    // the first reading.
    ASSERT_EQ(stored.count, 5u);
    const size_t words = size_t(reader->line_bytes()) / 4;
    for (uint32_t i = 0; i < stored.count; ++i) {
        std::vector<uint32_t> row(words);
        std::memcpy(row.data(), stored.line(i), size_t(reader->line_bytes()));
        EXPECT_EQ(row, std::vector<uint32_t>(first.begin() + std::ptrdiff_t((3 + i) * words),
                                             first.begin() + std::ptrdiff_t((4 + i) * words)));
    }
}

// --- rewriting run-length label lines ---------------------------------------------------

const std::vector<LabelRuns> kLabelRows = {
    {{1, 0, 1}, {2, 4, 4}, {5, 8, 9}},
    {},
    {{3, 2, 3}, {5, 6, 6}, {4, 8, 8}},
    {{2, 0, 9}},
};

// Takes over the node and reads it to the end. A null node fails the check and gives an empty
// list, so the caller's comparison fails too instead of crashing.
std::vector<LabelRuns> rewrite(RstRoot* node) {
    EXPECT_TRUE(node);
    RstNodePtr held(node);
    return node ? read_label_runs(node) : std::vector<LabelRuns>{};
}

// Each row opens with a bar, so an empty row still shows: "||" is an empty row followed by the
// start of another.
std::string text(const std::vector<LabelRuns>& rows) {
    std::string s;
    for (const LabelRuns& row : rows) {
        s += "|";
        for (const RstRunN& r : row) {
            s += "{" + std::to_string(r.value) + "," + std::to_string(r.first) + "," +
                 std::to_string(r.last) + "}";
        }
    }
    return s;
}

// When renumbering, a label gets its place in the list: 5 becomes 1 and 2 becomes 2. The argument
// 5 is the highest label, so 99 is passed over, as are 0 and -4. The runs keep their order along
// the row, only their values change.
TEST(RstExtractLabelRLE, KeepsTheListedLabelsInListOrder) {
    const std::vector<int32_t> list = {5, 2, 99, 0, -4};
    EXPECT_EQ(text(rewrite(
                  RstExtractLabelRLE::create(label_runs_source(10, kLabelRows), &list, 5, true))),
              "|{2,4,4}{1,8,9}||{1,6,6}|{2,0,9}");
    EXPECT_EQ(text(rewrite(
                  RstExtractLabelRLE::create(label_runs_source(10, kLabelRows), &list, 5, false))),
              "|{2,4,4}{5,8,9}||{5,6,6}|{2,0,9}");
    // Label 2 is listed at places 1 and 3 and the later place wins, so it becomes 3, while label 3
    // becomes 2.
    const std::vector<int32_t> twice = {2, 3, 2};
    EXPECT_EQ(text(rewrite(
                  RstExtractLabelRLE::create(label_runs_source(10, kLabelRows), &twice, 5, true))),
              "|{3,4,4}||{2,2,3}|{3,0,9}");
}

// This table holds records by value, and a label stays if its record has a count above 0. The
// counts match the rows above: label 2 has 1 pixel in row 0 and 10 in row 3, 11 in all.
TEST(RstRemoveLabelRLE, KeepsLabelsWhoseRecordsCountPixels) {
    std::vector<RstLabelRect> all = {{10, 0, 4, 0, 0}, {0, 1, 0, 0, 2}, {0, 9, 0, 3, 11},
                                     {2, 3, 2, 2, 2},  {8, 8, 2, 2, 1}, {6, 9, 0, 2, 3}};
    // Every record counting: the lines come through byte for byte.
    {
        // Two equal sources are needed, because the node takes over the first; the second is read
        // directly as the expected result and has to be ended here.
        RstRoot* in = label_runs_source(10, kLabelRows);
        RstRoot* same = label_runs_source(10, kLabelRows);
        RstNodePtr node(RstRemoveLabelRLE::create(in, &all, false));
        ASSERT_TRUE(node);
        EXPECT_EQ(kv::test::drain_lines(node.get()), kv::test::drain_lines(same));
        same->end();
    }
    // A copy, since the renumbering call compacts the table it is given and all is needed again
    // further down.
    std::vector<RstLabelRect> some = all;
    // Only the counts are cleared and the boxes stay, so the count alone decides. Labels 1, 3 and
    // 5 remain and become 1, 2 and 3; row 3 held nothing but label 2 and turns out empty.
    some[2].count = 0;
    some[4].count = 0;
    EXPECT_EQ(
        text(rewrite(RstRemoveLabelRLE::create(label_runs_source(10, kLabelRows), &some, true))),
        "|{1,0,1}{3,8,9}||{2,2,3}{3,6,6}|");
    ASSERT_EQ(some.size(), 4u) << "compacted to the kept labels";
    EXPECT_EQ(describe(some[1]), "{0,1,0,0,2}");
    EXPECT_EQ(describe(some[2]), "{2,3,2,2,2}");
    EXPECT_EQ(describe(some[3]), "{6,9,0,2,3}");
    // All dropped: every row is the end entry alone.
    std::vector<RstLabelRect> none(6, RstLabelRect{0, 0, 0, 0, 0});
    RstNodePtr node(RstRemoveLabelRLE::create(label_runs_source(10, kLabelRows), &none, false));
    ASSERT_TRUE(node);
    // One entry is three 4-byte numbers, 12 bytes, so a row without runs still delivers a line.
    for (const std::vector<uint8_t>& line : kv::test::drain_lines(node.get())) {
        EXPECT_EQ(line.size(), 12u);
    }
    // Labels above the table's count are dropped without reading past it.
    std::vector<RstLabelRect> short_table(all.begin(), all.begin() + 3);
    EXPECT_EQ(text(rewrite(RstRemoveLabelRLE::create(label_runs_source(10, kLabelRows),
                                                     &short_table, false))),
              "|{1,0,1}{2,4,4}|||{2,0,9}");
}

// The longer row comes first for a reason: if the rewriting ran on past the bytes of row 1, runs
// left in the buffer from row 0 could turn up behind {2,2,2}.
TEST(RstModifyLabelRLE, LinesWithoutAnEndEntryStopAtTheBytesDelivered) {
    // Row 1 brings one run and no end entry after a row of three.
    const std::vector<LabelRuns> rows = {{{1, 0, 1}, {2, 4, 5}, {3, 8, 9}}, {{2, 2, 2}}};
    const std::vector<int32_t> all = {1, 2, 3};
    EXPECT_EQ(text(rewrite(RstExtractLabelRLE::create(label_runs_source(10, rows, nullptr, {1}),
                                                      &all, 3, false))),
              "|{1,0,1}{2,4,5}{3,8,9}|{2,2,2}");
}

// The same split as for rasters: -2 for a table, list or highest label that cannot be used, -3 for
// an input that does not carry labels. The refused input stays with the caller, which ends it.
TEST(RstModifyLabelRLE, RefusesWhatItCannotRewrite) {
    StatusRecorder status;
    RstRoot* in = label_runs_source(10, kLabelRows);
    std::vector<RstLabelRect> one(1);
    EXPECT_EQ(RstRemoveLabelRLE::create(in, &one, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstRemoveLabelRLE::create()"));
    const std::vector<int32_t> empty;
    EXPECT_EQ(RstExtractLabelRLE::create(in, &empty, 5, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstExtractLabelRLE::create()"));
    const std::vector<int32_t> list = {1};
    EXPECT_EQ(RstExtractLabelRLE::create(in, &list, 0, false), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstExtractLabelRLE::create()"));
    in->end();
    in = runs_source(10, {{{1, 2}}});
    EXPECT_EQ(RstExtractLabelRLE::create(in, &list, 3, false), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstExtractLabelRLE::create()"));
    std::vector<RstLabelRect> two(2);
    EXPECT_EQ(RstRemoveLabelRLE::create(in, &two, false), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstRemoveLabelRLE::create()"));
    in->end();
}

} // namespace
