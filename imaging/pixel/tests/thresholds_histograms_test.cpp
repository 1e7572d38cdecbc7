// Thresholds, bit-depth conversions, the header predicates and histograms.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_line.h"
#include "imaging/pixel/convert_bits_24_to_8.h"
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/header_checks.h"
#include "imaging/pixel/histogram.h"
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Short hand-made lines go through threshold, depth-conversion and histogram nodes, and the bytes
// that come out are compared with values worked out by hand. This helper holds a new node, drains
// it and returns the page, or an empty page if the create was refused. Other tests call the
// histogram classes directly, without any node. Refused creates leave the source with the caller,
// which ends it.
Raster run(RstRoot* node) {
    RstNodePtr held(node);
    // An EXPECT, because an ASSERT cannot be used in a function that returns a value; the null
    // case is therefore handled again below.
    EXPECT_TRUE(node);
    return node ? kv::test::drain(node) : Raster();
}

// One row whose width is the number of samples; the size has to be taken before the vector is
// moved away.
Raster gray_line(std::vector<uint8_t> samples) {
    Raster r(int(samples.size()), 1, 8, 1);
    r.bytes = std::move(samples);
    return r;
}

// Above 254 only samples 0, 4 and 8 count: 10001000 is 0x88, and the second byte is 0x80. Above 0
// only sample 2 stays clear: 11011111 is 0xDF, and the last two samples give 0xC0 with six zero
// bits of padding.
TEST(RstConvertBits8To1Threshold, SetsBitsAboveTheThresholdAndPadsWithZero) {
    Raster in = gray_line({255, 254, 0, 1, 255, 9, 9, 9, 255, 200});
    Raster high = run(RstConvertBits8To1Threshold::create(kv::test::raster_reader(in), 254));
    EXPECT_EQ(high.header.bits, 1);
    EXPECT_EQ(high.bytes, (std::vector<uint8_t>{0x88, 0x80}));
    Raster low = run(RstConvertBits8To1Threshold::create(kv::test::raster_reader(in), 0));
    EXPECT_EQ(low.bytes, (std::vector<uint8_t>{0xDF, 0xC0}));

    StatusRecorder status;
    RstRoot* reader = kv::test::raster_reader(in);
    // No byte is above 255, so that threshold is refused instead of giving an empty page.
    EXPECT_EQ(RstConvertBits8To1Threshold::create(reader, 255), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstConvertBits8To1Threshold::create()"));
    reader->end();
    Raster bits(9, 1, 1, 1);
    reader = kv::test::raster_reader(bits);
    // A source that is already bilevel is returned itself, not wrapped, so reader and result are
    // one object and are ended once.
    EXPECT_EQ(RstConvertBits8To1Threshold::create(reader, 3), reader);
    reader->end();
    Raster rgb(2, 1, 8, 3);
    reader = kv::test::raster_reader(rgb);
    EXPECT_EQ(RstConvertBits8To1Threshold::create(reader, 3), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvertBits8To1Threshold::create()"));
    reader->end();
}

// A pixel is marked 255 when its lightness is below 155 and its a and b lie less than 25 from the
// neutral point (128, 96). Lightness 154 passes and 155 does not. (143, 116) is off by 15 and 20,
// exactly 25, and fails; (143, 115) is just inside, and so is (104, 96), which is off by 24.
TEST(RstConvertBits24To8, MarksDarkNeutralLabPixels) {
    Raster lab(5, 1, 8, 3);
    lab.header.color_type = rst_color_type_icclab();
    lab.bytes = {154, 128, 96, 155, 128, 96, 100, 143, 116, 100, 143, 115, 0, 104, 96};
    Raster out = run(RstConvertBits24To8::create(kv::test::raster_reader(lab), 155, 25, 0, 255));
    EXPECT_EQ(out.header.samples, 1);
    EXPECT_EQ(out.header.color_type, rst_color_type_lstar());
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{255, 0, 0, 255, 255}));
    StatusRecorder status;
    Raster rgb(2, 1, 8, 3);
    RstRoot* reader = kv::test::raster_reader(rgb);
    EXPECT_EQ(RstConvertBits24To8::create(reader, 155, 25, 0, 255), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstConvertBits24To8::create()"));
    reader->end();
}

// 128 stays dark at threshold 128 and 129 turns light. The second call shows that the two tones
// can be any bytes and that at threshold 0 only 0 itself is dark.
TEST(RstReduceTone256To2Threshold, TwoTonesInBytes) {
    Raster in = gray_line({128, 129, 0, 255});
    EXPECT_EQ(
        run(RstReduceTone256To2Threshold::create(kv::test::raster_reader(in), 128, 0, 255)).bytes,
        (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_EQ(run(RstReduceTone256To2Threshold::create(kv::test::raster_reader(in), 0, 7, 9)).bytes,
              (std::vector<uint8_t>{9, 9, 7, 9}));
}

TEST(RstReduceTone256To2ThresholdByHist, ThresholdFromTheHistogram) {
    RstHistogramData ten(8);
    ten.add(10, 100);
    // 100 pixels in bin 10 are enough to place the threshold just above it, at 12; with 99 the
    // answer is 40.
    EXPECT_EQ(RstReduceTone256To2ThresholdByHist::choose_threshold(ten, 100), 12);
    RstHistogramData few(8);
    few.add(10, 99);
    EXPECT_EQ(RstReduceTone256To2ThresholdByHist::choose_threshold(few, 99), 40);
    RstHistogramData rising(8);
    for (uint32_t v = 0; v <= 40; ++v) {
        // Counts that climb all the way from bin 0 to bin 40 also end at 40.
        rising.add(v, 10 + v);
    }
    EXPECT_EQ(RstReduceTone256To2ThresholdByHist::choose_threshold(rising, 10000), 40);

    // Through the node: threshold 12 keeps 10 dark and the one 200 light,
    // and the lines come from row 0 after the counting pass.
    Raster page(10, 10, 8, 1);
    std::fill(page.bytes.begin(), page.bytes.end(), 10);
    page.bytes[57] = 200;
    // One above the expected threshold of 12, so a threshold even one higher would leave this
    // pixel dark and fail the comparison.
    page.bytes[3] = 13;
    Raster out = run(RstReduceTone256To2ThresholdByHist::create(kv::test::raster_reader(page)));
    std::vector<uint8_t> expect(100, 0);
    expect[57] = expect[3] = 255;
    EXPECT_EQ(out.bytes, expect);
}

// Labels above 0 become set bits: samples 1 and 4 give 0x48, samples 8 and 9 give 0xC0. The label
// 0x80000000 has to be compared as unsigned; as a signed number it would be negative and drop out.
TEST(RstConvertBits32To1Threshold, PackedBitsOfLabelValues) {
    Raster labels(10, 1, 32, 1);
    uint32_t values[10] = {0, 5, 0, 0, 1, 0, 0, 0, 0x80000000u, 7};
    std::memcpy(labels.bytes.data(), values, sizeof values);
    Raster out = run(RstConvertBits32To1Threshold::create(kv::test::raster_reader(labels), 0,
                                                          rst_color_type_gray_reverse()));
    EXPECT_EQ(out.header.bits, 1);
    EXPECT_EQ(out.header.color_type, rst_color_type_gray_reverse());
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0x48, 0xC0}));
}

