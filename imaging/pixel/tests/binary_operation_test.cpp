// Binary pixel operations: the bit-exact cases of the offset classes, the
// same-size and run-length paths, placement, unification and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_line.h"
#include "imaging/pixel/pixel_binary_operation.h"
#include "imaging/pixel/pixel_binary_operation_rle.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;

// Builds a one-line, 1-bit, one-sample raster whose packed bytes replace those the constructor
// made, so the caller must pass as many as the width needs. A width of 12 takes two bytes, and the
// low four bits of the second are padding.
Raster bits(int width, std::vector<uint8_t> bytes) {
    Raster r(width, 1, 1, 1);
    r.bytes = std::move(bytes);
    return r;
}

// Takes over the node: it is put in a holder before anything is checked, so it is released on
// return whatever happens. A null node fails the expectation and gives an empty raster, which lets
// the caller's comparison fail in turn instead of draining nothing.
Raster run(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_TRUE(node);
    return node ? kv::test::drain(node) : Raster();
}

// The order is fixed: the creates take the base first and the overlay second. New readers are made
// on each call, so one raster can feed several nodes.
RstNodeVector pair(const Raster& base, const Raster& overlay) {
    return {kv::test::raster_reader(base), kv::test::raster_reader(overlay)};
}

// The offsets place overlays inside one byte, across a byte edge and from a byte edge on. In "and
// 010 at 6" the samples 0, 1, 0 fall on bits 6 and 7 of the first byte and bit 0 of the second, so
// 0xFF 0xFF becomes 0xFD 0x7F. In "and 12 at 8" the overlay's padding is zero too, yet the last
// byte must stay 0x0F: bits past the overlay's width belong to the base.
TEST(RstPixelLineOperations, OneBitOverlaysInsideAByteAndAcrossBytes) {
    struct Case {
        const char* what;
        // The operations share this create signature, which is what lets one table drive them all.
        RstRoot* (*create)(const RstNodeVector&, int32_t, int32_t);
        std::vector<uint8_t> base;
        int width;
        std::vector<uint8_t> overlay;
        int x;
        std::vector<uint8_t> expect;
    } cases[] = {
        {"and 010 at 6", RstPixelAnd::create, {0xFF, 0xFF}, 3, {0x40}, 6, {0xFD, 0x7F}},
        {"or 010 at 6", RstPixelOr::create, {0x00, 0x00}, 3, {0x40}, 6, {0x01, 0x00}},
        {"paste 100 at 6", RstPaste::create, {0x00, 0xFF}, 3, {0x80}, 6, {0x02, 0x7F}},
        {"or 12 at 8",
         RstPixelOr::create,
         {0x00, 0x00, 0x00},
         12,
         {0xFF, 0xF0},
         8,
         {0x00, 0xFF, 0xF0}},
        {"and 12 at 8",
         RstPixelAnd::create,
         {0xFF, 0xFF, 0xFF},
         12,
         {0x00, 0x00},
         8,
         {0xFF, 0x00, 0x0F}},
        {"paste 12 at 8",
         RstPaste::create,
         {0xFF, 0xAA, 0xFF},
         12,
         {0x0F, 0x50},
         8,
         {0xFF, 0x0F, 0x5F}},
        {"paste 2 at 1", RstPaste::create, {0x00, 0x00}, 2, {0xC0}, 1, {0x60, 0x00}},
        {"and 11 at 13",
         RstPixelAnd::create,
         {0xFF, 0xFF, 0xFF, 0xFF},
         11,
         {0x00, 0x00},
         13,
         {0xFF, 0xF8, 0x00, 0xFF}},
        {"sub 010 at 6", RstPixelSub::create, {0xFF, 0xFF}, 3, {0x40}, 6, {0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        // The base fills its bytes completely, so every bit of the result is a real sample and
        // whole bytes can be compared. The overlay has its own width and may end inside a byte.
        Raster base = bits(int(c.base.size()) * 8, c.base);
        Raster overlay = bits(c.width, c.overlay);
        EXPECT_EQ(run(c.create(pair(base, overlay), c.x, 0)).bytes, c.expect) << c.what;
    }
}

TEST(RstPixelLineOperations, EightBitOffsetsLinesAndSubtraction) {
    Raster base(4, 4, 8, 1);
    std::fill(base.bytes.begin(), base.bytes.end(), 30);
    // Makes one base sample smaller than the overlay sample that will be subtracted from it, to
    // reach the clamp at zero.
    base.line(1)[1] = 10;
    Raster overlay(2, 2, 8, 1);
    overlay.bytes = {30, 10, 10, 10};
    Raster out = run(RstPixelSub::create(pair(base, overlay), 1, 1));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{30, 30, 30, 30, 30, 0, 20, 30, 30, 20, 20, 30, 30,
                                               30, 30, 30}));
    Raster rgb(8, 1, 8, 3);
    Raster patch(1, 1, 8, 3);
    patch.bytes = {1, 2, 3};
    // The x offset counts pixels, not bytes: pixel 5 with three samples starts at byte 15. Byte
    // 14, the last sample of pixel 4, must stay untouched.
    out = run(RstPaste::create(pair(rgb, patch), 5, 0));
    EXPECT_EQ(out.bytes[15], 1);
    EXPECT_EQ(out.bytes[17], 3);
    EXPECT_EQ(out.bytes[14], 0);
}

