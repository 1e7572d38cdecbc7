/*
 * Checks the nodes that relabel or divide another node's lines, and the ring buffers that slide a
 * window with borders over an image. Inputs are a few bytes whose values tell their position, so
 * an expected value shows which line or byte was delivered. A test builds a reader, puts the node
 * or ring on it, pulls lines or advances, and finally ends the chain. Refusals are read from the
 * fixture's scope, which collects failure codes and texts.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/compose.h"
#include "imaging/core/create.h"
#include "imaging/core/nested_process.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/ring_buffer.h"

#include <gtest/gtest.h>

#include "imaging/core/tests/storage_test_support.h"

namespace {

// One byte per pixel, so the width is also the line's byte count.
RstHeader gray(int width, int height) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray());
}

// Copies row i of the present window with its side borders. The copy stays valid for comparison
// whatever the next advance does to the ring.
std::vector<uint8_t> row(const RstRingBuffer& ring, int i) {
    return std::vector<uint8_t>(ring.rows()[i], ring.rows()[i] + ring.row_length());
}

class Nested : public ::testing::Test {
protected:
    // Made anew for each test, so back() finds only failures of the running test.
    ObserverScope scope;
};

TEST_F(Nested, ReinterpretNeedsTheSameHeightAndLineSize) {
    std::vector<uint8_t> bytes = counting_bytes(6);
    // 16 pixels of 1 bit make 2 bytes a line, and 3 lines use up the 6 bytes. gray(2, 3) describes
    // the same layout with 8-bit pixels.
    RstHeader bilevel(16, 3, 1, 1, rst_color_type_gray());
    RstRoot* reader = RstReadRawFromByteArray::create(bytes.data(), bilevel, 2, false, false);
    // The line size agrees and the height does not, so the height alone causes the refusal. The
    // reader is used again below, so it must survive this.
    EXPECT_EQ(RstReinterpret::create(reader, gray(2, 4)), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "RstReinterpret::create()");
    RstReinterpret* node = RstReinterpret::create(reader, gray(2, 3));
    ASSERT_TRUE(node);
    EXPECT_EQ(RstHeader(*node).bits, 8);
    EXPECT_EQ(node->line_bytes(), 2);
    uint8_t line[2];
    EXPECT_EQ(node->read(line), 2);
    EXPECT_EQ(line[1], 1);
    node->end();
}

TEST_F(Nested, RawPartsOfFourOverTenLines) {
    std::vector<uint8_t> bytes = counting_bytes(10);
    // One byte per line, so a line's value is its number, 0 to 9.
    RstRoot* reader = RstReadRawFromByteArray::create(bytes.data(), gray(1, 10), 1, false, false);
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(reader, 4);
    ASSERT_TRUE(nested);
    EXPECT_EQ(RstHeader(*nested).height, 4);
    std::vector<int> parts;
    uint8_t line[1];
    int first_of_third = -1;
    // The first part is opened here as well; the 4 given to create sets the reported height but
    // uses up no lines.
    while (nested->next_part(4)) {
        int n = 0;
        while (nested->read(line) != 0) {
            ++n;
        }
        if (parts.size() == 2) {
            // Reset goes back to the first line of this part.
            nested->reset();
            ASSERT_EQ(nested->read(line), 1);
            first_of_third = line[0];
            // Asks for more than the part has left, so the skip must stop at its end for next_part
            // to answer false.
            nested->skip(10);
        }
        parts.push_back(n);
    }
    EXPECT_EQ(parts, (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(first_of_third, 8);
    // Asking again after the end must give the same answer.
    EXPECT_FALSE(nested->next_part(4));
    EXPECT_EQ(RstNestedProcessRaw::create(nullptr, 4), nullptr);
    nested->end();
}

TEST_F(Nested, CodePartsCutTheCodeIntoByteRuns) {
    std::vector<uint8_t> bytes = counting_bytes(30);
    ByteArrayInputStorage storage(bytes.data(), 30);
    RstRoot* code = RstReadCode::create(&storage, 8, RstHeader(), false);
    RstNestedProcessCode* nested = RstNestedProcessCode::create(code, 0);
    ASSERT_TRUE(nested);
    std::vector<uint8_t> chunk(8);
    EXPECT_EQ(nested->read(chunk.data()), 0) << "a part of 0 bytes delivers nothing";
    // 11 bytes do not divide by the chunk of 8, so the part comes as 8 and 3. The short chunk
    // holds bytes 8, 9 and 10, which puts 10 at index 2.
    ASSERT_TRUE(nested->next_part(11));
    EXPECT_EQ(nested->read(chunk.data()), 8);
    EXPECT_EQ(nested->read(chunk.data()), 3);
    EXPECT_EQ(chunk[2], 10);
    EXPECT_EQ(nested->read(chunk.data()), 0);
    // Asks for more than is left. The part is cut to the remaining 30 - 11 = 19 bytes, and just
    // their sum is checked, not the chunk sizes.
    ASSERT_TRUE(nested->next_part(100));
    int rest = 0, n;
    while ((n = nested->read(chunk.data())) > 0) {
        rest += n;
    }
    EXPECT_EQ(rest, 19);
    nested->end();
}

// A user of a nested process that records being ended.
class PartWriter : public RstWrite {
public:
    PartWriter(RstRoot* input, std::vector<std::string>* log, std::string name)
        : RstWrite(input), log_(log), name_(std::move(name)) {}
    // Logs on destruction, so the order of the names is the order in which the users were
    // destroyed.
    ~PartWriter() override { log_->push_back(name_); }
    int write() override { return 0; }
    static PartWriter* create(RstRoot* input, std::vector<std::string>* log, std::string name) {
        RstInputGuard guard(input);
        return rst_create_end(new PartWriter(input, log, std::move(name)), guard);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

TEST_F(Nested, EndingByTheFirstUserEndsTheSecondFirst) {
    std::vector<uint8_t> bytes = counting_bytes(4);
    RstRoot* reader = RstReadRawFromByteArray::create(bytes.data(), gray(1, 4), 1, false, false);
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(reader, 2);
    std::vector<std::string> log;
    PartWriter* tiles = PartWriter::create(nested, &log, "tiles");
    // The pointer is not kept: this second user can be ended only by way of nested.
    PartWriter::create(nested, &log, "strip");
    // Called on the first user alone, yet both names must be logged, the second user's first.
    tiles->end();
    EXPECT_EQ(log, (std::vector<std::string>{"strip", "tiles"}));
}

TEST_F(Nested, ConstantFillWindowOverATwoByTwoImage) {
    // The tens digit gives the row and the units digit the column.
    const uint8_t p[] = {11, 12, 21, 22};
    RstRoot* reader = RstReadRawFromByteArray::create(p, gray(2, 2), 2, false, false);
    const uint8_t fill = 0;
    {
        // A 3 by 3 window with its origin at column 1, row 1. That adds one pixel on each side, so
        // rows have 1 + 2 + 1 = 4 bytes, and row 1 is the current line.
        RstRingBufferConstantFill ring(dynamic_cast<RstRead*>(reader), {3, 3, 1, 1}, &fill);
        ASSERT_TRUE(ring.valid());
        ASSERT_TRUE(ring.advance());
        EXPECT_EQ(row(ring, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_EQ(row(ring, 1), (std::vector<uint8_t>{0, 11, 12, 0}));
        EXPECT_EQ(row(ring, 2), (std::vector<uint8_t>{0, 21, 22, 0}));
        // The window moves down one line: the second image line becomes row 1, and row 2 now lies
        // below the image and is all fill.
        ASSERT_TRUE(ring.advance());
        EXPECT_EQ(row(ring, 1), (std::vector<uint8_t>{0, 21, 22, 0}));
        EXPECT_EQ(row(ring, 2), (std::vector<uint8_t>{0, 0, 0, 0}));
    }
    reader->end();
}

TEST_F(Nested, OutlineCopyRepeatsTheEdgePixels) {
    const uint8_t p[] = {11, 12, 21, 22};
    RstRoot* reader = RstReadRawFromByteArray::create(p, gray(2, 2), 2, false, false);
    {
        RstRingBufferOutlineCopy ring(dynamic_cast<RstRead*>(reader), 3, 3, 1, 1);
        ASSERT_TRUE(ring.advance());
        // Above the image the first line is repeated, its end pixels doubled into the side
        // borders.
        EXPECT_EQ(row(ring, 0), (std::vector<uint8_t>{11, 11, 12, 12}));
        EXPECT_EQ(row(ring, 1), (std::vector<uint8_t>{11, 11, 12, 12}));
        EXPECT_EQ(row(ring, 2), (std::vector<uint8_t>{21, 21, 22, 22}));
        ASSERT_TRUE(ring.advance());
        // Below the image the last line is repeated, where the constant fill would give zeros.
        EXPECT_EQ(row(ring, 2), (std::vector<uint8_t>{21, 21, 22, 22}));
    }
    reader->end();
}

TEST_F(Nested, RingBuffersRefuseWindowsWithTheOriginOutside) {
    std::vector<uint8_t> p(12, 5);
    RstRoot* reader = RstReadRawFromByteArray::create(
        p.data(), RstHeader(2, 2, 8, 3, rst_color_type_rgb()), 6, false, false);
    // In turn: origin column 3 in a width of 3, a negative column, origin row 3 in a height of 3,
    // and a width of 0.
    const RstRingWindow bad[] = {{3, 3, 3, 1}, {3, 3, -1, 1}, {3, 3, 1, 3}, {0, 3, 0, 0}};
    for (const RstRingWindow& w : bad) {
        RstRingBufferOutlineCopy ring(dynamic_cast<RstRead*>(reader), w);
        EXPECT_FALSE(ring.valid());
        EXPECT_EQ(scope.failures().back(), RST_E_INVALID);
    }
    // The window used with it is a good one, so the refusal comes from the 1-bit pixels and
    // carries the header code instead.
    RstHeader one_bit(8, 2, 1, 1, rst_color_type_gray());
    RstRoot* bilevel = RstReadRawFromByteArray::create(p.data(), one_bit, 1, false, false);
    RstRingBufferOutlineCopy ring(dynamic_cast<RstRead*>(bilevel), {3, 3, 1, 1});
    EXPECT_FALSE(ring.valid());
    EXPECT_EQ(scope.failures().back(), RST_E_HEADER);
    // Three bytes per pixel take the general path of the border fill.
    const uint8_t white[] = {255, 255, 255};
    // Width 3 with origin column 1 adds one pixel on each side: 3 + 6 + 3 = 12 bytes. Height 1
    // needs no rows above or below. The reader still has to deliver after the refused rings.
    RstRingBufferConstantFill rgb(dynamic_cast<RstRead*>(reader), {3, 1, 1, 0}, white);
    ASSERT_TRUE(rgb.advance());
    EXPECT_EQ(row(rgb, 0), (std::vector<uint8_t>{255, 255, 255, 5, 5, 5, 5, 5, 5, 255, 255, 255}));
    reader->end();
    bilevel->end();
}

} // namespace
