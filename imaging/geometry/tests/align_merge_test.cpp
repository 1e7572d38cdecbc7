// Horizontal joining and plane merging.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/geometry/align_x.h"
#include "imaging/geometry/merge_8bit_planes.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// The widths 3, 5 and 9 put the seams at bit 3, inside a byte, and at bit 8, on a byte boundary. 3
// + 5 + 9 = 17 pixels need three bytes, which leaves 24 - 17 = 7 padding bits that must come out
// zero.
TEST(AlignX, OneBitWidthsThreeFiveNine) {
    // Each input all ones: the joined 17 pixels are all ones, the last 7 bits 0.
    std::vector<Raster> parts;
    for (int w : {3, 5, 9}) {
        Raster r(w, 2, 1, 1);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < w; ++x) {
                // Pixels are packed from the high bit down: x = 0 sets 0x80, and x = 8 sets 0x80
                // of the second byte.
                r.line(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
        parts.push_back(r);
    }
    // Line 1 of the middle input empty: 111 00000 111111111.
    std::fill(parts[1].bytes.begin() + parts[1].line_bytes, parts[1].bytes.end(), 0);
    std::vector<RstRoot*> inputs;
    for (const Raster& p : parts) {
        inputs.push_back(kv::test::raster_reader(p));
    }
    RstNodePtr joined(RstAlignX::create(&inputs));
    ASSERT_TRUE(joined);
    Raster out = kv::test::drain(joined.get());
    EXPECT_EQ(out.header.width, 17);
    EXPECT_EQ(out.line_bytes, 3);
    EXPECT_EQ(std::vector<uint8_t>(out.line(0), out.line(0) + 3),
              (std::vector<uint8_t>{0xFF, 0xFF, 0x80}));
    EXPECT_EQ(std::vector<uint8_t>(out.line(1), out.line(1) + 3),
              (std::vector<uint8_t>{0xE0, 0xFF, 0x80}));
}

TEST(AlignX, EightBitThreeSamplesAndSkipOverShortInput) {
    Raster a = kv::test::make_noise(4, 5, 8, 3, 1);
    Raster b = kv::test::make_noise(6, 5, 8, 3, 2);
    std::vector<RstRoot*> inputs{kv::test::raster_reader(a), kv::test::raster_reader(b)};
    RstNodePtr joined(RstAlignX::create(&inputs));
    ASSERT_TRUE(joined);
    auto* reader = static_cast<RstRead*>(joined.get());
    // Whole pixels of three bytes: 4 x 3 = 12 from the first input and 6 x 3 = 18 from the second,
    // so the second input's line begins at byte 12 of the joined one.
    EXPECT_EQ(reader->line_bytes(), 30);
    std::vector<uint8_t> line(30);
    ASSERT_EQ(reader->read(line.data()), 30);
    EXPECT_TRUE(std::equal(a.line(0), a.line(0) + 12, line.begin()));
    EXPECT_TRUE(std::equal(b.line(0), b.line(0) + 18, line.begin() + 12));
    // Of five lines one has been read. Skipping two leaves two, so the next skip of five may
    // report only two, and the read after it returns 0 for the end of the page.
    EXPECT_EQ(reader->skip(2), 2u);
    EXPECT_EQ(reader->skip(5), 2u) << "two lines were left on every input";
    EXPECT_EQ(reader->read(line.data()), 0);
}

TEST(AlignX, RunLengthLinesJoinAtTheSeam) {
    RstHeader h(10, 1, 1, 1, rst_color_type_gray_reverse(), 15);
    std::vector<RstRoot*> inputs{
        ScriptedLines::create(h, {kv::test::runs_line({{8, 9}})}, nullptr),
        ScriptedLines::create(h, {kv::test::runs_line({{0, 1}, {5, 5}})}, nullptr)};
    RstNodePtr joined(RstAlignX::create(&inputs));
    ASSERT_TRUE(joined);
    EXPECT_EQ(RstHeader(*joined.get()).width, 20);
    auto lines = kv::test::drain_lines(joined.get());
    ASSERT_EQ(lines.size(), 1u);
    // The second input's runs move right by the first one's width of 10: {0,1} becomes {10,11} and
    // {5,5} becomes {15,15}. The first input's {8,9} touches {10,11}, so the two are merged into
    // {8,11}.
    EXPECT_EQ(kv::test::dump_runs(lines[0].data(), int(lines[0].size())), "{8,11},{15,15}");
    // Two runs and the end pair at 8 bytes each make 24 bytes; an unmerged seam would give 32.
    EXPECT_EQ(lines[0].size(), 24u);
}

TEST(AlignX, OneInputAndRefusals) {
    StatusRecorder status;
    Raster a(4, 2, 8, 1), taller(4, 3, 8, 1), deep(4, 2, 16, 1);
    RstRoot* ra = kv::test::raster_reader(a);
    std::vector<RstRoot*> one{ra};
    // A single input needs no joining, so create returns that same node. Nothing wraps it, and ra
    // goes on to serve in the refusals below.
    EXPECT_EQ(RstAlignX::create(&one), ra);

    Raster pal = a;
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    RstRoot* rt = kv::test::raster_reader(taller);
    RstRoot* rp = kv::test::raster_reader(pal);
    RstRoot* rd = kv::test::raster_reader(deep);
    // Two equal 16-bit inputs agree in height and depth, so this refusal comes from the depth
    // itself and not from a mismatch.
    RstRoot* rd2 = kv::test::raster_reader(deep);
    struct Case {
        std::vector<RstRoot*> inputs;
        Report report;
    } cases[] = {{{ra, rt}, {-3, "RstAlignX::create()"}},
                 {{ra, rp}, {-3, "RstAlignX::create()"}},
                 {{rd, rd2}, {-3, "RstAlignX::create()"}},
                 {{ra, nullptr}, {-2, "RstAlignX::create()"}},
                 {{}, {-2, "RstAlignX::create()"}}};
    for (const Case& c : cases) {
        // Cleared for each case, so that a report left by the case before cannot satisfy the
        // check.
        status.clear();
        EXPECT_EQ(RstAlignX::create(&c.inputs), nullptr);
        EXPECT_EQ(status.last(), c.report);
    }
    EXPECT_EQ(RstAlignX::create(nullptr), nullptr);
    // A refused create leaves its inputs with the caller. That is why ra can appear in several
    // cases and why each reader is ended here, once.
    for (RstRoot* r : {ra, rt, rp, rd, rd2}) {
        r->end();
    }
}

TEST(Merge8bitPlanes, InterleavesPlanes) {
    Raster p0 = kv::test::make_noise(2, 1, 8, 1, 0);
    p0.bytes = {1, 2};
    Raster p1 = p0, p2 = p0;
    p1.bytes = {3, 4};
    p2.bytes = {5, 6};
    std::vector<RstRoot*> planes{kv::test::raster_reader(p0), kv::test::raster_reader(p1),
                                 kv::test::raster_reader(p2)};
    RstNodePtr merged(RstMerge8bitPlanes::create(&planes, rst_color_type_ycbcr()));
    ASSERT_TRUE(merged);
    RstHeader h(*merged.get());
    EXPECT_EQ(h.samples, 3);
    EXPECT_EQ(h.color_type, rst_color_type_ycbcr());
    Raster out = kv::test::drain(merged.get());
    // The output goes pixel by pixel: the first sample of each plane gives 1, 3, 5 and the second
    // gives 2, 4, 6.
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
}

TEST(Merge8bitPlanes, OnePlaneRefusalsAndShortPlane) {
    StatusRecorder status;
    Raster a(4, 2, 8, 1), taller(4, 3, 8, 1);
    RstRoot* ra = kv::test::raster_reader(a);
    std::vector<RstRoot*> one{ra};
    // As with joining, one plane comes back as the same node, even though a colour type of three
    // samples was asked for.
    EXPECT_EQ(RstMerge8bitPlanes::create(&one, rst_color_type_rgb()), ra);
    RstRoot* rt = kv::test::raster_reader(taller);
    Raster pal = a;
    pal.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    RstRoot* rp = kv::test::raster_reader(pal);
    for (RstRoot* other : {rt, rp}) {
        status.clear();
        std::vector<RstRoot*> planes{ra, other};
        EXPECT_EQ(RstMerge8bitPlanes::create(&planes, rst_color_type_rgb()), nullptr);
        EXPECT_EQ(status.last(), Report(-3, "RstMerge8bitPlanes::create()"));
    }
    std::vector<RstRoot*> planes{ra, rt};
    // The missing colour type must be reported as -2, a bad argument, although the heights of
    // these planes differ too, which alone gave -3 above.
    EXPECT_EQ(RstMerge8bitPlanes::create(&planes, nullptr), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstMerge8bitPlanes::create()"));
    // Only the two refused planes end here; ra is still needed as the first plane of the merge
    // below, which then holds it.
    rt->end();
    rp->end();

    // The second of three planes ends after one line.
    RstHeader claims_two = a.header; // delivers one
    std::vector<RstRoot*> three{
        ra, ScriptedLines::create(claims_two, {std::vector<uint8_t>(4)}, nullptr),
        kv::test::raster_reader(a)};
    RstNodePtr merged(RstMerge8bitPlanes::create(&three, rst_color_type_rgb()));
    ASSERT_TRUE(merged);
    std::vector<uint8_t> line(12);
    auto* reader = static_cast<RstRead*>(merged.get());
    EXPECT_EQ(reader->read(line.data()), 12);
    // The first and third planes still have a line, but the second has run out, so the merged page
    // ends here and delivers no partly filled line.
    EXPECT_EQ(reader->read(line.data()), 0);
}

} // namespace
