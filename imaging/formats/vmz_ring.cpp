/*
 * Passes bytes through a fixed circular buffer: write and fill add at write_, take hands out the
 * oldest contiguous run, and held_ tells full from empty when both positions meet. After a failed
 * allocation write and take answer 0, fill -1.
 */
#include "imaging/formats/vmz_ring.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/formats/vmz_disk.h"

VmzRing::VmzRing(int capacity)
    : buffer_(capacity > 0 ? new (std::nothrow) uint8_t[size_t(capacity)] : nullptr),
      capacity_(buffer_ ? capacity : 0) {}

int VmzRing::write(const void* data, int length) {
    if (!data || length <= 0 || !ok()) {
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int n = std::min(length, capacity_ - held_);
    // The copy splits at the wrap: with capacity 2048, write_ 2000 and n 100, 48 bytes go to the
    // end and 52 to the start.
    const int first = std::min(n, capacity_ - write_);
    std::memcpy(buffer_.get() + write_, bytes, size_t(first));
    std::memcpy(buffer_.get(), bytes + first, size_t(n - first));
    write_ = (write_ + n) % capacity_;
    held_ += n;
    total_ += n;
    return n;
}

int VmzRing::fill(VmzDisk& store) {
    if (!ok()) {
        return -1;
    }
    // Never past the unread bytes when the held part wraps.
    const int room = std::min(capacity_ - held_, capacity_ - write_);
    if (room == 0) {
        return 0;
    }
    const int n = store.read(buffer_.get() + write_, room);
    if (n > 0) {
        write_ = (write_ + n) % capacity_;
        held_ += n;
        total_ += n;
    }
    return n;
}

int VmzRing::take(const uint8_t** piece) {
    if (held_ == 0 || !ok()) {
        *piece = nullptr;
        return 0;
    }
    *piece = buffer_.get() + read_;
    const int n = std::min(held_, capacity_ - read_);
    held_ -= n;
    // An emptied ring restarts at 0, so fill gets the whole buffer as one run; otherwise the piece
    // reached the buffer's end.
    if (held_ == 0) {
        read_ = write_ = 0;
    } else {
        read_ = 0;
    }
    return n;
}

void VmzRing::clear() {
    held_ = read_ = write_ = 0;
}
