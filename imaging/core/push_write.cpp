/*
 * Sets up the path a push writer's bytes take to its storage. initiate stacks an optional buffer
 * and then an optional bit reverser on the storage and moves output_ to the top, so derived
 * writers must take output_ only after it has run.
 */
#include "imaging/core/push_write.h"

#include <new>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"

RstPushWrite::RstPushWrite(OutputStorage* output, const RstHeader& header, int bit_reverse,
                           int buffer_size)
    : header_(header), output_(output), bit_reverse_(bit_reverse), buffer_size_(buffer_size) {}

// Derived destructors have already run, so a codec's last bytes must have been written before this
// point.
RstPushWrite::~RstPushWrite() {
    // The buffer's destructor writes out and records a failure.
    output_buffer_.reset();
    bit_reverser_.reset();
}

// Success is remembered, so a repeated call does not stack the decorators twice.
bool RstPushWrite::ensure_initiated() {
    if (initiated_) {
        return true;
    }
    bool ok = initiate();
    initiated_ = ok;
    return ok;
}

bool RstPushWrite::initiate() {
    bool memory = dynamic_cast<MemoryOutputStorage*>(output_) ||
                  dynamic_cast<ByteArrayOutputStorage*>(output_);
    if (!memory && buffer_size_ > 0 && output_) {
        if (auto* bufferable = dynamic_cast<Bufferable*>(output_)) {
            // A storage that buffers more already keeps its buffer: a smaller
            // one would only add system calls.
            if (bufferable->buffer_size() < buffer_size_) {
                bufferable->set_buffer_size(buffer_size_);
            }
        } else {
            output_buffer_.reset(new (std::nothrow) OutputStorageBuffer(output_, buffer_size_));
            if (!output_buffer_ || !output_buffer_->valid()) {
                output_buffer_.reset();
                rst_report(RST_E_NOMEM, "RstPushWrite::initiate()");
                return false;
            }
            output_ = output_buffer_.get();
        }
    }
    // The reverser goes on top of the buffer, so bytes are turned before they are buffered.
    if (bit_reverse_ == 1) {
        bit_reverser_.reset(new (std::nothrow) BitReverseOutput(output_));
        if (!bit_reverser_) {
            rst_report(RST_E_NOMEM, "RstPushWrite::initiate()");
            return false;
        }
        output_ = bit_reverser_.get();
    }
    return true;
}

// initiate is virtual and runs here, after construction, so the call reaches the derived writer's
// override.
RstPushWrite* rst_create_end(RstPushWritePtr& holder) {
    if (!holder) {
        rst_report(RST_E_NOMEM, "rst_create_end()");
        return nullptr;
    }
    if (!holder->ensure_initiated()) {
        return nullptr;
    }
    return holder.release();
}
