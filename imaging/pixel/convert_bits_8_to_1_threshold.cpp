/*
 * Packs 8-bit samples into bits by comparing each with a threshold. read() fetches a line into a
 * buffer rounded up to whole groups of eight, clears what lies past the width, and hands it to the
 * packing routine chosen by the pixel kernel table. initiate() must have allocated that buffer
 * first.
 */
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"

#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/simd/pixel_simd.h"

// The inner loop touches eight samples at a time, so n must be a multiple of 8 or it reads past
// the input. With t = 127, the samples 128, 127, 255 and five zeros give 0xA0.
void rst_pack_greater_than_portable(const uint8_t* in, size_t n, uint8_t t, uint8_t* out) {
    for (size_t i = 0; i < n; i += 8) {
        unsigned b = 0;
        for (int m = 0; m < 8; ++m) {
            b |= unsigned(in[i + size_t(m)] > t) << (7 - m);
        }
        out[i / 8] = uint8_t(b);
    }
}

void rst_pack_greater_than(const uint8_t* in, size_t n, uint8_t t, uint8_t* out) {
    rst_pixel_kernels().pack_greater_than(in, n, t, out);
}

RstConvertBits8To1Threshold::RstConvertBits8To1Threshold(RstRoot* input, uint8_t threshold)
    : RstProcess(input), threshold_(threshold) {
    RstHeader h(*input);
    samples_ = h.width * h.samples;
    out_bytes_ = int((int64_t(samples_) + 7) / 8);
    input_line_bytes_ = source()->line_bytes();
}

RstRoot* RstConvertBits8To1Threshold::create(RstRoot* input, uint8_t threshold) {
    const char* where = "RstConvertBits8To1Threshold::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, threshold <= 254)) {
        return nullptr;
    }
    RstHeader h(*input);
    // A 1-bit input is handed back before the format checks, so the threshold has no effect on it.
    if (h.bits == 1) {
        guard.disarm();
        return input;
    }
    if (h.bits != 8 || h.samples != 1 || h.has_colormap() || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_FORM_RAW || h.width < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstConvertBits8To1Threshold(input, threshold)),
        guard);
}

void RstConvertBits8To1Threshold::header(RstHeader& header) const {
    input()->header(header);
    header.bits = 1;
}

bool RstConvertBits8To1Threshold::initiate() {
    // 13 samples round up to 16 bytes. A longer input line raises the size below, because the
    // input writes its full line_bytes() here.
    size_t padded = (size_t(samples_) + 7) / 8 * 8;
    if (size_t(input_line_bytes_) > padded) {
        padded = size_t(input_line_bytes_);
    }
    buffer_.reset(new (std::nothrow) uint8_t[padded + 8]);
    if (!buffer_) {
        rst_report(RST_E_NOMEM, "RstConvertBits8To1Threshold::initiate()");
        return false;
    }
    // The padding samples stay 0, so the last byte's spare bits come out 0.
    std::memset(buffer_.get(), 0, padded + 8);
    return true;
}

int RstConvertBits8To1Threshold::read(uint8_t* line) {
    if (source()->read(buffer_.get()) < input_line_bytes_) {
        return 0;
    }
    // A sample past the width (an input longer than its width) must not leak
    // into the padding bits.
    size_t padded = size_t(out_bytes_) * 8;
    std::memset(buffer_.get() + samples_, 0, padded - size_t(samples_));
    // The comparison is strict, so the cleared padding gives 0 bits even at threshold 0, and the
    // output is exactly out_bytes_ long.
    rst_pack_greater_than(buffer_.get(), padded, threshold_, line);
    return out_bytes_;
}
