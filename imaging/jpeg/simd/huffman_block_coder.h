// The zigzag tables, the 64-bit bit writer and the unchecked coding loop of
// the Huffman coder, shared by its portable and vector entry points so that
// each inlines them into its own body.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/jpeg/jpeg_primitives.h"

namespace rst_jpeg_huffman {

// Natural (row-major) position of each zigzag index.
inline constexpr uint8_t kNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// For each row of a block and each pattern of non-zero columns in it, the
// zigzag indices of those coefficients as a mask.
struct ZigzagMasks {
    uint64_t row[8][256];
};

constexpr ZigzagMasks make_zigzag_masks() {
    ZigzagMasks t{};
    int zig_of[64] = {};
    for (int k = 0; k < 64; ++k) {
        zig_of[kNatural[k]] = k;
    }
    for (int r = 0; r < 8; ++r) {
        for (int m = 0; m < 256; ++m) {
            uint64_t z = 0;
            for (int c = 0; c < 8; ++c) {
                if (m & (1 << c)) {
                    z |= uint64_t{1} << zig_of[r * 8 + c];
                }
            }
            t.row[r][m] = z;
        }
    }
    return t;
}

inline constexpr ZigzagMasks kZigzagMasks = make_zigzag_masks();

// The wide writer keeps up to 64 pending bits and empties them eight bytes at
// a time, with one test for an 0xFF byte per word. Between blocks its state
// has the form of BitWriter's (pending bits right-aligned, fewer than 64), so
// the common flush empties it; BitWriter itself continues only from states of
// at most 32 pending bits, so one stream keeps to one writer.
struct WideWriter {
    uint64_t bits;
    int free; // room left in bits
    uint8_t* out;

    WideWriter(uint64_t pending, int count, uint8_t* dst)
        : bits(pending), free(64 - count), out(dst) {}

    inline void emit64(uint64_t w) {
        uint64_t inv = ~w;
        if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
            uint64_t be = __builtin_bswap64(w);
            std::memcpy(out, &be, 8);
            out += 8;
        } else {
            for (int i = 56; i >= 0; i -= 8) {
                uint8_t b = static_cast<uint8_t>(w >> i);
                *out++ = b;
                if (b == 0xFF) {
                    *out++ = 0;
                }
            }
        }
    }
    inline void put(uint32_t code, int length) {
        free -= length;
        if (free < 0) {
            // The top length + free bits of code complete the word; the rest
            // stays in bits (the bits above them are shifted out later).
            emit64((bits << (length + free)) | (code >> -free));
            free += 64;
            bits = code;
        } else {
            bits = (bits << length) | code;
        }
    }
    // Pending bits right-aligned and their count, below 64.
    inline int finish() {
        if (free == 0) {
            emit64(bits);
            free = 64;
        }
        int count = 64 - free;
        bits &= (uint64_t{1} << count) - 1;
        return count;
    }
};

// ZRL codes for each 16 zeros of a run of more than 15; run keeps the rest.
template <typename Writer>
inline void put_zero_runs(Writer& w, const RstJPEGHuffmanEncodeSpec* ac, int& run) {
    uint32_t zrl = ac->packed[0xF0];
    do {
        w.put(zrl >> 5, static_cast<int>(zrl & 31));
        run -= 16;
    } while (run > 15);
}

// Coefficients from a preparation that holds their sizes and extra bits.
struct PreparedCoefficients {
    const RstJPEGHuffmanBlockPrep* prep;
    inline bool get(int k, int& size, unsigned& extra) const {
        size = prep->size[k];
        extra = prep->extra[k];
        return true;
    }
};

// Coefficients read from the block in zigzag order; false above the
// baseline range.
struct BlockCoefficients {
    const int16_t* block;
    inline bool get(int k, int& size, unsigned& extra) const {
        int v = block[kNatural[k]];
        int sign = v >> 31;
        unsigned a = static_cast<unsigned>(v ^ sign) - static_cast<unsigned>(sign);
        size = 32 - __builtin_clz(a | 1);
        extra = static_cast<unsigned>(v + sign) & ((1u << size) - 1);
        return a <= 1023;
    }
};

// Codes a block whose non-zero coefficients (bit k for zigzag index k) are
// given: 1 when coded, -1 (nothing written) where the tables have gaps or a
// coefficient is beyond the baseline range, for the checked coder to code
// or refuse. With complete tables the loop needs no test per symbol.
template <typename Coefficients>
inline int code_fast(const int16_t block[64], uint64_t nonzero, const Coefficients& c, uint8_t* dst,
                     int32_t* pos, int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                     const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state) {
    int diff = block[0] - *dc_pred;
    unsigned adiff = static_cast<unsigned>(diff < 0 ? -diff : diff);
    int dc_size = adiff ? 32 - __builtin_clz(adiff) : 0;
    if (dc_size > 11 || dc->packed[dc_size] == 0 || !ac->ac_complete) {
        return -1;
    }
    WideWriter w(state->bits, state->count, dst + *pos);
    {
        uint32_t e = dc->packed[dc_size];
        unsigned extra = static_cast<unsigned>(diff < 0 ? diff - 1 : diff) & ((1u << dc_size) - 1);
        w.put((e >> 5) | extra, static_cast<int>(e & 31));
    }
    uint64_t m = nonzero & ~uint64_t{1};
    int last = 0;
    while (m) {
        int k = __builtin_ctzll(m);
        m &= m - 1;
        int run = k - last - 1;
        last = k;
        if (run > 15) {
            put_zero_runs(w, ac, run);
        }
        int size;
        unsigned extra;
        if (!c.get(k, size, extra)) {
            return -1;
        }
        uint32_t e = ac->packed[(run << 4) | size];
        w.put((e >> 5) | extra, static_cast<int>(e & 31));
    }
    if (last != 63) {
        uint32_t eob = ac->packed[0];
        w.put(eob >> 5, static_cast<int>(eob & 31));
    }
    state->count = w.finish();
    *pos = static_cast<int32_t>(w.out - dst);
    state->bits = w.bits;
    *dc_pred = block[0];
    return 1;
}

} // namespace rst_jpeg_huffman
