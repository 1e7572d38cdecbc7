// Source nodes over an input storage: the common base builds the decorator
// chain (window, buffer, bit reversal) in front of the storage. The given
// storage is not owned (see RstInputOwningRead for readers that own theirs).
#pragma once

#include <memory>

#include "imaging/core/bit_reverse.h"
#include "imaging/core/node.h"
#include "imaging/core/storage_buffer.h"
#include "imaging/core/stream_bound.h"

class RstReadData : public RstRead {
public:
    // The window covers `window_length` bytes from the storage's position now.
    RstReadData(InputStorage* storage, const RstHeader& header, int window_length, int buffer_size,
                bool bit_reverse);
    ~RstReadData() override;

    void header(RstHeader& header) const override { header = header_; }
    bool initiate() override;

    // The storage or decorator lines are read from.
    InputStorage* source() const { return source_; }

protected:
    bool bit_reverse_;
    int buffer_size_;
    NestedInputStorage window_;
    std::unique_ptr<InputStorageBuffer> buffer_;
    std::unique_ptr<BitReverseInput> bit_reverser_;
    RstHeader header_;
    InputStorage* storage_;
    InputStorage* source_;
};
