/*
 * Turns 8 x 8 blocks of JPEG coefficients into samples by running a one-dimensional transform down
 * the columns into a workspace and then along its rows. The accurate, AAN and reduced transforms
 * share this shape but differ in scaling, so each descales by its own shifts; the 1 x 1 form needs
 * only the first coefficient. The `_quant` entry points multiply the coefficients into a local
 * block first and then call the plain transform. Entries for the AAN path must come from
 * rst_jpeg_aan_dequant, whose scale table is the only state kept between calls.
 */
#include "imaging/jpeg/jpeg_idct.h"

#include <cmath>

namespace {

// Undoes the level shift before limiting, so -200 becomes -72 and then 0, while 0 becomes 128.
inline uint8_t clamp_sample(int64_t v) {
    v += 128;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Adds half of the divisor before the shift, so halves round upwards: 5 by one bit gives 3, -5
// gives -2. n must be at least 1.
inline int64_t descale(int64_t x, int n) {
    return (x + (int64_t(1) << (n - 1))) >> n;
}

// ---- islow ----------------------------------------------------------------

constexpr int kConstBits = 13;
// Fraction bits the first pass leaves in the workspace; the second pass must shift them out again.
constexpr int kPass1Bits = 2;
// Each constant is the decimal in its name times 2^13, rounded: 0.541196100 x 8192 is 4433.48,
// stored as 4433. A change of kConstBits needs all of them recomputed.
constexpr int64_t F0_298631336 = 2446, F0_390180644 = 3196, F0_541196100 = 4433,
                  F0_765366865 = 6270, F0_899976223 = 7373, F1_175875602 = 9633,
                  F1_501321110 = 12299, F1_847759065 = 15137, F1_961570560 = 16069,
                  F2_053119869 = 16819, F2_562915447 = 20995, F3_072711026 = 25172;

// One 8-point pass: in[0..7] at `step` apart; results into o[0..7].
inline void islow_1d(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i4, int64_t i5,
                     int64_t i6, int64_t i7, int64_t o[8]) {
    // Even half: the rotation of inputs 2 and 6 shares the product z1, which takes three
    // multiplications instead of four.
    int64_t z1 = (i2 + i6) * F0_541196100;
    int64_t tmp2 = z1 + i6 * (-F1_847759065);
    int64_t tmp3 = z1 + i2 * F0_765366865;
    // Inputs 0 and 4 have no constant to multiply by, so they are raised by 2^13 to match the
    // products they are added to.
    int64_t tmp0 = (i0 + i4) * (int64_t(1) << kConstBits);
    int64_t tmp1 = (i0 - i4) * (int64_t(1) << kConstBits);
    int64_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    int64_t tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;

    // Odd half, taken in the order 7, 5, 3, 1. The sums z1 to z4 must be formed before t0 to t3
    // are scaled in place.
    int64_t t0 = i7, t1 = i5, t2 = i3, t3 = i1;
    z1 = t0 + t3;
    int64_t z2 = t1 + t2, z3 = t0 + t2, z4 = t1 + t3;
    int64_t z5 = (z3 + z4) * F1_175875602;
    t0 *= F0_298631336;
    t1 *= F2_053119869;
    t2 *= F3_072711026;
    t3 *= F1_501321110;
    z1 *= -F0_899976223;
    z2 *= -F2_562915447;
    z3 *= -F1_961570560;
    z4 *= -F0_390180644;
    z3 += z5;
    z4 += z5;
    t0 += z1 + z3;
    t1 += z2 + z4;
    t2 += z2 + z3;
    t3 += z1 + z4;
    // Outputs k and 7 - k share an even sum and differ only in the sign of the odd one. They still
    // carry the factor 2^13, which the caller removes.
    o[0] = tmp10 + t3;
    o[7] = tmp10 - t3;
    o[1] = tmp11 + t2;
    o[6] = tmp11 - t2;
    o[2] = tmp12 + t1;
    o[5] = tmp12 - t1;
    o[3] = tmp13 + t0;
    o[4] = tmp13 - t0;
}

// ---- AAN ------------------------------------------------------------------

constexpr int64_t A1_414213562 = 362, A1_847759065 = 473, A1_082392200 = 277, A2_613125930 = 669;

// The AAN constants carry 8 fraction bits (1.414213562 x 256 is about 362). The shift does not
// round: -1 times 362 gives -2.
inline int64_t amul(int64_t v, int64_t c) {
    return (v * c) >> 8;
}

// Needs few multiplications because the remaining scale factors are already in the dequantisation
// entries. Outputs keep the scale of the inputs, so no descaling is needed between passes.
inline void aan_1d(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i4, int64_t i5,
                   int64_t i6, int64_t i7, int64_t o[8]) {
    int64_t tmp10 = i0 + i4, tmp11 = i0 - i4;
    int64_t tmp13 = i2 + i6;
    int64_t tmp12 = amul(i2 - i6, A1_414213562) - tmp13;
    int64_t tmp0 = tmp10 + tmp13, tmp3 = tmp10 - tmp13;
    int64_t tmp1 = tmp11 + tmp12, tmp2 = tmp11 - tmp12;

    int64_t z13 = i5 + i3, z10 = i5 - i3, z11 = i1 + i7, z12 = i1 - i7;
    int64_t tmp7 = z11 + z13;
    // tmp10 to tmp12 are reused from here on, so the even half must already have been folded into
    // tmp0 to tmp3.
    tmp11 = amul(z11 - z13, A1_414213562);
    int64_t z5 = amul(z10 + z12, A1_847759065);
    tmp10 = amul(z12, A1_082392200) - z5;
    tmp12 = amul(z10, -A2_613125930) + z5;
    // tmp6, tmp5 and tmp4 each build on the one before, so this order is fixed.
    int64_t tmp6 = tmp12 - tmp7;
    int64_t tmp5 = tmp11 - tmp6;
    int64_t tmp4 = tmp10 + tmp5;
    o[0] = tmp0 + tmp7;
    o[7] = tmp0 - tmp7;
    o[1] = tmp1 + tmp6;
    o[6] = tmp1 - tmp6;
    o[2] = tmp2 + tmp5;
    o[5] = tmp2 - tmp5;
    // The signs are swapped compared with the other pairs: the sum goes to output 4 and the
    // difference to output 3.
    o[4] = tmp3 + tmp4;
    o[3] = tmp3 - tmp4;
}

// ---- reduced --------------------------------------------------------------

constexpr int64_t R0_211164243 = 1730, R0_509795579 = 4176, R0_601344887 = 4926,
                  R0_765366865 = 6270, R0_899976223 = 7373, R1_061594337 = 8697,
                  R1_451774981 = 11893, R1_847759065 = 15137, R2_172734803 = 17799,
                  R2_562915447 = 20995;
// Constants of the 2-point transform, also scaled by 2^13.
constexpr int64_t R0_720959822 = 5906, R0_850430095 = 6967, R1_272758580 = 10426,
                  R3_624509785 = 29692;

// 4-point outputs from inputs 0, 1, 2, 3, 5, 6, 7; before descaling.
inline void red4_1d(int64_t i0, int64_t i1, int64_t i2, int64_t i3, int64_t i5, int64_t i6,
                    int64_t i7, int64_t o[4]) {
    // Each output is twice the mean of two neighbouring 8-point outputs, hence the extra bit here
    // and in the callers' shifts. Input 4 cancels out in such a mean, which is why it is no
    // parameter.
    int64_t tmp0 = i0 * (int64_t(1) << (kConstBits + 1));
    int64_t tmp2 = i2 * R1_847759065 + i6 * (-R0_765366865);
    int64_t tmp10 = tmp0 + tmp2, tmp12 = tmp0 - tmp2;
    int64_t z1 = i7, z2 = i5, z3 = i3, z4 = i1;
    tmp0 = z1 * -R0_211164243 + z2 * R1_451774981 + z3 * -R2_172734803 + z4 * R1_061594337;
    tmp2 = z1 * -R0_509795579 + z2 * -R0_601344887 + z3 * R0_899976223 + z4 * R2_562915447;
    o[0] = tmp10 + tmp2;
    o[3] = tmp10 - tmp2;
    o[1] = tmp12 + tmp0;
    o[2] = tmp12 - tmp0;
}

inline void red2_1d(int64_t i0, int64_t i1, int64_t i3, int64_t i5, int64_t i7, int64_t o[2]) {
    // Here an output is four times the mean of four neighbouring 8-point outputs, hence two extra
    // bits. Inputs 2, 4 and 6 cancel out.
    int64_t tmp10 = i0 * (int64_t(1) << (kConstBits + 2));
    int64_t tmp0 = i7 * -R0_720959822 + i5 * R0_850430095 + i3 * -R1_272758580 + i1 * R3_624509785;
    o[0] = tmp10 + tmp0;
    o[1] = tmp10 - tmp0;
}

} // namespace

// The integer IDCT works modulo 2^32 like its vector form: only valid
// streams stay inside 32 bits, and for every other input both give the same
// samples. The products are formed in 64 bits and reduced before each shift.
namespace {
// The cast to 32 bits must come after the rounding term and before the shift. For x = 2^31 and n =
// 11 the sum wraps to a negative number and the result is -1048576, where descale would give
// 1048576.
inline int32_t wrap_descale(int64_t x, int n) {
    return static_cast<int32_t>(static_cast<uint32_t>(x + (int64_t(1) << (n - 1)))) >> n;
}
} // namespace

// Follows the DC through both passes of rst_jpeg_idct_islow: 100 becomes 400 and then 13, without
// the 128 that clamp_sample adds. The shifts must stay equal to those of the full transform.
int32_t rst_jpeg_islow_flat(int32_t dc) {
    const int32_t w = wrap_descale(int64_t(dc) << kConstBits, kConstBits - kPass1Bits);
    return wrap_descale(int64_t(w) << kConstBits, kConstBits + kPass1Bits + 3);
}

void rst_jpeg_idct_islow(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
    int32_t ws[64];
    for (int c = 0; c < 8; ++c) {
        const int32_t* p = in + c;
        // With only the first input set, islow_1d gives that input times 2^13 in all eight
        // outputs, so this shortcut yields the same values as the full path.
        if (!p[8] && !p[16] && !p[24] && !p[32] && !p[40] && !p[48] && !p[56]) {
            const int32_t dc = wrap_descale(int64_t(p[0]) << kConstBits, kConstBits - kPass1Bits);
            for (int r = 0; r < 8; ++r) {
                ws[r * 8 + c] = dc;
            }
            continue;
        }
        int64_t o[8];
        islow_1d(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], o);
        for (int r = 0; r < 8; ++r) {
            ws[r * 8 + c] = wrap_descale(o[r], kConstBits - kPass1Bits);
        }
    }
    for (int r = 0; r < 8; ++r, out += stride) {
        const int32_t* w = ws + r * 8;
        if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
            uint8_t v = clamp_sample(
                wrap_descale(int64_t(w[0]) << kConstBits, kConstBits + kPass1Bits + 3));
            for (int c = 0; c < 8; ++c) {
                out[c] = v;
            }
            continue;
        }
        int64_t o[8];
        islow_1d(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
        for (int c = 0; c < 8; ++c) {
            // The shift of 18 removes 13 constant bits, the 2 bits kept by the first pass, and 3
            // bits for the division by 8 of the two-dimensional transform.
            out[c] = clamp_sample(wrap_descale(o[c], kConstBits + kPass1Bits + 3));
        }
    }
}

