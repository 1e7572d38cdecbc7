#include "imaging/pixel/convolution_filter.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "imaging/core/cpu_features.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Rounding back to a byte: +2048 and an arithmetic 12-bit shift.
inline uint8_t round_clamped(int64_t sum) {
    if (sum >= 1044480) { // 255 x 4096
        return 255;
    }
    int64_t v = (sum + 2048) >> 12;
    return v > 0 ? uint8_t(v) : 0;
}

// Magnitude: negative sums round towards zero as positive ones do.
inline uint8_t round_magnitude(int64_t sum) {
    int64_t m = sum < 0 ? -sum : sum;
    int64_t v = (m + 2048) >> 12;
    return v > 255 ? 255 : uint8_t(v);
}

// The multiply-accumulate of one kernel coefficient over a window row, the
// inner loop of the filter: built for AVX2 too, chosen when the processor
// has it (the portable form needs a slow emulation of 32-bit multiplies).
// Not under ThreadSanitizer: the clones' resolver runs while the program is
// being loaded, before the sanitizer's runtime is ready for instrumented code.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define RST_TARGET_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RST_TARGET_CLONES
#endif

RST_TARGET_CLONES void accumulate(int32_t* sums, const uint8_t* src, size_t n, int32_t c) {
    for (size_t i = 0; i < n; ++i) {
        sums[i] += int32_t(src[i]) * c;
    }
}

// Up to three neighbouring coefficients of a window row in one pass (taps
// `pitch` bytes apart), so that a 3x3 kernel stores each line's sums three
// times instead of nine; the first pass sets the sums. The order of the
// additions does not matter: no partial sum passes the bound that chose 32
// bits.
RST_TARGET_CLONES void accumulate_taps(int32_t* __restrict sums, const uint8_t* __restrict src,
                                       size_t pitch, size_t n, const int32_t* c, int taps,
                                       bool set) {
    const uint8_t* __restrict s1 = src + pitch;
    const uint8_t* __restrict s2 = src + 2 * pitch;
    const int32_t a = c[0];
    const int32_t b = taps > 1 ? c[1] : 0;
    const int32_t d = taps > 2 ? c[2] : 0;
    if (taps == 3 && set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a + int32_t(s1[i]) * b + int32_t(s2[i]) * d;
        }
    } else if (taps == 3) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] += int32_t(src[i]) * a + int32_t(s1[i]) * b + int32_t(s2[i]) * d;
        }
    } else if (taps == 2 && set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a + int32_t(s1[i]) * b;
        }
    } else if (taps == 2) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] += int32_t(src[i]) * a + int32_t(s1[i]) * b;
        }
    } else if (set) {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = int32_t(src[i]) * a;
        }
    } else {
        accumulate(sums, src, n, a);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Two or three taps whose coefficients fit 16 bits, with AVX2: the samples
// of two taps interleaved as 16-bit pairs meet the coefficient pair in one
// multiply-add to exact 32-bit sums (the third tap pairs with zero), half the
// multiplications of 32-bit products. Returns the samples it did, a
// multiple of 16; the caller does the rest.
__attribute__((target("avx2"))) size_t accumulate_taps16_avx2(int32_t* sums, const uint8_t* src,
                                                              size_t pitch, size_t n,
                                                              const int32_t* c, int taps,
                                                              bool set) {
    const uint8_t* s1 = src + pitch;
    const uint8_t* s2 = src + 2 * pitch;
    const __m256i ab =
        _mm256_set1_epi32(int32_t(uint32_t(uint16_t(c[1])) << 16 | uint16_t(int16_t(c[0]))));
    const __m256i d0 = _mm256_set1_epi32(taps > 2 ? int32_t(uint16_t(int16_t(c[2]))) : 0);
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i x0 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i x1 =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + i)));
        // Samples 0-3 and 8-11 in `lo`, 4-7 and 12-15 in `hi`.
        __m256i lo = _mm256_madd_epi16(_mm256_unpacklo_epi16(x0, x1), ab);
        __m256i hi = _mm256_madd_epi16(_mm256_unpackhi_epi16(x0, x1), ab);
        if (taps > 2) {
            const __m256i x2 =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s2 + i)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(x2, zero), d0));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(x2, zero), d0));
        }
        __m256i first = _mm256_permute2x128_si256(lo, hi, 0x20);
        __m256i second = _mm256_permute2x128_si256(lo, hi, 0x31);
        __m256i* out = reinterpret_cast<__m256i*>(sums + i);
        if (!set) {
            first = _mm256_add_epi32(first, _mm256_loadu_si256(out));
            second = _mm256_add_epi32(second, _mm256_loadu_si256(out + 1));
        }
        _mm256_storeu_si256(out, first);
        _mm256_storeu_si256(out + 1, second);
    }
    return i;
}
#endif

bool fits16(const int32_t* c, int taps) {
    for (int t = 0; t < taps; ++t) {
        if (c[t] < INT16_MIN || c[t] > INT16_MAX) {
            return false;
        }
    }
    return true;
}

