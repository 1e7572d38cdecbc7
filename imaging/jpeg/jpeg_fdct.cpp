// Forward DCT and quantisation of one block. Both passes of the integer DCT
// are written as column passes over eight independent lanes, with transposes
// in between, so that the compiler can keep whole rows in vector registers.
#include <cmath>

#include "imaging/jpeg/jpeg_primitives.h"

namespace {

constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;

constexpr int32_t k0_298631336 = 2446;
constexpr int32_t k0_390180644 = 3196;
constexpr int32_t k0_541196100 = 4433;
constexpr int32_t k0_765366865 = 6270;
constexpr int32_t k0_899976223 = 7373;
constexpr int32_t k1_175875602 = 9633;
constexpr int32_t k1_501321110 = 12299;
constexpr int32_t k1_847759065 = 15137;
constexpr int32_t k1_961570560 = 16069;
constexpr int32_t k2_053119869 = 16819;
constexpr int32_t k2_562915447 = 20995;
constexpr int32_t k3_072711026 = 25172;

inline int32_t descale(int32_t x, int n) {
    return (x + (1 << (n - 1))) >> n;
}

// One 1-D pass down the columns of w (w[k * 8 + lane]). The first pass keeps
// two extra bits of precision; the second removes them.
template <bool First> inline void column_pass(int32_t* w) {
    constexpr int odd_shift = First ? kConstBits - kPass1Bits : kConstBits + kPass1Bits;
    int32_t out[64];
    for (int c = 0; c < 8; ++c) {
        int32_t tmp0 = w[0 * 8 + c] + w[7 * 8 + c];
        int32_t tmp7 = w[0 * 8 + c] - w[7 * 8 + c];
        int32_t tmp1 = w[1 * 8 + c] + w[6 * 8 + c];
        int32_t tmp6 = w[1 * 8 + c] - w[6 * 8 + c];
        int32_t tmp2 = w[2 * 8 + c] + w[5 * 8 + c];
        int32_t tmp5 = w[2 * 8 + c] - w[5 * 8 + c];
        int32_t tmp3 = w[3 * 8 + c] + w[4 * 8 + c];
        int32_t tmp4 = w[3 * 8 + c] - w[4 * 8 + c];

        int32_t tmp10 = tmp0 + tmp3;
        int32_t tmp13 = tmp0 - tmp3;
        int32_t tmp11 = tmp1 + tmp2;
        int32_t tmp12 = tmp1 - tmp2;

        if (First) {
            out[0 * 8 + c] = (tmp10 + tmp11) * (1 << kPass1Bits);
            out[4 * 8 + c] = (tmp10 - tmp11) * (1 << kPass1Bits);
        } else {
            out[0 * 8 + c] = descale(tmp10 + tmp11, kPass1Bits);
            out[4 * 8 + c] = descale(tmp10 - tmp11, kPass1Bits);
        }
        int32_t z1 = (tmp12 + tmp13) * k0_541196100;
        out[2 * 8 + c] = descale(z1 + tmp13 * k0_765366865, odd_shift);
        out[6 * 8 + c] = descale(z1 - tmp12 * k1_847759065, odd_shift);

        z1 = tmp4 + tmp7;
        int32_t z2 = tmp5 + tmp6;
        int32_t z3 = tmp4 + tmp6;
        int32_t z4 = tmp5 + tmp7;
        int32_t z5 = (z3 + z4) * k1_175875602;
        tmp4 *= k0_298631336;
        tmp5 *= k2_053119869;
        tmp6 *= k3_072711026;
        tmp7 *= k1_501321110;
        z1 *= -k0_899976223;
        z2 *= -k2_562915447;
        z3 = z3 * -k1_961570560 + z5;
        z4 = z4 * -k0_390180644 + z5;
        out[7 * 8 + c] = descale(tmp4 + z1 + z3, odd_shift);
        out[5 * 8 + c] = descale(tmp5 + z2 + z4, odd_shift);
        out[3 * 8 + c] = descale(tmp6 + z2 + z3, odd_shift);
        out[1 * 8 + c] = descale(tmp7 + z1 + z4, odd_shift);
    }
    for (int i = 0; i < 64; ++i) {
        w[i] = out[i];
    }
}

inline void transpose(int32_t* w) {
    for (int r = 0; r < 8; ++r) {
        for (int c = r + 1; c < 8; ++c) {
            int32_t t = w[r * 8 + c];
            w[r * 8 + c] = w[c * 8 + r];
            w[c * 8 + r] = t;
        }
    }
}

// Quantises values that carry the factor 8 of the integer DCT: the quotient
// by 8q rounded half away from zero. The half added to the numerator keeps
// exact quotients away from the truncation edge in single precision.
inline void quantise(const int32_t* w, int16_t* block, const RstJPEGFwdQuantTable* table) {
    for (int i = 0; i < 64; ++i) {
        int32_t v = w[i];
        int32_t a = v < 0 ? -v : v;
        int32_t half = 4 * table->q[i];
        int32_t m =
            static_cast<int32_t>((static_cast<float>(a + half) + 0.5f) * table->reciprocal[i]);
        block[i] = static_cast<int16_t>(v < 0 ? -m : m);
    }
}

struct CosTable {
    float c[8][8]; // c[u][x] = C(u)/2 cos((2x+1) u pi / 16)
    CosTable() {
        for (int u = 0; u < 8; ++u) {
            for (int x = 0; x < 8; ++x) {
                double cu = u == 0 ? std::sqrt(0.5) : 1.0;
                c[u][x] = static_cast<float>(cu / 2 * std::cos((2 * x + 1) * u * M_PI / 16));
            }
        }
    }
};

const CosTable& cos_table() {
    static const CosTable table;
    return table;
}

} // namespace

