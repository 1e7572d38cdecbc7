/*
 * Tests the node that applies a sample transformer to the lines of its input, along with sample
 * access, clipping and rounding, and Lab scaling. CtCycle is a transformer whose output can be
 * predicted for any channel counts; it counts its live instances and records the buffers it is
 * given. A node takes over the transformer passed to create, on failure as on success, whereas a
 * list keeps its elements and the nodes get clones. The tests end a node and not its input, and
 * TearDown then expects the live count to be back at zero.
 */
#include "imaging/color/color_attributes.h"
#include "imaging/color/composers.h"
#include "imaging/color/lab_encoding.h"
#include "imaging/color/sample_types.h"
#include "imaging/color/tests/color_test_support.h"
#include "imaging/color/transform_color.h"
#include "imaging/color/white_points.h"
#include "imaging/core/bases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Raised by both CtCycle constructors and lowered by the destructor; one counter serves the 1-bit
// and 8-bit variants.
int g_live_transformers = 0;

// Output channel j of a pixel is input channel (j mod M), so any shape M -> N
// can be checked sample by sample. Records the buffers it was handed.
template <class T> class CtCycle : public CtColorTransformerMToN<T, T> {
public:
    CtCycle(int m, int n, bool valid = true) : CtColorTransformerMToN<T, T>(m, n), valid_(valid) {
        ++g_live_transformers;
    }
    // Written out so that clones are counted too: the implicit copy would skip the increment, and
    // the destructor would then take the count below zero. The seen_ fields are not copied and
    // start empty.
    CtCycle(const CtCycle& o) : CtColorTransformerMToN<T, T>(o), valid_(o.valid_) {
        ++g_live_transformers;
    }
    ~CtCycle() override { --g_live_transformers; }
    CtInverseResult make_inverse() const override { return {nullptr, CtInverseResult::NO_INVERSE}; }
    bool is_valid() const override { return valid_; }
    ColorTransformer* clone() const override { return new CtCycle(*this); }
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t n) override {
        seen_input = ct_sample_address(in);
        seen_output = ct_sample_address(out);
        seen_pixels = n;
        const int m = this->input_channels_, k = this->output_channels_;
        for (uint32_t p = 0; p < n; ++p) {
            for (int j = 0; j < k; ++j) {
                // Positions are counted in samples, not bytes, so the loop works for 1-bit data as
                // well. From 3 to 1 channels, pixel 2 reads sample 6; from 1 to 4, the one input
                // sample is repeated four times.
                ct_store<T>(out, size_t(p) * k + j, ct_load<T>(in, size_t(p) * m + j % m));
            }
        }
    }
    const void* seen_input = nullptr;
    const void* seen_output = nullptr;
    uint32_t seen_pixels = 0;

private:
    bool valid_;
};

using Cycle8 = CtCycle<UIntNBit<8>>;
using Cycle1 = CtCycle<UIntNBit<1>>;

class TransformColor : public ::testing::Test {
protected:
    void SetUp() override { g_live_transformers = 0; }
    void TearDown() override { EXPECT_EQ(g_live_transformers, 0) << "a transformer leaked"; }
    QuietScope quiet_;
};

