/*
 * Exercises the stream decorators that sit between a caller and a storage: byte order, bit
 * reversal, buffering and bounded windows. Most tests stack a decorator on a memory or byte-array
 * storage, drive it, then look at both ends, since the decorator's position and size can differ
 * from those of the storage below. Two helper decorators stand in the middle of such a stack, one
 * counting the reads that pass and one running out of room. Buffered output reaches the storage
 * when the buffer overflows, is flushed or is closed, so the order of those calls decides what a
 * test may expect.
 */
#include "imaging/core/bit_reverse.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/data_io.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/storage_buffer.h"
#include "imaging/core/stream_bound.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/tests/storage_test_support.h"

namespace {

std::vector<uint8_t> contents(MemoryOutputStorage& out) {
    MemoryInputStorage in(out);
    std::vector<uint8_t> bytes(size_t(in.size()));
    in.read(bytes.data(), in.size());
    return bytes;
}

// Counts the transfers that reach it, to show what a buffer keeps back.
class CountingInput : public StreamDecorator<InputStorage> {
public:
    using StreamDecorator<InputStorage>::StreamDecorator;
    // One call counts once whatever its size, so a buffer that fetches eight bytes at a time adds
    // 1, not 8.
    int read(void* buf, int n) override {
        ++reads;
        return StreamDecorator<InputStorage>::read(buf, n);
    }
    int get() override {
        ++reads;
        return StreamDecorator<InputStorage>::get();
    }
    int reads = 0;
};

// Accepts only `room` bytes, then refuses everything.
class LimitedOutput : public StreamDecorator<OutputStorage> {
public:
    LimitedOutput(OutputStorage* link, int room)
        : StreamDecorator<OutputStorage>(link), room_(room) {}
    int put(int c) override {
        if (room_ <= 0) {
            return -1;
        }
        --room_;
        return link_->put(c);
    }
    int write(const void* buf, int n) override {
        // Takes what still fits and charges the room with what the link accepted. With room 6, two
        // writes of four bytes return 4 and then 2, and later ones return 0.
        int k = n < room_ ? n : room_;
        k = k > 0 ? link_->write(buf, k) : 0;
        room_ -= k;
        return k;
    }

private:
    int room_;
};

TEST(ByteOrder, DataInputAndOutputFollowTheFlag) {
    const uint8_t bytes[] = {0x01, 0x02};
    struct Case {
        int flag;
        uint16_t expect;
    } cases[] = {{0, 0x0102}, {1, 0x0201}, {2, 0x0102}};
    // Flag 1 reads little-endian, so bytes 01 02 become 0x0201; flags 0 and 2 both give 0x0102.
    for (const Case& c : cases) {
        ByteArrayInputStorage storage(bytes, 2);
        DataInput in(&storage, c.flag);
        uint16_t value = 0;
        EXPECT_TRUE(in.read_values(&value, 2));
        EXPECT_EQ(value, c.expect) << "flag " << c.flag;
        EXPECT_FALSE(in.read_values(&value, 2)) << "short";
    }
    ByteArrayInputStorage storage(bytes, 2);
    DataInput in(&storage, 1);
    // The return value tells whether the order was little-endian before the call, which lets a
    // caller put it back later.
    EXPECT_TRUE(in.set_byte_order(0)) << "was little-endian";
    EXPECT_FALSE(in.set_byte_order(1));

    MemoryOutputStorage memory;
    DataOutput out(&memory, 0);
    uint16_t value = 0x1234;
    EXPECT_TRUE(out.write_values(&value, 2));
    // The swap is done in place, in the caller's memory: on a little-endian host 0x1234 turns into
    // 0x3412, whose bytes lie as 12 34. A caller that needs the value afterwards must keep a copy.
    EXPECT_EQ(value, 0x3412) << "the caller's value holds the storage's order";
    EXPECT_TRUE(out.write_values(&value, 0));
    EXPECT_EQ(contents(memory), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST(BitReversal, TableAndDecoratorsReverseEveryByte) {
    const uint8_t* table = rst_bit_reverse_table();
    for (int v = 0; v < 256; ++v) {
        // Reference: the classic multiply-and-mask bit reversal of one byte.
        uint8_t expect = uint8_t(((uint64_t(v) * 0x0202020202ULL) & 0x010884422010ULL) % 1023);
        ASSERT_EQ(table[v], expect) << v;
    }
    const uint8_t bytes[] = {0x01, 0xB0, 0x12};
    ByteArrayInputStorage storage(bytes, 3);
    BitReverseInput in(&storage);
    // Bits are mirrored within a byte and the byte order stays: 0x01 gives 0x80, 0xB0 (10110000)
    // gives 0x0D (00001101), 0x12 gives 0x48.
    EXPECT_EQ(in.get(), 0x80);
    uint8_t two[2] = {};
    // Five bytes are asked of the two left, and the array has room for just two, so the read must
    // store no more than it returns.
    EXPECT_EQ(in.read(two, 5), 2);
    EXPECT_EQ(two[0], 0x0D);
    EXPECT_EQ(two[1], 0x48);
    EXPECT_EQ(in.get(), -1);

    MemoryOutputStorage memory;
    LimitedOutput limited(&memory, 2);
    BitReverseOutput out(&limited);
    // The count is what the storage below took, not what was reversed.
    EXPECT_EQ(out.write(bytes, 3), 2);
    EXPECT_EQ(contents(memory), (std::vector<uint8_t>{0x80, 0x0D}));
}

TEST(OutputBuffer, FifthPutWritesOutTheFirstFour) {
    MemoryOutputStorage memory;
    {
        OutputStorageBuffer buffer(&memory, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buffer.put(i + 1), i + 1);
        }
        // A full buffer is not written out at once; it waits for the next byte that finds no room.
        EXPECT_EQ(memory.size(), 0);
        EXPECT_EQ(buffer.size(), 0) << "without the bytes still buffered";
        EXPECT_EQ(buffer.put(5), 5);
        EXPECT_EQ(memory.size(), 4);
        // Closing writes the fifth byte out; the memory storage outlives the buffer and can still
        // be read.
        buffer.close();
        EXPECT_EQ(memory.size(), 5);
    }
    EXPECT_EQ(contents(memory), counting_bytes(5, 1));
}

TEST(OutputBuffer, OverwriteAfterMovingBackThenALargeWrite) {
    MemoryOutputStorage memory;
    OutputStorageBuffer buffer(&memory, 10);
    std::vector<uint8_t> first = counting_bytes(5, 1), two = {0xA1, 0xA2},
                         twelve = counting_bytes(12, 0x40);
    EXPECT_EQ(buffer.write(first.data(), 5), 5);
    // From position 5 back to 2, two bytes go over 3 and 4, which leaves position 4. The twelve
    // bytes, more than the buffer of ten can hold, then replace the old fifth byte and end at 4 +
    // 12 = 16.
    EXPECT_EQ(buffer.move(-3), -3);
    EXPECT_EQ(buffer.write(two.data(), 2), 2);
    EXPECT_EQ(buffer.write(twelve.data(), 12), 12);
    EXPECT_EQ(buffer.flush_and_size(), 16);
    std::vector<uint8_t> expect = {1, 2, 0xA1, 0xA2};
    expect.insert(expect.end(), twelve.begin(), twelve.end());
    EXPECT_EQ(contents(memory), expect);
}

TEST(OutputBuffer, SkipInsideTheBufferNeverWritesStaleBytes) {
    MemoryOutputStorage memory;
    OutputStorageBuffer buffer(&memory, 16);
    std::vector<uint8_t> junk(16, 0xEE), three = {1, 2, 3};
    // Fill the buffer memory with junk, write it out, and start over.
    buffer.write(junk.data(), 8);
    ASSERT_TRUE(buffer.to_begin());
    MemoryOutputStorage fresh;
    OutputStorageBuffer second(&fresh, 16);
    second.write(junk.data(), 8);
    second.move(-8);
    second.write(three.data(), 3);
    // The position is 3 with eight bytes buffered. Skipping 2 reaches 5 and keeps the 0xEE bytes;
    // skipping 6 more reaches 11, and positions 8 to 10, beyond the data, must become zeros. The 9
    // then lands at index 11, for a size of 12.
    EXPECT_EQ(second.skip(2), 2) << "over buffered bytes";
    EXPECT_EQ(second.skip(6), 6) << "past the end of the data";
    EXPECT_EQ(second.put(9), 9);
    EXPECT_EQ(second.flush_and_size(), 12);
    std::vector<uint8_t> expect = {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 9};
    EXPECT_EQ(contents(fresh), expect);
}

TEST(OutputBuffer, InputStorageSeesBufferedBytes) {
    MemoryOutputStorage memory;
    OutputStorageBuffer buffer(&memory, 64);
    std::vector<uint8_t> bytes = counting_bytes(10);
    buffer.write(bytes.data(), 10);
    // The caller owns the new storage. All ten bytes still fit in the buffer of 64, so it has to
    // account for bytes that were not written out before.
    std::unique_ptr<InputStorage> in(buffer.create_input_storage());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), 10);
}