TEST(RstPixelLineOperations, SameSizePathsAndSkip) {
    Raster a = kv::test::make_noise(20, 6, 8, 1, 1), b = kv::test::make_noise(20, 6, 8, 1, 2);
    Raster sub = run(RstPixelSub::create(pair(a, b), 0, 0));
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        // The expected value is worked out in int and cut off at zero, so a subtraction that wraps
        // in 8 bits would be caught.
        ASSERT_EQ(sub.bytes[i], a.bytes[i] > b.bytes[i] ? a.bytes[i] - b.bytes[i] : 0);
    }
    // One-bit subtraction clears the base bits that are set in the overlay. 0x3C inverted is 0xC3,
    // so 0xF0 gives 0xC0 and 0x0F gives 0x03.
    Raster p = bits(16, {0xF0, 0x0F}), q = bits(16, {0x3C, 0x3C});
    EXPECT_EQ(run(RstPixelSub::create(pair(p, q), 0, 0)).bytes, (std::vector<uint8_t>{0xC0, 0x03}));
    RstRoot* base = kv::test::raster_reader(a);
    RstRoot* same = kv::test::raster_reader(b);
    // An opaque overlay of the same size at offset 0 hides the whole base, so create hands back
    // the overlay's reader itself and that is the one node left to end here.
    EXPECT_EQ(RstPaste::create({base, same}, 0, 0), same);
    same->end();

    // Skipping into the overlay's lines keeps it aligned.
    Raster big = kv::test::make_noise(9, 10, 8, 1, 3), small = kv::test::make_noise(4, 5, 8, 1, 4);
    // Reference for the partial read below: the same operation drained from its first line,
    // without a skip.
    Raster whole = run(RstPixelOr::create(pair(big, small), 2, 3));
    RstNodePtr node(RstPixelOr::create(pair(big, small), 2, 3));
    auto* r = static_cast<RstRead*>(node.get());
    std::vector<uint8_t> line(9);
    EXPECT_EQ(r->skip(5), 5u);
    ASSERT_EQ(r->read(line.data()), 9);
    EXPECT_EQ(line, std::vector<uint8_t>(whole.line(5), whole.line(5) + 9));
}

TEST(RstPixelBinaryOperation, PlacementClippingAndUnification) {
    Raster base(100, 100, 8, 1);
    Raster overlay(10, 10, 8, 1);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            overlay.line(y)[x] = uint8_t(y * 10 + x);
        }
    }
    RstPixelOpaqueCommand paste;
    RstRoot* b = kv::test::raster_reader(base);
    // Columns 100 to 109 lie just past the base's last column, 99. With nothing to draw, create
    // returns the base itself, still usable for the next calls.
    EXPECT_EQ(RstPixelBinaryOperation::create(b, kv::test::raster_reader(overlay), &paste, 100, 0),
              b);
    // The mirrored case on the left: columns -10 to -1 all fall outside.
    EXPECT_EQ(RstPixelBinaryOperation::create(b, kv::test::raster_reader(overlay), &paste, -10, 0),
              b);
    // An overlay that is partly outside is cropped rather than refused. At (-2, -3) its first two
    // columns and three lines are lost, leaving 8 by 7 pixels.
    Raster out =
        run(RstPixelBinaryOperation::create(b, kv::test::raster_reader(overlay), &paste, -2, -3));
    EXPECT_EQ(out.line(0)[0], 32);
    EXPECT_EQ(out.line(6)[7], 99);
    // The first line and the first column beyond the cropped overlay still hold the base's zeros.
    EXPECT_EQ(out.line(7)[0], 0);
    EXPECT_EQ(out.line(0)[8], 0);

    // A 1-bit overlay on gray becomes 0/255 in gray (1 is black).
    Raster gray(10, 1, 8, 1);
    std::fill(gray.bytes.begin(), gray.bytes.end(), 100);
    // 0xA0 holds the samples 1, 0, 1. Placed at column 7 they fill the last three gray pixels as
    // 0, 255, 0.
    Raster mark = bits(3, {0xA0});
    out = run(RstPixelBinaryOperation::create(kv::test::raster_reader(gray),
                                              kv::test::raster_reader(mark), &paste, 7, 0));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{100, 100, 100, 100, 100, 100, 100, 0, 255, 0}));
    // Gray onto RGB: the overlay becomes RGB.
    Raster rgb(2, 1, 8, 3);
    Raster dot(1, 1, 8, 1);
    dot.bytes = {200};
    out = run(RstPixelBinaryOperation::create(kv::test::raster_reader(rgb),
                                              kv::test::raster_reader(dot), &paste, 1, 0));
    // The base decides the output format; it is the overlay that gets converted. The dot covers
    // bytes 3 to 5, and the checks ask only for equal outer samples and a bright value, so the
    // colour conversion need not keep 200 exactly.
    EXPECT_EQ(out.header.samples, 3);
    EXPECT_EQ(out.bytes[3], out.bytes[5]);
    EXPECT_GT(out.bytes[3], 150);
    // A gray 1-bit overlay ANDed into a gray-reverse base is inverted first.
    Raster reverse = bits(8, {0xFF});
    // The bits 0x0F mean the opposite in a gray-reverse base, so they turn into 0xF0 before the
    // AND with 0xFF, and the result keeps the base's colour type.
    Raster plain = bits(8, {0x0F});
    plain.header.color_type = rst_color_type_gray();
    RstPixelAndCommand and_op;
    out = run(RstPixelBinaryOperation::create(kv::test::raster_reader(reverse),
                                              kv::test::raster_reader(plain), &and_op, 0, 0));
    EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0xF0}));
    EXPECT_EQ(out.header.color_type, rst_color_type_gray_reverse());
}

