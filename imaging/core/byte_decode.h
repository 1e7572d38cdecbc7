// Decoding of the byte encoding of Sun raster files (encoding form 9): 0x80
// is the escape byte; 0x80 0 stands for 0x80 itself and 0x80 c v for c + 1
// bytes v. Runs cross line ends, and lines of odd length are followed by one
// pad byte in the code.
#pragma once

#include <cstdint>

#include "imaging/core/nested_process.h"
#include "imaging/core/node.h"

class RstByteDecode : public RstProcess {
public:
    static RstRoot* create(RstRoot* input);

    // The input's header as raw lines.
    void header(RstHeader& header) const override;
    // Fails with -1 when the code buffer could not be allocated.
    bool initiate() override;
    // Code that ends inside a line is the failure -3; the rest of that line
    // is 0.
    int read(uint8_t* line) override;
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

private:
    explicit RstByteDecode(RstRoot* input);
    // Reads one code element into the run; false at the end of the code.
    bool element();

    int run_count_ = 0;
    int fill_ = 0;
    int line_bytes_ = 0;
    bool odd_ = false;
    int height_ = 0;
    uint32_t lines_read_ = 0;
    RstCodeBuffer code_;
};
