// Single-colour rasters, strip cutting and merging, and the bilevel dilation
// in both line forms: lines checked byte for byte against the source, every
// source line read once, refusals with their codes and texts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/header.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/mrc/expansion_filter1.h"
#include "imaging/mrc/generate_constant_color_raster.h"
#include "imaging/mrc/merge_strip.h"
#include "imaging/mrc/stripe.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;

// With `end` false the node stays open, so a test can reset it and read again; otherwise it is
// ended here and must not be used afterwards. A node that cannot be read gives no lines but is
// still ended.
std::vector<std::vector<uint8_t>> read_all(RstRoot* node, bool end = true) {
    std::vector<std::vector<uint8_t>> lines;
    auto* r = dynamic_cast<RstRead*>(node);
    EXPECT_NE(r, nullptr);
    if (r) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        for (int n; (n = r->read(line.data())) > 0;) {
            lines.emplace_back(line.begin(), line.begin() + n);
        }
    }
    if (node && end) {
        node->end();
    }
    return lines;
}

// A page of 1,000 two-byte lines that tell their number.
RstRoot* numbered_page(std::shared_ptr<SourceLog> log, int height = 1000) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        lines.push_back({uint8_t(y >> 8), uint8_t(y)});
    }
    return ScriptedLines::create(RstHeader(2, height, 8, 1, rst_color_type_gray()), lines, log);
}

int line_number(const std::vector<uint8_t>& line) {
    return line[0] * 256 + line[1];
}

