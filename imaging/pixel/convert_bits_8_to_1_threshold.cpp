#include "imaging/pixel/convert_bits_8_to_1_threshold.h"

#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/simd/pixel_simd.h"

namespace {

// Bit order reversed within a byte: the movemask puts byte 0 in bit 0.
struct ReverseTable {
    uint8_t v[256];
    constexpr ReverseTable() : v() {
        for (int b = 0; b < 256; ++b) {
            int r = 0;
            for (int k = 0; k < 8; ++k) {
                r |= ((b >> k) & 1) << (7 - k);
            }
            v[b] = uint8_t(r);
        }
    }
};
constexpr ReverseTable kReverse;

} // namespace

void rst_pack_greater_than(const uint8_t* in, size_t n, uint8_t t, uint8_t* out) {
    size_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (rst_pixel_simd_avx2()) {
        i = rst_pack_greater_than_avx2(in, n, t, out);
    }
#endif
#if defined(__SSE2__)
    // Unsigned comparison through the signed one: flip the top bits.
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i limit = _mm_set1_epi8(char(t ^ 0x80));
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), flip);
        int mask = _mm_movemask_epi8(_mm_cmpgt_epi8(v, limit));
        out[i / 8] = kReverse.v[mask & 0xFF];
        out[i / 8 + 1] = kReverse.v[(mask >> 8) & 0xFF];
    }
#endif
    for (; i < n; i += 8) {
        unsigned b = 0;
        for (int m = 0; m < 8; ++m) {
            b |= unsigned(in[i + size_t(m)] > t) << (7 - m);
        }
        out[i / 8] = uint8_t(b);
    }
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
    rst_pack_greater_than(buffer_.get(), padded, threshold_, line);
    return out_bytes_;
}
