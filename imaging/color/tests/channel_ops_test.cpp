/*
 * Tests the operations that reverse, append, complement, place and pick channels, on two levels.
 * Some tests hand a packed buffer straight to a transformer through apply(); others build a node
 * over a TestLinesReader and compare the lines and the header that come out. Refusals are read
 * back from the status and text that the fixture records. After a refusal or a pass-through the
 * reader is still the test's to end; otherwise ending the node on top is enough.
 */
#include "imaging/color/append_channel_max_value.h"
#include "imaging/color/extend_channel.h"
#include "imaging/color/pixel_not.h"
#include "imaging/color/reverse_channel.h"
#include "imaging/color/select_channel.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/core/bases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Lines = std::vector<std::vector<uint8_t>>;

// Lays 32-bit values out as line bytes in the machine's own byte order. It serves for run lists as
// well as for 32-bit samples.
std::vector<uint8_t> runs(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// The same for 16-bit samples.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> bytes(values.size() * 2);
    std::memcpy(bytes.data(), std::data(values), bytes.size());
    return bytes;
}

// Applies a transformer to one buffer of pixels.
template <class T>
std::vector<uint8_t> apply(ColorTransformer& t, const std::vector<uint8_t>& in, uint32_t pixels) {
    // The size in bits is rounded up to whole bytes, with 8 bytes of room behind it while the
    // transformer runs; the resize below cuts them off. Four pixels of three 1-bit channels are 12
    // bits, so 2 bytes remain.
    std::vector<uint8_t> out((size_t(pixels) * t.output_channels() * t.output_bits() + 7) / 8 + 8,
                             0);
    t.transform_converting(in.data(), out.data(), pixels);
    out.resize((size_t(pixels) * t.output_channels() * t.output_bits() + 7) / 8);
    return out;
}

class ChannelOps : public ::testing::Test {
protected:
    QuietScope quiet_;
};

TEST_F(ChannelOps, ReverseThreeBytesSwapsInPlaceAndKeepsTheType) {
    auto* reader =
        TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_rgb()), {{1, 2, 3, 4, 5, 6}});
    // CMY is passed in, yet the header is expected to stay RGB: in this three-byte case the node
    // does not take over the type argument.
    RstRoot* node = RstReverseChannel::create(reader, rst_color_type_cmy());
    ASSERT_NE(dynamic_cast<RstReverseChannel3UInt8*>(node), nullptr);
    EXPECT_EQ(RstHeader(*node).color_type, rst_color_type_rgb());
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)), (Lines{{3, 2, 1, 6, 5, 4}}));
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_FREE);
    node->end();
}

TEST_F(ChannelOps, ReverseChoosesByFormatBitsAndChannels) {
    // The third-last success case to watch is the 32-bit one: 0x7FC00001 is a NaN pattern when
    // read as a float, so a copy that went through floating-point arithmetic could change it. The
    // refused rows are three 32-bit channels and 1-bit samples.
    struct Row {
        int bits, samples, format;
        std::vector<uint8_t> in, out;
        int status;
    } rows[] = {
        {16, 4, 0, words({1, 2, 3, 0xABCD}), words({0xABCD, 3, 2, 1}), RST_OK},
        {8, 5, 0, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}, RST_OK},
        {8, 4, 0, {1, 2, 3, 4}, {4, 3, 2, 1}, RST_OK},
        // 32-bit elements are moved whole, bit for bit.
        {32, 2, 2, runs({-1, 0x7FC00001}), runs({0x7FC00001, -1}), RST_OK},
        {32, 3, 3, runs({1, 2, 3}), {}, RST_E_OPTION},
        {1, 3, 0, {0xE0}, {}, RST_E_OPTION},
    };
    for (const Row& r : rows) {
        auto* reader = TestLinesReader::create(
            RstHeader(1, 1, r.bits, r.samples, rst_color_type_none(), RST_FORM_RAW, r.format),
            {r.in});
        // Clears the status an earlier row may have left, because a successful row is expected to
        // show RST_OK.
        rst_status_context()->exchange_status(RST_OK);
        RstRoot* node = RstReverseChannel::create(reader, nullptr);
        EXPECT_EQ(quiet_.last_status(), r.status) << r.bits << "x" << r.samples;
        if (r.status != RST_OK) {
            EXPECT_EQ(node, nullptr);
            EXPECT_EQ(quiet_.last_text(), "RstReverseChannel::create()");
            reader->end();
            // A refused row has no node to read, and its reader has just been ended.
            continue;
        }
        ASSERT_NE(dynamic_cast<RstReverseChannel*>(node), nullptr);
        EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)), Lines{r.out});
        node->end();
    }
    auto* gray = TestLinesReader::create(RstHeader(1, 1, 8, 1, rst_color_type_gray()), {});
    EXPECT_EQ(RstReverseChannel::create(gray, nullptr), gray) << "one channel: the same node";
    EXPECT_EQ(gray->hold_state(), RstRoot::HOLD_FREE);
    gray->end();
}