// Builds a source line of 12-byte runs, each a label with its first and last column, closed by the
// end run {0, -1, -1}.
std::vector<uint8_t> label_line(const std::vector<RstRunN>& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 12);
    // An empty vector may have a null data pointer, which must not be given to memcpy even for
    // zero bytes.
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 12);
    }
    RstRunN end{0, -1, -1};
    std::memcpy(bytes.data() + runs.size() * 12, &end, 12);
    return bytes;
}

// Run {0, 4, 9} carries label 0, which is not above the threshold, so it is dropped and the other
// two lose their labels.
TEST(RstConvertBits32To1ThresholdRLE, KeepsRunsAboveTheThresholdWithinRoom) {
    RstHeader h(11, 2, 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    auto log = std::make_shared<kv::test::SourceLog>();
    RstNodePtr node(RstConvertBits32To1ThresholdRLE::create(
        kv::test::ScriptedLines::create(
            h, {label_line({{5, 0, 3}, {0, 4, 9}, {7, 10, 10}}), label_line({})}, log),
        0, rst_color_type_gray_reverse()));
    ASSERT_TRUE(node);
    EXPECT_EQ(RstHeader(*node.get()).encoding_form, RST_ENCODE_RLE_BILEVEL);
    auto lines = kv::test::drain_lines(node.get());
    ASSERT_EQ(lines.size(), 2u);
    // Three bilevel runs of 8 bytes: the two that were kept and the end run. The empty line below
    // is the end run alone.
    EXPECT_EQ(lines[0].size(), 24u);
    EXPECT_EQ(kv::test::dump_runs(lines[0].data(), 24), "{0,3},{10,10}");
    EXPECT_EQ(lines[1].size(), 8u);

    // Three kept runs on a line 4 pixels wide: more than its room of two.
    StatusRecorder status;
    RstHeader narrow(4, 1, 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    RstNodePtr tight(RstConvertBits32To1ThresholdRLE::create(
        kv::test::ScriptedLines::create(narrow, {label_line({{1, 0, 0}, {2, 1, 1}, {3, 2, 2}})},
                                        log),
        0, rst_color_type_gray_reverse()));
    ASSERT_TRUE(tight);
    std::vector<uint8_t> out(size_t(static_cast<RstRead*>(tight.get())->line_bytes()));
    // The line that does not fit is refused as a whole: the read returns 0 and nothing is cut
    // short silently.
    EXPECT_EQ(static_cast<RstRead*>(tight.get())->read(out.data()), 0);
    EXPECT_EQ(status.last(), Report(-3, "RstConvertBits32To1ThresholdRLE::read()"));

    // A line without its end run stops at the bytes delivered.
    std::vector<uint8_t> cut = label_line({{4, 0, 1}, {9, 3, 3}});
    // Two runs of 12 bytes remain and the end run is gone, so only the byte count returned by the
    // source tells where the line stops.
    cut.resize(24);
    RstNodePtr open(RstConvertBits32To1ThresholdRLE::create(
        kv::test::ScriptedLines::create(h, {cut}, log), 0, rst_color_type_gray_reverse()));
    auto got = kv::test::drain_lines(open.get());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(kv::test::dump_runs(got[0].data(), int(got[0].size())), "{0,1},{3,3}");
}

// Each refused header is a copy of the matching one with a single property changed, so each line
// checks one condition: depth, colormap, encoding, sample format.
TEST(RstHeaderChecks, MatchForFilterAndSameSize) {
    RstHeader gray(7, 3, 8, 1, rst_color_type_gray());
    EXPECT_TRUE(rst_headers_match_for_filter(gray, 8, 1));
    EXPECT_FALSE(rst_headers_match_for_filter(gray, 1, 1));
    RstHeader pal = gray;
    pal.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 4));
    EXPECT_FALSE(rst_headers_match_for_filter(pal, 8, 1));
    RstHeader rle = gray;
    rle.encoding_form = RST_ENCODE_RLE_BILEVEL;
    EXPECT_FALSE(rst_headers_match_for_filter(rle, 8, 1));
    RstHeader fixed = gray;
    fixed.sample_format = RST_SAMPLE_FIXED;
    EXPECT_FALSE(rst_headers_match_for_filter(fixed, 8, 1));
    RstHeader bits(7, 3, 1, 1, rst_color_type_gray_reverse());
    RstHeader rgb(7, 3, 8, 3, rst_color_type_rgb());
    // Only width and height count here; depth, samples and colour type all differ between these
    // two.
    EXPECT_TRUE(rst_headers_same_size(bits, rgb));
    rgb.height = 4;
    EXPECT_FALSE(rst_headers_same_size(bits, rgb));
}

