// A one-input process that forwards everything to its input, and the reader
// wrapper that also owns the storage its inner reader reads from, so that the
// storage lives exactly as long as the pipeline.
#pragma once

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/node.h"
#include "imaging/core/storage.h"

class RstReadDecorator : public RstProcess {
public:
    explicit RstReadDecorator(RstRoot* input) : RstProcess(input) {}

    void header(RstHeader& header) const override { input()->header(header); }
    int read(uint8_t* line) override { return input_reader()->read(line); }
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return input_reader()->line_bytes(); }
};

// Ownership of the storage passes to the node when its create commits it
// (initiate); before that a failing creation leaves the storage to the creator.
template <class Reader> class RstInputOwningRead : public RstReadDecorator {
public:
    RstInputOwningRead(RstRoot* reader, InputStorage* storage)
        : RstReadDecorator(reader), storage_(storage) {}
    ~RstInputOwningRead() override {
        if (owns_) {
            delete storage_;
            storage_ = nullptr;
            owns_ = false;
        }
    }
    bool initiate() override {
        owns_ = true;
        return true;
    }
    InputStorage* storage() const { return storage_; }
    bool owns_storage() const { return owns_; }
    // Holding the storage changes no line.
    bool stored_lines(RstStoredLines& lines) const override {
        return input_reader()->stored_lines(lines);
    }

private:
    InputStorage* storage_;
    bool owns_ = false;
};

// Wraps `reader` (made over `storage`) in an RstInputOwningRead that takes the
// storage over. When no node results, the reader is ended and the storage
// stays with the caller.
template <class Reader> RstRoot* rst_wrap_owning_read(RstRoot* reader, InputStorage* storage) {
    if (!reader) {
        return nullptr;
    }
    // Declared first so that it ends the reader after the guard has let go,
    // also when a report throws.
    RstNodePtr reader_holder(reader);
    RstInputGuard guard(reader);
    RstRoot* node =
        rst_create_end(new (std::nothrow) RstInputOwningRead<Reader>(reader, storage), guard);
    if (node) {
        reader_holder.release();
    }
    return node;
}
