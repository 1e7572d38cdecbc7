// The processor's encoder kernels must produce the very bytes of the portable
// reference kernels, over whole streams and over the block transform alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "imaging/jpeg/simd/jpeg_simd.h"
#include "jpeg_read_support.h"
#include "jpeg_test_support.h"
#include "tests/support/portable_switch.h"

namespace {

using jpegtest::MemoryStream;

// Codes a whole image with one given kernel set, whatever the processor would choose. Failed
// expectations here do not stop the caller, but they do fail the test, so two empty results cannot
// slip through as equal.
std::vector<uint8_t> encode_with(const RstJPEGKernels& kernels, const std::vector<uint8_t>& px,
                                 int width, int height, int components, int kind, int quality,
                                 int conversion = RST_JPEG_RGB_JFIF) {
    MemoryStream out;
    RstJPEGEngineIO io = out.io();
    int status = 0;
    RstJPEGEngine* e =
        rst_jpeg_enc_create(&io, nullptr, nullptr, &out, width, height, 300, 300, components, kind,
                            quality, conversion, nullptr, nullptr, &status);
    EXPECT_NE(e, nullptr);
    if (!e) {
        return {};
    }
    // The set is exchanged between creation and start, before a line has been coded, so that no
    // part of the stream comes from the default kernels.
    rst_jpeg_enc_use_kernels(e, kernels);
    EXPECT_EQ(rst_jpeg_enc_start(e), 1);
    size_t stride = static_cast<size_t>(width) * components;
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(rst_jpeg_enc_put_line(e, px.data() + stride * y), 1);
    }
    EXPECT_EQ(rst_jpeg_enc_destroy(e), 1);
    return out.bytes;
}

// Noise of three kinds: uniform, extremes only (the widest coefficients), and
// smooth gradients with a little noise (long zero runs).
std::vector<uint8_t> random_image(std::mt19937& rng, size_t n, int style) {
    std::vector<uint8_t> px(n);
    for (size_t i = 0; i < n; ++i) {
        switch (style) {
        case 0:
            px[i] = static_cast<uint8_t>(rng());
            break;
        case 1:
            px[i] = (rng() & 1) ? 255 : 0;
            break;
        default:
            // The value climbs by one every seven samples and gets 0 to 4 of noise. The cast wraps
            // at the top, so 255 + 4 becomes 3 and the gradient has a sharp edge there.
            px[i] = static_cast<uint8_t>((i / 7) % 256 + rng() % 5);
            break;
        }
    }
    return px;
}

// Every vector kernel set this processor and build can run.
std::vector<const RstJPEGKernels*> vector_kernel_sets() {
    std::vector<const RstJPEGKernels*> sets;
    // A null pointer stands for a set that cannot run here and is left out, so the list may be
    // empty.
    for (const RstJPEGKernels* k : {rst_jpeg_avx2_kernels(), rst_jpeg_sse2_kernels()}) {
        if (k) {
            sets.push_back(k);
        }
    }
    return sets;
}

// The generator is seeded anew on each call, so every kernel set is given the same images. An
// ASSERT leaves only this function; the calling loop still goes on to the next set.
void expect_streams_equal_portable(const RstJPEGKernels& fast) {
    SCOPED_TRACE(fast.name);
    const RstJPEGKernels& portable = rst_jpeg_portable_kernels();
    struct Sampling {
        int components, kind;
        const char* name;
    } const samplings[] = {{3, 0, "4:4:4"}, {3, 2, "4:2:0"}, {3, 1, "4:2:2"}, {1, 0, "gray"}};
    std::mt19937 rng(16);
    for (const Sampling& s : samplings) {
        // Seven qualities: 10, 25, 40, 55, 70, 85 and 100.
        for (int quality = 10; quality <= 100; quality += 15) {
            // Random images of awkward sizes (partial MCUs on both edges).
            for (int style = 0; style < 3; ++style) {
                int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 40);
                std::vector<uint8_t> px =
                    random_image(rng, static_cast<size_t>(w) * h * s.components, style);
                ASSERT_EQ(encode_with(portable, px, w, h, s.components, s.kind, quality),
                          encode_with(fast, px, w, h, s.components, s.kind, quality))
                    << s.name << " q" << quality << " style " << style << " " << w << "x" << h;
            }
            // A generated page: text, photographs and flat areas.
            int w = 333, h = 217;
            std::vector<uint8_t> page =
                jpegtest::make_page(w, h, s.components, static_cast<uint32_t>(quality));
            ASSERT_EQ(encode_with(portable, page, w, h, s.components, s.kind, quality),
                      encode_with(fast, page, w, h, s.components, s.kind, quality))
                << s.name << " page q" << quality;
        }
    }
    // The library's 12-bit matrix in every sampling, on noise and extremes.
    for (const Sampling& s : samplings) {
        // The component test in the loop condition skips gray, which has no colour matrix to
        // apply.
        for (int style = 0; style < 3 && s.components == 3; ++style) {
            int w = 1 + static_cast<int>(rng() % 70), h = 1 + static_cast<int>(rng() % 40);
            std::vector<uint8_t> px = random_image(rng, static_cast<size_t>(w) * h * 3, style);
            ASSERT_EQ(encode_with(portable, px, w, h, 3, s.kind, 75, RST_JPEG_RGB_MATRIX12),
                      encode_with(fast, px, w, h, 3, s.kind, 75, RST_JPEG_RGB_MATRIX12))
                << s.name << " matrix style " << style << " " << w << "x" << h;
        }
    }
    // Quality 100 on the extremes: quantisers of 1, the largest coefficients.
    std::vector<uint8_t> px = random_image(rng, 64 * 48 * 3, 1);
    ASSERT_EQ(encode_with(portable, px, 64, 48, 3, 0, 100),
              encode_with(fast, px, 64, 48, 3, 0, 100));
}

