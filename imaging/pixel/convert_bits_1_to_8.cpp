/*
 * Expands packed 1-bit lines to one byte per sample by table lookup. The constructor splits a line
 * into whole input bytes and leftover bits, initiate() fills a table with eight output bytes for
 * each byte value, and read() copies entries from it. initiate() must succeed before read(), which
 * uses its table and line buffer.
 */
#include "imaging/pixel/convert_bits_1_to_8.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstConvertBits1To8::RstConvertBits1To8(RstRoot* input, uint8_t zero_value, uint8_t one_value)
    : RstProcess(input), zero_value_(zero_value), one_value_(one_value) {
    RstHeader h(*input);
    samples_per_line_ = int64_t(h.samples) * h.width;
    whole_bytes_ = samples_per_line_ / 8;
    remaining_bits_ = unsigned(samples_per_line_ % 8);
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstConvertBits1To8::create(RstRoot* input, uint8_t zero_value, uint8_t one_value) {
    const char* where = "RstConvertBits1To8::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits == 8) {
        guard.disarm();
        return input;
    }
    if (h.has_colormap() && (zero_value > 1 || one_value > 1)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (h.bits != 1 || h.sample_format != RST_SAMPLE_UINT || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The product is taken in 64 bits and then held to the int range, because line_bytes() and
    // read() return it as an int.
    if (int64_t(h.samples) * h.width > INT32_MAX || h.width < 0 || h.samples < 0) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstConvertBits1To8(input, zero_value, one_value),
                          guard);
}

void RstConvertBits1To8::header(RstHeader& header) const {
    input()->header(header);
    header.bits = 8;
}

bool RstConvertBits1To8::initiate() {
    line_.reset(new (std::nothrow) uint8_t[size_t(input_line_bytes_ > 0 ? input_line_bytes_ : 1)]);
    table_.reset(new (std::nothrow) uint8_t[256][8]);
    // Input lines too short for the sample count are refused here as well, since read() indexes
    // the buffer by samples, not by bytes delivered.
    if (!line_ || !table_ || input_line_bytes_ < whole_bytes_ + (remaining_bits_ ? 1 : 0)) {
        rst_report(RST_E_NOMEM, "RstConvertBits1To8::initiate()");
        return false;
    }
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned k = 0; k < 8; ++k) {
            // The top bit is the leftmost sample: b = 0xA0 gives one, zero, one, then five zero
            // values.
            table_[b][k] = (b >> (7 - k)) & 1u ? one_value_ : zero_value_;
        }
    }
    return true;
}

int RstConvertBits1To8::read(uint8_t* line) {
    if (source()->read(line_.get()) < input_line_bytes_) {
        return 0;
    }
    const uint8_t* in = line_.get();
    for (int64_t i = 0; i < whole_bytes_; ++i) {
        std::memcpy(line + 8 * i, table_[in[i]], 8);
    }
    // With 13 samples, byte 0 gives 8 and the top bits of byte 1 give 5; a full entry here would
    // write 3 bytes past the output line.
    if (remaining_bits_ != 0) {
        std::memcpy(line + 8 * whole_bytes_, table_[in[whole_bytes_]], remaining_bits_);
    }
    return int(samples_per_line_);
}

uint32_t RstConvertBits1To8::skip(uint32_t n) {
    return n == 0 ? 0 : source()->skip(n);
}