TEST(SampleTypes, BitsFormatsAndBitAddressing) {
    struct Row {
        int bits, format, expected_bits, expected_format;
    } rows[] = {
        {CtSampleTraits<UIntNBit<1>>::bits, CtSampleTraits<UIntNBit<1>>::sample_format, 1, 0},
        {CtSampleTraits<UIntNBit<8>>::bits, CtSampleTraits<UIntNBit<8>>::sample_format, 8, 0},
        {CtSampleTraits<UIntNBit<16>>::bits, CtSampleTraits<UIntNBit<16>>::sample_format, 16, 0},
        {CtSampleTraits<RstFixed12>::bits, CtSampleTraits<RstFixed12>::sample_format, 32, 2},
        {CtSampleTraits<float>::bits, CtSampleTraits<float>::sample_format, 32, 3},
        {CtSampleTraits<double>::bits, CtSampleTraits<double>::sample_format, 64, 3},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.bits, r.expected_bits);
        EXPECT_EQ(r.format, r.expected_format);
    }
    EXPECT_EQ(UIntNBit<16>::max_value, 65535);

    // Bit 0 is the most significant bit of the first byte; positions run on
    // across bytes from a starting bit.
    uint8_t line[2] = {0x80, 0x01};
    CtConstSamples<UIntNBit<1>> at0{line, 0}, at3{line, 3};
    EXPECT_EQ(ct_load<UIntNBit<1>>(at0, 0), 1);
    EXPECT_EQ(ct_load<UIntNBit<1>>(at0, 15), 1);
    // Index 12 from bit 3 is bit 15, the lowest bit of the second byte; index 11 is the clear bit
    // before it.
    EXPECT_EQ(ct_load<UIntNBit<1>>(at3, 12), 1);
    EXPECT_EQ(ct_load<UIntNBit<1>>(at3, 11), 0);
    CtSamples<UIntNBit<1>> out{line, 5};
    // From bit 5, index 0 sets 0x04 in the first byte, 0x80 becoming 0x84, and index 10 clears bit
    // 15, 0x01 becoming 0x00.
    ct_store<UIntNBit<1>>(out, 0, 1);
    ct_store<UIntNBit<1>>(out, 10, 0);
    EXPECT_EQ(line[0], 0x84);
    EXPECT_EQ(line[1], 0x00);

    // 16-bit samples are stored least significant byte first.
    uint8_t words[2] = {0x34, 0x12};
    EXPECT_EQ(ct_load<UIntNBit<16>>(CtSampleTraits<UIntNBit<16>>::wrap(words), 0), 0x1234);
}

TEST(Composers, ClipThenRoundHalvesUp) {
    CtClipRound<RstFixed12, UIntNBit<8>> fixed8;
    // 4096 stands for 1.0, so 2048 is one half and rounds up to 1 while 2047 falls to 0. 1044481
    // is one unit above 255.0 and is clipped.
    struct FixedRow {
        int32_t raw;
        int expected;
    } fixed_rows[] = {{-5, 0},
                      {2047, 0},
                      {2048, 1},
                      {255 * 4096, 255},
                      {1044481, 255},
                      {300 * 4096, 255},
                      {127 * 4096 + 2048, 128}};
    for (const FixedRow& r : fixed_rows) {
        EXPECT_EQ(int(fixed8(RstFixed12::from_raw(r.raw))), r.expected) << r.raw;
    }
    CtClipRound<double, UIntNBit<8>> double8;
    CtClipRound<double, UIntNBit<16>> double16;
    EXPECT_EQ(int(double8(-0.2)), 0);
    EXPECT_EQ(int(double8(254.5)), 255);
    EXPECT_EQ(int(double8(254.49)), 254);
    EXPECT_EQ(int(double8(1e9)), 255);
    // Clipping has to come first: rounding 65535.7 would give 65536, which wraps to 0 in 16 bits.
    EXPECT_EQ(int(double16(65535.7)), 65535);
    EXPECT_EQ(int(double16(1000.5)), 1001);
}

TEST(LabEncoding, InstancesAndWhitePoints) {
    EXPECT_EQ(rst_default_lab_encoding, RstLabEncoding(8, 100, 0, 170, 128, 200, 96));
    EXPECT_EQ(rst_icc_lab_encoding, RstLabEncoding(8, 100, 0, 255, 128, 255, 128));
    EXPECT_DOUBLE_EQ(rst_default_lab_encoding.l().to_sample(100.0), 255.0);
    EXPECT_DOUBLE_EQ(rst_default_lab_encoding.a().to_sample(0.0), 128.0);
    EXPECT_DOUBLE_EQ(rst_default_lab_encoding.b().from_sample(96.0), 0.0);
    EXPECT_DOUBLE_EQ(rst_white_d50.z, 0.8249);
    EXPECT_DOUBLE_EQ(rst_white_d65.x, 0.95045);
}

