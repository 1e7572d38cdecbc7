/*
 * Keeps a window of bytes between a caller and a decorated storage, so that small transfers reach
 * the storage in blocks. On output, bytes collect until more would not fit or a flush, skip or
 * move needs the storage itself; the window then goes out whole and the storage is set back to the
 * logical position. On input, a refill reads ahead, and a step back inside the window leaves the
 * storage alone. Both sides rely on where the storage stands, at start_ for output and at end_ for
 * input, so window and storage must be changed in step.
 */
#include "imaging/core/storage_buffer.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"

// A size of zero or less allocates one byte but leaves size_ at 0, and while it is 0 transfers go
// straight to the decorated storage.
StreamBuffer::StreamBuffer(int size)
    : data_(new (std::nothrow) uint8_t[size_t(size > 0 ? size : 1)]), size_(size > 0 ? size : 0) {}

StreamBuffer::~StreamBuffer() {
    delete[] data_;
}

namespace {

// New storage for a buffer of n bytes holding `keep` bytes of the old data.
uint8_t* regrow(uint8_t* old, int keep, int n) {
    auto* fresh = new (std::nothrow) uint8_t[size_t(n)];
    if (!fresh) {
        return nullptr;
    }
    if (keep > 0) {
        std::memcpy(fresh, old, size_t(keep));
    }
    delete[] old;
    return fresh;
}

} // namespace

// --- OutputStorageBuffer ------------------------------------------------------------

OutputStorageBuffer::OutputStorageBuffer(OutputStorage* link, int size)
    : StreamDecorator<OutputStorage>(link), StreamBuffer(size) {
    high_water_ = link_->size();
    position_ = start_ = end_ = link_->tell();
    if (high_water_ < position_) {
        high_water_ = position_;
    }
}

OutputStorageBuffer::~OutputStorageBuffer() {
    // The body runs before the StreamBuffer base frees data_, so the held bytes can still go out.
    // An earlier failed write-out makes flush answer false here too, and is recorded again.
    if (!flush()) {
        rst_record_status(RST_E_IO);
    }
}

void OutputStorageBuffer::close() {
    flush();
}

bool OutputStorageBuffer::flush() {
    if (failed_) {
        return false;
    }
    int k = end_ - start_;
    if (k <= 0) {
        return true;
    }
    // The whole window goes out even when position_ lies inside it. With start_ 100, end_ 110 and
    // position_ 104, ten bytes are written and the storage, now at 110, is moved back by 6. Had
    // only three bytes gone out, position_ would drop to 103 and failed_ would be set.
    int w = link_->write(data_, k);
    if (w < 0) {
        w = 0;
    }
    if (start_ + w < position_) {
        position_ = start_ + w;
    }
    int written_to = start_ + w;
    start_ = end_ = position_;
    if (high_water_ < position_) {
        high_water_ = position_;
    }
    if (high_water_ < written_to) {
        high_water_ = written_to;
    }
    int at = link_->tell();
    if (at != position_) {
        link_->move(position_ - at);
    }
    if (w != k) {
        failed_ = true;
        return false;
    }
    return true;
}

void OutputStorageBuffer::follow_link() {
    if (start_ != end_) {
        return;
    }
    const int at = link_->tell();
    if (at >= 0 && at != position_) {
        position_ = start_ = end_ = at;
        if (high_water_ < position_) {
            high_water_ = position_;
        }
    }
}

int OutputStorageBuffer::tell() {
    follow_link();
    return position_;
}

int OutputStorageBuffer::add(const void* src, int n) {
    follow_link();
    // The room needed is counted from start_ to the end of the new bytes, not from end_: after a
    // move back position_ lies before end_, and the new bytes overwrite held ones.
    if (start_ < end_ && position_ - start_ + n > size_ && !flush()) {
        return 0;
    }
    if (start_ == end_ && n >= size_) {
        int count = src ? link_->write(src, n) : link_->skip(n);
        if (count < 0) {
            count = 0;
        }
        position_ += count;
        start_ = end_ = position_;
        if (high_water_ < position_) {
            high_water_ = position_;
        }
        return count;
    }
    if (start_ == end_) {
        // An empty window starts where the decorated storage stands.
        start_ = end_ = position_;
    }
    std::memcpy(data_ + (position_ - start_), src, size_t(n));
    position_ += n;
    if (end_ < position_) {
        end_ = position_;
    }
    if (high_water_ < end_) {
        high_water_ = end_;
    }
    return n;
}

int OutputStorageBuffer::put(int c) {
    if (failed_) {
        return -1;
    }
    uint8_t byte = uint8_t(c & 0xFF);
    return add(&byte, 1) == 1 ? byte : -1;
}

int OutputStorageBuffer::write(const void* buf, int n) {
    if (n <= 0 || failed_) {
        return 0;
    }
    return add(buf, n);
}

