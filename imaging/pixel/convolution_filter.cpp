/*
 * Convolves 8-bit lines with a kernel whose coefficients are scaled by 4096. read() has the base
 * class bring the window rows up to date, then convolve() adds every weighted row into one sum per
 * output byte and rounds the sums into the line. initiate() chooses 32-bit or 64-bit sums from the
 * kernel's largest possible result, and allocates only that buffer, so read() must follow the same
 * choice. The factory at the end picks the instantiation for the input's samples per pixel.
 */
#include "imaging/pixel/convolution_filter.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/convolution_lines.h"
#include "imaging/pixel/simd/pixel_simd.h"

namespace {

// Rounding back to a byte: +2048 and an arithmetic 12-bit shift.
inline uint8_t round_clamped(int64_t sum) {
    // Large sums leave early, so the shifted value below cannot pass 255: the largest one left,
    // 1044479, gives 1046527 >> 12 = 255. A sum of -3000 shifts to -1 and is returned as 0.
    if (sum >= 1044480) { // 255 x 4096
        return 255;
    }
    int64_t v = (sum + 2048) >> 12;
    return v > 0 ? uint8_t(v) : 0;
}

// Magnitude: negative sums round towards zero as positive ones do.
inline uint8_t round_magnitude(int64_t sum) {
    // The sign is dropped before the offset is added, so 6144 and -6144 both give 8192 >> 12 = 2.
    int64_t m = sum < 0 ? -sum : sum;
    int64_t v = (m + 2048) >> 12;
    return v > 255 ? 255 : uint8_t(v);
}

void accumulate(int64_t* sums, const uint8_t* src, size_t n, int64_t c) {
    for (size_t i = 0; i < n; ++i) {
        sums[i] += int64_t(src[i]) * c;
    }
}

} // namespace

void rst_convolution_accumulate_taps_portable(int32_t* sums, const uint8_t* src, size_t pitch,
                                              size_t n, const int32_t* c, int taps, bool set) {
    rst_convolution::accumulate_taps(sums, src, pitch, n, c, taps, set);
}

void rst_convolution_round_line_portable(const int32_t* sums, size_t n, uint8_t* line) {
    rst_convolution::round_line(sums, n, line);
}

template <int N>
RstRoot* RstConvolutionFilterN<N>::create(RstRoot* input, const RstKernel& kernel, bool absolute) {
    const char* where = "RstConvolutionFilterN::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, kernel.coefficients() != nullptr)) {
        return nullptr;
    }
    // 4096 stands for a weight of 1, so this kernel changes nothing, not even with absolute set,
    // as samples are never negative. The input goes back before its format is checked.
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
    // The loop stops once the bound passes the 32-bit limit, so the bound itself cannot overflow.
    // Coefficients whose magnitudes add up to 4096 give 2048 + 4096 x 255 = 1046528 and stay
    // narrow; the largest total that does is 8421496.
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
    // Only one of the two buffers was requested, so the allocation failed only if both are null.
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
    const RstPixelKernels& kernels = rst_pixel_kernels();
    if constexpr (sizeof(Sum) == 4) {
        // While set is true, the next pass stores its products instead of adding them, which saves
        // clearing the sums first. It turns false only after a pass has really run, so skipped
        // groups of zeros leave it alone.
        bool set = true;
        for (uint32_t r = 0; r < kernel_.height; ++r) {
            const int32_t* row = kernel_.coefficients() + size_t(r) * w;
            for (uint32_t j = 0; j < w; j += 3) {
                // A row of five coefficients is taken as a group of three and a group of two.
                const int taps = int(w - j < 3 ? w - j : 3);
                bool any = false;
                for (int t = 0; t < taps; ++t) {
                    any = any || row[j + uint32_t(t)] != 0;
                }
                if (any) {
                    // Coefficient j reads the row from j pixels on, for a whole output line. Each
                    // window row must therefore hold width + w - 1 pixels, with the border pixels
                    // already in place.
                    kernels.accumulate_taps(sums, rows[r] + size_t(j) * N, N, n, row + j, taps,
                                            set);
                    set = false;
                }
            }
        }
        // With a kernel of zeros no pass has stored anything, and the sums would still hold the
        // previous line.
        if (set) {
            for (size_t i = 0; i < n; ++i) {
                sums[i] = 0;
            }
        }
    } else {
        // This path adds from the first coefficient on, so the sums have to start at zero for
        // every line.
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
        kernels.round_line(sums, n, line);
    } else {
        for (size_t i = 0; i < n; ++i) {
            line[i] = round_clamped(sums[i]);
        }
    }
}

template <int N> int RstConvolutionFilterN<N>::read(uint8_t* line) {
    // The line count is tested first, so that the window is not advanced once the last line has
    // been delivered.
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
    // The coefficient test goes along as a flag, so a kernel without coefficients can be refused
    // by the shared factory code.
    return rst_create_filter_for_samples<RstConvolutionFilterN>(
        input, kernel.coefficients() != nullptr, "RstConvolutionFilter::create()", kernel,
        absolute);
}

// The template bodies are defined in this source file and the header declares these instantiations
// extern, so another sample count needs a line in both places.
template class RstConvolutionFilterN<1>;
template class RstConvolutionFilterN<3>;
template class RstConvolutionFilterN<4>;
