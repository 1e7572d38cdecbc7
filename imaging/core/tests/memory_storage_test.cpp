/*
 * Checks the in-memory storages: a writer that grows in chunks, a writer and a reader over a plain
 * byte array, and a reader that joins several others. The tests fill them with consecutive byte
 * values, so a byte's value tells which offset it came from, then move the position and read back.
 * Positioning calls are clamped to the data: move and skip return the distance really covered,
 * while seek_from_begin returns the position reached.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/consecutive_storage.h"
#include "imaging/core/memory_storage.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/tests/storage_test_support.h"

namespace {

TEST(MemoryStorage, ChunksAreAddedOnlyWhenWritingReachesThem) {
    MemoryOutputStorage out(8192);
    std::vector<uint8_t> bytes = counting_bytes(8193);
    // Exactly one full chunk. The second chunk may appear only with the put of byte 8193, not when
    // the first becomes full.
    EXPECT_EQ(out.write(bytes.data(), 8192), 8192);
    EXPECT_EQ(out.bytes()->chunk_count(), 1);
    EXPECT_EQ(out.put(bytes[8192]), bytes[8192]);
    EXPECT_EQ(out.bytes()->chunk_count(), 2);
    EXPECT_EQ(out.size(), 8193);
    std::unique_ptr<InputStorage> in(out.create_input_storage());
    std::vector<uint8_t> back(8193);
    // The request exceeds the 8193 bytes of the buffer, so the reader has to stop at the end of
    // the data.
    EXPECT_EQ(in->read(back.data(), 9000), 8193);
    EXPECT_EQ(back, bytes);
}

TEST(MemoryStorage, ReaderMadeEarlySeesLaterBytesAndOutlivesTheWriter) {
    auto out = std::make_unique<MemoryOutputStorage>(16);
    std::unique_ptr<InputStorage> in(out->create_input_storage());
    // Hitting the end of an empty storage must not stick: the same reader has to see the 40 bytes
    // written below.
    EXPECT_EQ(in->get(), -1);
    std::vector<uint8_t> bytes = counting_bytes(40, 1);
    EXPECT_EQ(out->write(bytes.data(), 40), 40);
    // The reader has to keep the chunks alive itself once the writer is gone.
    out.reset();
    EXPECT_EQ(in->size(), 40);
    std::vector<uint8_t> back(40);
    EXPECT_EQ(in->read(back.data(), 40), 40);
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(in->get(), -1);
    EXPECT_TRUE(in->eof());
}

TEST(MemoryStorage, SkipPastTheEndAppendsZerosAndMoveIsClamped) {
    MemoryOutputStorage out(4);
    std::vector<uint8_t> five = counting_bytes(5, 1);
    out.write(five.data(), 5);
    // The position is 5 after the write, so skipping 10 extends the data to 15 with zeros at
    // offsets 5 to 14.
    EXPECT_EQ(out.skip(10), 10);
    EXPECT_EQ(out.size(), 15);
    out.seek_from_begin(1);
    // From 1 to 3 lies inside the data, so nothing may be overwritten; the final comparison would
    // show a lost byte.
    EXPECT_EQ(out.skip(2), 2) << "inside the data";
    EXPECT_EQ(out.seek_from_begin(7), 7);
    EXPECT_EQ(out.move(-100), -7);
    EXPECT_EQ(out.tell(), 0);
    MemoryInputStorage in(out);
    std::vector<uint8_t> back(15);
    ASSERT_EQ(in.read(back.data(), 15), 15);
    std::vector<uint8_t> expect = five;
    expect.resize(15, 0);
    EXPECT_EQ(back, expect);
}

TEST(MemoryStorage, ChunkedBytesCopyOnlyTheSourceLength) {
    // A source shorter than one chunk: under ASan a read past it would abort.
    auto* source = new uint8_t[10];
    for (int i = 0; i < 10; ++i) {
        source[i] = uint8_t(i + 1);
    }
    RstCountedPtr<RstChunkedBytes> bytes(new RstChunkedBytes(8192, source, 10));
    delete[] source;
    MemoryInputStorage in(bytes);
    EXPECT_EQ(in.size(), 10);
    uint8_t back[12] = {};
    EXPECT_EQ(in.read(back, 12), 10);
    EXPECT_EQ(back[9], 10);
    // Ten bytes in chunks of four need 4 + 4 + 2, hence three chunks, while the total stays the
    // source length.
    RstChunkedBytes several(4, counting_bytes(10).data(), 10);
    EXPECT_EQ(several.chunk_count(), 3);
    EXPECT_EQ(several.total(), 10);
}

TEST(ByteArrayStorage, OutputIsBoundedByItsCapacity) {
    uint8_t array[4] = {9, 9, 9, 9};
    ByteArrayOutputStorage out(array, 4);
    std::vector<uint8_t> six = counting_bytes(6, 1);
    EXPECT_EQ(out.write(six.data(), 6), 4);
    EXPECT_EQ(out.put(7), -1);
    EXPECT_EQ(out.size(), 4);
    // The position already stands at the capacity, and unlike the chunked writer this one cannot
    // grow.
    EXPECT_EQ(out.skip(3), 0);
    EXPECT_EQ(out.seek_from_end(-10), -4);
    EXPECT_EQ(out.tell(), 0);

    uint8_t big[8] = {};
    ByteArrayOutputStorage part(big, 8);
    part.write(six.data(), 2);
    std::unique_ptr<InputStorage> in(part.create_input_storage());
    EXPECT_EQ(in->size(), 8) << "over the whole array";
}

TEST(ByteArrayStorage, InputPositioningStaysWithinTheArray) {
    std::vector<uint8_t> bytes = counting_bytes(6, 10);
    ByteArrayInputStorage in(bytes.data(), 6);
    EXPECT_EQ(in.seek_from_begin(-3), 0);
    EXPECT_EQ(in.seek_from_end(3), 0);
    EXPECT_EQ(in.tell(), 6);
    EXPECT_EQ(in.get(), -1);
    // From 6 back to 4, where the value is 10 + 4 = 14. The unget returns to 4, which leaves two
    // bytes for the skip.
    EXPECT_EQ(in.move(-2), -2);
    EXPECT_EQ(in.get(), 14);
    EXPECT_TRUE(in.unget());
    EXPECT_EQ(in.skip(100), 2);

    RstBufferDescription description{bytes.data(), 6};
    ByteArrayInputStorageArg arg{nullptr, 0, &description};
    std::unique_ptr<ByteArrayInputStorage> copy(arg.create());
    bytes[0] = 0;
    EXPECT_EQ(copy->get(), 10) << "an owned copy";
    copy->close();
    EXPECT_TRUE(copy->fail());
}

TEST(ConsecutiveStorage, MembersReadAsOneStorage) {
    std::vector<uint8_t> a = counting_bytes(3, 1), b = counting_bytes(4, 4);
    ByteArrayInputStorage sa(a.data(), 3), sb(b.data(), 4);
    ConsecutiveInputStorage in({&sa, &sb});
    EXPECT_EQ(in.size(), 7);
    uint8_t back[7] = {};
    // This read crosses the border: three bytes from the first member and two from the second.
    EXPECT_EQ(in.read(back, 5), 5);
    EXPECT_EQ(in.tell(), 5);
    EXPECT_EQ(in.read(back + 5, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 7), counting_bytes(7, 1));
    EXPECT_EQ(in.get(), -1);
    // Moving from 7 to 2 goes back over the border into the first member, whose third byte is 3.
    EXPECT_EQ(in.move(-5), -5);
    EXPECT_EQ(in.get(), 3);
    EXPECT_TRUE(in.to_begin());
    EXPECT_EQ(in.get(), 1);

    ConsecutiveInputStorage none({});
    EXPECT_EQ(none.get(), -1);
    EXPECT_EQ(none.read(back, 3), 0);
    EXPECT_EQ(none.size(), 0);
    EmptyInputStorage empty;
    EXPECT_EQ(empty.get(), -1);
    EXPECT_EQ(empty.read(back, 3), 0);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_FALSE(empty.fail());
}

} // namespace
