/*
 * Thresholds 32-bit one-channel lines into bilevel ones, in two forms that share the header, skip
 * and reset logic of a common base. The packed form compares every pixel and gathers eight results
 * per byte. The run-length form compares one value per run and copies the bounds of the runs it
 * keeps, so its cost follows the runs, not the width. In both, create() checks the input's
 * encoding and initiate() allocates the line buffer before the first read().
 */
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"

#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"

bool RstConvertBits32To1ThresholdCommon::input_ok(const RstHeader& h, int form) {
    return h.bits == 32 && h.samples == 1 && !h.has_colormap() &&
           h.sample_format == RST_SAMPLE_UINT && h.encoding_form == form && h.width >= 0;
}

// Bits, colour type and encoding form are overwritten after the input has filled the header; all
// other fields pass through as the input set them.
void RstConvertBits32To1ThresholdCommon::header(RstHeader& header) const {
    input()->header(header);
    header.bits = 1;
    header.color_type = color_type_;
    header.encoding_form = form_;
}

// --- packed bits ---------------------------------------------------------------------

RstConvertBits32To1Threshold::RstConvertBits32To1Threshold(RstRoot* input, uint32_t threshold,
                                                           const RstColorType* type)
    : RstConvertBits32To1ThresholdCommon(input, threshold, type, RST_FORM_RAW) {
    width_ = RstHeader(*input).width;
    // Rounded up in 64 bits, since adding 7 to a width near the int limit would overflow: 13
    // pixels give 2 bytes.
    out_bytes_ = int((int64_t(width_) + 7) / 8);
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstConvertBits32To1Threshold::create(RstRoot* input, uint32_t threshold,
                                              const RstColorType* type) {
    const char* where = "RstConvertBits32To1Threshold::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    if (!input_ok(RstHeader(*input), RST_FORM_RAW)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstConvertBits32To1Threshold(
                              input, threshold, type)),
                          guard);
}

bool RstConvertBits32To1Threshold::initiate() {
    // read() works in groups of eight words, so the buffer covers the rounded width: 13 pixels
    // need 16 words. If the input's own line is longer than that, its length decides, because the
    // input writes straight into this buffer.
    size_t words = size_t(out_bytes_) * 8;
    if (size_t(input_line_bytes_) > words * 4) {
        words = (size_t(input_line_bytes_) + 3) / 4;
    }
    words_.reset(new (std::nothrow) uint32_t[words + 8]());
    if (!words_) {
        rst_report(RST_E_NOMEM, "RstConvertBits32To1Threshold::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits32To1Threshold::read(uint8_t* line) {
    uint32_t* w = words_.get();
    // The bytes are received in place as uint32_t, so samples are taken in the machine's own byte
    // order.
    if (source()->read(reinterpret_cast<uint8_t*>(w)) < input_line_bytes_) {
        return 0;
    }
    size_t padded = size_t(out_bytes_) * 8;
    // Cleared for every line, as a long input line can put data past the width. Zero is never
    // greater than an unsigned threshold, so the spare bits of the last byte come out 0.
    for (size_t i = size_t(width_); i < padded; ++i) {
        w[i] = 0;
    }
    const uint32_t t = threshold_;
    for (int k = 0; k < out_bytes_; ++k) {
        const uint32_t* g = w + size_t(k) * 8;
        unsigned b = 0;
        for (int m = 0; m < 8; ++m) {
            // The first pixel goes to the top bit: with t = 4, the words 5, 0, 9 and five zeros
            // give 0xA0.
            b |= unsigned(g[m] > t) << (7 - m);
        }
        line[k] = uint8_t(b);
    }
    return out_bytes_;
}

// --- run-length lines ------------------------------------------------------------------

RstConvertBits32To1ThresholdRLE::RstConvertBits32To1ThresholdRLE(RstRoot* input, uint32_t threshold,
                                                                 const RstColorType* type)
    : RstConvertBits32To1ThresholdCommon(input, threshold, type, RST_ENCODE_RLE_BILEVEL) {
    // This is the largest size a line can take, used for line_bytes(); read() returns the size
    // actually written, which is usually smaller.
    out_bytes_ = int(rst_rle_max_bytes(RstHeader(*input).width));
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstConvertBits32To1ThresholdRLE::create(RstRoot* input, uint32_t threshold,
                                                 const RstColorType* type) {
    const char* where = "RstConvertBits32To1ThresholdRLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (!input_ok(h, RST_ENCODE_RLE_NBIT) || rst_rle_max_bytes(h.width) > INT32_MAX) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstConvertBits32To1ThresholdRLE(
                              input, threshold, type)),
                          guard);
}

bool RstConvertBits32To1ThresholdRLE::initiate() {
    buffer_.reset(new (std::nothrow)
                      uint8_t[size_t(input_line_bytes_ > 0 ? input_line_bytes_ : 1)]);
    if (!buffer_) {
        rst_report(RST_E_NOMEM, "RstConvertBits32To1ThresholdRLE::initiate()");
        return false;
    }
    return true;
}

int RstConvertBits32To1ThresholdRLE::read(uint8_t* line) {
    int got = source()->read(buffer_.get());
    // A line shorter than line_bytes() is normal for run-length input, so only an empty or failed
    // read ends the output, unlike in the packed form.
    if (got <= 0) {
        return 0;
    }
    // Only the bytes the input delivered hold runs; whatever follows is left
    // over from earlier lines.
    const size_t available = size_t(got < input_line_bytes_ ? got : input_line_bytes_) / 12;
    // Input runs take 12 bytes and output runs 8. The division above drops an incomplete run at
    // the end, so 30 delivered bytes count as 2 runs; here one output pair is held back for the
    // end marker.
    const size_t room = size_t(out_bytes_) / 8 - 1; // runs before the end pair
    size_t written = 0;
    for (size_t i = 0; i < available; ++i) {
        RstRunN run;
        // Copied out with memcpy because the byte buffer promises no alignment for the run
        // structure.
        std::memcpy(&run, buffer_.get() + i * 12, 12);
        if (run.first == RST_RUN_END) {
            break;
        }
        if (run.value > threshold_) {
            if (written == room) {
                rst_report(RST_E_HEADER, "RstConvertBits32To1ThresholdRLE::read()");
                return 0;
            }
            // Kept runs are not merged. With threshold 2, touching runs 0-3 of value 5 and 4-9 of
            // value 7 stay two output runs.
            RstRun out{run.first, run.last};
            std::memcpy(line + written * 8, &out, 8);
            ++written;
        }
    }
    RstRun end{RST_RUN_END, RST_RUN_END};
    // The end pair is written even when no run was kept, so a blank line is 8 bytes long and
    // differs from the 0 that ends the output.
    std::memcpy(line + written * 8, &end, 8);
    return int(written * 8 + 8);
}
