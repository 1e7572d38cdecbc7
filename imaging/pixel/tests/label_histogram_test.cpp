// Per-label histograms: inside each label, around it, within a range; the
// label node each create takes over, the image that passes through, and
// label lines and tables that do not fit.
#include <gtest/gtest.h>

#include <map>

#include "imaging/core/color_type.h"
#include "imaging/pixel/label_histogram.h"
#include "labels_support.h"

namespace {

using namespace labels_test;
using kv::test::SourceLog;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// 10 x 5, every pixel its own value y * 10 + x, so that a histogram names
// exactly the pixels it counted.
Raster numbered(int samples = 1) {
    // Samples are interleaved and each channel is shifted by 100, so channel 2 of the pixel at row
    // 4, column 9 holds 249. With up to three samples each value still fits a byte, and no two
    // pixels of one channel are equal.
    Raster r(10, 5, 8, samples);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            for (int c = 0; c < samples; ++c) {
                r.line(y)[x * samples + c] = uint8_t(y * 10 + x + 100 * c);
            }
        }
    }
    return r;
}

// Walks the bins upwards and repeats each value as often as it was counted, so expected lists must
// be in ascending order. A pixel counted twice shows up as a repeated value and fails the
// comparison.
std::vector<int> values(const RstHistogramData& h) {
    std::vector<int> v;
    for (uint32_t i = 0; i < h.bin_count(); ++i) {
        for (uint32_t k = 0; k < h.count(i); ++k) {
            v.push_back(int(i));
        }
    }
    return v;
}

// The default height matches the five rows of numbered(). The row must be below the height, since
// it is used as an index without a check.
std::vector<LabelRuns> rows_with(int row, const LabelRuns& runs, int height = 5) {
    std::vector<LabelRuns> rows(static_cast<size_t>(height));
    rows[size_t(row)] = runs;
    return rows;
}

struct ContourCase {
    const char* name;
    std::vector<LabelRuns> rows;
    uint32_t label;
    std::vector<int> pixels; // values y * 10 + x counted for the label
};

// The ring is the eight-neighbourhood of a label without the label's own pixels. For the run in
// row 2, columns 3 to 5, it takes columns 2 to 6 of rows 1 and 3 plus pixels 22 and 26, twelve in
// all.
TEST(RstLabelHistogramForAllLabelOuterContourRLE, CountsTheRingAroundEachLabel) {
    // In the case of two runs, pixel 25 touches both and must still appear once. In the last case
    // label 2 covers 25 and 26, and its ring includes 24, although that pixel also borders label
    // 1.
    const std::vector<ContourCase> cases = {
        {"one run in the middle",
         rows_with(2, {{1, 3, 5}}),
         1,
         {12, 13, 14, 15, 16, 22, 26, 32, 33, 34, 35, 36}},
        {"two runs of one label, the gap counted once",
         rows_with(2, {{1, 2, 4}, {1, 6, 8}}),
         1,
         {11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 25, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39}},
        {"at the corner, clipped", rows_with(0, {{1, 0, 1}}), 1, {2, 10, 11, 12}},
        {"at the right and bottom border", rows_with(4, {{1, 8, 9}}), 1, {37, 38, 39, 47}},
        {"a run past the width is clipped", rows_with(4, {{1, 8, 40}}), 1, {37, 38, 39, 47}},
        {"a column of one label",
         {{{1, 5, 5}}, {{1, 5, 5}}, {}, {}, {}},
         1,
         {4, 6, 14, 16, 24, 25, 26}},
        {"second label beside the first",
         rows_with(2, {{1, 2, 3}, {2, 5, 6}}),
         2,
         {14, 15, 16, 17, 24, 27, 34, 35, 36, 37}},
    };
    const Raster image = numbered();
    for (const ContourCase& c : cases) {
        SCOPED_TRACE(c.name);
        RstHistogramDataList list(2, 8);
        RstNodePtr node(RstLabelHistogramForAllLabelOuterContourRLE::create(
            kv::test::raster_reader(image), label_runs_source(10, c.rows), &list, 2));
        ASSERT_TRUE(node);
        // The histogram is compared before any line is pulled from the node, so the counting has
        // to be finished when create returns. The drain that follows checks that the image still
        // comes out unchanged afterwards.
        EXPECT_EQ(values(list.entry_at(c.label)), c.pixels);
        EXPECT_EQ(kv::test::drain(node.get()).bytes, image.bytes);
    }
}

