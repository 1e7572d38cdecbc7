// Writer nodes that end a pipeline by copying its lines into an output
// storage. The common base puts a buffer (unless the storage buffers by
// itself) and, when asked, bit reversal in front of the storage. The storage
// belongs to the caller and must outlive the writer's end.
#pragma once

#include <memory>

#include "imaging/core/bit_reverse.h"
#include "imaging/core/node.h"
#include "imaging/core/storage_buffer.h"

class RstWriteData : public RstWrite {
public:
    RstWriteData(RstRoot* input, OutputStorage* storage, bool bit_reverse, int buffer_size);
    ~RstWriteData() override;

    using RstRoot::end;
    // Writes out and releases the decorators on every call, then the node
    // protocol. A failed write-out is recorded as -11, never thrown.
    void end(RstRoot* other) override;
    bool initiate() override;

    OutputStorage* output() const { return output_; }
    OutputStorage* storage() const { return storage_; }

protected:
    // Allocates a cleared scratch line; false after reporting -1 with `where`.
    bool allocate_scratch(int size, const char* where);
    void finish();

    uint8_t* scratch_ = nullptr;
    bool bit_reverse_;
    int buffer_size_;
    std::unique_ptr<OutputStorageBuffer> output_buffer_;
    std::unique_ptr<BitReverseOutput> bit_reverser_;
    OutputStorage* storage_;
    OutputStorage* output_;
};