TEST(OutputBuffer, FailedWriteOutFailsEverythingAfter) {
    MemoryOutputStorage memory;
    LimitedOutput limited(&memory, 6);
    OutputStorageBuffer buffer(&limited, 4);
    std::vector<uint8_t> bytes = counting_bytes(4, 1);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(buffer.put(i), i) << "the first four go out at the fifth put";
    }
    // The first write-out used four of the six bytes of room, so the second gets two through. That
    // short count marks the buffer as failed, and from here on puts, writes, skips, flushes and
    // seeks are refused; the memory stays at six bytes.
    EXPECT_EQ(buffer.put(8), -1) << "only two of the next four were taken";
    EXPECT_TRUE(buffer.write_failed());
    EXPECT_EQ(buffer.put(1), -1);
    EXPECT_EQ(buffer.write(bytes.data(), 1), 0);
    EXPECT_EQ(buffer.skip(1), 0);
    EXPECT_FALSE(buffer.flush());
    EXPECT_FALSE(buffer.to_end());
    EXPECT_EQ(memory.size(), 6);
}

TEST(InputBuffer, MovingBackInsideTheWindowDoesNotTouchTheStorage) {
    std::vector<uint8_t> bytes = counting_bytes(20);
    ByteArrayInputStorage storage(bytes.data(), 20);
    CountingInput counting(&storage);
    InputStorageBuffer buffer(&counting, 8);
    uint8_t got[3] = {};
    EXPECT_EQ(buffer.read(got, 3), 3);
    // The first read fetches a whole window of eight bytes in one transfer, which serves the move
    // back and the second read too.
    EXPECT_EQ(counting.reads, 1);
    EXPECT_EQ(buffer.move(-2), -2);
    EXPECT_EQ(buffer.read(got, 2), 2);
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(counting.reads, 1);
    EXPECT_EQ(storage.tell(), 8) << "read ahead";
    // Closing gives the read-ahead back: the storage returns from 8 to the position the reader had
    // reached, 1 + 2 = 3.
    buffer.close();
    EXPECT_EQ(storage.tell(), 3);
    InputStorageBuffer again(&storage, 8);
    EXPECT_EQ(again.seek_from_end(0), 0);
    EXPECT_EQ(again.tell(), 20);
}

