// A process node that pushes its input's lines into a push writer writing to
// memory and delivers the produced code as its own lines of a fixed chunk
// size, so that coded data can be read like the lines of any other node.
#pragma once

#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/push_write.h"

class RstEncodeByPushWriter : public RstProcess {
public:
    explicit RstEncodeByPushWriter(RstRoot* input) : RstProcess(input) {}
    ~RstEncodeByPushWriter() override;

    bool initiate() override;
    // At most one chunk of code per call; 0 at the end of the input.
    int read(uint8_t* line) override;
    // Coded output cannot skip: -5.
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return chunk_; }

    // A new push writer over code_memory(), or null (having reported).
    virtual RstPushWrite* create_push_writer() = 0;
    virtual int chunk_size() = 0;

protected:
    MemoryOutputStorage& code_memory() { return code_memory_; }

private:
    MemoryOutputStorage code_memory_{8192};
    uint8_t* scratch_ = nullptr;
    int delivered_ = 0;
    int pending_ = 0;
    int chunk_ = 0;
    RstPushWrite* push_writer_ = nullptr;
};