TEST(JPEGEncoderKernels, StreamsEqualPortableReference) {
    std::vector<const RstJPEGKernels*> sets = vector_kernel_sets();
    if (sets.empty()) {
        GTEST_SKIP() << "only the portable kernels run on this processor";
    }
    for (const RstJPEGKernels* fast : sets) {
        expect_streams_equal_portable(*fast);
    }
}

// The encoder runs on the processor's best kernel set unless the switch
// asks for the portable one; the set it runs was chosen so.
TEST(JPEGEncoderKernels, ChosenSetFollowsProcessorAndSwitch) {
    // Mirrors the order of choice, AVX2 before SSE2 before portable. The sets are compared by
    // address, so each getter has to return the same object on every call.
    const RstJPEGKernels* best = rst_jpeg_avx2_kernels()   ? rst_jpeg_avx2_kernels()
                                 : rst_jpeg_sse2_kernels() ? rst_jpeg_sse2_kernels()
                                                           : &rst_jpeg_portable_kernels();
    kv::test::for_each_portable_switch("RST_JPEG_PORTABLE", [&](bool forced) {
        EXPECT_EQ(&rst_jpeg_choose_kernels(), forced ? &rst_jpeg_portable_kernels() : best)
            << rst_jpeg_choose_kernels().name;
    });
    EXPECT_EQ(&rst_jpeg_kernels(), &rst_jpeg_choose_kernels()) << rst_jpeg_kernels().name;
}

// The pair transform on every quantiser and on blocks that reach the limits
// of the 16-bit sums: flat -128 and 127 blocks, checkerboards, stripes.
TEST(JPEGEncoderKernels, PairTransformEqualsPortable) {
    const RstJPEGKernels& portable = rst_jpeg_portable_kernels();
    std::mt19937 rng(5);
    std::vector<const RstJPEGKernels*> sets = vector_kernel_sets();
    // The set in use is added as well, so the list is never empty and the test still runs where
    // only the portable kernels exist.
    sets.push_back(&rst_jpeg_kernels());
    for (int trial = 0; trial < 6000 * static_cast<int>(sets.size()); ++trial) {
        // Each set gets 6000 trials in a row: 0 to 5999 go to the first, 6000 to 11999 to the
        // second.
        const RstJPEGKernels& fast = *sets[static_cast<size_t>(trial / 6000)];
        uint8_t qa[64], qb[64];
        for (int i = 0; i < 64; ++i) {
            qa[i] = static_cast<uint8_t>(trial < 256 ? trial : 1 + rng() % 255);
            // The two blocks have separate tables, so a pair kernel that applied one table to
            // both, or swapped them, would not match.
            qb[i] = static_cast<uint8_t>(1 + rng() % 255);
        }
        RstJPEGFwdQuantTable ta, tb;
        rst_jpeg_quant_fwd_table_init(qa, &ta);
        rst_jpeg_quant_fwd_table_init(qb, &tb);
        int16_t a[64], b[64], ra[64], rb[64];
        int pattern = trial % 7;
        for (int i = 0; i < 64; ++i) {
            int r = i / 8, c = i % 8;
            int lo = -128, hi = 127, v;
            switch (pattern) {
            case 0:
                v = lo;
                break;
            case 1:
                v = hi;
                break;
            case 2:
                v = (r + c) % 2 ? hi : lo;
                break;
            case 3:
                // Squares of 2x2 samples; pattern 5 below does the same with 4x4 quadrants.
                // Together with the single-sample checkerboard they place the extremes at
                // different frequencies.
                v = (r / 2 + c / 2) % 2 ? hi : lo;
                break;
            case 4:
                v = (rng() & 1) ? hi : lo;
                break;
            case 5:
                v = (c < 4) != (r < 4) ? hi : lo;
                break;
            default:
                v = static_cast<int>(rng() % 256) - 128;
                break;
            }
            a[i] = static_cast<int16_t>(v);
            // -v - 1 mirrors the range onto itself, -128 to 127 and 127 to -128, while a plain -v
            // would turn -128 into 128. The second block thus sits at the opposite limit of the
            // first, except for noise, where it is drawn on its own.
            b[i] =
                static_cast<int16_t>(pattern == 6 ? static_cast<int>(rng() % 256) - 128 : -v - 1);
        }
        // The transforms overwrite their input, so the reference needs its own copies before
        // either side runs.
        std::memcpy(ra, a, sizeof a);
        std::memcpy(rb, b, sizeof b);
        portable.fdct_int(ra, &ta);
        portable.fdct_int(rb, &tb);
        fast.fdct_int_pair(a, &ta, b, &tb);
        ASSERT_EQ(0, std::memcmp(a, ra, sizeof a)) << fast.name << " trial " << trial;
        ASSERT_EQ(0, std::memcmp(b, rb, sizeof b)) << fast.name << " trial " << trial;
    }
}

