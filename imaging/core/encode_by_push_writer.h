// A process node that pushes its input's lines into a push writer writing to
// memory and delivers the produced code as its own lines of a fixed chunk
// size, so that coded data can be read like the lines of any other node.
// Input lines that lie in memory are handed to the push writer where they
// lie, with no copy; the input is skipped past them to keep its place.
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
    // Takes the input's lines in memory, when it has them as they lie.
    void find_stored_lines();
    // The next input line, in place or read into scratch_; null at the end.
    const uint8_t* next_line();

    MemoryOutputStorage code_memory_{8192};
    RstRead* source_ = nullptr;
    int line_size_ = 0;
    RstStoredLines stored_;
    bool in_place_ = false;
    uint32_t next_stored_ = 0;
    uint8_t* scratch_ = nullptr;
    int delivered_ = 0;
    int pending_ = 0;
    int chunk_ = 0;
    RstPushWrite* push_writer_ = nullptr;
};
