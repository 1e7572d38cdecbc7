// Copies raw lines into an output storage with a fixed output line size
// (padded lines when it exceeds the input's), optionally bottom-up (the pixel
// array of a DIB); and the same into a caller's memory block.
#pragma once

#include <memory>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/write_data.h"

class RstWriteRaw : public RstWriteData {
public:
    static RstWriteRaw* create(RstRoot* input, OutputStorage* storage, int output_line_size,
                               bool bottom_up, bool bit_reverse);

    bool initiate() override;
    // One line; 0 when done or failed (status() then holds -11 or -16).
    int write() override;

    int buffer_size() const { return buffer_size_; }

protected:
    RstWriteRaw(RstRoot* input, OutputStorage* storage, int output_line_size, bool bottom_up,
                bool bit_reverse);
    // Reports with the status word as the code, so that an observer that
    // returns can raise it; true when the writer goes on.
    bool report_status(int code, const char* text);

    int output_line_size_;
    int seek_step_ = 0;
    int lines_left_ = 0;
    bool bottom_up_;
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
