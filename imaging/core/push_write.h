// Push-model line writers: the caller hands them one line at a time and they
// emit code bytes into an output storage whenever they have some. Not nodes;
// the adapters in push_pull_bridge.h and encode_by_push_writer.h connect them
// to the pull pipeline.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/bit_reverse.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/core/storage_buffer.h"

class RstPushWrite {
public:
    // The storage is not owned. bit_reverse == 1 (only 1) reverses the bit
    // order of every byte written; buffer_size > 0 asks for output buffering.
    RstPushWrite(OutputStorage* output, const RstHeader& header, int bit_reverse, int buffer_size);
    RstPushWrite(const RstPushWrite&) = delete;
    RstPushWrite& operator=(const RstPushWrite&) = delete;

    // Takes one line; returns the bytes taken (the line size) or 0 on failure.
    virtual int write(const uint8_t* line) = 0;
    virtual void header(RstHeader& header) const { header = header_; }
    // Finishes the code stream (in the concrete writers) and deletes the
    // writer. Never throws.
    virtual void end() { delete this; }
    // Writes out what the buffer holds; a failure is recorded, never thrown.
    virtual ~RstPushWrite();
    virtual bool ensure_initiated();
    // Builds the output decorators; subclasses call it first.
    virtual bool initiate();

    // Where the code goes: after initiate, the top of the decorator chain.
    OutputStorage* output() const { return output_; }
    bool initiated() const { return initiated_; }

protected:
    bool initiated_ = false;
    RstHeader header_;
    OutputStorage* output_;
    int bit_reverse_;
    int buffer_size_;
    std::unique_ptr<BitReverseOutput> bit_reverser_;
    std::unique_ptr<OutputStorageBuffer> output_buffer_;
};

// Ends a push writer through a pointer that may be null.
inline void rst_end_push_writer(RstPushWrite* writer) {
    if (writer) {
        writer->end();
    }
}

// Single owner of a push writer: its destructor ends the writer.
using RstPushWritePtr = RstOwnerPtr<RstPushWrite, RstEndOwned>;

// The commit of a push writer's create: an empty holder is reported as -1
// "rst_create_end()"; otherwise ensure_initiated, and on success the writer
// leaves the holder. On failure the holder keeps (and later ends) it.
RstPushWrite* rst_create_end(RstPushWritePtr& holder);

template <class T> T* rst_create_end(RstPushWritePtr& holder) {
    return static_cast<T*>(rst_create_end(holder));
}