TEST_F(ChannelOps, ReversalIsItsOwnInverse) {
    CtReverseChannelN<UIntNBit<16>, 4> t;
    CtInverseResult inv = t.make_inverse();
    ASSERT_EQ(inv.code, CtInverseResult::MADE);
    ASSERT_TRUE(inv.transformer);
    std::vector<uint8_t> pixel = words({10, 20, 30, 40});
    // The first pass gives 40 30 20 10 and the second restores the pixel.
    EXPECT_EQ(apply<UIntNBit<16>>(*inv.transformer.get(), apply<UIntNBit<16>>(t, pixel, 1), 1),
              pixel);
}

TEST_F(ChannelOps, AppendMaxAndItsInverse) {
    // The comparison picks which channel value is repeated at the end: with greater it is the
    // largest, so 10 200 30 gains another 200. A single channel is simply doubled.
    CtAppendChannelOperation<UIntNBit<8>, std::greater<UIntNBit<8>>> rgb(3), one(1);
    EXPECT_EQ(apply<UIntNBit<8>>(rgb, {10, 200, 30}, 1), (std::vector<uint8_t>{10, 200, 30, 200}));
    EXPECT_EQ(apply<UIntNBit<8>>(one, {7}, 1), (std::vector<uint8_t>{7, 7}));
    CtInverseResult inv = rgb.make_inverse();
    ASSERT_EQ(inv.code, CtInverseResult::MADE);
    // The inverse has to accept the widened pixel, three channels plus the appended one, and it
    // drops the last.
    EXPECT_EQ(inv.transformer->input_channels(), 4);
    EXPECT_EQ(apply<UIntNBit<8>>(*inv.transformer.get(), {10, 200, 30, 200}, 1),
              (std::vector<uint8_t>{10, 200, 30}));

    // One-bit pixels run on without byte alignment: 2 bits in, 3 out, the
    // appended bit the OR. Pixels 10 01 00 11 -> 101 011 000 111.
    CtAppendChannelOperation<UIntNBit<1>, std::greater<UIntNBit<1>>> bits(2);
    // The twelve output bits 1010 1100 0111 pack into 0xAC 0x70, with the low four bits of the
    // last byte zero.
    EXPECT_EQ(apply<UIntNBit<1>>(bits, {0x93}, 4), (std::vector<uint8_t>{0xAC, 0x70}));

    // Signed fixed point compares by value.
    CtAppendChannelOperation<RstFixed12, std::greater<RstFixed12>> fixed(2);
    // Of the two, -4096 is the larger value; choosing by magnitude would append -8192 instead.
    EXPECT_EQ(apply<RstFixed12>(fixed, runs({-4096, -8192}), 1), runs({-4096, -8192, -4096}));
}

TEST_F(ChannelOps, AppendMaxNodeAddsAChannel) {
    auto* reader =
        TestLinesReader::create(RstHeader(1, 1, 8, 3, rst_color_type_rgb()), {{10, 200, 30}});
    RstAppendChannelMaxValue* node =
        RstAppendChannelMaxValue::create(reader, rst_color_type_cmyk());
    ASSERT_NE(node, nullptr);
    RstHeader h(*node);
    EXPECT_EQ(h.samples, 4);
    // Here the type argument does reach the header, since the pixel now has a fourth channel.
    EXPECT_EQ(h.color_type, rst_color_type_cmyk());
    EXPECT_EQ(read_all_lines(*node), (Lines{{10, 200, 30, 200}}));
    node->end();

    // Float samples are refused at creation, so no lines are needed and the reader is ended
    // directly.
    auto* real = TestLinesReader::create(
        RstHeader(1, 1, 32, 3, rst_color_type_rgb(), RST_FORM_RAW, RST_SAMPLE_FLOAT), {});
    EXPECT_EQ(RstAppendChannelMaxValue::create(real, nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_OPTION);
    real->end();
}

TEST_F(ChannelOps, PixelNotComplementsEveryByte) {
    // The width is three bytes, so the second line with its two is short.
    auto* reader = TestLinesReader::create(RstHeader(3, 2, 8, 1, rst_color_type_gray()),
                                           {{0x00, 0x0F, 0xFF}, {1, 2}});
    RstRoot* node = RstPixelNot::create(reader);
    ASSERT_NE(dynamic_cast<RstPixelNot*>(node), nullptr);
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)), (Lines{{0xFF, 0xF0, 0x00}}))
        << "a short line ends the output";
    node->end();

    // Neither page holds plain samples. Complementing a palette index would pick another entry
    // instead of complementing its colour, and MMR lines are a coded bit stream.
    RstHeader palette(3, 1, 8, 1, rst_color_type_rgb());
    palette.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    RstHeader coded(3, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_MMR);
    for (const RstHeader& h : {palette, coded}) {
        auto* bad = TestLinesReader::create(h, {});
        EXPECT_EQ(RstPixelNot::create(bad), nullptr);
        EXPECT_EQ(quiet_.last_status(), RST_E_OPTION);
        EXPECT_EQ(quiet_.last_text(), "RstPixelNot::create()");
        bad->end();
    }
}