TEST(Bounds, WindowOfFiveBytes) {
    std::vector<uint8_t> bytes = counting_bytes(30);
    ByteArrayInputStorage storage(bytes.data(), 30);
    storage.seek_from_begin(10);
    // The window starts where the storage stands, so it covers positions 10 to 14 and counts its
    // own positions from 0. Reads stop at its end and moves are cut to its limits: from the end,
    // -100 becomes -5.
    MovableInputStreamBound bound(&storage, 5);
    EXPECT_EQ(bound.tell(), 0);
    EXPECT_EQ(bound.size(), 5);
    uint8_t got[8] = {};
    EXPECT_EQ(bound.read(got, 8), 5);
    EXPECT_EQ(got[0], 10);
    EXPECT_EQ(bound.get(), -1);
    EXPECT_EQ(bound.move(-100), -5);
    EXPECT_EQ(storage.tell(), 10);
    EXPECT_EQ(bound.seek_from_end(-2), -2);
    EXPECT_EQ(bound.get(), 13);
    bound.close();
    EXPECT_TRUE(bound.fail());

    storage.seek_from_begin(25);
    // Without a length the window runs to the end of the storage: 30 - 25 = 5 bytes.
    NestedInputStorage rest(&storage);
    EXPECT_EQ(rest.size(), 5);
}

TEST(Bounds, MoveInMoveOutLeavesTheStorageWhereItStood) {
    std::vector<uint8_t> bytes = counting_bytes(30);
    ByteArrayInputStorage storage(bytes.data(), 30);
    storage.seek_from_begin(7);
    // It keeps a position of its own, begun at the storage's 7, and returns the storage to its
    // place after a read. Several such readers can thus share one storage.
    MoveInMoveOutInputStorage shared(&storage);
    EXPECT_EQ(shared.get(), 7);
    EXPECT_EQ(storage.tell(), 7);
    EXPECT_EQ(shared.tell(), 8);

    // The end is exclusive: 20 to 24 gives four bytes, 20 to 23.
    MoveInMoveOutBound window(&storage, 20, 24);
    uint8_t got[8] = {};
    EXPECT_EQ(window.read(got, 8), 4);
    EXPECT_EQ(got[0], 20);
    EXPECT_EQ(got[3], 23);
    EXPECT_EQ(storage.tell(), 7);
    EXPECT_TRUE(window.to_begin());
    EXPECT_EQ(window.get(), 20);
}

} // namespace
