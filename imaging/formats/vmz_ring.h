// The ring through which the Vmz writer hands its output out in chunks. It
// has room for two output blocks of the LZH encoder, so an encoder block
// always fits once the ring has been handed out. Its total is the file
// offset of the next byte, which the document's object list records.
#pragma once

#include <cstdint>
#include <memory>

class VmzDisk;

class VmzRing {
public:
    explicit VmzRing(int capacity = 2048);

    bool ok() const { return buffer_ != nullptr; }
    // Takes at most the free room, wrapping at the end: the count taken.
    int write(const void* data, int length);
    // Reads from the store into the free room up to the end of the buffer:
    // the store's answer (the count, 0 at its end, -1).
    int fill(VmzDisk& store);
    // The contiguous piece at the read position, consumed at once; the
    // caller writes it before the next call. Its length (0: empty).
    int take(const uint8_t** piece);
    // Empties the ring; the total stays.
    void clear();

    int held() const { return held_; }
    int capacity() const { return capacity_; }
    int64_t total() const { return total_; }

private:
    std::unique_ptr<uint8_t[]> buffer_;
    int capacity_;
    int held_ = 0;
    int read_ = 0;
    int write_ = 0;
    int64_t total_ = 0;
};
