// Random operation sequences through the buffer decorators must give the same
// results, positions and bytes as the same operations on an unbuffered storage,
// also when the storage's owner writes to it between them.
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/storage_buffer.h"
#include "imaging/core/stream_bound.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr int kSequences = 1000;
constexpr int kOperations = 100; // per sequence: 10^5 operations per buffer kind

// The vector is sized from the storage, so storages of different length compare unequal even when
// one's bytes begin the other's.
std::vector<uint8_t> contents(MemoryOutputStorage& out) {
    MemoryInputStorage in(out);
    std::vector<uint8_t> bytes(size_t(in.size()));
    in.read(bytes.data(), in.size());
    return bytes;
}

// model takes each operation directly, behind takes it through the buffer. Return value and
// position are compared after each step, the bytes once at the end, when the buffer has been
// flushed.
TEST(BufferDifferential, OutputBufferMatchesAnUnbufferedStorage) {
    // The fixed seed makes a failing sequence number reproducible with the same standard library.
    // Adding or removing a pick changes everything drawn after it.
    std::mt19937 rng(20261215);
    // Both bounds are included.
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int seq = 0; seq < kSequences; ++seq) {
        int size = pick(1, 64);
        // The constructor arguments are drawn separately, so the results must not depend on them
        // being equal.
        MemoryOutputStorage model(pick(1, 100)), behind(pick(1, 100));
        // Some sequences start over data that is already there.
        int preload = pick(0, 1) ? pick(0, 200) : 0;
        for (int i = 0; i < preload; ++i) {
            model.put(i);
            behind.put(i);
        }
        // May lie inside the preloaded bytes, so the buffer starts at a position other than 0 and
        // overwrites old data: with preload 200 and start 50, 150 old bytes lie ahead.
        int start = pick(0, preload);
        model.seek_from_begin(start);
        behind.seek_from_begin(start);
        OutputStorageBuffer buffer(&behind, size);
        std::vector<uint8_t> src(256);
        for (int op = 0; op < kOperations; ++op) {
            int kind = pick(0, 11);
            // Up to three buffer sizes, so a write may fit the buffer, fill it or run well past
            // it. The largest, 3 * 64 = 192, stays within the 256 bytes of src.
            int n = pick(0, 3 * size);
            for (auto& b : src) {
                b = uint8_t(rng());
            }
            int a = 0, b = 0;
            switch (kind) {
            case 0:
            case 1:
                a = model.put(src[0]);
                b = buffer.put(src[0]);
                break;
            case 2:
            case 3:
                a = model.write(src.data(), n);
                b = buffer.write(src.data(), n);
                break;
            case 4:
                a = model.skip(n);
                b = buffer.skip(n);
                break;
            case 5:
            case 6:
                // Reaches in both directions, often past the beginning, where the buffer must stop
                // or refuse just as the plain storage does.
                n = pick(-3 * size, 3 * size);
                a = model.move(n);
                b = buffer.move(n);
                break;
            case 7:
                a = model.to_begin();
                b = buffer.to_begin();
                break;
            case 8:
                a = model.to_end();
                b = buffer.to_end();
                break;
            case 9:
                // Overshoots both ends by up to 10. With 40 bytes held, seek_from_begin gets -10
                // to 50 and seek_from_end, through the minus sign, -50 to 10.
                n = pick(-10, model.size() + 10);
                if (pick(0, 1)) {
                    a = model.seek_from_begin(n);
                    b = buffer.seek_from_begin(n);
                } else {
                    a = model.seek_from_end(-n);
                    b = buffer.seek_from_end(-n);
                }
                break;
            case 10:
                a = model.unput();
                b = buffer.unput();
                break;
            case 11:
                // The storage's owner writes to it directly while the
                // buffer holds nothing, as a document writer does around a
                // page writer's stream.
                ASSERT_TRUE(buffer.flush());
                a = model.write(src.data(), n);
                b = behind.write(src.data(), n);
                break;
            }
            // Boolean results were stored as 0 or 1, so this one comparison serves them and the
            // counts alike.
            ASSERT_EQ(a, b) << "sequence " << seq << " operation " << op << " kind " << kind;
            ASSERT_EQ(model.tell(), buffer.tell()) << "sequence " << seq << " operation " << op;
        }
        // Has to stand before the contents are compared, since until the flush behind may lack the
        // last bytes written.
        ASSERT_EQ(buffer.flush_and_size(), model.size()) << "sequence " << seq;
        ASSERT_EQ(contents(behind), contents(model)) << "sequence " << seq;
        ASSERT_EQ(behind.tell(), model.tell()) << "sequence " << seq;
    }
}

