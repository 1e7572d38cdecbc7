#include "imaging/geometry/scale_pp_kernels.h"

#include "imaging/core/cpu_features.h"

// The scalar mean: the quotient is estimated with a reciprocal and corrected
// to the exact floor, which is what a double division gives while
// 4096 x sum stays below 2^53 (every cell shorter than 2^33 units). As no sum
// exceeds 255 x span, a cell shorter than 2^19 units gets it from one
// multiplication by a 48-bit reciprocal, exact while (511 span) x (2 span)
// stays below 2^48.
//
// The lane form: with m = ceil(2^s / span) = (2^s + e) / span, 0 <= e < span,
// x m / 2^s = x / span + x e / (span 2^s). Writing x = q span + r with
// r <= span - 1, the floor stays q as long as x e < 2^s, so the largest s
// that keeps m below 2^32 is taken and x e < 2^s is checked for the largest
// numerator, 255 span + floor(span / 2).
RstCellMean::RstCellMean(uint64_t span) : span_(span), inverse_(1.0 / double(span)) {
    if (span > 0 && span < (uint64_t(1) << 19)) {
        reciprocal_ = ((uint64_t(1) << 48) + 2 * span - 1) / (2 * span);
    }
    const uint64_t half = span >> 1;
    const uint64_t top = 255 * span + half;
    if (span == 0 || top > UINT32_MAX) {
        return;
    }
    // top < 2^32 keeps span below 2^24, so every product here fits 64 bits.
    for (unsigned shift = 63; shift > 0; --shift) {
        const uint64_t power = uint64_t(1) << shift;
        const uint64_t m = (power + span - 1) / span;
        if (m > UINT32_MAX) {
            continue;
        }
        const uint64_t excess = m * span - power;
        if (top * excess < power) {
            lane_half_ = uint32_t(half);
            lane_multiplier_ = uint32_t(m);
            lane_shift_ = shift;
        }
        break;
    }
}

uint8_t RstCellMean::wide(uint64_t sum) const {
    const uint64_t x = sum << 12;
    uint64_t t = uint64_t(double(x) * inverse_);
    if (t * span_ > x) {
        --t;
    } else if ((t + 1) * span_ <= x) {
        ++t;
    }
    return uint8_t((2048 + t) >> 12);
}

namespace {

void add_line_portable(uint16_t* whole, const uint8_t* in, size_t n) {
    for (size_t j = 0; j < n; ++j) {
        whole[j] = uint16_t(whole[j] + in[j]);
    }
}

void start_cells_portable(uint32_t* sums, uint16_t* whole, const uint8_t* in, uint32_t head,
                          size_t n) {
    for (size_t j = 0; j < n; ++j) {
        sums[j] = uint32_t(in[j]) * head;
        whole[j] = 0;
    }
}

void finish_cells_portable(const uint32_t* sums, const uint16_t* whole, const uint8_t* in,
                           uint32_t tail, const RstCellMean& mean, uint8_t* line, size_t n) {
    if (mean.has_lanes()) {
        for (size_t j = 0; j < n; ++j) {
            line[j] = mean.lane(sums[j] + (uint32_t(whole[j]) << 12) + uint32_t(in[j]) * tail);
        }
        return;
    }
    for (size_t j = 0; j < n; ++j) {
        line[j] = mean(uint64_t(sums[j]) + (uint64_t(whole[j]) << 12) + uint64_t(in[j]) * tail);
    }
}

void width_cells3_portable(const uint8_t* in, const uint32_t* coverage, int64_t left, int64_t step,
                           uint32_t count, const RstCellMean& mean, uint8_t* line) {
    const int64_t span = step < 0 ? -step : step;
    for (uint32_t i = 0; i < count; ++i, left += step, line += 3) {
        const int64_t first = left >> 12;
        const int64_t last = (left + span) >> 12;
        const uint32_t head = coverage[2 * i];
        const uint32_t tail = coverage[2 * i + 1];
        uint32_t whole[3] = {};
        for (const uint8_t* p = in + 3 * (first + 1); p < in + 3 * last; p += 3) {
            whole[0] += p[0];
            whole[1] += p[1];
            whole[2] += p[2];
        }
        const uint8_t* start = in + 3 * first;
        const uint8_t* end = in + 3 * last;
        for (unsigned c = 0; c < 3; ++c) {
            line[c] = mean.lane(uint32_t(start[c]) * head + (whole[c] << 12) +
                                (tail != 0 ? uint32_t(end[c]) * tail : 0));
        }
    }
}

const RstScalePPKernels kPortable = {add_line_portable, start_cells_portable, finish_cells_portable,
                                     width_cells3_portable, "portable"};

#if defined(__x86_64__) || defined(__i386__)
const RstScalePPKernels kAvx2 = {rst_scale_pp_add_line_avx2, rst_scale_pp_start_cells_avx2,
                                 rst_scale_pp_finish_cells_avx2, rst_scale_pp_width_cells3_avx2,
                                 "avx2"};
#endif

} // namespace

const RstScalePPKernels& rst_scale_pp_portable_kernels() {
    return kPortable;
}

const RstScalePPKernels* rst_scale_pp_avx2_kernels() {
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        return &kAvx2;
    }
#endif
    return nullptr;
}

const RstScalePPKernels& rst_scale_pp_choose_kernels() {
    return rst_choose_kernels("RST_COLOR_PORTABLE", kPortable, {rst_scale_pp_avx2_kernels()});
}

const RstScalePPKernels& rst_scale_pp_kernels() {
    static const RstScalePPKernels& chosen = rst_scale_pp_choose_kernels();
    return chosen;
}