int OutputStorageBuffer::skip(int n) {
    if (n <= 0 || failed_) {
        return 0;
    }
    follow_link();
    if (start_ < end_ && int64_t(position_) + n <= end_) {
        // Over bytes already buffered: they stay as written.
        position_ += n;
        return n;
    }
    // position_ may lie before end_ here. The flush writes the window and sets the storage back to
    // position_, so the skip below starts from there.
    if (!flush()) {
        return 0;
    }
    int count = link_->skip(n);
    if (count < 0) {
        count = 0;
    }
    position_ += count;
    start_ = end_ = position_;
    if (high_water_ < position_) {
        high_water_ = position_;
    }
    return count;
}

bool OutputStorageBuffer::to_begin() {
    if (!flush() || !link_->to_begin()) {
        return false;
    }
    position_ = start_ = end_ = 0;
    if (high_water_ < 0) {
        high_water_ = 0;
    }
    return true;
}

bool OutputStorageBuffer::to_end() {
    if (!flush() || !link_->to_end()) {
        return false;
    }
    position_ = start_ = end_ = link_->tell();
    if (high_water_ < position_) {
        high_water_ = position_;
    }
    return true;
}

int OutputStorageBuffer::move(int n) {
    if (failed_) {
        return 0;
    }
    follow_link();
    int old = position_;
    int64_t target = int64_t(position_) + n;
    if (target > high_water_) {
        target = high_water_;
    }
    if (start_ <= target && target < end_) {
        position_ = int(target);
        return position_ - old;
    }
    if (start_ < end_) {
        flush();
    }
    // A short write-out leaves the storage before the old position, so the distance is worked out
    // from where it really stands. From position 110 with n -20 the target is 90: the move is -20
    // after a full flush, but -13 if the flush stopped at 103.
    int at = link_->tell();
    int64_t want = int64_t(old) + n - at;
    if (want > INT32_MAX) {
        want = INT32_MAX;
    }
    if (want < INT32_MIN) {
        want = INT32_MIN;
    }
    link_->move(int(want));
    position_ = start_ = end_ = link_->tell();
    if (high_water_ < position_) {
        high_water_ = position_;
    }
    return position_ - old;
}

int OutputStorageBuffer::seek_from_begin(int n) {
    to_begin();
    return move(n);
}

int OutputStorageBuffer::seek_from_end(int n) {
    to_end();
    return move(n);
}

InputStorage* OutputStorageBuffer::create_input_storage() {
    if (!flush()) {
        return nullptr;
    }
    return link_->create_input_storage();
}

int OutputStorageBuffer::flush_and_size() {
    // The result is not checked: after a failed write-out the size covers just what the decorated
    // storage took.
    flush();
    return link_->size();
}

int OutputStorageBuffer::set_buffer_size(int n) {
    if (n <= 0 || n == size_) {
        return size_;
    }
    if (end_ - start_ > n && !flush()) {
        return size_;
    }
    uint8_t* fresh = regrow(data_, end_ - start_, n);
    if (!fresh) {
        return size_;
    }
    data_ = fresh;
    size_ = n;
    return n;
}

// --- MovableInputStreamBuffer -----------------------------------------------------------

MovableInputStreamBuffer::MovableInputStreamBuffer(InputStorage* link, int size)
    : InputStreamBuffer(link), StreamBuffer(size) {
    position_ = start_ = end_ = link_->tell();
}

void MovableInputStreamBuffer::close() {
    if (link_) {
        link_->move(position_ - link_->tell());
    }
}

int MovableInputStreamBuffer::refill(uint8_t* dst, int n) {
    // The window is used up and the storage stands at position_, so the new window begins here.
    // With size_ 8, position_ 50 and n 3, a full read sets end_ to 58 and position_ to 53. A
    // request of 8 or more goes directly to the storage and leaves the window empty.
    start_ = end_ = position_;
    if (n < size_) {
        int count = link_->read(data_, size_);
        if (count <= 0) {
            return 0;
        }
        end_ = position_ + count;
        int k = count < n ? count : n;
        if (dst) {
            std::memcpy(dst, data_, size_t(k));
        }
        position_ += k;
        return k;
    }
    int count = dst ? link_->read(dst, n) : link_->skip(n);
    if (count < 0) {
        count = 0;
    }
    position_ += count;
    start_ = end_ = position_;
    return count;
}

int MovableInputStreamBuffer::take(uint8_t* dst, int n) {
    if (n <= 0) {
        return 0;
    }
    int avail = end_ - position_;
    if (avail <= 0) {
        return refill(dst, n);
    }
    if (avail >= n) {
        if (dst) {
            std::memcpy(dst, data_ + (position_ - start_), size_t(n));
        }
        position_ += n;
        return n;
    }
    if (dst) {
        std::memcpy(dst, data_ + (position_ - start_), size_t(avail));
    }
    position_ += avail;
    // Refills once at most, so a short read below gives a short count. With 5 bytes held, size_ 8
    // and n 12, five are copied and the refill reads 8 and hands out 7.
    return avail + refill(dst ? dst + avail : nullptr, n - avail);
}