TEST(RstLabelHistogramForAllLabelOuterContourRLE, ListCountBoundsTheLabels) {
    // Labels 0 and above the list's own count are left out, whatever count
    // the caller gave.
    const Raster image = numbered();
    RstHistogramDataList list(1, 8);
    RstNodePtr node(RstLabelHistogramForAllLabelOuterContourRLE::create(
        kv::test::raster_reader(image),
        label_runs_source(10, rows_with(2, {{0, 0, 1}, {1, 4, 4}, {2, 7, 7}, {900, 9, 9}})), &list,
        900));
    ASSERT_TRUE(node);
    // Label 1 is the single pixel at row 2, column 4, which has all eight neighbours inside the
    // image. The list has room for one label although the caller passes 900, so labels 2 and 900
    // must not be written anywhere.
    EXPECT_EQ(list.count_at(1), 8u);
}

TEST(RstLabelHistogramForAllLabelRLE, CountsEachChannelInsideEachLabel) {
    for (int samples : {1, 3}) {
        SCOPED_TRACE(samples);
        // Label 1 covers 0 and 1 in row 0 and 35 and 36 in row 3. Label 2 covers 33, and its run
        // from 8 to 30 in row 4 is cut at column 9, leaving 48 and 49.
        const Raster image = numbered(samples);
        // Labels 3 and 0 and a run past the width: 3 exceeds the count given.
        std::vector<LabelRuns> rows = {
            {{1, 0, 1}}, {}, {}, {{2, 3, 3}, {1, 5, 6}, {3, 8, 8}, {0, 9, 9}}, {{2, 8, 30}}};
        // The table is handed over empty; create sizes it to one list per channel, and within a
        // list the entries are addressed by label.
        std::vector<RstHistogramDataList> lists;
        RstNodePtr node(RstLabelHistogramForAllLabelRLE::create(
            kv::test::raster_reader(image), label_runs_source(10, rows), &lists, 2));
        ASSERT_TRUE(node);
        ASSERT_EQ(lists.size(), size_t(samples));
        for (int c = 0; c < samples; ++c) {
            std::vector<int> one = {0, 1, 35, 36}, two = {33, 48, 49};
            // The same pixels are expected in each channel, moved by the 100 per channel that
            // numbered() adds.
            for (int& v : one) {
                v += 100 * c;
            }
            for (int& v : two) {
                v += 100 * c;
            }
            EXPECT_EQ(values(lists[size_t(c)].entry_at(1)), one);
            EXPECT_EQ(values(lists[size_t(c)].entry_at(2)), two);
        }
        EXPECT_EQ(kv::test::drain(node.get()).bytes, image.bytes);
    }
}

TEST(RstLabelHistogram, LabelLinesWithoutAnEndMarkStopAtTheBytesDelivered) {
    // Row 1 brings one run and no end entry after a row of three.
    const Raster image = numbered();
    // Row 0 is longer than row 1 on purpose. If its later runs were taken as part of row 1, the
    // inside count would gain 14, 15, 18 and 19.
    const std::vector<LabelRuns> rows = {
        {{1, 0, 1}, {1, 4, 5}, {1, 8, 9}}, {{1, 2, 2}}, {}, {}, {}};
    std::vector<RstHistogramDataList> lists;
    RstNodePtr inside(RstLabelHistogramForAllLabelRLE::create(
        kv::test::raster_reader(image), label_runs_source(10, rows, nullptr, {1}), &lists, 1));
    ASSERT_TRUE(inside);
    EXPECT_EQ(values(lists[0].entry_at(1)), (std::vector<int>{0, 1, 4, 5, 8, 9, 12}));
    RstHistogramDataList ring(1, 8);
    RstNodePtr around(RstLabelHistogramForAllLabelOuterContourRLE::create(
        kv::test::raster_reader(image), label_runs_source(10, rows, nullptr, {1}), &ring, 1));
    ASSERT_TRUE(around);
    // Pixels 14 to 19 belong here as the lower neighbours of the runs in row 0. Row 2 tells the
    // difference: only 21, 22 and 23 border the one run of row 1, so anything from 24 on would
    // come from runs that were not delivered.
    EXPECT_EQ(values(ring.entry_at(1)),
              (std::vector<int>{2, 3, 6, 7, 10, 11, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23}));
}

TEST(RstLabelHistogramForAllLabelRLE, SkipsImageRowsWithoutLabels) {
    const Raster image = numbered();
    auto log = std::make_shared<SourceLog>();
    std::vector<RstHistogramDataList> lists;
    RstNodePtr node(RstLabelHistogramForAllLabelRLE::create(
        kv::test::ScriptedLines::create(image, log),
        label_runs_source(10, rows_with(3, {{1, 2, 2}})), &lists, 1));
    ASSERT_TRUE(node);
    EXPECT_EQ(values(lists[0].entry_at(1)), std::vector<int>{32});
    // The number of reads is checked without draining the node, because passing the image on would
    // read its lines too. Rows 0 to 2 must be stepped over without a read to reach row 3.
    EXPECT_EQ(log->reads, 1) << "only the labelled row is read";
}

