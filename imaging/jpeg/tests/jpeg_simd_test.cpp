#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

// The processor's kernels must give exactly what the portable ones give.
TEST(JPEGKernels, AgreeWithPortableKernels) {
    const RstJPEGKernels* fast = rst_jpeg_avx2_kernels();
    if (!fast) {
        GTEST_SKIP() << "processor without AVX2: only the portable kernels run";
    }
    const RstJPEGKernels& portable = rst_jpeg_portable_kernels();
    std::mt19937 rng(11);
    uint8_t qz[64];
    for (int trial = 0; trial < 2000; ++trial) {
        for (int i = 0; i < 64; ++i) {
            qz[i] = static_cast<uint8_t>(trial % 3 == 0 ? 1 : 1 + rng() % 255);
        }
        RstJPEGFwdQuantTable q;
        rst_jpeg_quant_fwd_table_init(qz, &q);
        int16_t a[64], b[64];
        for (int i = 0; i < 64; ++i) {
            int v = trial % 5 == 0 ? ((i + trial) % 2 ? 127 : -128)
                                   : static_cast<int>(rng() % 256) - 128;
            a[i] = b[i] = static_cast<int16_t>(v);
        }
        portable.fdct_int(a, &q);
        fast->fdct_int(b, &q);
        ASSERT_EQ(0, memcmp(a, b, sizeof a)) << "trial " << trial;
    }
    // An MCU of 16 x 16 pixels with extreme and random colours.
    std::vector<uint8_t> px(16 * 16 * 3);
    for (int trial = 0; trial < 300; ++trial) {
        for (size_t i = 0; i < px.size(); ++i) {
            px[i] = static_cast<uint8_t>(trial % 4 == 0 ? (rng() % 2) * 255 : rng() % 256);
        }
        for (int k = 0; k < 3; ++k) {
            int16_t a[6 * 64], b[6 * 64];
            portable.rgb_to_ycbcr[k](px.data(), 48, a);
            fast->rgb_to_ycbcr[k](px.data(), 48, b);
            int blocks = k == 0 ? 3 : k == 1 ? 4 : 6;
            ASSERT_EQ(0, memcmp(a, b, sizeof(int16_t) * 64 * blocks)) << "kind " << k;
        }
    }
}

} // namespace

#include "imaging/jpeg/jpeg_idct.h"