TEST_F(ChannelOps, PixelNotOnRunsGivesTheComplementRuns) {
    // A run is a pair of first and last position, both included, and -1 -1 closes the list. On a
    // width of 10 the runs 2-3 and 6-6 leave 0-1, 4-5 and 7-9. The other rows are the edges: an
    // empty line becomes one full run, a full line becomes empty, and runs touching both ends
    // leave only the middle.
    struct Row {
        std::vector<uint8_t> in, out;
    } rows[] = {
        {runs({2, 3, 6, 6, -1, -1}), runs({0, 1, 4, 5, 7, 9, -1, -1})},
        {runs({-1, -1}), runs({0, 9, -1, -1})},
        {runs({0, 9, -1, -1}), runs({-1, -1})},
        {runs({0, 0, 9, 9, -1, -1}), runs({1, 8, -1, -1})},
    };
    for (const Row& r : rows) {
        RstHeader h(10, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL);
        auto* reader = TestLinesReader::create(h, {r.in});
        RstRoot* node = RstPixelNot::create(reader);
        ASSERT_NE(dynamic_cast<RstPixelNotRLE*>(node), nullptr);
        EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(node)), Lines{r.out});
        node->end();
    }
    // Bilevel runs require 1-bit samples, so a header that announces 8 bits with this form is
    // refused as inconsistent.
    auto* eight = TestLinesReader::create(
        RstHeader(10, 1, 8, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL), {});
    EXPECT_EQ(RstPixelNotRLE::create(eight), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_HEADER);
    eight->end();
}

TEST_F(ChannelOps, PixelNotOnADamagedRunLineStaysInsideTheLine) {
    // Runs out of order fill the whole input line; the complement must not
    // write past the line length the node announces.
    class Damaged : public TestLinesReader {
    public:
        using TestLinesReader::TestLinesReader;
        // Exactly the eight 4-byte values of the damaged line, so the list fills the line to its
        // end.
        int line_bytes() const override { return 32; }
    };
    // The starts 5, 1, 7, 3 do not ascend, and there is no -1 -1 pair to stop at, so only the line
    // length bounds the list.
    std::vector<uint8_t> bad = runs({5, 5, 1, 1, 7, 7, 3, 3});
    // The reader is built by hand because TestLinesReader::create() would give the base class,
    // without the line length overridden above.
    RstNodePtr holder(new Damaged(
        RstHeader(10, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL), Lines{bad}));
    auto* reader = rst_create_end<Damaged>(holder);
    RstRoot* node = RstPixelNotRLE::create(reader);
    ASSERT_NE(node, nullptr);
    auto* r = dynamic_cast<RstRead*>(node);
    EXPECT_EQ(r->line_bytes(), 32);
    // Eight guard bytes follow the announced 32. The first of them must still be 0xEE after the
    // read, which shows that the complement stopped at the line's end.
    std::vector<uint8_t> line(32 + 8, 0xEE);
    int n = r->read(line.data());
    EXPECT_LE(n, 32);
    EXPECT_EQ(line[32], 0xEE);
    node->end();
}

