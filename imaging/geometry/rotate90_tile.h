// The pixel move both quarter-turn forms share: a small tile of lines, each
// gathered from one column of the input. Kept small enough (rst_turn_tile
// lines and pixels) that its source rows, its destination lines and their
// address translations all stay in the first-level caches; walking a whole
// column instead would touch a new page of memory at every pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/geometry/rotate90_kernels.h"

// Asks for the `count` rows of `bytes` bytes from `from` on in steps of
// `step`, ahead of their use: rows far apart defeat the processor's own
// prefetching.
inline void rst_turn_prefetch(const uint8_t* from, ptrdiff_t step, int count, int bytes) {
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < bytes; b += 64) {
            __builtin_prefetch(from + b);
        }
        from += step;
    }
}

// Lines and pixels per tile.
inline constexpr int rst_turn_tile = 32;
// Output lines the whole-page form turns at a time: a column of input this
// wide is a whole number of cache lines for every pixel size, so each input
// byte is fetched from memory once.
inline constexpr int rst_turn_band = 64;
// Bytes a source buffer keeps past its last pixel: three-byte pixels move as
// four-byte words, the fourth byte read from beyond the pixel.
inline constexpr size_t rst_turn_slack = 1;

// Pixel i of line k (k < lines, i < count) goes from
// src + k * src_line + i * src_step to dst + k * dst_line + i * P: the
// portable form, the reference of every other.
template <int P>
inline void rst_turn_pixels_portable(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src,
                                     ptrdiff_t src_line, ptrdiff_t src_step, int lines, int count) {
    for (int k = 0; k < lines; ++k) {
        uint8_t* to = dst + k * dst_line;
        const uint8_t* from = src + k * src_line;
        for (int i = 0; i < count; ++i) {
            std::memcpy(to, from, P);
            to += P;
            from += src_step;
        }
    }
}

// Three-byte pixels as four-byte words: the fourth byte written lands on the
// next pixel of the same line, which is written right after; the last pixel
// of a line moves alone.
template <>
inline void rst_turn_pixels_portable<3>(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src,
                                        ptrdiff_t src_line, ptrdiff_t src_step, int lines,
                                        int count) {
    for (int k = 0; k < lines; ++k) {
        uint8_t* to = dst + k * dst_line;
        const uint8_t* from = src + k * src_line;
        int i = 0;
        for (; i + 1 < count; ++i) {
            uint32_t word;
            std::memcpy(&word, from, 4);
            std::memcpy(to, &word, 4);
            to += 3;
            from += src_step;
        }
        if (i < count) {
            std::memcpy(to, from, 3);
        }
    }
}

// The move the turns use: three-byte pixels through the processor's best
// kernel (rotate90_kernels.h), the others portably.
template <int P>
inline void rst_turn_pixels(uint8_t* dst, ptrdiff_t dst_line, const uint8_t* src,
                            ptrdiff_t src_line, ptrdiff_t src_step, int lines, int count) {
    if constexpr (P == 3) {
        rst_turn_kernels().turn3(dst, dst_line, src, src_line, src_step, lines, count);
    } else {
        rst_turn_pixels_portable<P>(dst, dst_line, src, src_line, src_step, lines, count);
    }
}