void rst_jpeg_quant_fwd_table_init(const uint8_t zigzag[64], RstJPEGFwdQuantTable* table) {
    static const int order[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    };
    for (int k = 0; k < 64; ++k) {
        uint16_t q = zigzag[k] ? zigzag[k] : 1;
        table->q[order[k]] = q;
        table->reciprocal[order[k]] = 1.0f / static_cast<float>(8 * q);
        // With d = 8q and l = ceil(log2 d), m = ceil(2^(15+l) / d) misses
        // 2^(15+l) / d by less than d <= 2^l, so n * m >> (15 + l) is the
        // exact quotient n / d for every n below 2^15; m stays below 2^16.
        uint32_t d = 8u * q;
        int l = 0;
        while ((1u << l) < d) {
            ++l;
        }
        uint64_t m = ((uint64_t{1} << (15 + l)) + d - 1) / d;
        table->recip[order[k]] = static_cast<uint16_t>(m);
        table->scale[order[k]] = static_cast<uint16_t>(1u << (17 - l));
        table->corr[order[k]] = static_cast<uint16_t>(4 * q);
    }
}

void rst_jpeg_dct_quant_fwd8x8_int(int16_t block[64], const RstJPEGFwdQuantTable* table) {
    int32_t w[64];
    // Rows first: transposed, the rows are lanes of a column pass.
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            w[c * 8 + r] = block[r * 8 + c];
        }
    }
    column_pass<true>(w);
    transpose(w);
    column_pass<false>(w);
    quantise(w, block, table);
}

void rst_jpeg_dct_quant_fwd8x8_float(int16_t block[64], const RstJPEGFwdQuantTable* table) {
    const CosTable& t = cos_table();
    float rows[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int x = 0; x < 8; ++x) {
                s += t.c[u][x] * static_cast<float>(block[y * 8 + x]);
            }
            rows[y * 8 + u] = s;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            float s = 0;
            for (int y = 0; y < 8; ++y) {
                s += t.c[v][y] * rows[y * 8 + u];
            }
            float q = s / static_cast<float>(table->q[v * 8 + u]);
            block[v * 8 + u] = static_cast<int16_t>(std::lround(q));
        }
    }
}