TEST_F(TransformColor, ThreeToOneHalvesTheHeaderAndWorksOnTheCallersBuffers) {
    std::vector<uint8_t> line(30);
    for (int i = 0; i < 30; ++i) {
        line[i] = uint8_t(i);
    }
    auto* reader =
        TestLinesReader::create(RstHeader(10, 2, 8, 3, rst_color_type_rgb()),
                                {line, std::vector<uint8_t>(line.begin(), line.end() - 1)});
    // The node owns t from create on; the pointer is kept to look at the seen_ fields and is valid
    // until node->end().
    auto* t = new Cycle8(3, 1);
    RstTransformColor* node = RstTransformColor::create(reader, t, rst_color_type_gray());
    ASSERT_NE(node, nullptr);
    RstHeader h(*node);
    EXPECT_EQ(h.samples, 1);
    EXPECT_EQ(h.bits, 8);
    EXPECT_EQ(h.width, 10);
    EXPECT_EQ(h.color_type, rst_color_type_gray());
    EXPECT_EQ(node->line_bytes(), 10);

    std::vector<uint8_t> out(10, 0xEE);
    ASSERT_EQ(node->read(out.data()), 10);
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27}));
    EXPECT_EQ(t->seen_pixels, 10u);
    EXPECT_EQ(t->seen_output, out.data()) << "no copy on the way to transform";
    // A line one byte short still converts the nine whole pixels it holds.
    ASSERT_EQ(node->read(out.data()), 9);
    EXPECT_EQ(t->seen_pixels, 9u);
    EXPECT_EQ(node->read(out.data()), 0);
    node->end();
}

TEST_F(TransformColor, OneBitPixelCountComesFromTheLineBytes) {
    // Width 9: two input bytes, sixteen positions including the seven padding bits.
    for (int channels : {1, 4}) {
        auto* reader =
            TestLinesReader::create(RstHeader(9, 1, 1, 1, rst_color_type_gray()), {{0xA5, 0x80}});
        auto* t = new Cycle1(1, channels);
        RstTransformColor* node = RstTransformColor::create(reader, t, nullptr);
        ASSERT_NE(node, nullptr);
        // Sixteen samples a channel, rounded up to whole bytes: 2 bytes for one channel, 8 for
        // four.
        const int expected = (16 * channels + 7) / 8;
        EXPECT_EQ(node->line_bytes(), expected);
        EXPECT_EQ(RstHeader(*node).color_type, rst_color_type_gray()) << "null keeps the input's";
        std::vector<uint8_t> out(8, 0x55);
        ASSERT_EQ(node->read(out.data()), expected);
        EXPECT_EQ(t->seen_pixels, 16u);
        if (channels == 1) {
            EXPECT_EQ(out[0], 0xA5);
            EXPECT_EQ(out[1], 0x80);
        } else {
            // 1010 0101 1000... each bit repeated four times.
            EXPECT_EQ(out, (std::vector<uint8_t>{0xF0, 0xF0, 0x0F, 0x0F, 0xF0, 0x00, 0x00, 0x00}));
        }
        node->end();
    }
}