int MovableInputStreamBuffer::get() {
    if (position_ < end_) {
        return data_[position_++ - start_];
    }
    uint8_t byte = 0;
    return refill(&byte, 1) == 1 ? byte : -1;
}

int MovableInputStreamBuffer::read(void* buf, int n) {
    return take(static_cast<uint8_t*>(buf), n);
}

// Answers an absolute position, from which callers subtract what they need. With start_ 100, end_
// 164, position_ 110 and d -30, the storage must go back 84 (30 plus the 54 bytes read ahead) and
// lands on 80, outside the window, which is then emptied.
int MovableInputStreamBuffer::reposition(int d) {
    // The decorated storage stands at end: move it from there to position + d.
    int64_t want = int64_t(d) - (end_ - position_);
    if (want < INT32_MIN) {
        want = INT32_MIN;
    }
    int moved = link_->move(int(want));
    int fresh = end_ + moved;
    if (fresh < start_ || fresh > end_) {
        start_ = end_ = fresh;
    } else {
        // Stopped inside what the window holds: keep the window and stand at
        // its end again.
        link_->move(end_ - fresh);
    }
    position_ = fresh;
    return fresh;
}

int MovableInputStreamBuffer::move(int n) {
    if (n == 0) {
        return 0;
    }
    if (n > 0) {
        return take(nullptr, n);
    }
    int old = position_;
    // The limit is start_, since bytes already consumed stay in the window until the next refill
    // or compaction.
    if (int64_t(position_) + n >= start_) {
        position_ += n;
        return n;
    }
    return reposition(n) - old;
}

int MovableInputStreamBuffer::set_buffer_size(int n) {
    if (n <= 0 || n == size_) {
        return size_;
    }
    if (end_ - start_ > n) {
        // Keep the unread bytes only, and at most n of them; the decorated
        // storage goes back to stand behind what stays.
        int drop = position_ - start_;
        std::memmove(data_, data_ + drop, size_t(end_ - position_));
        start_ = position_;
        if (end_ - start_ > n) {
            // Read-ahead that no longer fits is given back to the storage. With position_ 10, end_
            // 64 and n 32, 54 bytes are unread, so the storage goes back 22 and end_ becomes 42.
            int surplus = end_ - start_ - n;
            int back = link_->move(-surplus);
            end_ += back;
        }
    }
    uint8_t* fresh = regrow(data_, end_ - start_, n);
    if (!fresh) {
        return size_;
    }
    data_ = fresh;
    size_ = n;
    return n;
}

bool MovableInputStreamBuffer::flush() {
    if (start_ < position_) {
        std::memmove(data_, data_ + (position_ - start_), size_t(end_ - position_));
        start_ = position_;
    }
    int free = size_ - (end_ - position_);
    if (free < 1) {
        return true;
    }
    int count = link_->read(data_ + (end_ - start_), free);
    if (count > 0) {
        end_ += count;
    }
    // False means that nothing could be added, as at the end of the data; unread bytes may still
    // be in the window.
    return count > 0;
}

// --- InputStorageBuffer ---------------------------------------------------------------

bool InputStorageBuffer::to_begin() {
    if (start_ == 0) {
        position_ = 0;
        return true;
    }
    if (!link_->to_begin()) {
        return false;
    }
    position_ = start_ = end_ = 0;
    return true;
}

bool InputStorageBuffer::to_end() {
    if (!link_->to_end()) {
        return false;
    }
    position_ = link_->tell();
    // When the end found lies within the window, the held bytes stay and a following step back can
    // be served from memory.
    if (position_ < start_ || position_ > end_) {
        start_ = end_ = position_;
    }
    return true;
}

int InputStorageBuffer::seek_from_begin(int n) {
    int old = position_;
    int64_t d = int64_t(n) - position_;
    if (d == 0) {
        return position_;
    }
    if (d > 0) {
        return old + take(nullptr, int(d));
    }
    if (n >= start_) {
        position_ = n;
        return n;
    }
    return reposition(int(d));
}

int InputStorageBuffer::seek_from_end(int n) {
    int s = link_->size();
    int old = position_;
    int64_t d = int64_t(s) + n - position_;
    if (d < 0) {
        // With size 1000, n -100, position_ 950 and start_ 900, d is -50 and the target 900 is
        // still held, so the decorated storage does not move and the answer is -100.
        if (position_ + d >= start_) {
            position_ += int(d);
            return n;
        }
        return reposition(int(d)) - s;
    }
    if (d == 0) {
        return n;
    }
    return old + take(nullptr, int(d > INT32_MAX ? INT32_MAX : d)) - s;
}