TEST(RstHistogram, CountsEveryChannelAndPassesTheImageOn) {
    Raster in = kv::test::make_noise(13, 7, 8, 3, 3);
    std::vector<RstHistogramData> hist;
    RstNodePtr node(RstHistogram::create(kv::test::raster_reader(in), &hist));
    ASSERT_TRUE(node);
    ASSERT_EQ(hist.size(), 3u);
    for (int c = 0; c < 3; ++c) {
        // 13 * 7 = 91 pixels, each counted once in every channel.
        EXPECT_EQ(hist[size_t(c)].total(), 91u);
        // Samples are interleaved, so byte c of the page is channel c of the first pixel, and its
        // bin cannot be empty.
        EXPECT_EQ(hist[size_t(c)].count(in.bytes[size_t(c)]) > 0, true);
    }
    // Counting has already gone through the whole source, yet the node must still deliver the
    // image from its first row.
    EXPECT_EQ(kv::test::drain(node.get()).bytes, in.bytes);
}

TEST(RstHistogramData, MeanVarianceAndEmptyHistograms) {
    RstHistogramData one(8);
    one.add(77, 5);
    EXPECT_EQ(one.mean(), 77.0);
    EXPECT_EQ(one.variance(), 0.0);
    RstHistogramData many(8);
    // The sum of the values is 2,550,000,000, beyond a signed 32-bit number, and the sum of
    // squares is far larger, so both need wider arithmetic.
    many.add(255, 10000000);
    EXPECT_EQ(many.mean(), 255.0);
    EXPECT_EQ(many.variance(), 0.0);
    RstHistogramData two(8);
    two.add(0, 1);
    two.add(2, 1);
    EXPECT_EQ(two.mean(), 1.0);
    // Both values lie 1 from the mean and the sum of squares is divided by the count, 2 / 2 = 1;
    // dividing by the count less one would give 2.
    EXPECT_EQ(two.variance(), 1.0);
    // No values means 0 for both, instead of a division by zero.
    RstHistogramData empty(8);
    EXPECT_EQ(empty.mean(), 0.0);
    EXPECT_EQ(empty.variance(), 0.0);

    StatusRecorder status;
    // A depth of zero bits is refused from within the constructor, which leaves an object without
    // bins.
    RstHistogramData none(0);
    EXPECT_EQ(status.last(), Report(-2, "RstHistogramData"));
    EXPECT_EQ(none.bin_count(), 0u);

    // Labels count from 1, so 3 is the last valid one here. Values 4 and 6 under label 1 give the
    // mean 5.
    RstHistogramDataList list(3, 8);
    list.add(1, 4);
    list.add(1, 6);
    list.add(3, 9);
    EXPECT_EQ(list.count_at(1), 2u);
    EXPECT_EQ(list.value_at(1), 5.0);
    EXPECT_EQ(list.count_at(2), 0u);
    EXPECT_EQ(list.entry_at(3).count(9), 1u);
    RstHistogramDataList copy = list;
    EXPECT_EQ(copy.count_at(1), 2u);

    // A new range covers the full width of every row, and its ends are inclusive: 6 columns by 2
    // rows end at column 5 and row 1.
    RstRectangleRange range(6, 2);
    EXPECT_EQ(range.begin_column(1), 0u);
    EXPECT_EQ(range.end_column(1), 5u);
    EXPECT_EQ(range.last_row, 1u);
    RstRectangleRange again(range);
    EXPECT_EQ(again.end_column(0), 5u);
}

