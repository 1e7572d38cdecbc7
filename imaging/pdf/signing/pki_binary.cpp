/*
 * A byte buffer that owns one heap block. Data is not null after construction, and grow swaps the
 * block for a new one, so pointers taken from data do not survive a call that grows.
 */
#include "imaging/pdf/signing/pki_binary.h"

#include <cstring>

namespace pki {

namespace {
constexpr int32_t kSlack = 32;
}

Binary::Binary() : data(new uint8_t[kSlack]), capacity(kSlack), length(0) {}

Binary::Binary(const Binary& other)
    : data(new uint8_t[size_t(other.length) + kSlack]), capacity(other.length + kSlack),
      length(other.length) {
    if (length > 0) {
        std::memcpy(data, other.data, size_t(length));
    }
}

Binary& Binary::operator=(const Binary& other) {
    if (this == &other) {
        return *this;
    }
    // The old content is about to be overwritten, so grow need not keep it.
    if (capacity < other.length) {
        grow(other.length + kSlack, false);
    }
    if (other.length > 0) {
        std::memcpy(data, other.data, size_t(other.length));
    }
    length = other.length;
    return *this;
}

Binary::~Binary() {
    delete[] data;
}

void Binary::grow(int32_t new_capacity, bool keep) {
    // Allocated before the old block is freed, so a throwing new leaves the buffer as it was.
    // Capacity 0 still gets one byte.
    auto* fresh = new uint8_t[size_t(new_capacity > 0 ? new_capacity : 1)];
    if (keep && length > 0) {
        std::memcpy(fresh, data, size_t(length < new_capacity ? length : new_capacity));
    }
    delete[] data;
    data = fresh;
    capacity = new_capacity;
}

void Binary::append(const uint8_t* bytes, int32_t count) {
    if (!bytes || count <= 0) {
        return;
    }
    if (capacity - length < count) {
        // The slack saves reallocations for small appends: 10 bytes onto 30 of 32 give capacity
        // 72.
        grow(length + count + kSlack, true);
    }
    std::memmove(data + length, bytes, size_t(count));
    length += count;
}

void Binary::assign(const uint8_t* bytes, int32_t count) {
    // With length 0 first, append writes from the start and grow copies nothing.
    length = 0;
    append(bytes, count);
}

void Binary::resize(int32_t count) {
    if (capacity < count) {
        grow(count, true);
    }
    length = count < 0 ? 0 : count;
}

} // namespace pki