// The model is a bare window and the other side the same window under a buffer, so a difference
// comes from the buffer and not from the window's clamping.
TEST(BufferDifferential, InputBufferMatchesAnUnbufferedStorage) {
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int seq = 0; seq < kSequences; ++seq) {
        // 0 is drawn too, which gives windows over no data.
        int length = pick(0, 300);
        std::vector<uint8_t> data(static_cast<size_t>(length));
        for (auto& b : data) {
            b = uint8_t(rng());
        }
        // May equal length, leaving an empty window. With length 300 and offset 120 the window
        // holds 180 bytes, and its position 0 is byte 120.
        int offset = pick(0, length);
        ByteArrayInputStorage model_base(data.data(), length), behind_base(data.data(), length);
        model_base.seek_from_begin(offset);
        behind_base.seek_from_begin(offset);
        // The readers' layering: a window from the storage's position, then
        // the buffer.
        NestedInputStorage model(&model_base), window(&behind_base);
        InputStorageBuffer buffer(&window, pick(1, 64));
        // Larger than the longest read, which is 200 bytes.
        std::vector<uint8_t> got_a(256), got_b(256);
        for (int op = 0; op < kOperations; ++op) {
            int kind = pick(0, 11);
            int n = pick(0, 200);
            int a = 0, b = 0;
            switch (kind) {
            case 0:
            case 1:
                a = model.get();
                b = buffer.get();
                break;
            case 2:
            case 3:
                a = model.read(got_a.data(), n);
                b = buffer.read(got_b.data(), n);
                // Looks at the first a bytes alone, as the rest may be left from earlier reads. a
                // cannot be negative here, because the window's read turns a negative result into
                // 0.
                ASSERT_TRUE(std::equal(got_a.begin(), got_a.begin() + a, got_b.begin()));
                break;
            case 4:
                a = model.skip(n);
                b = buffer.skip(n);
                break;
            case 5:
            case 6:
                // Clamped by the window: at position 30 a move of -200 gives -30, and the buffer
                // has to report the same.
                n = pick(-200, 200);
                a = model.move(n);
                b = buffer.move(n);
                break;
            case 7:
                if (pick(0, 1)) {
                    a = model.to_begin();
                    b = buffer.to_begin();
                } else {
                    a = model.to_end();
                    b = buffer.to_end();
                }
                break;
            case 8:
                n = pick(-20, model.size() + 20);
                a = model.seek_from_begin(n);
                b = buffer.seek_from_begin(n);
                break;
            case 9:
                // Positive values count as 0 in the window and values below -size as -size, so the
                // overshoot of 20 on each side tests both limits.
                n = pick(-model.size() - 20, 20);
                a = model.seek_from_end(n);
                b = buffer.seek_from_end(n);
                break;
            case 10:
                a = model.unget();
                b = buffer.unget();
                break;
            case 11:
                a = model.eof();
                b = buffer.eof();
                // The model has no counterpart to these calls: dropping or resizing the buffer
                // must not show, which the position check below and the following operations
                // confirm.
                if (pick(0, 1)) {
                    buffer.flush();
                } else {
                    buffer.set_buffer_size(pick(1, 64));
                }
                break;
            }
            ASSERT_EQ(a, b) << "sequence " << seq << " operation " << op << " kind " << kind;
            ASSERT_EQ(model.tell(), buffer.tell()) << "sequence " << seq << " operation " << op;
        }
        // While the buffer is open the window may stand ahead of the position the buffer reports,
        // because of bytes read in advance. So the window and the storage under it are compared
        // only after close.
        buffer.close();
        ASSERT_EQ(window.tell(), model.tell()) << "close hands the position back";
        ASSERT_EQ(behind_base.tell(), model_base.tell());
    }
}

} // namespace
