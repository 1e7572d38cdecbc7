// Converters between packed bilevel lines (1 bit per pixel, most significant
// bit first) and bilevel run-length lines (form 15, runs of 1 pixels).
#pragma once

#include <cstdint>

#include "imaging/core/node.h"
#include "imaging/core/rle_line.h"

// Scans one packed line of a fixed width into form 15 runs.
class RstBitsToRuns {
public:
    explicit RstBitsToRuns(int width);

    // Writes the runs of `line` ((width + 7) / 8 bytes) into `runs`, which
    // must hold max_run_bytes(); returns the bytes written, end pair included.
    // The pad bits of the last byte are ignored: that byte is masked during
    // the scan and restored afterwards, so the line must be writable.
    int scan(unsigned char* line, void* runs) const;
    int max_run_bytes() const { return int(rst_rle_max_bytes(width_)); }

private:
    int width_;
    int last_mask_;  // valid bits of the last byte
    int last_index_; // index of the last byte
};

// Packed lines (form 0, 1 bit, 1 sample) to form 15 lines.
class RstEncodeRLE : public RstProcess {
public:
    static RstRoot* create(RstRoot* input);
    ~RstEncodeRLE() override;

    void header(RstHeader& header) const override;
    bool initiate() override;
    int read(uint8_t* runs) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return run_line_bytes_; }

private:
    RstEncodeRLE(RstRoot* input, int width);

    uint8_t* line_ = nullptr;
    int input_line_bytes_ = 0;
    int run_line_bytes_ = 0;
    RstBitsToRuns scanner_;
};

// Form 15 lines (1 bit, 1 sample) to packed lines (form 0).
class RstDecodeRLE : public RstProcess {
public:
    static RstRoot* create(RstRoot* input);
    ~RstDecodeRLE() override;

    void header(RstHeader& header) const override;
    bool initiate() override;
    // Runs are clipped to the line and read no further than the bytes the
    // input delivered; pad bits stay 0.
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;
    int line_bytes() const override { return output_line_bytes_; }

private:
    explicit RstDecodeRLE(RstRoot* input) : RstProcess(input) {}

    RstRun* runs_ = nullptr;
    int run_buffer_bytes_ = 0;
    int output_line_bytes_ = 0;
    int width_ = 0;
};
