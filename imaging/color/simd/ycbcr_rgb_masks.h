// What the vector forms of YCbCr to RGB share: the byte moves of four
// pixels in 32-bit lanes and of sixteen pixels in planes of bytes (one
// 128-bit lane's worth; the AVX2 form repeats them in both lanes) and the
// bias of the offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rst_ycbcr_simd {

// Lies above the products' rounding error and below the distance of every
// product that is not a half to the next half: the halves round up, the
// rest to nearest. Searched over every Cb and Cr, it holds from 2.5e-6 to
// 1.6e-5 with fused multiply-adds and from 8e-6 to 1.1e-5 with products and
// sums rounded apart; this serves both.
constexpr float kBias = 9.0e-6f;

// Asks for the line of RGB a kernel writes sixteen steps of 32 pixels ahead
// of its stores, past the line's end too (a page's next line, as a rule): a
// page of RGB is larger than the caches, and stores that miss wait on the
// memory one by one. A hint only, never a read.
inline void ask_ahead(const uint8_t* rgb) {
    constexpr uintptr_t kAhead = 1536;
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(rgb) + kAhead));
}

struct Masks {
    // Twelve bytes of four interleaved pixels into their lanes as Y, 0, Cb, Cr.
    alignas(16) std::array<uint8_t, 16> spread{};
    // The packs' bytes R0-3 G0-3 B0-3 as R, G, B of four pixels in the first
    // twelve bytes, the last four zero.
    alignas(16) std::array<uint8_t, 16> gather{};
    // Sixteen pixels' R, G and B bytes, each in a vector of its own, as their
    // 48 interleaved bytes: chunk k (16 bytes) of the result is the union of
    // channel c's bytes moved by interleave[3 * k + c].
    alignas(16) std::array<std::array<uint8_t, 16>, 9> interleave{};
    constexpr Masks() {
        for (size_t p = 0; p < 4; ++p) {
            spread[4 * p] = uint8_t(3 * p);
            spread[4 * p + 1] = 0x80;
            spread[4 * p + 2] = uint8_t(3 * p + 1);
            spread[4 * p + 3] = uint8_t(3 * p + 2);
        }
        for (size_t j = 0; j < 16; ++j) {
            gather[j] = 0x80;
        }
        for (size_t p = 0; p < 4; ++p) {
            for (size_t c = 0; c < 3; ++c) {
                gather[3 * p + c] = uint8_t(4 * c + p);
            }
        }
        for (size_t k = 0; k < 3; ++k) {
            for (size_t c = 0; c < 3; ++c) {
                for (size_t j = 0; j < 16; ++j) {
                    const size_t at = 16 * k + j;
                    interleave[3 * k + c][j] = at % 3 == c ? uint8_t(at / 3) : uint8_t(0x80);
                }
            }
        }
    }
};
inline constexpr Masks kMasks;

} // namespace rst_ycbcr_simd