TEST(RstLabelHistogramForAllLabel, CountsInsideEachLabelOfARaster) {
    const Raster image = numbered(3);
    // One word per pixel in row order, so index 23 is row 2, column 3, and the indices equal the
    // values numbered() gives channel 0.
    std::vector<uint32_t> words(50, 0);
    words[0] = words[1] = 1;
    words[23] = 2;
    words[44] = 7; // above the count: not counted
    std::vector<std::vector<RstHistogramData*>*> out = {new std::vector<RstHistogramData*>{
        new RstHistogramData(8)}}; // held before: deleted by the node
    RstNodePtr node(RstLabelHistogramForAllLabel::create(
        kv::test::raster_reader(image), label_raster_source(10, 5, words), &out, 2, nullptr));
    ASSERT_TRUE(node);
    ASSERT_EQ(out.size(), 3u);
    // The outer table is indexed by label and the inner one by channel. Slot 0 stands for the
    // unlabelled pixels and stays null, so code that walks the table has to test each entry.
    EXPECT_EQ(out[0], nullptr);
    ASSERT_EQ(out[1]->size(), 3u);
    // Channel 2 of label 1: pixels 0 and 1 with 200 added.
    EXPECT_EQ(values(*(*out[1])[2]), (std::vector<int>{200, 201}));
    EXPECT_EQ(values(*(*out[2])[0]), (std::vector<int>{23}));
    EXPECT_EQ(kv::test::drain(node.get()).bytes, image.bytes);
    // The histograms outlive the count and belong to the caller, who deletes each one and then the
    // vector that holds them.
    for (auto* entry : out) {
        if (entry) {
            for (auto* h : *entry) {
                delete h;
            }
            delete entry;
        }
    }
}

TEST(RstLabelHistogramForAllLabel, RangeLimitsTheColumnsAndEndColumnZeroIsEmpty) {
    const Raster image = numbered();
    // Each pixel carries label 1, so the range alone decides what is counted.
    std::vector<uint32_t> words(50, 1);
    struct RangeCase {
        const char* name;
        uint32_t first, last;
        std::vector<std::pair<uint32_t, uint32_t>> columns; // per row
        std::vector<int> pixels;
    };
    // Column bounds are inclusive. With rows 1 to 3, row 1 gives 12 and 13, row 3 gives 38 and 39,
    // and the full spans of rows 0 and 4 are ignored. An end column of 0 means an empty row, so
    // the pair 0, 0 does not count column 0.
    const std::vector<RangeCase> cases = {
        {"end columns 0 count nothing", 0, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}},
        {"two rows", 1, 3, {{0, 9}, {2, 3}, {0, 0}, {8, 9}, {0, 9}}, {12, 13, 38, 39}},
        {"begin after end", 0, 1, {{5, 4}, {9, 9}, {0, 9}, {0, 9}, {0, 9}}, {19}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RstRectangleRange range(10, 5);
        range.first_row = c.first;
        range.last_row = c.last;
        // The column bounds are indexed by image row, not counted from first_row, so they are
        // filled for all five rows even when the range covers fewer.
        for (size_t y = 0; y < c.columns.size(); ++y) {
            range.begin_[y] = c.columns[y].first;
            range.end_[y] = c.columns[y].second;
        }
        std::vector<std::vector<RstHistogramData*>*> out;
        RstNodePtr node(RstLabelHistogramForAllLabel::create(
            kv::test::raster_reader(image), label_raster_source(10, 5, words), &out, 1, &range));
        ASSERT_TRUE(node);
        EXPECT_EQ(values(*(*out[1])[0]), c.pixels);
        EXPECT_EQ(kv::test::drain(node.get()).bytes, image.bytes);
        delete (*out[1])[0];
        delete out[1];
    }
}