void rst_jpeg_idct_quant_prepare(const int32_t q[64], RstJPEGIdctQuant* out) {
    out->fits16 = 1;
    int64_t largest = 0;
    for (int k = 0; k < 64; ++k) {
        // Widened before the negation, because the magnitude of INT32_MIN does not fit in 32 bits.
        const int64_t m = q[k] < 0 ? -int64_t(q[k]) : q[k];
        largest = m > largest ? m : largest;
        out->q[k] = q[k];
        const bool fits = q[k] >= INT16_MIN && q[k] <= INT16_MAX;
        // An entry outside 16 bits is stored as 0 and clears fits16, so q16 stands for q only
        // while fits16 is 1.
        out->q16[k] = fits ? int16_t(q[k]) : 0;
        out->fits16 = out->fits16 && fits;
        // An entry of 16 gives 16383 / 16 = 1023, whose product 16368 stays below 2^14. A zero
        // entry makes every product zero, so it gets the largest uint16_t.
        const int64_t limit14 = m ? ((int64_t(1) << 14) - 1) / m : 65535;
        out->within14[k] = uint16_t(limit14);
    }
    // The largest entry decides for the whole block: 2048 gives 16383, while 255 would give 131585
    // and is cut to 32767.
    const int64_t limit = largest ? ((int64_t(1) << 25) - 1) / largest : 32767;
    out->within25 = int32_t(limit > 32767 ? 32767 : limit);
}