// The labels' bins lie in chunks made as values come: every label's bins,
// totals, means and range sums must be those of a histogram of its own,
// across chunk borders, for labels with one value, many or none, and also
// in a copy made before more values came.
TEST(RstHistogramDataList, EveryLabelHoldsWhatItsOwnHistogramWould) {
    constexpr uint32_t kLabels = 300;
    RstHistogramDataList list(kLabels, 8);
    ASSERT_EQ(list.label_count(), kLabels);
    std::vector<RstHistogramData> own(kLabels, RstHistogramData(8));
    std::mt19937 rng(11);
    // Every value goes to the list and to a separate histogram at once, which keeps the two
    // comparable; the list counts labels from 1, the vector from 0.
    auto add = [&](uint32_t label, uint32_t value) {
        list.add(label, value);
        own[label - 1].add(value, 1);
    };
    for (int i = 0; i < 20000; ++i) {
        const uint32_t label = 1 + rng() % (kLabels - 100); // the last 100 stay empty
        // Most labels near one grey, as marks are; some over every bin.
        const uint32_t value = label % 3 ? (label * 7 + rng() % 9) % 256 : rng() % 256;
        add(label, value);
    }
    // Neighbouring bins 15 and 16 are read below as one range and next to the range 17..31, so a
    // sum that takes in one bin too many or too few shows up.
    add(1, 15);
    add(1, 16);
    add(2, 255);
    const RstHistogramDataList before = list;
    const std::vector<RstHistogramData> own_before = own;
    // Added to the original only: if the copy still shared its bins, label 2 would differ from
    // own_before.
    add(2, 0);
    auto same = [&](const RstHistogramDataList& got, const std::vector<RstHistogramData>& hists) {
        for (uint32_t l = 1; l <= kLabels; ++l) {
            SCOPED_TRACE(l);
            const RstHistogramData& want = hists[l - 1];
            ASSERT_EQ(got.count_at(l), want.total());
            // Compared exactly, not within a tolerance, so the list has to compute the mean from
            // the same sums as the single histogram.
            ASSERT_EQ(got.value_at(l), want.mean());
            ASSERT_EQ(got.entry_at(l).bins(), want.bins());
            ASSERT_EQ(got.entry_at(l).variance(), want.variance());
            // Both ends are included: {0, 0} is a single bin and {0, 255} the whole histogram.
            for (const auto& [first, last] : std::vector<std::pair<uint32_t, uint32_t>>{
                     {0, 255}, {0, 0}, {15, 16}, {10, 40}, {200, 255}, {17, 31}}) {
                uint64_t sum = 0;
                for (uint32_t v = first; v <= last; ++v) {
                    sum += want.count(v);
                    ASSERT_EQ(got.bin_at(l, v), want.count(v));
                }
                ASSERT_EQ(got.range_at(l, first, last), sum) << first << "-" << last;
            }
        }
    };
    same(list, own);
    same(before, own_before);
}

// Counting runs inside create, so a source that ends early makes create itself fail, reported by
// initiate().
TEST(RstHistogram, RefusalsAndShortInput) {
    StatusRecorder status;
    std::vector<RstHistogramData> hist;
    EXPECT_EQ(RstHistogram::create(nullptr, &hist), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstHistogram::create()"));
    Raster deep(3, 2, 1, 1);
    RstRoot* reader = kv::test::raster_reader(deep);
    EXPECT_EQ(RstHistogram::create(reader, &hist), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstHistogram::create()"));
    reader->end();
    // A source that ends before its header's height.
    RstHeader h(3, 5, 8, 1, rst_color_type_gray());
    auto log = std::make_shared<kv::test::SourceLog>();
    RstRoot* shorter = kv::test::ScriptedLines::create(h, {{1, 2, 3}, {4, 5, 6}}, log);
    // Two rows of five have been read when the source ends. The partial counts are thrown away and
    // hist stays empty, so the caller never sees half a histogram.
    EXPECT_EQ(RstHistogram::create(shorter, &hist), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstHistogram::initiate()"));
    EXPECT_TRUE(hist.empty());
    shorter->end();
}

} // namespace