// The integer reciprocal gives the exact rounded quotient for every
// quantiser and every magnitude the transform can produce.
TEST(JPEGEncoderKernels, ReciprocalQuotientIsExact) {
    for (int q = 1; q <= 255; ++q) {
        uint8_t zz[64];
        // With one value in all 64 places the order of the table does not matter, and entry 0
        // stands for the whole table.
        std::memset(zz, q, sizeof zz);
        RstJPEGFwdQuantTable t;
        rst_jpeg_quant_fwd_table_init(zz, &t);
        // n is the magnitude with the rounding term already added; the bound keeps it below 32768,
        // within the positive 16-bit range.
        for (uint32_t a = 0; a + t.corr[0] < 32768; ++a) {
            uint32_t n = a + t.corr[0];
            // Two multiplications that each keep the upper 16 bits, as 16-bit vector lanes do,
            // replace the division. The divisor is 8q because the transform's output is 8 times
            // too large: for q 16 it is 128, so n 127 must give 0 and n 128 must give 1.
            uint32_t got = (((n * t.recip[0]) >> 16) * t.scale[0]) >> 16;
            ASSERT_EQ(got, n / (8u * q)) << "q " << q << " a " << a;
        }
    }
}

// Run by the next test, once held to the portable kernels and once not:
// pages encoded in every sampling and both colour matrices, and decoded again.
TEST(JPEGEncoderKernels, PagesChild) {
    // In an ordinary run no output is named and the test skips itself; the work is done only when
    // the next test starts it as a child.
    if (kv::test::portable_child_output().empty()) {
        GTEST_SKIP() << "run by PortableSwitchKeepsThePagesBytes";
    }
    std::vector<uint8_t> bytes;
    for (int components : {1, 3}) {
        for (int kind : {0, 1, 2}) {
            for (int rgb : {RST_JPEG_RGB_JFIF, RST_JPEG_RGB_MATRIX12}) {
                // Gray has neither chroma sampling nor a colour matrix, so it is coded once. With
                // three samplings and two matrices for colour, that makes seven pages.
                if (components == 1 && (kind > 0 || rgb != RST_JPEG_RGB_JFIF)) {
                    continue;
                }
                jpegtest::EncodeParams p;
                p.width = 203;
                p.height = 61;
                p.components = components;
                p.kind = kind;
                p.rgb = rgb;
                MemoryStream out;
                ASSERT_EQ(
                    jpegtest::encode(p, jpegtest::make_page(p.width, p.height, components, 3), out),
                    1);
                const jpegread::Decoded back = jpegread::decode(out.bytes);
                ASSERT_TRUE(back.made);
                // Both the stream and the decoded pixels are kept, so a difference in the decoder
                // shows up even when the encoded bytes agree.
                bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
                bytes.insert(bytes.end(), back.pixels.begin(), back.pixels.end());
            }
        }
    }
    // The name of the kernel set goes out with the bytes, so the parent can tell which kernels a
    // child ran on.
    kv::test::write_portable_child_output(rst_jpeg_kernels().name, bytes);
}

TEST(JPEGEncoderKernels, PortableSwitchKeepsThePagesBytes) {
    // The child is found by this text, so renaming the suite or the test above means changing it
    // here too.
    kv::test::expect_same_bytes_held_portable("JPEGEncoderKernels.PagesChild");
}

} // namespace