void rst_jpeg_dequantise_block(const int16_t* coef, const RstJPEGIdctQuant* quant, int32_t* out) {
    for (int k = 0; k < 64; ++k) {
        out[k] = rst_jpeg_dequantise(coef[k], quant->q[k]);
    }
}

void rst_jpeg_idct_islow_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                               ptrdiff_t stride) {
    int32_t c[64];
    rst_jpeg_dequantise_block(coef, quant, c);
    rst_jpeg_idct_islow(c, out, stride);
}

void rst_jpeg_idct_aan_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride) {
    int32_t c[64];
    rst_jpeg_dequantise_block(coef, quant, c);
    rst_jpeg_idct_aan(c, out, stride);
}

void rst_jpeg_idct_aan(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
    // 64-bit workspace, since the first pass leaves its results at full scale.
    int64_t ws[64];
    for (int c = 0; c < 8; ++c) {
        const int32_t* p = in + c;
        if (!p[8] && !p[16] && !p[24] && !p[32] && !p[40] && !p[48] && !p[56]) {
            for (int r = 0; r < 8; ++r) {
                ws[r * 8 + c] = p[0];
            }
            continue;
        }
        int64_t o[8];
        aan_1d(p[0], p[8], p[16], p[24], p[32], p[40], p[48], p[56], o);
        for (int r = 0; r < 8; ++r) {
            ws[r * 8 + c] = o[r];
        }
    }
    for (int r = 0; r < 8; ++r, out += stride) {
        const int64_t* w = ws + r * 8;
        if (!w[1] && !w[2] && !w[3] && !w[4] && !w[5] && !w[6] && !w[7]) {
            // 13 is the 10 fraction bits of the AAN entries plus 3 for the division by 8. A
            // coefficient of 10 with quantiser 16 arrives as 163840 and gives 20, the same as 160
            // / 8.
            uint8_t v = clamp_sample(w[0] >> 13);
            for (int c = 0; c < 8; ++c) {
                out[c] = v;
            }
            continue;
        }
        int64_t o[8];
        aan_1d(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
        for (int c = 0; c < 8; ++c) {
            out[c] = clamp_sample(o[c] >> 13);
        }
    }
}

void rst_jpeg_idct_4x4(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
    // Four rows of eight columns; column 4 stays unset.
    int64_t ws[8 * 4];
    for (int c = 0; c < 8; ++c) {
        if (c == 4) {
            continue; // the second pass never reads column 4
        }
        const int32_t* p = in + c;
        // Row 4 is left out of the test because red4_1d does not take it, so a value there must
        // not force the full path.
        if (!p[8] && !p[16] && !p[24] && !p[40] && !p[48] && !p[56]) {
            int64_t dc = int64_t(p[0]) * (1 << kPass1Bits);
            for (int r = 0; r < 4; ++r) {
                ws[r * 8 + c] = dc;
            }
            continue;
        }
        int64_t o[4];
        red4_1d(p[0], p[8], p[16], p[24], p[40], p[48], p[56], o);
        for (int r = 0; r < 4; ++r) {
            // Takes the 2^14 scale of red4_1d down to the 2 bits of kPass1Bits, matching the
            // factor 4 of the shortcut above.
            ws[r * 8 + c] = descale(o[r], kConstBits - kPass1Bits + 1);
        }
    }
    for (int r = 0; r < 4; ++r, out += stride) {
        const int64_t* w = ws + r * 8;
        if (!w[1] && !w[2] && !w[3] && !w[5] && !w[6] && !w[7]) {
            uint8_t v = clamp_sample(w[0] >> (kPass1Bits + 3));
            for (int c = 0; c < 4; ++c) {
                out[c] = v;
            }
            continue;
        }
        int64_t o[4];
        red4_1d(w[0], w[1], w[2], w[3], w[5], w[6], w[7], o);
        for (int c = 0; c < 4; ++c) {
            out[c] = clamp_sample(descale(o[c], kConstBits + kPass1Bits + 3 + 1));
        }
    }
}

void rst_jpeg_idct_2x2(const int32_t* in, uint8_t* out, ptrdiff_t stride) {
    int64_t ws[8 * 2] = {};
    for (int c = 0; c < 8; ++c) {
        if (c == 2 || c == 4 || c == 6) {
            // red2_1d takes no input from these columns in the second pass.
            continue;
        }
        const int32_t* p = in + c;
        if (!p[8] && !p[24] && !p[40] && !p[56]) {
            ws[c] = ws[8 + c] = int64_t(p[0]) * (1 << kPass1Bits);
            continue;
        }
        int64_t o[2];
        red2_1d(p[0], p[8], p[24], p[40], p[56], o);
        // A shift of 13 turns the 2^15 scale of red2_1d into the same factor 4 that the shortcut
        // applies.
        ws[c] = descale(o[0], kConstBits - kPass1Bits + 2);
        ws[8 + c] = descale(o[1], kConstBits - kPass1Bits + 2);
    }
    for (int r = 0; r < 2; ++r, out += stride) {
        const int64_t* w = ws + r * 8;
        if (!w[1] && !w[3] && !w[5] && !w[7]) {
            out[0] = out[1] = clamp_sample(w[0] >> (kPass1Bits + 3));
            continue;
        }
        int64_t o[2];
        red2_1d(w[0], w[1], w[3], w[5], w[7], o);
        out[0] = clamp_sample(descale(o[0], kConstBits + kPass1Bits + 3 + 2));
        out[1] = clamp_sample(descale(o[1], kConstBits + kPass1Bits + 3 + 2));
    }
}

namespace {

// The coefficients of rows and columns `used` (a bit per index) dequantised,
// the others left out: the reduced transforms never read them.
template <unsigned Used>
inline void dequantise_used(const int16_t* coef, const RstJPEGIdctQuant* quant, int32_t* out) {
    // Bit i of Used stands for both row i and column i. Other elements of `out` stay unwritten, so
    // the mask must cover every index the transform reads, including those in its zero tests.
    for (int r = 0; r < 8; ++r) {
        if (!(Used >> r & 1)) {
            continue;
        }
        for (int c = 0; c < 8; ++c) {
            if (Used >> c & 1) {
                const int k = 8 * r + c;
                out[k] = rst_jpeg_dequantise(coef[k], quant->q[k]);
            }
        }
    }
}

} // namespace

void rst_jpeg_idct_4x4_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride) {
    int32_t c[64];
    dequantise_used<0xEF>(coef, quant, c); // all but row and column 4
    rst_jpeg_idct_4x4(c, out, stride);
}