TEST(ConstantColorRaster, LinesOfOneColour) {
    struct Case {
        const char* name;
        RstHeader header;
        std::vector<uint8_t> colour;
        std::vector<uint8_t> line;
    };
    // The colour is one byte per sample whatever the depth. At 1 bit a non-zero byte sets every
    // bit, the padding past pixel 13 included. At 4 bits the low half counts: 0x1A gives 0xA for 3
    // pixels, packed as AA A0 with the spare half left 0. At 16 bits the byte fills both halves,
    // so 0x12 becomes 0x1212.
    const Case cases[] = {
        {"1-bit, colour 1",
         RstHeader(13, 2, 1, 1, rst_color_type_gray_reverse()),
         {1},
         {0xFF, 0xFF}},
        {"1-bit, colour 0",
         RstHeader(13, 2, 1, 1, rst_color_type_gray_reverse()),
         {0},
         {0x00, 0x00}},
        {"1-bit, any non-zero byte", RstHeader(8, 2, 1, 1, rst_color_type_gray()), {0x40}, {0xFF}},
        {"RGB, width 3",
         RstHeader(3, 2, 8, 3, rst_color_type_rgb()),
         {10, 20, 30},
         {10, 20, 30, 10, 20, 30, 10, 20, 30}},
        {"gray, width 2", RstHeader(2, 3, 8, 1, rst_color_type_gray()), {7}, {7, 7}},
        {"4-bit gray", RstHeader(3, 1, 4, 1, rst_color_type_gray()), {0x1A}, {0xAA, 0xA0}},
        {"16-bit gray",
         RstHeader(2, 1, 16, 1, rst_color_type_gray()),
         {0x12},
         {0x12, 0x12, 0x12, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RstRoot* node = RstGenerateConstantColorRaster(c.header, c.colour.data());
        ASSERT_NE(node, nullptr);
        auto* r = static_cast<RstRead*>(node);
        EXPECT_EQ(r->line_bytes(), int(c.line.size()));
        const auto lines = read_all(node, false);
        ASSERT_EQ(int(lines.size()), c.header.height);
        for (const auto& l : lines) {
            EXPECT_EQ(l, c.line);
        }
        r->reset();
        // skip() answers how many lines it really passed, so 100 asked of a 2-line raster gives 2,
        // and a further skip at the end gives 0.
        EXPECT_EQ(r->skip(100), uint32_t(c.header.height)) << "skip stops at the end";
        EXPECT_EQ(r->skip(1), 0u);
        r->reset();
        EXPECT_EQ(read_all(node).size(), size_t(c.header.height));
    }
    // No lines at height 0.
    uint8_t one = 1;
    EXPECT_TRUE(
        read_all(RstGenerateConstantColorRaster(RstHeader(8, 0, 1, 1, rst_color_type_gray()), &one))
            .empty());
}

TEST(ConstantColorRaster, RunLengthLinesAndFormsWithoutAGenerator) {
    const uint8_t on = 1, off = 0;
    RstHeader h(20, 3, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
    for (const uint8_t* colour : {&on, &off}) {
        // An ink line is one run with both ends included, {0,19} for 20 pixels; a clear line has
        // no runs. It must still return a positive byte count, or read_all() would stop there and
        // the count of 3 lines would fail.
        const auto lines = read_all(RstGenerateConstantColorRaster(h, colour));
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(kv::test::dump_runs(lines[2].data(), int(lines[2].size())),
                  *colour ? "{0,19}" : "");
    }
    StatusRecorder recorder;
    // Null alone does not mean an error: for these forms it comes without a report, and the caller
    // can tell it by that from the refusals in the next test.
    h.encoding_form = RST_ENCODE_RLE_NBIT;
    EXPECT_EQ(RstGenerateConstantColorRaster(h, &on), nullptr);
    h.encoding_form = RST_ENCODE_JPEG;
    EXPECT_EQ(RstGenerateConstantColorRaster(h, &on), nullptr);
    EXPECT_TRUE(recorder.reports().empty()) << "other forms are no generator's and no fault";
}

TEST(ConstantColorRaster, Refusals) {
    const uint8_t colour[3] = {3, 4, 5};
    // Starts from a plain 8-bit gray header and changes only what the case is about, so the
    // refusal comes from that change.
    auto with = [](auto change) {
        RstHeader h(4, 2, 8, 1, rst_color_type_gray());
        change(h);
        return h;
    };
    // The palette has 3 entries, so index 2 is the last good one and colour[0], which is 3, lies
    // just past it.
    RstHeader mapped = with([](RstHeader&) {});
    mapped.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 3));
    struct Case {
        const char* name;
        std::function<RstRoot*()> create;
        std::string text;
    };
    const std::string raw = "RstGenerateConstantColorRasterRaw::create()";
    const std::string rle = "RstGenerateConstantColorRasterRLE::create()";
    const std::string any = "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()";
    // Calls on the Raw and RLE classes report under their own create(); calls through the general
    // function report under its name. The last case hands the RLE class a header that is 1-bit but
    // still in the packed form, so the depth alone is not enough.
    const Case cases[] = {
        {"no colour",
         [&] {
             return RstGenerateConstantColorRasterRaw::create(with([](RstHeader&) {}), nullptr);
         },
         raw},
        {"float samples",
         [&] {
             return RstGenerateConstantColorRasterRaw::create(
                 with([](RstHeader& h) { h.sample_format = RST_SAMPLE_FLOAT; }), colour);
         },
         raw},
        {"coded form",
         [&] {
             return RstGenerateConstantColorRasterRaw::create(
                 with([](RstHeader& h) { h.encoding_form = RST_ENCODE_JPEG; }), colour);
         },
         raw},
        {"no colour type",
         [&] {
             return RstGenerateConstantColorRasterRaw::create(
                 with([](RstHeader& h) { h.color_type = nullptr; }), colour);
         },
         raw},
        {"index past the palette",
         [&] { return RstGenerateConstantColorRasterRaw::create(mapped, colour); }, raw},
        {"run-length, 8 bits",
         [&] {
             return RstGenerateConstantColorRaster(
                 with([](RstHeader& h) { h.encoding_form = RST_ENCODE_RLE_BILEVEL; }), colour);
         },
         any},
        {"run-length, no colour",
         [&] {
             return RstGenerateConstantColorRaster(with([](RstHeader& h) {
                                                       h.encoding_form = RST_ENCODE_RLE_BILEVEL;
                                                       h.bits = 1;
                                                   }),
                                                   nullptr);
         },
         any},
        {"run-length generator, packed header",
         [&] {
             return RstGenerateConstantColorRasterRLE::create(
                 with([](RstHeader& h) { h.bits = 1; }), 1);
         },
         rle},
    };
    for (const Case& c : cases) {
        StatusRecorder recorder;
        EXPECT_EQ(c.create(), nullptr) << c.name;
        EXPECT_EQ(recorder.last(), std::make_pair(int(RST_E_INVALID), c.text)) << c.name;
    }
    // An index inside the palette is fine.
    const uint8_t index = 2;
    EXPECT_EQ(read_all(RstGenerateConstantColorRasterRaw::create(mapped, &index)).size(), 2u);
}

TEST(Stripe, StripsOfAThousandLines) {
    struct Case {
        uint32_t height, overlap;
        std::vector<int> tops;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {300, 0, {0, 300, 600, 900}, {300, 300, 300, 100}},
        {300, 100, {0, 200, 400, 600, 800}, {300, 300, 300, 300, 200}},
        {250, 0, {0, 250, 500, 750}, {250, 250, 250, 250}},
        {400, 150, {0, 250, 500, 750}, {400, 400, 400, 250}},
        {999, 0, {0, 999}, {999, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("H " + std::to_string(c.height) + ", O " + std::to_string(c.overlap));
        auto log = std::make_shared<SourceLog>();
        std::vector<RstRoot*> strips =
            RstStripe::create(numbered_page(log), c.height, c.overlap, 2, int(c.overlap));
        ASSERT_EQ(strips.size(), c.tops.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            EXPECT_EQ(RstHeader(*strips[i]).height, c.lines[i]);
            const auto lines = read_all(strips[i]);
            ASSERT_EQ(int(lines.size()), c.lines[i]) << "strip " << i;
            EXPECT_EQ(line_number(lines.front()), c.tops[i]);
            EXPECT_EQ(line_number(lines.back()), c.tops[i] + c.lines[i] - 1);
        }
        // Strips of 300 with overlap 100 deliver 1,400 lines from 1,000 reads: shared lines are
        // kept for the next strip instead of being read again, so the source needs no reset.
        EXPECT_EQ(log->reads, 1000) << "every line is produced once";
        EXPECT_EQ(log->resets, 0);
        EXPECT_TRUE(log->deleted) << "the page goes with its last strip";
    }
}

TEST(Stripe, PagesLowerThanAStripAndRefusals) {
    auto log = std::make_shared<SourceLog>();
    RstRoot* page = numbered_page(log, 100);
    // 100 lines fit into one strip of 300, so no strip node is made and the page is not used up:
    // the same pointer is cut again below.
    std::vector<RstRoot*> whole = RstStripe::create(page, 300, 100, 2, 100);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0], page) << "the input itself";

    // Heights, and heights with tops.
    std::vector<RstRoot*> three = RstStripe::create(page, std::vector<uint32_t>{10, 25, 65}, 3, 8);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(line_number(read_all(three[2]).front()), 35);
    EXPECT_EQ(line_number(read_all(three[1]).front()), 10);
    EXPECT_EQ(read_all(three[0]).size(), 10u);
    EXPECT_TRUE(log->deleted);

    struct Case {
        const char* name;
        std::function<std::vector<RstRoot*>(RstRoot*)> cut;
    };
    // An overlap equal to the height would make a step of 0 lines, and a larger one a step
    // backwards, so the cut would not get down the page. Tops must be as many as the heights they
    // belong to.
    const Case cases[] = {
        {"overlap equal to the height",
         [](RstRoot* p) { return RstStripe::create(p, 300, 300, 2, 8); }},
        {"overlap above the height",
         [](RstRoot* p) { return RstStripe::create(p, 300, 301, 2, 8); }},
        {"height 0", [](RstRoot* p) { return RstStripe::create(p, 0u, 0u, 2, 8); }},
        {"no heights",
         [](RstRoot* p) { return RstStripe::create(p, std::vector<uint32_t>{}, 0, 8); }},
        {"tops of another length",
         [](RstRoot* p) {
             return RstStripe::create(p, {10, 10}, {0}, 0, 8);
         }},
        {"no input", [](RstRoot*) { return RstStripe::create(nullptr, 300, 0, 2, 8); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto l = std::make_shared<SourceLog>();
        RstRoot* p = numbered_page(l);
        {
            StatusRecorder recorder;
            EXPECT_TRUE(c.cut(p).empty());
            EXPECT_EQ(recorder.last(),
                      std::make_pair(int(RST_E_INVALID), std::string("RstStripe::create()")));
        }
        EXPECT_FALSE(l->deleted);
        p->end();
    }
    // A strip past the page's end fails the whole cut and leaves the page.
    auto l = std::make_shared<SourceLog>();
    RstRoot* p = numbered_page(l, 50);
    {
        StatusRecorder recorder;
        EXPECT_TRUE(RstStripe::create(p, {20, 20}, {10, 60}, 0, 8).empty());
        EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstClipHeight::create()"));
    }
    EXPECT_FALSE(l->deleted);
    EXPECT_EQ(read_all(p).size(), 50u) << "the page still reads whole";
}

TEST(MergeStrip, OverlappingStripsKeepTheMarksOfBoth) {
    // Strips of 300 lines every 200: A covers page lines 0-299, B lines
    // 200-499; each has a mark in page line 250 that the other lacks.
    const int width = 32;
    // The mark 0x81 sets the first and last pixel of one byte, so marks in different bytes stay
    // apart when strips are merged.
    auto strip = [&](int mark_line, int byte) {
        std::vector<std::vector<uint8_t>> lines(300, std::vector<uint8_t>(4, 0));
        lines[size_t(mark_line)][size_t(byte)] = 0x81;
        return ScriptedLines::create(RstHeader(width, 300, 1, 1, rst_color_type_gray_reverse()),
                                     lines, nullptr);
    };
    const RstHeader page(width, 500, 1, 1, rst_color_type_gray_reverse());
    const uint8_t white = 0;
    for (uint32_t overlap : {100u, 0u}) {
        RstRoot* merged =
            RstMergeStrip::create({strip(250, 0), strip(50, 3)}, page, 200, overlap, &white);
        ASSERT_NE(merged, nullptr);
        const auto lines = read_all(merged);
        ASSERT_EQ(lines.size(), 500u);
        const std::vector<uint8_t> both{0x81, 0, 0, 0x81}, second_only{0, 0, 0, 0x81};
        EXPECT_EQ(lines[250], overlap ? both : second_only)
            << (overlap ? "ORed in" : "pasted over");
        for (size_t y = 0; y < 500; ++y) {
            if (y != 250) {
                EXPECT_EQ(lines[y], std::vector<uint8_t>(4, 0)) << "line " << y;
            }
        }
    }
    // A page that the strips do not cover keeps its colour.
    const uint8_t black = 1;
    const auto lines = read_all(RstMergeStrip::create({strip(0, 0)}, page, 200, 0, &black));
    EXPECT_EQ(lines[499], std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(lines[0], (std::vector<uint8_t>{0x81, 0, 0, 0}));

    StatusRecorder recorder;
    EXPECT_EQ(RstMergeStrip::create({}, page, 30, 0, &white), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstMergeStrip::create()"));
    recorder.clear();
    // Kept in a variable because a refused merge leaves the strip with the caller, who has to end
    // it; after a successful merge the strips belong to the merged node.
    RstRoot* s = strip(0, 0);
    EXPECT_EQ(RstMergeStrip::create({s}, page, 30, 0, nullptr), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstMergeStrip::create()"));
    s->end();
}

TEST(MergeStrip, CutAndMergedBackIsThePage) {
    const Raster page = kv::test::random_marks(45, 100, 3, 6);
    std::vector<RstRoot*> strips = RstStripe::create(kv::test::raster_reader(page), 40, 10, 2, 10);
    ASSERT_EQ(strips.size(), 3u);
    const uint8_t white = 0;
    RstRoot* merged = RstMergeStrip::create(strips, page.header, 30, 10, &white);
    ASSERT_NE(merged, nullptr);
    RstNodePtr held(merged);
    EXPECT_EQ(kv::test::drain(merged).bytes, page.bytes);
}

TEST(ExpansionFilter1, OnePixelGrowsToASquareClippedAtTheBorder) {
    const std::vector<std::string> one = {".......", ".......", ".......", "...#...",
                                          ".......", ".......", "......."};
    const std::vector<std::string> grown = {".......", ".#####.", ".#####.", ".#####.",
                                            ".#####.", ".#####.", "......."};
    const std::vector<std::string> corner = {"#......", ".......", "......."};
    const std::vector<std::string> corner_grown = {"###....", "###....", "###...."};
    struct Case {
        const std::vector<std::string>* in;
        uint32_t r;
        const std::vector<std::string>* out;
    };
    const Case cases[] = {{&one, 2, &grown}, {&corner, 2, &corner_grown}};
    for (const Case& c : cases) {
        const Raster in = kv::test::bilevel(*c.in);
        const Raster want = kv::test::bilevel(*c.out);
        // The output keeps the line form of its input, so the same expected raster is checked once
        // against packed lines and once against runs.
        RstNodePtr packed(RstExpansionFilter1::create(kv::test::raster_reader(in), c.r));
        ASSERT_TRUE(packed);
        EXPECT_EQ(RstHeader(*packed.get()).encoding_form, RST_FORM_RAW);
        EXPECT_EQ(kv::test::drain(packed.get()).bytes, want.bytes) << "packed lines";
        RstNodePtr runs(RstExpansionFilter1::create(kv::test::runs_source(in), c.r));
        ASSERT_TRUE(runs);
        EXPECT_EQ(RstHeader(*runs.get()).encoding_form, RST_ENCODE_RLE_BILEVEL);
        EXPECT_EQ(kv::test::read_runs_packed(runs.get()).bytes, want.bytes) << "run lines";
    }
}

TEST(ExpansionFilter1, Refusals) {
    const char* where = "RstExpansionFilter1::create()";
    const Raster bits = kv::test::bilevel({"#.", ".#"});
    const Raster bytes(4, 2, 8, 1);
    struct Case {
        const Raster* page;
        uint32_t r;
        int code;
    };
    // Each case has one fault: radius 0 on a good bilevel page, or radius 1 on an 8-bit page. The
    // first is an argument error and the second a header error, hence the two codes.
    const Case cases[] = {{&bits, 0, RST_E_INVALID}, {&bytes, 1, RST_E_HEADER}};
    for (const Case& c : cases) {
        RstRoot* in = kv::test::raster_reader(*c.page);
        StatusRecorder recorder;
        EXPECT_EQ(RstExpansionFilter1::create(in, c.r), nullptr);
        EXPECT_EQ(recorder.last(), std::make_pair(c.code, std::string(where)));
        in->end();
    }
    StatusRecorder recorder;
    EXPECT_EQ(RstExpansionFilter1::create(nullptr, 1), nullptr);
    EXPECT_TRUE(recorder.saw(RST_E_INVALID, where));
}

} // namespace
