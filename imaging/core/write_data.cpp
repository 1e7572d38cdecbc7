/*
 * Sets up and takes down the chain a writer sends its bytes through: bit reversal first, then a
 * buffer, then the caller's storage. initiate() builds it from the storage upwards and leaves
 * output_ at its top; finish() undoes it and checks that the buffered bytes arrived.
 */
#include "imaging/core/write_data.h"

#include <cstdlib>
#include <new>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"

RstWriteData::RstWriteData(RstRoot* input, OutputStorage* storage, bool bit_reverse,
                           int buffer_size)
    : RstWrite(input), bit_reverse_(bit_reverse), buffer_size_(buffer_size), storage_(storage),
      output_(storage) {}

RstWriteData::~RstWriteData() {
    finish();
}

bool RstWriteData::initiate() {
    output_ = storage_;
    // Memory targets get no buffer, as it would only add a copy.
    bool memory = dynamic_cast<MemoryOutputStorage*>(storage_) ||
                  dynamic_cast<ByteArrayOutputStorage*>(storage_);
    if (buffer_size_ > 0 && !memory) {
        if (auto* bufferable = dynamic_cast<Bufferable*>(storage_)) {
            // A storage that buffers more already keeps its buffer: a smaller
            // one would only add system calls.
            if (bufferable->buffer_size() < buffer_size_) {
                bufferable->set_buffer_size(buffer_size_);
            }
        } else {
            output_buffer_.reset(new (std::nothrow) OutputStorageBuffer(storage_, buffer_size_));
            if (!output_buffer_ || !output_buffer_->valid()) {
                output_buffer_.reset();
                rst_report(RST_E_NOMEM, "RstWriteData::initiate()");
                return false;
            }
            output_ = output_buffer_.get();
        }
    }
    if (bit_reverse_) {
        bit_reverser_.reset(new (std::nothrow) BitReverseOutput(output_));
        if (!bit_reverser_) {
            rst_report(RST_E_NOMEM, "RstWriteData::initiate()");
            return false;
        }
        output_ = bit_reverser_.get();
    }
    return true;
}

bool RstWriteData::allocate_scratch(int size, const char* where) {
    std::free(scratch_);
    // At least one byte is requested, since calloc may return null for size 0 and that would pass
    // for a failure.
    scratch_ = static_cast<uint8_t*>(std::calloc(size_t(size > 0 ? size : 1), 1));
    if (!scratch_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

// Safe to repeat, as end() and the destructor both call it. The reverser goes first because it
// points at the buffer.
void RstWriteData::finish() {
    std::free(scratch_);
    scratch_ = nullptr;
    bit_reverser_.reset();
    output_ = storage_;
    if (output_buffer_) {
        // Taken before the flush: the position counts pending bytes, so the storage must stand
        // there afterwards.
        int expected = output_buffer_->tell();
        bool lost = !output_buffer_->flush();
        output_buffer_.reset();
        if (lost || storage_->tell() != expected) {
            // "RstWriteData::end() - can't write data."
            set_status(RST_E_IO);
            rst_record_status(RST_E_IO);
        }
    }
}

void RstWriteData::end(RstRoot* other) {
    finish();
    RstWrite::end(other);
}
