// Connected-component labelling, raster and run-length, and the label
// rectangles: numbering, measurements, every input form, malformed run
// lines and the failures callers must be able to rely on.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/labeling_rle.h"
#include "labels_support.h"

namespace {

using namespace labels_test;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// The marks hang together through corners. The V of rows 1 to 3 begins as two separate arms that
// meet only at column 2 of row 3, and the last mark steps from row 3 to column 5 of row 4. A
// labelling blind to diagonal neighbours would count more than three. The tables in the tests
// follow from these pixels and change with them.
const std::vector<std::string> kPage = {
    "........##", //
    "#...#.....", //
    ".#.#......", //
    "..#...##..", //
    ".....#....", //
};

// The three ways a bilevel image reaches the labelling, and the 8-bit form.
enum class Form { packed, runs, bytes };

// Hands one page to the labelling in the chosen form, so that a single expected result serves all
// of them. Form::bytes leaves the switch and is built from the packed bits below it.
RstRoot* source(const Raster& packed, Form form) {
    switch (form) {
    case Form::packed:
        return kv::test::raster_reader(packed);
    case Form::runs:
        return runs_source(packed);
    case Form::bytes:
        break;
    }
    // 8-bit: set pixels 7, the rest spread over other values.
    static std::vector<Raster> kept;
    Raster r(packed.header.width, packed.header.height, 8, 1);
    for (int y = 0; y < r.header.height; ++y) {
        for (int x = 0; x < r.header.width; ++x) {
            // The leftmost pixel sits in the highest bit: x = 9 is looked up in byte 1 with the
            // mask 0x40.
            bool set = packed.line(y)[x / 8] & (0x80 >> (x % 8));
            // No background byte may be 7, the value label_raster() asks for, so a sum that comes
            // to 7 modulo 256 becomes 8, as at x = 0, y = 1. The rest vary, 0 at the origin and 31
            // beside it, so a labelling that took non-zero bytes for foreground would fail.
            r.line(y)[x] = set ? 7 : uint8_t((x * 31 + y * 7) % 256 == 7 ? 8 : (x * 31 + y * 7));
        }
    }
    // The local raster would be destroyed on return; moved into the static vector, its bytes
    // outlive this call.
    kept.push_back(std::move(r));
    return kv::test::raster_reader(kept.back());
}

// What one labelling gave, in a shape that lets both kinds be compared. The count starts at -1 so
// that a labelling that never writes it cannot pass for one that found no marks.
struct Labelled {
    int32_t count = -1;
    std::vector<RstLabelRect> rects;
    std::vector<uint32_t> raster; // from the label raster
    std::vector<LabelRuns> rows;  // from the run-length labelling (bilevel only)
};

// Labels with match value 7, the foreground of Form::bytes. The bilevel forms are expected to
// count their set pixels whatever the value; other tests here pass 1 for them.
Labelled label_raster(const Raster& packed, Form form) {
    Labelled out;
    RstNodePtr node(RstGetLabelRectInfo::create(source(packed, form), 7, &out.count, &out.rects));
    // A fatal assertion cannot be used in a function that returns a value, so a null node is
    // recorded here and the reading skipped.
    EXPECT_TRUE(node);
    if (node) {
        out.raster = read_words(node.get());
    }
    return out;
}

// The run-length counterpart of label_raster(), for the two bilevel forms only. It takes no match
// value.
Labelled label_rle(const Raster& packed, Form form) {
    Labelled out;
    RstNodePtr node(RstGetLabelRectInfoRLE::create(source(packed, form), &out.count, &out.rects));
    EXPECT_TRUE(node);
    if (node) {
        out.rows = read_label_runs(node.get());
        // Painting the runs gives the same word-per-pixel picture that label_raster() reads
        // directly, so the two results can be compared word for word.
        out.raster = paint(out.rows, packed.header.width);
    }
    return out;
}

TEST(RstLabeling, PageOfThreeMarksEveryFormAgrees) {
    const Raster page = bilevel(kPage);
    // Each record is left, right, top, bottom, count, with both bounds inclusive. Record 0 belongs
    // to no mark and keeps its starting values: left is the width 10, top the height 5, the rest
    // 0. Mark n is therefore found at index n.
    const std::vector<RstLabelRect> want = {
        {10, 0, 5, 0, 0}, {8, 9, 0, 0, 2}, {0, 4, 1, 3, 5}, {5, 7, 3, 4, 3}};
    const std::vector<uint32_t> raster = {
        0, 0, 0, 0, 0, 0, 0, 0, 1, 1, //
        2, 0, 0, 0, 2, 0, 0, 0, 0, 0, //
        0, 2, 0, 2, 0, 0, 0, 0, 0, 0, //
        0, 0, 2, 0, 0, 0, 3, 3, 0, 0, //
        0, 0, 0, 0, 0, 3, 0, 0, 0, 0, //
    };
    for (Form form : {Form::packed, Form::runs, Form::bytes}) {
        SCOPED_TRACE(int(form));
        Labelled a = label_raster(page, form);
        EXPECT_EQ(a.count, 3);
        EXPECT_EQ(describe(a.rects), describe(want));
        EXPECT_EQ(a.raster, raster);
        // The run-length labelling is tried on bilevel input only, so the 8-bit form ends here.
        if (form == Form::bytes) {
            continue;
        }
        Labelled b = label_rle(page, form);
        EXPECT_EQ(b.count, 3);
        EXPECT_EQ(describe(b.rects), describe(want));
        EXPECT_EQ(b.raster, raster);
        // These sizes are asserted, not just expected, because the lines below index into the rows
        // and would read past the end of a shorter result.
        ASSERT_EQ(b.rows.size(), 5u);
        const LabelRuns row3 = {{2, 2, 2}, {3, 6, 7}};
        ASSERT_EQ(b.rows[3].size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(b.rows[3][i].value, row3[i].value);
            EXPECT_EQ(b.rows[3][i].first, row3[i].first);
            EXPECT_EQ(b.rows[3][i].last, row3[i].last);
        }
    }
}

// One small page and its marks. Record 0 is left out of rects, since it depends only on the page
// size and the test puts it in front.
struct Case {
    const char* name;
    std::vector<std::string> rows;
    int32_t count;
    std::vector<RstLabelRect> rects; // records 1 ... count
};

TEST(RstLabeling, EdgeCases) {
    // Numbers go by the first pixel met from the top row down, left to right, so in "right mark
    // first" the mark at column 5 is 1 and the one at column 0 is 2. Several cases join arms late:
    // in "spiral of merges" four single pixels become one mark under the full row, 4 + 7 = 11
    // pixels. "One column apart" is the limit of contact: columns 2 and 4 do not touch, while 2
    // and 3 in "corner contact" do.
    std::vector<Case> cases = {
        {"empty", {".....", ".....", "....."}, 0, {}},
        {"corner contact", {"###...", "...###"}, 1, {{0, 5, 0, 1, 6}}},
        {"one column apart", {"###....", "....###"}, 2, {{0, 2, 0, 0, 3}, {4, 6, 1, 1, 3}}},
        {"single pixel", {"......", "......", "....#.", "......"}, 1, {{4, 4, 2, 2, 1}}},
        {"diagonal", {"#....", ".#...", "..#..", "...#.", "....#"}, 1, {{0, 4, 0, 4, 5}}},
        {"anti-diagonal", {"....#", "...#.", "..#..", ".#...", "#...."}, 1, {{0, 4, 0, 4, 5}}},
        {"right mark first", {".....#", "#....#", "#....."}, 2, {{5, 5, 0, 1, 2}, {0, 0, 1, 2, 2}}},
        {"V merging lower down", {"#...#", ".#.#.", "..#.."}, 1, {{0, 4, 0, 2, 5}}},
        {"U joining at the bottom", {"#..#", "#..#", "####"}, 1, {{0, 3, 0, 2, 8}}},
        {"width one", {"#", "#", ".", "#", "."}, 2, {{0, 0, 0, 1, 2}, {0, 0, 3, 3, 1}}},
        {"full", {"###", "###"}, 1, {{0, 2, 0, 1, 6}}},
        {"spiral of merges", {"#.#.#.#", "#######"}, 1, {{0, 6, 0, 1, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster page = bilevel(c.rows);
        // Record 0 as every labelling leaves it, followed by the records of the case.
        std::vector<RstLabelRect> want = {
            RstLabelRect::initial(uint32_t(page.header.width), uint32_t(page.header.height))};
        want.insert(want.end(), c.rects.begin(), c.rects.end());
        for (Form form : {Form::packed, Form::runs, Form::bytes}) {
            Labelled a = label_raster(page, form);
            EXPECT_EQ(a.count, c.count) << int(form);
            EXPECT_EQ(describe(a.rects), describe(want)) << int(form);
            if (form != Form::bytes) {
                Labelled b = label_rle(page, form);
                EXPECT_EQ(b.count, c.count) << int(form);
                EXPECT_EQ(describe(b.rects), describe(want)) << int(form);
                // The run-length result is held against the raster result of the same form, as the
                // cases list no pixels of their own.
                EXPECT_EQ(b.raster, a.raster) << int(form);
            }
        }
    }
}

TEST(RstLabeling, EightBitForegroundIsTheMatchValueOnly) {
    // The neighbours 4 and 6 and the extreme 255 must all count as background. The 5 at column 5
    // of row 0 and the one at column 3 of row 1 lie two columns apart and stay separate, which
    // gives four marks.
    const Raster r = bytes_raster({{5, 5, 6, 0, 0, 5}, {255, 4, 6, 5, 0, 6}, {5, 6, 6, 6, 6, 6}});
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr node(RstGetLabelRectInfo::create(kv::test::raster_reader(r), 5, &count, &rects));
    ASSERT_TRUE(node);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(read_words(node.get()),
              (std::vector<uint32_t>{1, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_EQ(describe(rects), "{6,0,3,0,0} {0,1,0,0,2} {5,5,0,0,1} {3,3,1,1,1} {0,0,2,2,1}");
}

TEST(RstLabeling, RowsOfMoreRunsThanALineStartsWithGrow) {
    // 300 runs a row, each touching two runs of the next row at its
    // corners: the three rows are one mark.
    Runs even, odd;
    // Run 0 of an odd row covers columns 2 and 3, and so meets by its corners the runs 0..1 and
    // 4..5 of the even rows. Within a row, two empty columns separate the runs, so they join only
    // through the neighbouring rows.
    for (int i = 0; i < 300; ++i) {
        even.push_back({4 * i, 4 * i + 1});
        odd.push_back({4 * i + 2, 4 * i + 3});
    }
    std::vector<Runs> rows = {even, odd, even};
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr node(RstGetLabelRectInfoRLE::create(runs_source(1200, rows), &count, &rects));
    ASSERT_TRUE(node);
    EXPECT_EQ(count, 1);
    // 3 rows of 300 runs of 2 pixels make 1800; the right edge 1199 comes from the odd row, as the
    // even ones end at 1197.
    EXPECT_EQ(describe(rects[1]), "{0,1199,0,2,1800}");
    std::vector<LabelRuns> got = read_label_runs(node.get());
    ASSERT_EQ(got.size(), 3u);
    for (const LabelRuns& row : got) {
        // Sharing one label does not fuse the runs of a row: each keeps its own entry.
        EXPECT_EQ(row.size(), 300u);
    }
    EXPECT_EQ(got[2].back().first, 1196);
}

TEST(RstLabelingRLE, ReadsTheSameAfterResetAndSkip) {
    const Raster page = random_marks(61, 47, 3, 6);
    int32_t count = 0;
    RstNodePtr node(RstLabelingRLE::create(kv::test::raster_reader(page), &count));
    ASSERT_TRUE(node);
    // A page with hardly any marks would make the comparisons below say little.
    ASSERT_GT(count, 5);
    auto* reader = node.as<RstRead>();
    // Room for one 12-byte entry per column and the end entry: 732 + 12 = 744 bytes.
    EXPECT_EQ(reader->line_bytes(), 61 * 12 + 12);
    std::vector<LabelRuns> first = read_label_runs(node.get());
    uint32_t highest = 0;
    for (const LabelRuns& row : first) {
        for (const RstRunN& r : row) {
            highest = std::max(highest, r.value);
        }
    }
    // Provisional numbers given up in merges must not show in the lines. A gap at the top of the
    // numbering would push the highest label past the count.
    EXPECT_EQ(highest, uint32_t(count)) << "final numbers 1 ... count";
    reader->reset();
    // Skipping from the start must land on row 10, so the loop below compares with the rows of the
    // first pass from there on.
    EXPECT_EQ(reader->skip(10), 10u);
    std::vector<uint8_t> line(size_t(reader->line_bytes()));
    for (size_t y = 10; y < first.size(); ++y) {
        int n = reader->read(line.data());
        // A read returns the bytes of the runs and of the end entry: three runs give 48.
        ASSERT_EQ(n, int(first[y].size() + 1) * 12) << "row " << y;
        // An empty row is not compared, because data() of an empty vector may be null and memcmp
        // must not be given that.
        EXPECT_TRUE(first[y].empty() ||
                    std::memcmp(line.data(), first[y].data(), first[y].size() * 12) == 0);
    }
    // Past the last row, reading and skipping both return 0 instead of failing, and a further
    // reset makes the whole page readable again.
    EXPECT_EQ(reader->read(line.data()), 0);
    EXPECT_EQ(reader->skip(5), 0u);
    reader->reset();
    EXPECT_EQ(paint(read_label_runs(node.get()), 61), paint(first, 61));
}

TEST(RstLabelingRLE, EmptyRowsReadAsTheEndEntryAlone) {
    int32_t count = -1;
    RstNodePtr node(RstLabelingRLE::create(runs_source(9, {{}, {{2, 3}}, {}}), &count));
    ASSERT_TRUE(node);
    EXPECT_EQ(count, 1);
    auto* reader = node.as<RstRead>();
    std::vector<uint8_t> line(size_t(reader->line_bytes()));
    // An empty row still delivers its 12-byte end entry, which keeps it apart from the 0 that
    // marks the end of the page. The row with one run gives 24.
    EXPECT_EQ(reader->read(line.data()), 12);
    EXPECT_EQ(reader->read(line.data()), 24);
    EXPECT_EQ(reader->read(line.data()), 12);
    EXPECT_EQ(reader->read(line.data()), 0);
}

// Run lines from outside may be anything: each walk stops at the bytes the
// source delivered and at the width, and runs out of order are refused.
struct RunCase {
    const char* name;
    std::vector<Runs> rows;
    int32_t count; // -3: refused
    // Expected labels, row by row at the width of 6; left empty for refused cases, where no pixels
    // are compared.
    std::vector<uint32_t> raster;
};

TEST(RstLabeling, RunLinesFromOutsideAreBoundedAndChecked) {
    // At width 6, {4, 40} is cut to columns 4..5 and {-9, 0} to column 0, while {6, 9} starts just
    // past the last column and leaves nothing. In the refused lines a run starts at or before the
    // end of the one ahead of it, or ends before its own start.
    const std::vector<RunCase> cases = {
        {"touching runs of one row are one mark", {{{0, 2}, {3, 5}}}, 1, {1, 1, 1, 1, 1, 1}},
        {"runs past the width are clipped",
         {{{4, 40}}, {{-9, 0}}},
         2,
         {0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0, 0}},
        {"a run wholly outside vanishes",
         {{{6, 9}, {20, 30}}, {{-5, -2}}},
         0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"overlapping runs", {{{0, 3}, {2, 4}}}, -3, {}},
        {"descending runs", {{{4, 5}, {0, 1}}}, -3, {}},
        {"a run ending before it starts", {{{3, 1}}}, -3, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 6;
        {
            // Each labelling has its own recorder, source and results, so that the second check
            // cannot pass on a report left by the first.
            StatusRecorder status;
            int32_t count = -1;
            std::vector<RstLabelRect> rects;
            RstRoot* in = runs_source(width, c.rows);
            RstNodePtr node(RstGetLabelRectInfo::create(in, 1, &count, &rects));
            if (c.count < 0) {
                EXPECT_FALSE(node);
                EXPECT_EQ(status.last(), Report(-3, "RstLabeling::labeling1()"));
                // A refused create leaves the source with the caller, who must end it. After a
                // success the test holds only the node and does not end the source itself.
                in->end();
            } else {
                ASSERT_TRUE(node);
                EXPECT_EQ(count, c.count);
                EXPECT_EQ(read_words(node.get()), c.raster);
            }
        }
        {
            StatusRecorder status;
            int32_t count = -1;
            std::vector<RstLabelRect> rects;
            RstRoot* in = runs_source(width, c.rows);
            RstNodePtr node(RstGetLabelRectInfoRLE::create(in, &count, &rects));
            if (c.count < 0) {
                EXPECT_FALSE(node);
                EXPECT_EQ(status.last(), Report(-3, "RstLabelingRLE::labeling"));
                in->end();
            } else {
                ASSERT_TRUE(node);
                EXPECT_EQ(count, c.count);
                EXPECT_EQ(paint(read_label_runs(node.get()), width), c.raster);
            }
        }
    }
}

TEST(RstLabeling, LinesWithoutAnEndMarkStopAtTheBytesDelivered) {
    // Row 1 brings one run and no end pair after a row of five: what is left
    // of row 0 in a reused buffer must not be taken for more runs.
    const std::vector<Runs> rows = {{{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}}, {{0, 0}}, {}};
    // Row 1 continues mark 1 alone. Had the runs {2, 2} to {8, 8} been taken a second time, each
    // would lie under its own mark and the count would still be 5, so only the comparison of
    // pixels can tell.
    const std::vector<uint32_t> want = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, //
                                        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, //
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstNodePtr raster(
        RstGetLabelRectInfo::create(runs_source(10, rows, nullptr, {}, {1}), 1, &count, &rects));
    ASSERT_TRUE(raster);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(read_words(raster.get()), want);
    RstNodePtr runs(
        RstGetLabelRectInfoRLE::create(runs_source(10, rows, nullptr, {}, {1}), &count, &rects));
    ASSERT_TRUE(runs);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(paint(read_label_runs(runs.get()), 10), want);
}

TEST(RstLabeling, LinesThatEndEarlyFailWithoutAReport) {
    StatusRecorder status;
    RstHeader h(8, 4, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
    // The header promises four rows but the source has one line to give. The run-length labelling
    // is expected to return null, report nothing and leave the record table empty.
    RstRoot* in = kv::test::ScriptedLines::create(h, {kv::test::runs_line({{1, 2}})}, nullptr);
    int32_t count = -1;
    std::vector<RstLabelRect> rects;
    EXPECT_EQ(RstGetLabelRectInfoRLE::create(in, &count, &rects), nullptr);
    EXPECT_TRUE(status.reports().empty());
    EXPECT_TRUE(rects.empty()) << "no table for a labelling that failed";
    in->end();

    // The 8-bit labelling differs: with three lines for a height of 4 it fails as well, but is
    // expected to report -3. This raster serves only for its header; the bytes delivered come from
    // the separate list of lines.
    Raster short_lines(5, 3, 8, 1);
    RstHeader taller = short_lines.header;
    taller.height = 4;
    std::vector<std::vector<uint8_t>> lines(3, std::vector<uint8_t>(5, 1));
    in = kv::test::ScriptedLines::create(taller, lines, nullptr);
    EXPECT_EQ(RstGetLabelRectInfo::create(in, 1, &count, &rects), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstLabeling::labeling()"));
    in->end();
}

TEST(RstGetLabelRectInfo, RefusesWhatItCannotLabel) {
    struct Refusal {
        int width, bits, samples, form, sample_format;
        int code;
    };
    // Each case spoils one property of a source that would otherwise do: three samples, 16 bits, a
    // form that does not go with the depth (twice), a sample format of 3, and a negative width.
    const std::vector<Refusal> cases = {
        {4, 8, 3, 0, 0, -3},  {4, 16, 1, 0, 0, -3}, {4, 8, 1, 15, 0, -3},
        {4, 1, 1, 16, 0, -3}, {4, 1, 1, 0, 3, -3},  {-1, 1, 1, 0, 0, -3},
    };
    StatusRecorder status;
    for (const Refusal& c : cases) {
        RstHeader h(c.width, 2, c.bits, c.samples, rst_color_type_gray(), c.form, c.sample_format);
        // One source goes through every create of the case and is ended once at the bottom, so a
        // refusal must neither end it nor take it over.
        RstRoot* in = kv::test::ScriptedLines::create(h, {}, nullptr);
        int32_t count = 0;
        std::vector<RstLabelRect> rects;
        // The overload that fills a vector of pointers has to refuse the same sources with the
        // same report.
        std::vector<RstLabelRect*> pointers;
        EXPECT_EQ(RstGetLabelRectInfo::create(in, 0, &count, &rects), nullptr);
        EXPECT_EQ(status.last(), Report(c.code, "RstGetLabelRectInfo::create()"));
        EXPECT_EQ(RstGetLabelRectInfo::create(in, 0, &count, &pointers), nullptr);
        EXPECT_EQ(status.last(), Report(c.code, "RstGetLabelRectInfo::create()"));
        if (c.bits == 1) {
            EXPECT_EQ(RstGetLabelRectInfoRLE::create(in, &count, &rects), nullptr);
            EXPECT_EQ(status.last(), Report(c.code, "RstGetLabelRectInfoRLE::create()"));
            EXPECT_EQ(RstLabelingRLE::create(in, &count), nullptr);
            EXPECT_EQ(status.last(), Report(c.code, "RstLabelingRLE::create()"));
        }
        in->end();
    }
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    // A null source has its own code, -2, as distinct from -3 for a source that cannot be
    // labelled.
    EXPECT_EQ(RstGetLabelRectInfo::create(nullptr, 0, &count, &rects), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstGetLabelRectInfo::create()"));
    EXPECT_EQ(RstGetLabelRectInfoRLE::create(nullptr, &count, &rects), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstGetLabelRectInfoRLE::create()"));
    EXPECT_EQ(RstLabelingRLE::create(nullptr, &count), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstLabelingRLE::create()"));
}

TEST(RstGetLabelRectInfo, RasterTooLargeForMemoryIsOutOfMemory) {
    // 2^31 - 1 columns by 3 rows: the size must not wrap into a small one.
    StatusRecorder status;
    // At 4 bytes a label the raster would take 25769803764 bytes, which does not fit in 32 bits.
    // The report expected is the -1 of RstLabeling::initiate(), not the -3 of a refused source.
    RstHeader h(INT32_MAX, 3, 8, 1, rst_color_type_gray());
    RstRoot* in = kv::test::ScriptedLines::create(h, {}, nullptr);
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    EXPECT_EQ(RstGetLabelRectInfo::create(in, 0, &count, &rects), nullptr);
    EXPECT_EQ(status.last(), Report(-1, "RstLabeling::initiate()"));
    in->end();
    // The run-length class is expected to fail in the same step and under the same name, although
    // it is created through RstLabelingRLE.
    RstHeader bits(INT32_MAX, 3, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL);
    in = kv::test::ScriptedLines::create(bits, {}, nullptr);
    EXPECT_EQ(RstLabelingRLE::create(in, &count), nullptr);
    EXPECT_EQ(status.last(), Report(-1, "RstLabeling::initiate()"));
    in->end();
}

TEST(RstGetLabelRectInfo, PointerRecordsReplaceTheCallersAndEmptyOnFailure) {
    const Raster page = bilevel(kPage);
    // Two records owned by the caller are already in the vector. The create must delete them and
    // put its own four there, record 0 and three marks.
    std::vector<RstLabelRect*> rects = {new RstLabelRect{1, 2, 3, 4, 5},
                                        new RstLabelRect{6, 7, 8, 9, 10}};
    int32_t count = 0;
    RstNodePtr node(RstGetLabelRectInfo::create(kv::test::raster_reader(page), 1, &count, &rects));
    ASSERT_TRUE(node);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(describe(*rects[2]), "{0,4,1,3,5}");
    // A failing labelling leaves no record behind for the owner to delete
    // twice; ASan and LSan see to each record being deleted exactly once.
    StatusRecorder status;
    // The vector still holds the four records of the first labelling when this one is refused for
    // its descending runs, so the failure has to dispose of them too.
    RstRoot* bad = runs_source(6, {{{3, 4}, {0, 1}}});
    EXPECT_EQ(RstGetLabelRectInfo::create(bad, 1, &count, &rects), nullptr);
    EXPECT_TRUE(rects.empty());
    bad->end();
    rst_delete_label_rects(rects);
}

} // namespace