// The pass over a line: the multiply-add form where it applies, the
// 32-bit products for the rest and for other coefficients.
void accumulate_line(int32_t* sums, const uint8_t* src, size_t pitch, size_t n, const int32_t* c,
                     int taps, bool set) {
    size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 =
        rst_cpu_has(RstCpuFeature::avx2) && !rst_portable_forced("RST_COLOR_PORTABLE");
    if (avx2 && taps > 1 && fits16(c, taps)) {
        done = accumulate_taps16_avx2(sums, src, pitch, n, c, taps, set);
    }
#endif
    if (done < n) {
        accumulate_taps(sums + done, src + done, pitch, n - done, c, taps, set);
    }
}

void accumulate(int64_t* sums, const uint8_t* src, size_t n, int64_t c) {
    for (size_t i = 0; i < n; ++i) {
        sums[i] += int64_t(src[i]) * c;
    }
}

RST_TARGET_CLONES void round_line(const int32_t* sums, size_t n, uint8_t* line) {
    for (size_t i = 0; i < n; ++i) {
        int32_t v = (sums[i] + 2048) >> 12;
        line[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

} // namespace

template <int N>
RstRoot* RstConvolutionFilterN<N>::create(RstRoot* input, const RstKernel& kernel, bool absolute) {
    const char* where = "RstConvolutionFilterN::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, kernel.coefficients() != nullptr)) {
        return nullptr;
    }
    if (kernel.width == 1 && kernel.height == 1 && kernel.coefficients()[0] == 4096) {
        guard.disarm();
        return input;
    }
    if (!rst_filter_input_ok(RstHeader(*input), N)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstConvolutionFilterN(input, kernel, absolute)),
        guard);
}

template <int N> bool RstConvolutionFilterN<N>::initiate() {
    // A kernel copy without coefficients has been reported by RstKernel::set.
    if (!kernel_.coefficients() || !RstFilter<N>::initiate()) {
        return false;
    }
    // The sum of |coefficient| x 255 bounds every sum; below 2^31 with the
    // rounding offset the 32-bit accumulators give the same results.
    uint64_t bound = 2048;
    size_t count = size_t(kernel_.width) * kernel_.height;
    const int32_t* k = kernel_.coefficients();
    for (size_t i = 0; i < count && bound <= uint64_t(INT32_MAX); ++i) {
        bound += uint64_t(std::llabs(int64_t(k[i]))) * 255u;
    }
    narrow_ = bound <= uint64_t(INT32_MAX);
    size_t n = size_t(this->width_) * N;
    if (narrow_) {
        sums32_.reset(new (std::nothrow) int32_t[n ? n : 1]);
    } else {
        sums64_.reset(new (std::nothrow) int64_t[n ? n : 1]);
    }
    if (!sums32_ && !sums64_) {
        rst_report(RST_E_NOMEM, "RstConvolutionFilterN::initiate()");
        return false;
    }
    return true;
}

template <int N>
template <class Sum>
void RstConvolutionFilterN<N>::convolve(Sum* sums, uint8_t* line) {
    const size_t n = size_t(this->width_) * N;
    uint8_t* const* rows = this->rows();
    const uint32_t w = kernel_.width;
    if constexpr (sizeof(Sum) == 4) {
        bool set = true;
        for (uint32_t r = 0; r < kernel_.height; ++r) {
            const int32_t* row = kernel_.coefficients() + size_t(r) * w;
            for (uint32_t j = 0; j < w; j += 3) {
                const int taps = int(w - j < 3 ? w - j : 3);
                bool any = false;
                for (int t = 0; t < taps; ++t) {
                    any = any || row[j + uint32_t(t)] != 0;
                }
                if (any) {
                    accumulate_line(sums, rows[r] + size_t(j) * N, N, n, row + j, taps, set);
                    set = false;
                }
            }
        }
        if (set) {
            for (size_t i = 0; i < n; ++i) {
                sums[i] = 0;
            }
        }
    } else {
        for (size_t i = 0; i < n; ++i) {
            sums[i] = 0;
        }
        for (uint32_t r = 0; r < kernel_.height; ++r) {
            for (uint32_t j = 0; j < w; ++j) {
                const Sum c = kernel_.at(j, r);
                if (c == 0) {
                    continue;
                }
                accumulate(sums, rows[r] + size_t(j) * N, n, c);
            }
        }
    }
    if (absolute_) {
        for (size_t i = 0; i < n; ++i) {
            line[i] = round_magnitude(sums[i]);
        }
    } else if constexpr (sizeof(Sum) == 4) {
        // Sums fit 32 bits with the offset here: clamping the shifted value
        // equals the 64-bit rule.
        round_line(sums, n, line);
    } else {
        for (size_t i = 0; i < n; ++i) {
            line[i] = round_clamped(sums[i]);
        }
    }
}

template <int N> int RstConvolutionFilterN<N>::read(uint8_t* line) {
    if (this->delivered_ >= this->height_ || !this->advance()) {
        return 0;
    }
    if (narrow_) {
        convolve(sums32_.get(), line);
    } else {
        convolve(sums64_.get(), line);
    }
    ++this->delivered_;
    return this->line_bytes();
}

RstRoot* RstConvolutionFilter::create(RstRoot* input, const RstKernel& kernel, bool absolute) {
    return rst_create_filter_for_samples<RstConvolutionFilterN>(
        input, kernel.coefficients() != nullptr, "RstConvolutionFilter::create()", kernel,
        absolute);
}

template class RstConvolutionFilterN<1>;
template class RstConvolutionFilterN<3>;
template class RstConvolutionFilterN<4>;
