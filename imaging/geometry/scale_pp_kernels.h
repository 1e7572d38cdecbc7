// The per-line arithmetic of the pixel-proportional reduction, which every
// input line of a thumbnail passes through: portable forms here, SIMD
// forms in simd/, one dispatch picking the best the processor has
// (RST_PORTABLE=1, or its older name RST_COLOR_PORTABLE=1, holds it to the
// portable forms). Every form gives the bytes of the portable one.
#pragma once

#include <cstddef>
#include <cstdint>

// The area-weighted mean of a cell `span` units long (1/4096 of a pixel):
// the sum over the span rounded half up, floor((2 sum + span) / (2 span)),
// for sums of at most 255 x span.
class RstCellMean {
public:
    explicit RstCellMean(uint64_t span);

    uint8_t operator()(uint64_t sum) const {
        if (reciprocal_ != 0) {
            return uint8_t(((2 * sum + span_) * reciprocal_) >> 48);
        }
        return wide(sum);
    }

    // The same mean from 32 bits: floor((sum + floor(span / 2)) / span),
    // which equals the rounded-half-up quotient as the numerator of the odd
    // span's half is odd, taken as one 32 x 32-bit multiplication and a
    // shift. Present only where that is exact over every sum the cell can
    // have and the numerator fits 32 bits: every cell below 2^23 units
    // (2048 lines), many up to 2^24; the others take the scalar mean.
    bool has_lanes() const { return lane_multiplier_ != 0; }
    uint32_t lane_half() const { return lane_half_; }
    uint32_t lane_multiplier() const { return lane_multiplier_; }
    unsigned lane_shift() const { return lane_shift_; }
    uint8_t lane(uint32_t sum) const {
        return uint8_t((uint64_t(sum + lane_half_) * lane_multiplier_) >> lane_shift_);
    }

private:
    uint8_t wide(uint64_t sum) const;

    uint64_t span_;
    double inverse_;
    uint64_t reciprocal_ = 0;
    uint32_t lane_half_ = 0;
    uint32_t lane_multiplier_ = 0;
    unsigned lane_shift_ = 0;
};

// A cell of the height reduction is built in 32-bit sums (its first line
// weighted) and 16-bit counts of the lines it covers whole; the kernels work
// on n samples of one line.
struct RstScalePPKernels {
    // whole[j] += in[j] (modulo 2^16; callers flush before it could wrap).
    void (*add_line)(uint16_t* whole, const uint8_t* in, size_t n);
    // sums[j] = in[j] x head, whole[j] = 0: the first line of a cell.
    void (*start_cells)(uint32_t* sums, uint16_t* whole, const uint8_t* in, uint32_t head,
                        size_t n);
    // line[j] = mean(sums[j] + whole[j] x 4096 + in[j] x tail), every total
    // below 2^32.
    void (*finish_cells)(const uint32_t* sums, const uint16_t* whole, const uint8_t* in,
                         uint32_t tail, const RstCellMean& mean, uint8_t* line, size_t n);
    // The width reduction of a three-sample line into `count` pixels, each
    // covering |step| units from `left` on (moving by step, mirrored when
    // negative), with the coverage of its first and last input pixel from
    // RstScaleWidthPPR::make_table. The line has 4 readable bytes past its
    // end; `mean` has its lane form.
    void (*width_cells3)(const uint8_t* in, const uint32_t* coverage, int64_t left, int64_t step,
                         uint32_t count, const RstCellMean& mean, uint8_t* line);
    const char* name;
};

// The kernels for this processor, decided at the first call.
const RstScalePPKernels& rst_scale_pp_kernels();
// The choice itself, asked afresh (tests of the switch).
const RstScalePPKernels& rst_scale_pp_choose_kernels();
const RstScalePPKernels& rst_scale_pp_portable_kernels();
// Null when the processor lacks AVX2.
const RstScalePPKernels* rst_scale_pp_avx2_kernels();

#if defined(__x86_64__) || defined(__i386__)
void rst_scale_pp_add_line_avx2(uint16_t* whole, const uint8_t* in, size_t n);
void rst_scale_pp_start_cells_avx2(uint32_t* sums, uint16_t* whole, const uint8_t* in,
                                   uint32_t head, size_t n);
void rst_scale_pp_finish_cells_avx2(const uint32_t* sums, const uint16_t* whole, const uint8_t* in,
                                    uint32_t tail, const RstCellMean& mean, uint8_t* line,
                                    size_t n);
void rst_scale_pp_width_cells3_avx2(const uint8_t* in, const uint32_t* coverage, int64_t left,
                                    int64_t step, uint32_t count, const RstCellMean& mean,
                                    uint8_t* line);
#endif