TEST(RstPixelBinaryOperation, Refusals) {
    StatusRecorder status;
    RstPixelAndCommand and_op;
    EXPECT_EQ(RstPixelBinaryOperation::create(nullptr, nullptr, &and_op, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstPixelBinaryOperation::create()"));
    // The second raster contradicts itself on purpose: three samples per pixel under a gray colour
    // type, which the unification step cannot bring in line with the base.
    Raster gray(4, 4, 8, 1), wide(2, 2, 8, 3);
    wide.header.color_type = rst_color_type_gray();
    RstRoot* b = kv::test::raster_reader(gray);
    RstRoot* o = kv::test::raster_reader(wide);
    // A refused create leaves both inputs with the caller. That is why b and o are used again in
    // the calls below and ended by the test itself.
    EXPECT_EQ(RstPixelBinaryOperation::create(b, o, &and_op, 1, 1), nullptr);
    EXPECT_EQ(status.saw(-50, "RstPixelBinaryOperationCommand::unify_attribute()"), true);
    // Calling the operation's own create goes round unification, so the difference between one and
    // three samples is refused here with -3.
    EXPECT_EQ(RstPixelAnd::create({b, o}, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelAnd::create()"));
    EXPECT_EQ(RstPixelAnd::create({b}, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstPixelAnd::create()"));
    o->end();
    Raster small(3, 3, 8, 1);
    o = kv::test::raster_reader(small);
    // Three columns from column 2 would reach column 4 of a base whose last is 3. The direct
    // creates refuse an overlay that sticks out, whereas RstPixelBinaryOperation crops it first.
    EXPECT_EQ(RstPixelOr::create({b, o}, 2, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstPixelOr::create()"));
    // The placement is valid here; what does not fit is the 8-bit data, since this class combines
    // packed 1-bit lines.
    EXPECT_EQ(RstPixelAnd1xoff8::create({b, o}, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelAnd1xoff8::create()"));
    o->end();
    b->end();
    Raster pb = bits(16, {0, 0}), po = bits(4, {0});
    b = kv::test::raster_reader(pb);
    o = kv::test::raster_reader(po);
    // This class needs an x offset that is a multiple of 8, and the next one needs the opposite,
    // so 3 is refused here and 8 there.
    EXPECT_EQ(RstPaste1xoff8::create({b, o}, 3, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstPaste1xoff8::create()"));
    EXPECT_EQ(RstPaste1xoffnon8::create({b, o}, 8, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstPaste1xoffnon8::create()"));
    // Four samples at column 8 fit into the 16 of the base, so the -3 is about the 1-bit depth and
    // not about the position.
    EXPECT_EQ(RstPixelOrN::create({b, o}, 8, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelOrN::create()"));
    o->end();
    b->end();
}

// Builds a bilevel run-length source. Each inner list is one line of runs given as first and last
// column, both included. The list of lines must not be empty, because its first line is resized.
RstRoot* rle_source(int width, std::vector<std::vector<std::pair<int, int>>> lines,
                    const RstColorType* type = rst_color_type_gray_reverse()) {
    RstHeader h(width, int(lines.size()), 1, 1, type, RST_ENCODE_RLE_BILEVEL);
    std::vector<std::vector<uint8_t>> bytes;
    for (const auto& runs : lines) {
        bytes.push_back(kv::test::runs_line(runs));
    }
    // A source's line size is that of the longest line its width allows.
    bytes.front().resize(size_t(rst_rle_max_bytes(width)));
    return kv::test::ScriptedLines::create(h, bytes, std::make_shared<kv::test::SourceLog>());
}

std::vector<std::string> dumps(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_TRUE(node);
    std::vector<std::string> out;
    for (const auto& line : kv::test::drain_lines(node)) {
        // The byte count is printed with the runs to pin the line's length: 8 bytes for each run
        // and 8 for the end mark. Two runs give 24, and a line without runs prints as " 8".
        out.push_back(kv::test::dump_runs(line.data(), int(line.size())) + " " +
                      std::to_string(line.size()));
    }
    return out;
}

TEST(RstPixelBinaryOperationRLE, AndOrOfRunLists) {
    // Both inputs have the same size and sit at offset 0, so the general create accepts run-length
    // lines. In the first line {4,10} cuts {2,5} down to {4,5} and {9,12} down to {9,10}; an empty
    // line on either side leaves nothing.
    EXPECT_EQ(dumps(RstPixelAnd::create({rle_source(30, {{{2, 5}, {9, 12}}, {}, {{1, 3}}}),
                                         rle_source(30, {{{4, 10}}, {{0, 9}}, {}})},
                                        0, 0)),
              (std::vector<std::string>{"{4,5},{9,10} 24", " 8", " 8"}));
    // Runs that only touch must merge as well as those that overlap: {0,3} and {4,6} become {0,6},
    // and {0,3} with {2,5} becomes {0,5}. The run {20,20} is a single pixel and must survive.
    EXPECT_EQ(
        dumps(RstPixelOrSameSize::create({rle_source(30, {{{0, 3}}, {{0, 3}, {10, 12}}, {{5, 7}}}),
                                          rle_source(30, {{{4, 6}}, {{2, 5}, {20, 20}}, {}})})),
        (std::vector<std::string>{"{0,6} 16", "{0,5},{10,12},{20,20} 32", "{5,7} 16"}));
    // 1-bit subtraction of run-length lines: AND with the complement runs.
    EXPECT_EQ(dumps(RstPixelSubSameSize::create(
                  {rle_source(10, {{{0, 9}}}), rle_source(10, {{{3, 4}}})})),
              (std::vector<std::string>{"{0,2},{5,9} 24"}));
}

// Packs labelled runs as label, first and last column, 12 bytes each, followed by an end mark of
// the same size. The literal 12 must stay equal to the size of RstRunN.
std::vector<uint8_t> label_line(const std::vector<RstRunN>& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 12);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 12);
    }
    RstRunN end{0, -1, -1};
    std::memcpy(bytes.data() + runs.size() * 12, &end, 12);
    return bytes;
}

TEST(RstPixelBinaryOperationRLE, LabelsInsideAMaskAndRefusals) {
    RstHeader h(20, 1, 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    RstRoot* labels = kv::test::ScriptedLines::create(h, {label_line({{7, 0, 9}, {3, 12, 15}})},
                                                      std::make_shared<kv::test::SourceLog>());
    // The mask trims the runs but leaves their labels alone: {7, 0, 9} inside columns 5 to 13
    // becomes {7, 5, 9}, and {3, 12, 15} becomes {3, 12, 13}. Columns 10 and 11 are in the mask
    // but carry no label, so they stay empty.
    RstNodePtr node(RstPixelAndSameSizeRLEN32_RLE1::create({labels, rle_source(20, {{{5, 13}}})}));
    ASSERT_TRUE(node);
    auto lines = kv::test::drain_lines(node.get());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], label_line({{7, 5, 9}, {3, 12, 13}}));

    StatusRecorder status;
    RstRoot* a = rle_source(20, {{}});
    RstRoot* b = rle_source(20, {{}}, rst_color_type_gray());
    // The inputs agree in size and encoding and differ in colour type alone: a run means black in
    // one and white in the other.
    EXPECT_EQ(RstPixelAndSameSizeRLE1::create({a, b}), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelAndSameSizeRLE1::create()"));
    // The first input has to hold 32-bit labels; a bilevel one is refused with -3.
    EXPECT_EQ(RstPixelAndSameSizeRLEN32_RLE1::create({a, a}), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelAndSameSizeRLEN32_RLE1::create()"));
    b->end();
    // Run-length lines at an offset would be combined as bit lines: refused.
    RstRoot* small = rle_source(8, {{}});
    // Eight columns at offset 8 fit into 20, so the cause is the encoding, which is also why the
    // code is -3 and not the -2 of a bad position.
    EXPECT_EQ(RstPixelOr::create({a, small}, 8, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstPixelOr::create()"));
    small->end();
    a->end();
}

} // namespace
