// Every kernel set of the pixel operations the processor runs against the
// plain formulas: the packing of thresholded bytes into bits, the
// convolution's multiply-add passes (coefficients within 16 bits and beyond,
// lengths around the vector steps, every tap pitch) and its rounding; and the
// choice of the set by processor and switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/convolution_filter.h"
#include "imaging/pixel/simd/pixel_simd.h"
#include "tests/support/portable_switch.h"
#include "tests/support/raster_rig.h"

namespace {

// Every available kernel set is run on random and edge-case input and compared with a plain loop
// written out in the test. The three operations are packing bytes into bits, adding up convolution
// taps, and rounding the sums to bytes. Output buffers are longer than needed, so a write past the
// end shows as a difference. The closing tests check which set is chosen, and that whole pages
// come out the same when a child run is held to the portable set.
std::vector<const RstPixelKernels*> kernel_sets() {
    // The portable set and the chosen one are always there; the chosen one may appear again below,
    // which only repeats work.
    std::vector<const RstPixelKernels*> sets{&rst_pixel_portable_kernels(), &rst_pixel_kernels()};
    for (const RstPixelKernels* k : {rst_pixel_sse2_kernels(), rst_pixel_avx2_kernels()}) {
        // The pointer is null where the set cannot be used, and that set is then left out.
        if (k) {
            sets.push_back(k);
        }
    }
    return sets;
}

// Lengths just below, at and just above multiples of 16 and 32, so both the vector steps and the
// leftover samples run; 0 must write nothing.
const size_t kLengths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 100, 257};

TEST(PixelKernels, PackingSetsABitForEveryByteAboveTheThreshold) {
    std::mt19937 rng(11);
    for (const RstPixelKernels* k : kernel_sets()) {
        for (size_t groups : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(5), size_t(6),
                              size_t(8), size_t(9), size_t(33)}) {
            const size_t n = groups * 8;
            // Stops at 254, because no byte can be above 255.
            for (int t : {0, 1, 127, 128, 200, 254}) {
                std::vector<uint8_t> in(n);
                for (size_t i = 0; i < n; ++i) {
                    // Mostly the bytes around the threshold and the ends.
                    const int pick = int(rng() % 6);
                    in[i] = uint8_t(pick == 0   ? t
                                    : pick == 1 ? std::min(t + 1, 255)
                                    : pick == 2 ? std::max(t - 1, 0)
                                    : pick == 3 ? 0
                                    : pick == 4 ? 255
                                                : rng());
                }
                // Both buffers start with the same mixed bits, so a bit the kernel fails to clear
                // shows as well as one it fails to set. The 4 extra bytes must keep their pattern.
                std::vector<uint8_t> want(groups + 4, 0xA5), got(groups + 4, 0xA5);
                for (size_t i = 0; i < n; ++i) {
                    if (in[i] > t) {
                        // The first byte goes to the highest bit: i = 0 sets 0x80 of byte 0, and i
                        // = 9 sets 0x40 of byte 1.
                        want[i / 8] = uint8_t(want[i / 8] | (0x80 >> (i % 8)));
                    } else {
                        want[i / 8] = uint8_t(want[i / 8] & ~(0x80 >> (i % 8)));
                    }
                }
                k->pack_greater_than(in.data(), n, uint8_t(t), got.data());
                ASSERT_EQ(got, want) << k->name << ", " << n << " bytes, threshold " << t;
            }
        }
    }
}

// The coefficients lie on both sides of the 16-bit limits, since a kernel may multiply small ones
// in a faster way that must not be used for large ones. One large coefficient among small ones, as
// in {7, 65536}, has to be noticed too.
TEST(PixelKernels, ConvolutionPassesAddTheTapsOfEveryPitch) {
    struct Case {
        std::vector<int32_t> c;
        const char* what;
    } cases[] = {
        {{4096}, "one tap"},
        {{-512, 8192}, "two taps"},
        {{1000, 2096, 1000}, "three taps"},
        {{32767, -32768, 32767}, "the ends of 16 bits"},
        {{-32768, 0}, "a zero tap"},
        {{40000, -30000, 5904}, "beyond 16 bits"},
        {{7, 65536}, "the second beyond 16 bits"},
    };
    std::mt19937 rng(3);
    for (const RstPixelKernels* k : kernel_sets()) {
        for (const Case& c : cases) {
            const int taps = int(c.c.size());
            // The distance in bytes between neighbouring taps, which is the number of interleaved
            // samples per pixel.
            for (size_t pitch : {size_t(1), size_t(3), size_t(4)}) {
                for (size_t n : kLengths) {
                    for (bool set : {true, false}) {
                        // With three taps the last sample reads index n - 1 + 2 * pitch, so the
                        // source has to be longer than n.
                        std::vector<uint8_t> src(n + 2 * pitch + 1);
                        for (uint8_t& b : src) {
                            b = uint8_t(rng());
                        }
                        std::vector<int32_t> sums(n + 8), want(n + 8);
                        for (size_t i = 0; i < sums.size(); ++i) {
                            sums[i] = int32_t(rng() % 2000001) - 1000000;
                            // With set the old contents are overwritten, without it they are added
                            // to. The 8 sums past n must keep their random values either way.
                            want[i] = set && i < n ? 0 : sums[i];
                        }
                        for (size_t i = 0; i < n; ++i) {
                            for (int t = 0; t < taps; ++t) {
                                want[i] += int32_t(src[i + size_t(t) * pitch]) * c.c[size_t(t)];
                            }
                        }
                        k->accumulate_taps(sums.data(), src.data(), pitch, n, c.c.data(), taps,
                                           set);
                        ASSERT_EQ(sums, want) << k->name << ", " << c.what << ", pitch " << pitch
                                              << ", " << n << " samples, set " << set;
                    }
                }
            }
        }
    }
}

