/*
 * Reads and writes a block of memory through a cursor held between a begin and an end pointer.
 * Reads, moves and seeks are cut to those bounds, and the methods return what was really done. The
 * output side keeps two ends: the array's capacity, which limits writing and skipping, and the
 * furthest point reached, which serves as its size and limits moves and seeks. Closing nulls the
 * pointers, which is also how failure is recognised.
 */
#include "imaging/core/byte_array_storage.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The distance n from `at`, kept so that at + distance stays in [low, high].
template <class P> int clamp_distance(P at, P low, P high, int n) {
    // Widened to 64 bits so that it compares with the pointer differences without narrowing them.
    // With 3 bytes before the cursor and 5 after it, n = -10 gives -3 and n = 10 gives 5.
    int64_t d = n;
    if (d < low - at) {
        d = low - at;
    }
    if (d > high - at) {
        d = high - at;
    }
    return int(d);
}

int clamp_int(int v, int low, int high) {
    return v < low ? low : (v > high ? high : v);
}

} // namespace

// --- ByteArrayInputStorage -----------------------------------------------------

ByteArrayInputStorage::ByteArrayInputStorage(const void* bytes, int length)
    : ByteArrayInputStorage(bytes, static_cast<const uint8_t*>(bytes) + (length > 0 ? length : 0)) {
}

ByteArrayInputStorage::ByteArrayInputStorage(const void* begin, const void* end)
    : cursor_(static_cast<const uint8_t*>(begin)), begin_(cursor_),
      end_(static_cast<const uint8_t*>(end)) {
    // Recorded without setting owns, so the destructor leaves the caller's bytes alone.
    owned_.buffer = const_cast<uint8_t*>(begin_);
    owned_.length = int(end_ - begin_);
}

ByteArrayInputStorage::ByteArrayInputStorage(const RstBufferDescription& source) {
    int length = source.length > 0 ? source.length : 0;
    // One byte is requested even for an empty source, so that a successful empty copy has a
    // non-null cursor and does not count as failed.
    auto* copy = static_cast<uint8_t*>(std::malloc(length > 0 ? size_t(length) : 1));
    if (!copy) {
        return;
    }
    if (length > 0) {
        std::memcpy(copy, source.data, size_t(length));
    }
    owned_.buffer = copy;
    owned_.length = length;
    owned_.owns = true;
    cursor_ = begin_ = copy;
    end_ = copy + length;
}

ByteArrayInputStorage::~ByteArrayInputStorage() {
    close();
    // The block is reached through owned_ because close() has already nulled the cursor and both
    // bounds; a copy therefore stays allocated from close() until destruction.
    if (owned_.owns) {
        std::free(owned_.buffer);
    }
}

void ByteArrayInputStorage::close() {
    cursor_ = begin_ = end_ = nullptr;
}

int ByteArrayInputStorage::get() {
    // Also true once closed, when both pointers are null.
    if (cursor_ >= end_) {
        return -1;
    }
    return *cursor_++;
}

int ByteArrayInputStorage::read(void* buf, int n) {
    int64_t left = end_ - cursor_;
    if (n > left) {
        n = int(left);
    }
    if (n > 0) {
        std::memcpy(buf, cursor_, size_t(n));
        cursor_ += n;
    }
    return n < 0 ? 0 : n;
}

int ByteArrayInputStorage::skip(int n) {
    return move(n);
}

int ByteArrayInputStorage::move(int n) {
    int d = clamp_distance(cursor_, begin_, end_, n);
    cursor_ += d;
    return d;
}

bool ByteArrayInputStorage::to_begin() {
    cursor_ = begin_;
    return true;
}

bool ByteArrayInputStorage::to_end() {
    cursor_ = end_;
    return true;
}

int ByteArrayInputStorage::seek_from_begin(int n) {
    n = clamp_int(n, 0, size());
    cursor_ = begin_ + n;
    return n;
}

int ByteArrayInputStorage::seek_from_end(int n) {
    n = clamp_int(n, -size(), 0);
    cursor_ = end_ + n;
    return n;
}

ByteArrayInputStorage* ByteArrayInputStorageArg::create() const {
    if (copy_source) {
        auto* storage = new (std::nothrow) ByteArrayInputStorage(*copy_source);
        // A failed copy of real data becomes a null result, so the caller need not ask fail() to
        // notice it.
        if (storage && storage->fail() && copy_source->length > 0) {
            delete storage;
            return nullptr;
        }
        return storage;
    }
    return new (std::nothrow) ByteArrayInputStorage(bytes, length);
}

// --- ByteArrayOutputStorage ------------------------------------------------------

ByteArrayOutputStorage::ByteArrayOutputStorage(void* bytes, int capacity)
    : cursor_(static_cast<uint8_t*>(bytes)), begin_(cursor_),
      capacity_end_(cursor_ + (capacity > 0 ? capacity : 0)), written_end_(cursor_) {}

void ByteArrayOutputStorage::close() {
    cursor_ = begin_ = capacity_end_ = written_end_ = nullptr;
}

int ByteArrayOutputStorage::put(int c) {
    if (cursor_ >= capacity_end_) {
        return -1;
    }
    *cursor_++ = uint8_t(c);
    // Grows only when the cursor passes the old end; overwriting earlier bytes leaves size() as it
    // was.
    if (written_end_ < cursor_) {
        written_end_ = cursor_;
    }
    return c & 0xFF;
}

int ByteArrayOutputStorage::write(const void* buf, int n) {
    int64_t room = capacity_end_ - cursor_;
    if (n > room) {
        n = int(room);
    }
    if (n <= 0) {
        return n;
    }
    std::memcpy(cursor_, buf, size_t(n));
    cursor_ += n;
    if (written_end_ < cursor_) {
        written_end_ = cursor_;
    }
    return n;
}

// Bounded by the capacity, unlike move(), and counts the skipped bytes as written. With capacity
// 10 and the cursor at 4 after 4 bytes, skip(20) returns 6 and size() becomes 10, where move(20)
// would return 0.
int ByteArrayOutputStorage::skip(int n) {
    int d = clamp_distance(cursor_, begin_, capacity_end_, n);
    cursor_ += d;
    if (written_end_ < cursor_) {
        written_end_ = cursor_;
    }
    return d;
}

bool ByteArrayOutputStorage::to_begin() {
    cursor_ = begin_;
    return true;
}

bool ByteArrayOutputStorage::to_end() {
    cursor_ = written_end_;
    return true;
}

int ByteArrayOutputStorage::move(int n) {
    int d = clamp_distance(cursor_, begin_, written_end_, n);
    cursor_ += d;
    return d;
}

int ByteArrayOutputStorage::seek_from_begin(int n) {
    n = clamp_int(n, 0, size());
    cursor_ = begin_ + n;
    return n;
}

// The offset is zero or negative, counted back from the written end and not from the capacity; a
// positive n lands on the written end.
int ByteArrayOutputStorage::seek_from_end(int n) {
    n = clamp_int(n, -size(), 0);
    cursor_ = written_end_ + n;
    return n;
}

InputStorage* ByteArrayOutputStorage::create_input_storage() {
    // The new storage shares this array without copying it, so the array must outlive it and later
    // writes show through it.
    return new (std::nothrow) ByteArrayInputStorage(begin_, capacity_end_);
}