TEST(RstLabelHistogram, TheLabelNodeIsEndedOnceOnEveryPath) {
    const Raster image = numbered();
    const std::vector<uint32_t> words(50, 1);
    // What goes wrong, and the report.
    struct PathCase {
        const char* name;
        bool image;
        bool label_ok;
        Report report;
    };
    const std::vector<PathCase> cases = {
        {"counted", true, true, {1, ""}},
        {"label header refused", true, false, {-3, ""}},
        {"no image", false, true, {-2, ""}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int kind = 0; kind < 3; ++kind) {
            StatusRecorder status;
            auto log = std::make_shared<SourceLog>();
            RstRoot* label = nullptr;
            if (kind == 0) {
                // A width of 9 against the image's 10 is what makes the label header unacceptable
                // and yields -3.
                label = label_raster_source(c.label_ok ? 10 : 9, 5, words, log);
            } else {
                label = label_runs_source(c.label_ok ? 10 : 9, std::vector<LabelRuns>(5), log);
            }
            RstRoot* in = c.image ? kv::test::raster_reader(image) : nullptr;
            std::vector<std::vector<RstHistogramData*>*> out;
            std::vector<RstHistogramDataList> lists;
            RstHistogramDataList list(1, 8);
            RstNodePtr node;
            if (kind == 0) {
                node.reset(RstLabelHistogramForAllLabel::create(in, label, &out, 1, nullptr));
            } else if (kind == 1) {
                node.reset(RstLabelHistogramForAllLabelRLE::create(in, label, &lists, 1));
            } else {
                node.reset(
                    RstLabelHistogramForAllLabelOuterContourRLE::create(in, label, &list, 1));
            }
            EXPECT_EQ(bool(node), c.report.first == 1);
            EXPECT_EQ(status.last().first, c.report.first) << kind;
            // On success the node is still held at this point, so the label source must be gone as
            // soon as the counting ends, not when the histogram node is ended.
            EXPECT_TRUE(log->deleted)
                << "the label node must be ended by the create, kind " << kind;
            // A create that fails takes over the label node but not the image, which stays with
            // the caller and has to be ended here.
            if (!node && in) {
                in->end();
            }
            for (auto* entry : out) {
                if (entry) {
                    delete (*entry)[0];
                    delete entry;
                }
            }
        }
    }
}

TEST(RstLabelHistogram, RefusesWhatDoesNotFit) {
    const Raster image = numbered();
    const std::vector<uint32_t> words(50, 1);
    StatusRecorder status;
    RstHistogramDataList list(1, 8);
    // This one image node serves several refused creates in a row, which works because a refusal
    // leaves it with the caller. The label source is consumed each time, so each call gets a new
    // one.
    RstRoot* in = kv::test::raster_reader(image);
    EXPECT_EQ(RstLabelHistogramForAllLabelOuterContourRLE::create(
                  in, label_runs_source(10, std::vector<LabelRuns>(5)), &list, 0),
              nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstLabelHistogramForAllLabelOuterContourRLE::create()"));
    RstRectangleRange range(10, 5);
    range.last_row = 5; // below the image
    std::vector<std::vector<RstHistogramData*>*> out;
    EXPECT_EQ(RstLabelHistogramForAllLabel::create(in, label_raster_source(10, 5, words), &out, 1,
                                                   &range),
              nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstLabelHistogramForAllLabel::create()"));
    // Puts the row limit back to the last valid row, so that the next refusal can come only from
    // the end column: 10 where 9 is the highest.
    range.last_row = 4;
    range.end_[2] = 10; // past the width
    EXPECT_EQ(RstLabelHistogramForAllLabel::create(in, label_raster_source(10, 5, words), &out, 1,
                                                   &range),
              nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstLabelHistogramForAllLabel::create()"));
    range.end_.resize(3); // rows missing
    // The bound is valid again, and what remains wrong is that rows 3 and 4, still inside the
    // range, have no end column.
    range.end_[2] = 9;
    EXPECT_EQ(RstLabelHistogramForAllLabel::create(in, label_raster_source(10, 5, words), &out, 1,
                                                   &range),
              nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstLabelHistogramForAllLabel::create()"));
    // Samples of 16 bits are refused with -3, the code for an image of the wrong form, where the
    // bad arguments above gave -2.
    Raster wide(10, 5, 16, 1);
    RstRoot* other = kv::test::raster_reader(wide);
    std::vector<RstHistogramDataList> lists;
    EXPECT_EQ(RstLabelHistogramForAllLabelRLE::create(
                  other, label_runs_source(10, std::vector<LabelRuns>(5)), &lists, 1),
              nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstLabelHistogramForAllLabelRLE::create()"));
    other->end();
    in->end();
}

TEST(RstLabelHistogram, ShortLabelLinesFailTheCount) {
    const Raster image = numbered();
    StatusRecorder status;
    // The header agrees with the image in size and has the form of run-length labels, so create
    // accepts it and the failure arises only while the label lines are read.
    RstHeader h(10, 5, 32, 1, rst_color_type_none(), 16);
    RstRoot* in = kv::test::raster_reader(image);
    // Two label rows where five are due.
    RstRoot* label = kv::test::ScriptedLines::create(
        h,
        {std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255},
         std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
        nullptr);
    RstHistogramDataList list(1, 8);
    EXPECT_EQ(RstLabelHistogramForAllLabelOuterContourRLE::create(in, label, &list, 1), nullptr);
    // The expected report names the initiate step of the RLE class although the contour class was
    // asked for, and -1 sets a failed read apart from refused arguments.
    EXPECT_EQ(status.last(), Report(-1, "RstLabelHistogramForAllLabelRLE::initiate()"));
    in->end();
}

} // namespace
