/*
 * Drives storages through a stream of C-style callbacks and checks their return values, byte order
 * and position. The data callbacks take s->handle, which is the storage itself, while free, the
 * byte order calls and the reserved slots take the stream. over wraps a new stream in a pointer
 * that releases it through its own free callback. The storage is not released with it, so the
 * tests declare the storage first and it outlives the stream.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/status.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// unique_ptr does not call its deleter on a null pointer, so a failed creation needs no check
// here.
struct StreamFree {
    void operator()(RuvalinStream* s) const { s->free(s); }
};
using StreamPtr = std::unique_ptr<RuvalinStream, StreamFree>;

StreamPtr over(InputStorage& s) {
    return StreamPtr(rstCreateStreamByRuvalinInputStorage(&s));
}
StreamPtr over(OutputStorage& s) {
    return StreamPtr(rstCreateStreamByRuvalinOutputStorage(&s));
}

TEST(RuvalinStream, WriteIsAllOrNothing) {
    uint8_t target[10] = {};
    ByteArrayOutputStorage storage(target, 10);
    StreamPtr s = over(storage);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->handle, static_cast<void*>(&storage));
    const char twelve[] = "abcdefghijkl";
    // The result counts items, not bytes. Three whole items of 3 bytes would fit into the 10, yet
    // a write that is cut short reports 0.
    EXPECT_EQ(s->write(twelve, 3, 4, s->handle), 0) << "10 of 12 bytes taken";

    MemoryOutputStorage memory;
    StreamPtr m = over(memory);
    EXPECT_EQ(m->write(twelve, 3, 4, m->handle), 4);
    EXPECT_EQ(m->tell(m->handle), 12);
    EXPECT_EQ(m->write(twelve, 0, 4, m->handle), 0);
    EXPECT_EQ(m->write(twelve, 3, 0, m->handle), 0);
    EXPECT_EQ(m->write(twelve, 3, -1, m->handle), 0);
    // The product is 2^32, which would wrap to 0 in 32 bits. The unchanged position below shows
    // that neither this call nor the zero and negative ones wrote anything.
    EXPECT_EQ(m->write(twelve, 1 << 16, 1 << 16, m->handle), 0) << "size x count past 2^31";
    EXPECT_EQ(m->tell(m->handle), 12);
}

TEST(RuvalinStream, ReadCountsWholeItems) {
    Bytes ten(10, 7);
    ByteArrayInputStorage storage(ten.data(), 10);
    StreamPtr s = over(storage);
    uint8_t buf[12];
    // Ten bytes hold three whole items of 3. The tenth byte is consumed although it completes no
    // item, hence the position of 10.
    EXPECT_EQ(s->read(buf, 3, 4, s->handle), 3);
    EXPECT_EQ(s->tell(s->handle), 10);
    EXPECT_EQ(s->seek(s->handle, 0, 0), 0);
    EXPECT_EQ(s->read(buf, 0, 4, s->handle), 0) << "size 0 reads nothing";
    EXPECT_EQ(s->read(buf, 4, 0, s->handle), 0);
    EXPECT_EQ(s->read(buf, -2, 4, s->handle), 0);
    EXPECT_EQ(s->tell(s->handle), 0);
    std::vector<uint8_t> big(10);
    // The request is far larger than the buffer, but the storage has only 10 bytes to give, and
    // those do not fill one item of 65536. The seek afterwards rewinds whatever was consumed.
    EXPECT_EQ(s->read(big.data(), 1 << 16, 1 << 16, s->handle), 0) << "no overflow, no item";
    EXPECT_EQ(s->seek(s->handle, 0, 0), 0);
    EXPECT_EQ(s->read(big.data(), 1, INT_MAX, s->handle), 10);
}

TEST(RuvalinStream, ValuesInBothByteOrders) {
    Bytes data = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    StreamPtr s = over(storage);
    EXPECT_EQ(s->get_byte_order(s.get()), 0) << "a new stream is big-endian";
    EXPECT_EQ(s->read16(s->handle), 0x3412);
    EXPECT_EQ(s->set_byte_order(s.get(), 1), 0) << "returns the order before";
    EXPECT_EQ(s->get_byte_order(s.get()), 1);
    EXPECT_EQ(s->seek(s->handle, 0, 0), 0);
    EXPECT_EQ(s->read16(s->handle), 0x1234);
    // The first value took two bytes, so this one starts at 78 56 34 12, which reads as 0x12345678
    // with the low byte first.
    EXPECT_EQ(s->read32(s->handle), 0x12345678);
    EXPECT_EQ(s->set_byte_order(s.get(), 0), 1);
    EXPECT_EQ(s->read16(s->handle), -1) << "one byte left";
    EXPECT_EQ(s->getc(s->handle), -1) << "and it was consumed";

    MemoryOutputStorage memory;
    StreamPtr m = over(memory);
    EXPECT_EQ(m->write16(0x1234, m->handle), 0x1234);
    EXPECT_EQ(m->write32(0x01020304, m->handle), 0x01020304);
    // The order applies only to values written from here on; the six bytes already stored stay
    // big-endian. The writes return the value itself, not a byte count.
    EXPECT_EQ(m->set_byte_order(m.get(), 1), 0);
    EXPECT_EQ(m->get_byte_order(m.get()), 1);
    EXPECT_EQ(m->write16(0x1234, m->handle), 0x1234);
    EXPECT_EQ(m->write32(0x01020304, m->handle), 0x01020304);
    EXPECT_EQ(m->putc(0x1FF, m->handle), 0xFF);
    std::unique_ptr<InputStorage> back(memory.create_input_storage());
    ASSERT_TRUE(back);
    Bytes got(size_t(back->size()));
    // 2 + 4 bytes in the first order, 2 + 4 in the second and one from putc make 13.
    ASSERT_EQ(back->read(got.data(), int(got.size())), 13);
    EXPECT_EQ(got, (Bytes{0x12, 0x34, 1, 2, 3, 4, 0x34, 0x12, 4, 3, 2, 1, 0xFF}));

    uint8_t one[1];
    ByteArrayOutputStorage full(one, 1);
    StreamPtr f = over(full);
    // A 16-bit value cannot fit into one byte, and the failure is told by -1 rather than by the
    // value.
    EXPECT_EQ(f->write16(0x55, f->handle), -1);
}

TEST(RuvalinStream, EachKindRefusesTheOtherDirection) {
    Bytes data = {1, 2, 3, 4};
    ByteArrayInputStorage in(data.data(), 4);
    StreamPtr i = over(in);
    EXPECT_EQ(i->write(data.data(), 1, 1, i->handle), 0);
    EXPECT_EQ(i->putc(1, i->handle), -1);
    EXPECT_EQ(i->write16(1, i->handle), -1);
    EXPECT_EQ(i->write32(1, i->handle), -1);
    // The refusal has to hold in both byte orders, so it is tried again after the switch. The getc
    // that follows still returns the first byte, so the refused writes did not move the input.
    i->set_byte_order(i.get(), 1);
    EXPECT_EQ(i->write16(1, i->handle), -1) << "still refused after a change of order";
    EXPECT_EQ(i->getc(i->handle), 1);

    MemoryOutputStorage memory;
    StreamPtr o = over(memory);
    uint8_t buf[4];
    EXPECT_EQ(o->read(buf, 1, 1, o->handle), 0);
    EXPECT_EQ(o->getc(o->handle), -1);
    EXPECT_EQ(o->read16(o->handle), -1);
    o->set_byte_order(o.get(), 1);
    EXPECT_EQ(o->read32(o->handle), -1);
    // The reserved slots are filled in for both kinds and return fixed values. Both streams were
    // switched to order 1 above, which the last check depends on.
    for (RuvalinStream* s : {i.get(), o.get()}) {
        EXPECT_EQ(s->reserved13(s), 0);
        EXPECT_EQ(s->reserved15(s), 0);
        EXPECT_EQ(s->reserved16(s), 1);
        EXPECT_EQ(s->reserved17(s), 0);
        EXPECT_EQ(s->get_byte_order(s), 1);
    }
}

TEST(RuvalinStream, Seek) {
    Bytes data = {10, 11, 12, 13, 14, 15};
    ByteArrayInputStorage storage(data.data(), 6);
    StreamPtr s = over(storage);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. After getc
    // at 4 the position is 5, so -3 leads to 2 and the value 12.
    EXPECT_EQ(s->seek(s->handle, 4, 0), 0);
    EXPECT_EQ(s->getc(s->handle), 14);
    EXPECT_EQ(s->seek(s->handle, -3, 1), 0);
    EXPECT_EQ(s->getc(s->handle), 12);
    EXPECT_EQ(s->seek(s->handle, -1, 2), 0);
    EXPECT_EQ(s->getc(s->handle), 15);
    EXPECT_EQ(s->seek(s->handle, 0, 0), 0);
    EXPECT_EQ(storage.tell(), 0) << "the storage's position is the stream's";
    EXPECT_EQ(s->seek(s->handle, 1, 3), -1);
    // The position is 0 here and the data has six bytes, so moving by 9 cannot be completed.
    EXPECT_EQ(s->seek(s->handle, 9, 1), -1) << "a move cut short";

    MemoryOutputStorage memory;
    StreamPtr o = over(memory);
    o->write("abcdef", 1, 6, o->handle);
    EXPECT_EQ(o->seek(o->handle, 2, 0), 0);
    EXPECT_EQ(o->tell(o->handle), 2);
    EXPECT_EQ(o->seek(o->handle, 1, 1), 0);
    EXPECT_EQ(o->tell(o->handle), 3);
    EXPECT_EQ(o->seek(o->handle, 0, 7), -1);
}

TEST(RuvalinStream, FreeLeavesTheStorageAndNullStorageGivesNoStream) {
    Bytes data = {1, 2};
    ByteArrayInputStorage storage(data.data(), 2);
    // Held as a plain pointer because the test calls free itself to see its result; a StreamPtr
    // would free the stream a second time.
    RuvalinStream* s = rstCreateStreamByRuvalinInputStorage(&storage);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getc(s->handle), 1);
    EXPECT_EQ(s->free(s), 1);
    EXPECT_EQ(storage.get(), 2);
    // The status context is shared by the process and may hold any earlier code, so the test
    // compares before and after instead of expecting a fixed value.
    int before = rst_status_context()->last_status();
    EXPECT_EQ(rstCreateStreamByRuvalinInputStorage(nullptr), nullptr);
    EXPECT_EQ(rstCreateStreamByRuvalinOutputStorage(nullptr), nullptr);
    EXPECT_EQ(rst_status_context()->last_status(), before) << "nothing reported";
}

} // namespace