void rst_jpeg_idct_2x2_quant(const int16_t* coef, const RstJPEGIdctQuant* quant, uint8_t* out,
                             ptrdiff_t stride) {
    int32_t c[64];
    dequantise_used<0xAB>(coef, quant, c); // rows and columns 0, 1, 3, 5, 7
    rst_jpeg_idct_2x2(c, out, stride);
}

void rst_jpeg_idct_1x1(const int32_t* in, uint8_t* out, ptrdiff_t) {
    // The first coefficient is eight times the block's mean, so 80 gives 10 and then sample 138.
    out[0] = clamp_sample(int64_t(in[0]) >> 3);
}

void rst_jpeg_aan_dequant(const int32_t q[64], int32_t out[64]) {
    static int32_t scale[64];
    // The initialiser of a static local runs once, on the first call, and concurrent callers wait
    // for it, so the table is complete before the loop below reads it.
    static bool made = [] {
        const double pi = 3.14159265358979323846;
        double a[8];
        a[0] = 1.0;
        for (int k = 1; k < 8; ++k) {
            a[k] = std::sqrt(2.0) * std::cos(k * pi / 16);
        }
        for (int u = 0; u < 8; ++u) {
            for (int v = 0; v < 8; ++v) {
                scale[u * 8 + v] = static_cast<int32_t>(std::lround(16384.0 * a[u] * a[v]));
            }
        }
        return true;
    }();
    (void)made;
    for (int k = 0; k < 64; ++k) {
        // Leaves 10 of the table's 14 fraction bits: quantiser 16 at position 0 gives (16 x 16384
        // + 8) >> 4 = 16384, which is 16 x 1024.
        out[k] = static_cast<int32_t>((int64_t(q[k]) * scale[k] + 8) >> 4);
    }
}