TEST_F(TransformColor, CreateFailuresDeleteTheTransformerAndReleaseTheInput) {
    auto* reader = TestLinesReader::create(RstHeader(4, 1, 8, 1, rst_color_type_gray()), {});
    EXPECT_EQ(RstTransformColor::create(reader, nullptr, nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_INVALID);
    EXPECT_EQ(quiet_.last_text(), "RstTransformColor::create()");
    // The transformer has to be deleted even when there is no input to attach it to.
    EXPECT_EQ(RstTransformColor::create(nullptr, new Cycle8(1, 1), nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_INVALID);
    EXPECT_EQ(g_live_transformers, 0);

    auto* rle = TestLinesReader::create(
        RstHeader(4, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL), {});
    EXPECT_EQ(RstTransformColor::create(rle, new Cycle8(1, 1), nullptr), nullptr);
    // The input's header is refused here and not a null argument, hence a status different from
    // the two calls above.
    EXPECT_EQ(quiet_.last_status(), RST_E_HEADER);
    EXPECT_EQ(g_live_transformers, 0);

    // A transformer that cannot be applied fails the initiation.
    EXPECT_EQ(RstTransformColor::create(reader, new Cycle8(1, 1, false), nullptr), nullptr);
    // The node exists by now, so the text names initiate(). The live count is left to TearDown,
    // since node and transformer stay with the reader until it ends.
    EXPECT_EQ(quiet_.last_status(), RST_E_NOMEM);
    EXPECT_EQ(quiet_.last_text(), "RstTransformColor::initiate()");
    EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
    rle->end();
    reader->end(); // takes the half-built node and its transformer with it
}

TEST_F(TransformColor, DefaultObserverThrowsAndNothingLeaks) {
    // replace_observer returns the observer it removes, which the caller deletes. The new one
    // throws on a report.
    delete rst_status_context()->replace_observer(new RstObserver);
    auto* rle = TestLinesReader::create(
        RstHeader(4, 1, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL), {});
    // The exception leaves create itself, so the transformer has to be released while the stack
    // unwinds.
    EXPECT_THROW(RstTransformColor::create(rle, new Cycle8(1, 1), nullptr), RstStatus);
    EXPECT_EQ(g_live_transformers, 0);
    rle->end();
}

// A chain node built from a list, as the derived conversion nodes do.
class ListNode : public RstTransformColor {
public:
    using RstTransformColor::RstTransformColor;
    // Returns null on failure, with the input released again. The list stays with its caller, as
    // the nodes take clones.
    static ListNode* create(RstRoot* input, const CtTransformerList& list) {
        RstInputGuard guard(input);
        return create_end(new ListNode(input, list, nullptr), guard);
    }
};

TEST_F(TransformColor, ListsChainClonesAndKeepTheirElements) {
    CtTransformerList list;
    list.emplace_back(new Cycle8(1, 2));
    list.emplace_back(new Cycle8(2, 3));
    list.emplace_back(new Cycle8(3, 1));
    auto* reader = TestLinesReader::create(RstHeader(2, 1, 8, 1, rst_color_type_gray()), {{7, 9}});

    ListNode* node = ListNode::create(reader, list);
    ASSERT_NE(node, nullptr);
    // Two chained nodes in front of the list node, each with the input's type.
    auto* second = dynamic_cast<RstTransformColor*>(node->input());
    ASSERT_NE(second, nullptr);
    auto* first = dynamic_cast<RstTransformColor*>(second->input());
    ASSERT_NE(first, nullptr);
    // Following input() leads backwards: node itself has the last list element, second the middle
    // one, first the first one, and then comes the reader.
    EXPECT_EQ(first->input(), reader);
    EXPECT_EQ(RstHeader(*second).samples, 3);
    EXPECT_EQ(RstHeader(*second).color_type, rst_color_type_gray());
    EXPECT_EQ(RstHeader(*node).samples, 1);
    // Each step repeats the single gray sample, so the last one yields 7 and 9 again.
    EXPECT_EQ(read_all_lines(*node), (std::vector<std::vector<uint8_t>>{{7, 9}}));
    // Three originals in the list and three clones in the nodes; ending the node frees the clones
    // and leaves 3.
    EXPECT_EQ(g_live_transformers, 6) << "the nodes work on clones";
    node->end();
    EXPECT_EQ(g_live_transformers, 3);

    CtTransformerList one;
    one.emplace_back(new Cycle8(1, 1));
    auto* r2 = TestLinesReader::create(RstHeader(2, 1, 8, 1, rst_color_type_gray()), {});
    ListNode* single = ListNode::create(r2, one);
    ASSERT_NE(single, nullptr);
    // A list of one needs no node in front, so the input is the reader itself.
    EXPECT_EQ(single->input(), r2);
    single->end();

    // A missing element fails the chain; the input stays with its caller.
    CtTransformerList broken;
    // The empty element comes before the last, so it fails in create_previous() and not in the
    // final node.
    broken.emplace_back();
    broken.emplace_back(new Cycle8(1, 1));
    auto* r3 = TestLinesReader::create(RstHeader(2, 1, 8, 1, rst_color_type_gray()), {});
    EXPECT_EQ(ListNode::create(r3, broken), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_NOMEM);
    EXPECT_EQ(quiet_.last_text(), "RstTransformColor::create_previous()");
    EXPECT_EQ(r3->hold_state(), RstRoot::HOLD_RELEASED);
    r3->end();
    list.clear();
    one.clear();
    broken.clear();
}

TEST(ColorAttributes, CopiedFromTheNodesHeader) {
    // A 16-bit CMYK header with raw unsigned samples, for which the format code is 0.
    auto* reader = TestLinesReader::create(
        RstHeader(2, 1, 16, 4, rst_color_type_cmyk(), RST_FORM_RAW, RST_SAMPLE_UINT), {});
    RstColorAttributes a(*reader);
    EXPECT_EQ(a.output_bits(), 16);
    EXPECT_EQ(a.output_channels(), 4);
    EXPECT_EQ(a.output_sample_format(), 0);
    reader->end();
}

} // namespace
