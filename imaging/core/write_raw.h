// Copies raw lines into an output storage with a fixed output line size
// (padded lines when it exceeds the input's), optionally bottom-up (the pixel
// array of a DIB); and the same into a caller's memory block.
#pragma once

#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/write_data.h"

class RstWriteRaw : public RstWriteData {
public:
    static RstWriteRaw* create(RstRoot* input, OutputStorage* storage, int output_line_size,
                               bool bottom_up, bool bit_reverse);

    bool initiate() override;
    // One line; 0 when done or failed (status() then holds -11 or -16).
    // Bottom-up: when the input's lines lie in memory already in file order
    // (stored_lines; a bottom-up DIB with zero pad bytes), the first step
    // writes the whole region from there in one write; when they lie in
    // memory otherwise, the first step copies them block by block in file
    // order and writes each block in turn. Otherwise lines are gathered into
    // blocks and each block goes out with one positioned write, so a failure
    // may show at a later line than the one it concerns.
    int write() override;
    using RstRoot::end;
    // Writes out the lines gathered so far; a failure is recorded, never
    // thrown.
    void end(RstRoot* other) override;

    int buffer_size() const { return buffer_size_; }

protected:
    RstWriteRaw(RstRoot* input, OutputStorage* storage, int output_line_size, bool bottom_up,
                bool bit_reverse);
    // Reports with the status word as the code, so that an observer that
    // returns can raise it; true when the writer goes on.
    bool report_status(int code, const char* text);

    // Writes the gathered bottom-up lines at their place in the file; false
    // after a failure, which report() raises (or only records).
    bool write_block(bool report);
    // The first bottom-up step: takes the rows from the input's memory, or
    // else allocates the block and extends the file over the region.
    bool start_bottom_up();
    // The whole region from the input's memory at the storage's position.
    bool write_stored_region();
    // The whole region copied from the input's memory through the block.
    bool write_region_from_memory();

    int output_line_size_;
    int input_line_bytes_ = 0;
    int lines_left_ = 0;
    bool bottom_up_;
    // Bottom-up: lines are placed from the end of the block backwards, so the
    // gathered ones lie in file order.
    // Not cleared: every line put there is written whole, pad bytes included.
    std::unique_ptr<uint8_t[]> block_;
    int block_lines_ = 0;
    int gathered_ = 0;
    int64_t region_start_ = 0;
    int height_ = 0;
    int lines_done_ = 0;
    bool started_ = false;
    // The input's rows in file order, when they lie in memory so.
    const uint8_t* stored_region_ = nullptr;
    // The input's rows in memory in another order or form.
    RstStoredLines memory_lines_;
    bool from_memory_ = false;
};

class RstWriteMemory : public RstWriteRaw {
public:
    static RstWriteMemory* create(RstRoot* input, void* block, int output_line_size,
                                  int block_size);
    ~RstWriteMemory() override;

private:
    RstWriteMemory(RstRoot* input, ByteArrayOutputStorage* storage, int output_line_size);

    ByteArrayOutputStorage* memory_;
};
