/*
 * Builds the chain of input storages that derived readers read from. initiate starts at the raw
 * storage, adds a window, a buffer and a bit reverser where each is needed, and leaves source_ at
 * the top; until then source_ is the bare storage.
 */
#include "imaging/core/read_data.h"

#include <new>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"

RstReadData::RstReadData(InputStorage* storage, const RstHeader& header, int window_length,
                         int buffer_size, bool bit_reverse)
    : bit_reverse_(bit_reverse), buffer_size_(buffer_size), window_(storage, window_length),
      header_(header), storage_(storage), source_(storage) {}

RstReadData::~RstReadData() = default;

bool RstReadData::initiate() {
    source_ = storage_;
    // Memory storages hand out bytes without system calls: no buffer.
    bool buffering = buffer_size_ > 0 && !dynamic_cast<MemoryInputStorage*>(storage_) &&
                     !dynamic_cast<ByteArrayInputStorage*>(storage_);
    // The window is left out when it would cover everything: at position 0, 1000 of 1000 bytes
    // need none, but 600 of 1000 do.
    bool window_needed = storage_->tell() != 0 || window_.size() < storage_->size();
    InputStorage* base = window_needed ? static_cast<InputStorage*>(&window_) : storage_;
    if (buffering) {
        // A storage that can buffer by itself is given the size instead of a second buffer on top.
        if (auto* bufferable = dynamic_cast<Bufferable*>(storage_)) {
            bufferable->set_buffer_size(buffer_size_);
            source_ = base;
        } else {
            // Standing on base, the buffer fills through the window when there is one.
            buffer_.reset(new (std::nothrow) InputStorageBuffer(base, buffer_size_));
            if (!buffer_ || !buffer_->valid()) {
                buffer_.reset();
                rst_report(RST_E_NOMEM, "RstReadData::initiate()");
                return false;
            }
            source_ = buffer_.get();
        }
    } else {
        source_ = base;
    }
    if (bit_reverse_) {
        bit_reverser_.reset(new (std::nothrow) BitReverseInput(source_));
        if (!bit_reverser_) {
            rst_report(RST_E_NOMEM, "RstReadData::initiate()");
            return false;
        }
        source_ = bit_reverser_.get();
    }
    return true;
}
