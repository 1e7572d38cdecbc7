// The six context templates of the JBIG engine as one pixel loop per kind,
// shared by the encoder and the decoder. The loop walks a line a byte (eight
// pixels) at a time with sliding windows over the line above and the line two
// above, and hands each pixel's context to the coder:
//   bit = coder(context, bit of the line record)
// The encoder codes the bit it is given and returns it; the decoder ignores
// it and returns the bit it decoded. The returned bits are stored back into
// the line record a byte at a time, so after the loop the record holds the
// coded line either way.
//
// Kinds: 0 to 2 the two-line template, 3 to 5 the three-line template; 0 and 3
// with the AT pixel at its default place on the line above (x + 2), 1 and 4
// with it at x - tx on this line for tx up to 24 (taken from the window of
// the line being coded), 2 and 5 with it further left (read from the line).
#pragma once

#include <cstdint>

#include "imaging/bilevel/jbig_engine.h"

namespace rst_jbig_detail {

// The kind for the options byte and the AT offset in force.
inline uint8_t template_kind(uint8_t options, int tx) {
    uint8_t base = (options & RST_JBIG_LRLTWO) ? 0 : 3;
    return uint8_t(base + (tx == 0 ? 0 : tx <= 24 ? 1 : 2));
}

// Windows at the start of byte b: up = line above bytes b-1, b, b+1 (pixel
// 8b + k at bit 15 - k), up2 the same for the line two above, cur the last
// pixels of this line (pixel x - 1 in bit 0).
template <int Kind> struct Context {
    template <int K>
    static inline uint32_t at(uint32_t up, uint32_t up2, uint32_t cur, const uint8_t* line,
                              int64_t x, int tx) {
        uint32_t at_bit = 0;
        if constexpr (Kind == 1 || Kind == 4) {
            at_bit = (cur >> (tx - 1)) & 1;
        } else if constexpr (Kind == 2 || Kind == 5) {
            int64_t p = x - tx; // at least -127; the line's left margin is zero
            at_bit = (line[p >> 3] >> (7 - (p & 7))) & 1;
        }
        (void)line;
        (void)x;
        (void)tx;
        if constexpr (Kind == 0) {
            (void)up2;
            return (((up >> (13 - K)) & 0x3F) << 4) | (cur & 0xF);
        } else if constexpr (Kind <= 2) {
            (void)up2;
            return (((up >> (14 - K)) & 0x1F) << 5) | (at_bit << 4) | (cur & 0xF);
        } else if constexpr (Kind == 3) {
            return (((up2 >> (14 - K)) & 7) << 7) | (((up >> (13 - K)) & 0x1F) << 2) | (cur & 3);
        } else {
            return (((up2 >> (14 - K)) & 7) << 7) | (((up >> (14 - K)) & 0xF) << 3) |
                   (at_bit << 2) | (cur & 3);
        }
    }
    // The same for a pixel position only known at run time (the last,
    // partial byte of a line).
    static inline uint32_t at_runtime(int k, uint32_t up, uint32_t up2, uint32_t cur,
                                      const uint8_t* line, int64_t x, int tx) {
        switch (k) {
        case 0:
            return at<0>(up, up2, cur, line, x, tx);
        case 1:
            return at<1>(up, up2, cur, line, x, tx);
        case 2:
            return at<2>(up, up2, cur, line, x, tx);
        case 3:
            return at<3>(up, up2, cur, line, x, tx);
        case 4:
            return at<4>(up, up2, cur, line, x, tx);
        case 5:
            return at<5>(up, up2, cur, line, x, tx);
        default:
            return at<6>(up, up2, cur, line, x, tx);
        }
    }
};

// One line of one kind. `cur`, `up` and `up2` point at the pixels of their
// line records (the zero margins lie before them and behind the line).
template <int Kind, class Coder>
void code_line_kind(Coder& coder, uint8_t* cur, const uint8_t* up, const uint8_t* up2, uint32_t xd,
                    int tx) {
    using C = Context<Kind>;
    const uint32_t whole = xd >> 3;
    const uint32_t rest = xd & 7;
    uint32_t wu = (uint32_t(up[0]) << 8) | up[1];
    uint32_t wu2 = (uint32_t(up2[0]) << 8) | up2[1];
    uint32_t wc = 0;
    int64_t x = 0;
#define RST_JBIG_PIXEL(K)                                                                          \
    {                                                                                              \
        uint32_t cx = C::template at<K>(wu, wu2, wc, cur, x + K, tx);                              \
        wc = (wc << 1) | coder(cx, (in >> (7 - K)) & 1);                                           \
    }
    for (uint32_t b = 0; b < whole; ++b, x += 8) {
        uint32_t in = cur[b];
        RST_JBIG_PIXEL(0)
        RST_JBIG_PIXEL(1)
        RST_JBIG_PIXEL(2)
        RST_JBIG_PIXEL(3)
        RST_JBIG_PIXEL(4)
        RST_JBIG_PIXEL(5)
        RST_JBIG_PIXEL(6)
        RST_JBIG_PIXEL(7)
        cur[b] = uint8_t(wc);
        wu = (wu << 8) | up[b + 2];
        wu2 = (wu2 << 8) | up2[b + 2];
    }
#undef RST_JBIG_PIXEL
    if (rest) {
        uint32_t in = cur[whole];
        for (uint32_t k = 0; k < rest; ++k) {
            uint32_t cx = C::at_runtime(int(k), wu, wu2, wc, cur, x + k, tx);
            wc = (wc << 1) | coder(cx, (in >> (7 - k)) & 1);
        }
        cur[whole] = uint8_t(wc << (8 - rest));
    }
}

template <class Coder>
void code_line(Coder& coder, uint8_t kind, uint8_t* cur, const uint8_t* up, const uint8_t* up2,
               uint32_t xd, int tx) {
    switch (kind) {
    case 0:
        code_line_kind<0>(coder, cur, up, up2, xd, tx);
        break;
    case 1:
        code_line_kind<1>(coder, cur, up, up2, xd, tx);
        break;
    case 2:
        code_line_kind<2>(coder, cur, up, up2, xd, tx);
        break;
    case 3:
        code_line_kind<3>(coder, cur, up, up2, xd, tx);
        break;
    case 4:
        code_line_kind<4>(coder, cur, up, up2, xd, tx);
        break;
    default:
        code_line_kind<5>(coder, cur, up, up2, xd, tx);
        break;
    }
}

} // namespace rst_jbig_detail