// Sums are scaled by 4096, so adding 2048 before the shift by 12 rounds to nearest: 2047 gives 0
// and 2048 gives 1. At the top 1042431 gives 254 and 1042432 gives 255.
TEST(PixelKernels, RoundingClampsTheShiftedSums) {
    std::mt19937 rng(5);
    for (const RstPixelKernels* k : kernel_sets()) {
        for (size_t n : kLengths) {
            std::vector<int32_t> sums(n);
            for (size_t i = 0; i < n; ++i) {
                // Around 0, around the top and everything between and past.
                const int32_t edges[] = {-2049, -2048,   -1,      0,         2047,
                                         2048,  1042431, 1042432, INT32_MIN, INT32_MAX - 2048};
                // A third of the sums are edge values. INT32_MAX - 2048 is the largest to which
                // the rounding term can be added within 32 bits.
                sums[i] = rng() % 3 == 0 ? edges[rng() % 10] : int32_t(rng() % 1200000) - 50000;
            }
            std::vector<uint8_t> want(n + 4, 0xEE), got(n + 4, 0xEE);
            for (size_t i = 0; i < n; ++i) {
                // Worked out in 64 bits, so the reference itself cannot overflow.
                const int64_t v = (int64_t(sums[i]) + 2048) >> 12;
                want[i] = uint8_t(std::clamp<int64_t>(v, 0, 255));
            }
            k->round_line(sums.data(), n, got.data());
            ASSERT_EQ(got, want) << k->name << ", " << n << " sums";
        }
    }
}

// The operations run the processor's best set unless the switch holds them to
// the portable one; the set they run was chosen so.
TEST(PixelKernels, ChosenSetFollowsProcessorAndSwitch) {
    // The order of preference: AVX2, then SSE2, then portable.
    const RstPixelKernels* best = rst_pixel_avx2_kernels()   ? rst_pixel_avx2_kernels()
                                  : rst_pixel_sse2_kernels() ? rst_pixel_sse2_kernels()
                                                             : &rst_pixel_portable_kernels();
    kv::test::for_each_portable_switch("RST_COLOR_PORTABLE", [&](bool forced) {
        // The sets are compared by address, so each accessor has to return the same object every
        // time. The choice has to be made anew on each call, or it would not follow the switch.
        EXPECT_EQ(&rst_pixel_choose_kernels(), forced ? &rst_pixel_portable_kernels() : best)
            << rst_pixel_choose_kernels().name;
    });
    EXPECT_EQ(&rst_pixel_kernels(), &rst_pixel_choose_kernels()) << rst_pixel_kernels().name;
}

// Run by the next test, once held to the portable kernels and once not: the
// filters and the threshold over pages.
TEST(PixelKernels, PagesChild) {
    // Without an output to write to this is an ordinary run of the suite, and there is nothing to
    // compare.
    if (kv::test::portable_child_output().empty()) {
        GTEST_SKIP() << "run by PortableSwitchKeepsThePagesBytes";
    }
    // The weights add up to 8192 - 8 * 512 = 4096, a gain of exactly 1, so flat areas keep their
    // value.
    const int32_t sharpen[9] = {-512, -512, -512, -512, 8192, -512, -512, -512, -512};
    std::vector<int32_t> wide(25, 100);
    wide[12] = 70000; // beyond 16 bits: the 32-bit products
    std::vector<uint8_t> bytes;
    for (int samples : {1, 3, 4}) {
        const kv::test::Raster page = kv::test::make_raster_page(301, 30, samples, 7);
        for (bool narrow : {true, false}) {
            RstKernel k;
            if (narrow) {
                k.set(3, 3, 1, 1, sharpen);
            } else {
                k.set(5, 5, 2, 2, wide.data());
            }
            RstNodePtr node(RstConvolutionFilter::create(kv::test::raster_reader(page), k));
            ASSERT_TRUE(node);
            const kv::test::Raster out = kv::test::drain(node.get());
            bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
        }
    }
    // 333 is 41 * 8 + 5, so every row ends in a partly filled byte.
    const kv::test::Raster gray = kv::test::make_raster_page(333, 30, 1, 9);
    RstNodePtr bits(RstConvertBits8To1Threshold::create(kv::test::raster_reader(gray), 128));
    ASSERT_TRUE(bits);
    const kv::test::Raster packed = kv::test::drain(bits.get());
    bytes.insert(bytes.end(), packed.bytes.begin(), packed.bytes.end());
    // The results of all pages go out as one sequence, in the order of the loops, so both runs
    // must produce them in the same order.
    kv::test::write_portable_child_output(rst_pixel_kernels().name, bytes);
}

TEST(PixelKernels, PortableSwitchKeepsThePagesBytes) {
    // The string has to stay equal to the suite and test name of the child above; renaming one
    // means renaming the other.
    kv::test::expect_same_bytes_held_portable("PixelKernels.PagesChild");
}

} // namespace