namespace {

// The inverse DCT kernels agree on every input: typical blocks, sparse
// blocks, and coefficients far outside any valid stream.
TEST(JPEGKernels, InverseDctAgreesWithPortable) {
    const RstJPEGKernels* fast = rst_jpeg_avx2_kernels();
    if (!fast) {
        GTEST_SKIP() << "processor without AVX2: only the portable kernels run";
    }
    std::mt19937 rng(5);
    int32_t coef[64];
    for (int trial = 0; trial < 5000; ++trial) {
        const int kind = trial % 4;
        for (int i = 0; i < 64; ++i) {
            int32_t v = 0;
            if (kind == 0) {
                v = int32_t(rng() % 4096) - 2048;
            } else if (kind == 1) {
                v = rng() % 6 == 0 ? int32_t(rng() % 512) - 256 : 0;
            } else if (kind == 2) {
                v = int32_t(rng()); // anything at all
            } else {
                v = i == 0 ? int32_t(rng() % 65536) - 32768 : 0;
            }
            coef[i] = v;
        }
        uint8_t a[8 * 10], b[8 * 10];

        rst_jpeg_portable_kernels().idct_islow(coef, a, 10);
        fast->idct_islow(coef, b, 10);
        for (int r = 0; r < 8; ++r) {
            ASSERT_EQ(0, memcmp(a + 10 * r, b + 10 * r, 8)) << "trial " << trial;
        }
        if (kind == 3) {
            int32_t flat = rst_jpeg_islow_flat(coef[0]) + 128;
            uint8_t want = uint8_t(flat < 0 ? 0 : flat > 255 ? 255 : flat);
            ASSERT_EQ(a[0], want) << coef[0];
            ASSERT_EQ(a[77], want);
        }
    }
}

// The dequantising inverse DCTs of each instruction set give the portable
// samples for every kind of block and table: the valid range, sparse blocks,
// any coefficients at all, products that leave the vector forms' range,
// first-pass outputs that leave it (a large DC beside large AC), blocks with
// values in the first column only (every row of the second pass without AC
// terms), values only where the reduced transforms never read, and tables
// of 8-bit, 16-bit and unit entries (the AAN transform's scaled from them).
// The reduced forms' portable samples are those of the block dequantised
// whole and transformed, and none writes outside its block.
TEST(JPEGKernels, DequantisingInverseDctsAgreeWithPortable) {
    struct Kernel {
        const char* name;
        const char* form;
        bool aan;
        int size; // samples per side
        RstJPEGQuantIdct idct, portable;
    };
    const RstJPEGKernels& portable = rst_jpeg_portable_kernels();
    std::vector<Kernel> kernels;
    for (const RstJPEGKernels* k : {rst_jpeg_sse2_kernels(), rst_jpeg_avx2_kernels()}) {
        if (k) {
            kernels.push_back(
                {k->name, "integer", false, 8, k->idct_islow_quant, portable.idct_islow_quant});
            kernels.push_back(
                {k->name, "AAN", true, 8, k->idct_aan_quant, portable.idct_aan_quant});
            kernels.push_back(
                {k->name, "4x4", false, 4, k->idct_4x4_quant, portable.idct_4x4_quant});
            kernels.push_back(
                {k->name, "2x2", false, 2, k->idct_2x2_quant, portable.idct_2x2_quant});
        }
    }
    if (kernels.empty()) {
        GTEST_SKIP() << "no vector kernels on this processor";
    }
    const struct {
        int size;
        RstJPEGIdct whole;          // of the dequantised block
        RstJPEGQuantIdct quantised; // of the quantised block
    } reduced[] = {{4, rst_jpeg_idct_4x4, portable.idct_4x4_quant},
                   {2, rst_jpeg_idct_2x2, portable.idct_2x2_quant}};
    enum Coefficients {
        kValid,
        kSparse,
        kAny,
        kWideProducts,
        kWidePass,
        kDcOnly,
        kFirstColumn,
        kUnread,
        kKinds
    };
    enum Table { kEightBit, kSixteenBit, kOnes, kLargest16 };
    std::mt19937 rng(17);
    for (int trial = 0; trial < 32000; ++trial) {
        const auto coefficients = Coefficients(trial % kKinds);
        const auto table = Table((trial / kKinds) % 4);
        int32_t q[64];
        for (int k = 0; k < 64; ++k) {
            switch (table) {
            case kEightBit:
                q[k] = int32_t(1 + rng() % 255);
                break;
            case kSixteenBit:
                q[k] = int32_t(1 + rng() % 65535);
                break;
            case kOnes:
                q[k] = 1;
                break;
            case kLargest16:
                q[k] = rng() % 2 ? 32767 : int32_t(1 + rng() % 32767);
                break;
            }
        }
        int32_t scaled[64];
        rst_jpeg_aan_dequant(q, scaled);
        RstJPEGIdctQuant plain, aan;
        rst_jpeg_idct_quant_prepare(q, &plain);
        rst_jpeg_idct_quant_prepare(scaled, &aan);
        int16_t coef[64];
        for (int k = 0; k < 64; ++k) {
            const int row = k / 8, column = k % 8;
            int32_t v = 0;
            switch (coefficients) {
            case kValid:
                v = int32_t(rng() % 64) - 32;
                break;
            case kSparse:
                v = rng() % 6 == 0 ? int32_t(rng() % 512) - 256 : 0;
                break;
            case kAny:
                v = int16_t(rng());
                break;
            case kWideProducts:
                v = rng() % 8 == 0 ? int32_t(rng() % 8192) - 4096 : int32_t(rng() % 8) - 4;
                break;
            case kWidePass:
                v = k == 0 ? 2047 : k < 8 || k % 8 == 0 ? 1023 * (rng() % 2 ? 1 : -1) : 0;
                v = table == kOnes ? v * 8 : v;
                break;
            case kDcOnly:
                v = k == 0 ? int32_t(rng() % 65536) - 32768 : k == 63 ? 1 : 0;
                break;
            case kFirstColumn:
                v = column == 0 ? int32_t(rng() % 256) - 128 : 0;
                break;
            case kUnread:
                // Row or column 4, 2 or 6: what the 4 x 4 (4) and 2 x 2 (all
                // three) transforms never read, beside a small DC.
                v = k == 0                            ? 5
                    : row == 4 || column == 4         ? int16_t(rng())
                    : row % 4 == 2 || column % 4 == 2 ? int32_t(rng() % 4096) - 2048
                                                      : 0;
                break;
            case kKinds:
                break;
            }
            coef[k] = int16_t(v);
        }
        for (const Kernel& kernel : kernels) {
            const RstJPEGIdctQuant* quant = kernel.aan ? &aan : &plain;
            const int n = kernel.size;
            uint8_t want[8 * 11], got[8 * 11];
            memset(want, 0xA5, sizeof want);
            memset(got, 0xA5, sizeof got);
            kernel.portable(coef, quant, want, 11);
            kernel.idct(coef, quant, got, 11);
            ASSERT_EQ(0, memcmp(want, got, sizeof got))
                << kernel.name << " " << kernel.form << " trial " << trial;
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 11; ++c) {
                    // Nothing written outside the block.
                    ASSERT_TRUE((r < n && c < n) || got[11 * r + c] == 0xA5)
                        << kernel.name << " " << kernel.form << " row " << r << " byte " << c;
                }
            }
        }
        int32_t whole[64];
        rst_jpeg_dequantise_block(coef, &plain, whole);
        for (const auto& form : reduced) {
            uint8_t want[8 * 11] = {}, got[8 * 11] = {};
            form.whole(whole, want, 11);
            form.quantised(coef, &plain, got, 11);
            ASSERT_EQ(0, memcmp(want, got, sizeof got)) << form.size << " trial " << trial;
        }
    }
}

// The decoder's interleave gives the portable bytes for every line length up
// to three vector steps and a tail, with full-width and replicated chroma,
// and writes nothing past the line.
TEST(JPEGKernels, InterleaveAgreesWithPortable) {
    const RstJPEGKernels* fast = rst_jpeg_avx2_kernels();
    if (!fast) {
        GTEST_SKIP() << "processor without AVX2: only the portable kernels run";
    }
    std::mt19937 rng(11);
    for (int shift : {0, 1}) {
        for (int width = 0; width <= 64; ++width) {
            std::vector<uint8_t> y(size_t(width) + 1), cb(size_t(width) + 1), cr(size_t(width) + 1);
            for (size_t i = 0; i < y.size(); ++i) {
                y[i] = uint8_t(rng());
                cb[i] = uint8_t(rng());
                cr[i] = uint8_t(rng());
            }
            std::vector<uint8_t> want(3 * size_t(width) + 4, 0xC3), got(want);
            rst_jpeg_portable_kernels().interleave_ycc(y.data(), cb.data(), cr.data(), want.data(),
                                                       width, shift);
            fast->interleave_ycc(y.data(), cb.data(), cr.data(), got.data(), width, shift);
            ASSERT_EQ(got, want) << "width " << width << " shift " << shift;
        }
    }
}

} // namespace