TEST_F(ChannelOps, ExtendPlacesTheChannelsAndSelectTakesThemBack) {
    auto* gray =
        TestLinesReader::create(RstHeader(1, 1, 8, 1, rst_color_type_gray_reverse()), {{200}});
    // Placing one channel at position 0 of 1 changes nothing, so the reader itself comes back and
    // can be used again for the real extension below.
    EXPECT_EQ(RstExtendChannel::create(gray, 0, 1, nullptr), gray) << "identity";
    RstRoot* cmyk = RstExtendChannel::create(gray, 3, 4, rst_color_type_cmyk());
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(RstHeader(*cmyk).color_type, rst_color_type_cmyk());
    // The sample lands at index 3, the position asked for, and the three added channels are zero.
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(cmyk)), (Lines{{0, 0, 0, 200}}));
    cmyk->end();

    // Two interleaved pixels; channel 0 is found at bytes 0 and 3, giving 90 and 91.
    auto* ycc = TestLinesReader::create(RstHeader(2, 1, 8, 3, rst_color_type_ycbcr()),
                                        {{90, 1, 2, 91, 3, 4}});
    RstRoot* y = RstSelectChannel::create(ycc, 0, rst_color_type_gray());
    ASSERT_NE(y, nullptr);
    RstHeader h(*y);
    EXPECT_EQ(h.samples, 1);
    EXPECT_EQ(h.color_type, rst_color_type_gray());
    EXPECT_EQ(read_all_lines(*dynamic_cast<RstRead*>(y)), (Lines{{90, 91}}));
    y->end();

    // One-bit channels are placed bit by bit.
    CtExtendChannel<UIntNBit<1>> bits(1, 3, 1);
    // 1 0 1 -> 010 000 010
    EXPECT_EQ(apply<UIntNBit<1>>(bits, {0xA0}, 3), (std::vector<uint8_t>{0x41, 0x00}));
    CtInverseResult inv = bits.make_inverse();
    ASSERT_EQ(inv.code, CtInverseResult::MADE);
    // The inverse picks the middle bit of each group of three again. This works because the
    // extension keeps the original channel whole.
    EXPECT_EQ(apply<UIntNBit<1>>(*inv.transformer.get(), {0x41, 0x00}, 3),
              (std::vector<uint8_t>{0xA0}));
    // Selecting one of three channels discards the other two, which cannot be rebuilt, so no
    // inverse is offered.
    EXPECT_EQ(CtSelectChannel<UIntNBit<8>>(3, 1, 0).make_inverse().code,
              CtInverseResult::NO_INVERSE);
}

TEST_F(ChannelOps, ExtendAndSelectRefuseBadArguments) {
    // The input has c = 3 channels, `first` is a position and `channels` the total n after
    // extending; for a selection `channels` only appears in the failure message. Extending at 2
    // within 4 needs 2 + 3 = 5 places. The last row uses the largest int, where first + 1 would
    // overflow, and it must be refused like the other positions out of range.
    struct Row {
        bool extend;
        int first, channels;
        int status;
    } rows[] = {
        {true, 2, 4, RST_E_INVALID},  // first + c > n
        {true, 1, 3, RST_E_INVALID},  // n == c
        {true, 0, 2, RST_E_INVALID},  // n < c
        {true, -1, 4, RST_E_INVALID}, // negative first
        {false, 3, 1, RST_E_INVALID}, // past the last channel
        {false, -1, 1, RST_E_INVALID}, {false, 2147483647, 1, RST_E_INVALID},
    };
    for (const Row& r : rows) {
        auto* rgb = TestLinesReader::create(RstHeader(1, 1, 8, 3, rst_color_type_rgb()), {});
        RstRoot* node = r.extend ? RstExtendChannel::create(rgb, r.first, r.channels, nullptr)
                                 : RstSelectChannel::create(rgb, r.first, nullptr);
        EXPECT_EQ(node, nullptr) << r.first << " " << r.channels;
        EXPECT_EQ(quiet_.last_status(), r.status);
        EXPECT_EQ(quiet_.last_text(),
                  r.extend ? "RstExtendChannel::create()" : "RstSelectChannel::create()");
        rgb->end();
    }
    auto* one = TestLinesReader::create(RstHeader(1, 1, 8, 1, rst_color_type_gray()), {});
    // Channel 0 of a one-channel page is the page itself, so the same node is returned.
    EXPECT_EQ(RstSelectChannel::create(one, 0, nullptr), one);
    one->end();

    // Unsupported samples: -50 from the factory, then the node has no
    // transformer and its initiation fails.
    auto* real = TestLinesReader::create(
        RstHeader(1, 1, 32, 3, rst_color_type_rgb(), RST_FORM_RAW, RST_SAMPLE_FLOAT), {});
    EXPECT_EQ(RstSelectChannel::create(real, 1, nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_NOMEM);
    // The recorded text names initiate() and not create(), unlike the refusals above, because the
    // arguments are valid and the failure comes only when the node is set up.
    EXPECT_EQ(quiet_.last_text(), "RstTransformColor::initiate()");
    real->end();
}

} // namespace
