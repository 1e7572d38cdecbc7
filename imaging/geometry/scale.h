// Scaling in two separable passes. A width pass turns every input line into
// one output line of the new width; a height pass builds every output line
// from whole input lines. Positions and steps count 1/4096 of an input pixel
// or line and are kept in 64 bits, so that sizes of 2^19 pixels and more do
// not wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/core/bases.h"
#include "imaging/core/node.h"

// A raw or run-length line buffer of `bytes`, or null (nothing reported).
std::unique_ptr<uint8_t[]> rst_scale_buffer(int64_t bytes);

class RstScaleWidth : public RstProcess {
public:
    // The input's header with the new width.
    void header(RstHeader& header) const override;
    // One output line per input line.
    uint32_t skip(uint32_t n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() const override { return int(out_line_bytes_); }

    uint32_t input_width() const { return input_width_; }
    uint32_t new_width() const { return new_width_; }

protected:
    // |width| pixels per line.
    RstScaleWidth(RstRoot* input, int32_t width);
    // input width x numerator / denominator pixels, in integers.
    RstScaleWidth(RstRoot* input, RstRational ratio);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // False after reporting -1 with `where` when the output line is too long
    // for a line size, or when the tables of `table_bytes` per output pixel
    // and the two lines would pass the storage limit.
    bool sizes_fit(const char* where, uint64_t table_bytes = 0) const;

    uint32_t input_width_ = 0;
    uint32_t new_width_ = 0;
    int input_line_bytes_ = 0;
    int64_t out_line_bytes_ = 0;
};

class RstScaleHeight : public RstProcess {
public:
    // The input's header with the new height.
    void header(RstHeader& header) const override;
    // Back to the state right after creation.
    void reset() override;
    int line_bytes() const override { return line_bytes_; }

    uint32_t input_height() const { return input_height_; }
    uint32_t new_height() const { return new_height_; }

protected:
    RstScaleHeight(RstRoot* input, uint32_t height);
    // input height x numerator / denominator lines, in integers.
    RstScaleHeight(RstRoot* input, RstRational ratio);
    RstRead* source() const { return static_cast<RstRead*>(input()); }
    // Sets the step and the starting phase of the method.
    virtual void restart() = 0;
    // Counts one more delivered line; false once past the new height.
    bool next_output();
    // Brings the input to line `line` with its skip; false when it ended first.
    bool skip_to(uint64_t line);
    // Reads the next input line; false on a short line.
    bool read_line(uint8_t* line);
    // Takes the input's lines still to come, when they lie in memory as
    // they are delivered: next_line then gives them where they lie.
    void find_stored_lines();
    // The next input line: where it lies, else read into `buffer`; null on
    // a short line. The input is skipped past a line in place, so that its
    // position stays that of the lines consumed.
    const uint8_t* next_line(uint8_t* buffer);
    // (input height x 4096) / new height.
    uint64_t plain_step() const;

    uint32_t consumed_ = 0;  // input lines read or skipped
    uint32_t delivered_ = 0; // output lines delivered
    uint64_t step_ = 0;
    uint64_t phase_ = 0;
    uint32_t input_height_ = 0;
    uint32_t new_height_ = 0;
    int line_bytes_ = 0;
    RstStoredLines stored_;
    uint32_t stored_from_ = 0; // consumed_ when stored_ was taken
    bool in_place_ = false;
};

// The dispatchers: the two passes of one method. A negative width mirrors
// horizontally. When the height shrinks, the height pass runs first; else the
// width pass does. The same size in both directions returns the input.
struct RstScaleNN {
    // Raw lines; bilevel run-length lines go to RstScaleRLENN.
    static RstRoot* create(RstRoot* input, int32_t width, uint32_t height);
};

struct RstScaleRLENN {
    // Bilevel run-length lines (form 15); a negative width mirrors them.
    static RstRoot* create(RstRoot* input, int32_t width, uint32_t height);
};

struct RstScaleLI {
    static RstRoot* create(RstRoot* input, int32_t width, uint32_t height);
};

struct RstScalePP {
    static RstRoot* create(RstRoot* input, int32_t width, uint32_t height);
};

struct RstScaleIAR {
    // The new size is the old one divided by the factors.
    static RstRoot* create(RstRoot* input, uint32_t x_factor, uint32_t y_factor);
};
