// The coding loop of a prepared block and the 64-bit bit writer it puts
// codes with, shared by the portable and the vector entry points so that
// each inlines them into its own body.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/jpeg/jpeg_primitives.h"

namespace rst_jpeg_huffman {

// The wide writer keeps up to 64 pending bits and empties them eight bytes at
// a time, with one test for an 0xFF byte per word. Between blocks its state is
// that of BitWriter (pending bits right-aligned, fewer than 64), so either
// writer continues and flushes what the other left.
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

} // namespace rst_jpeg_huffman

// Codes a prepared block: 1 when coded, -1 (nothing written) where the
// tables have gaps or the block is out of the baseline range, for the checked
// coder to code or refuse.
inline int rst_jpeg_huffman_code_prepared(const int16_t block[64],
                                          const RstJPEGHuffmanBlockPrep* prep, uint8_t* dst,
                                          int32_t* pos, int16_t* dc_pred,
                                          const RstJPEGHuffmanEncodeSpec* dc,
                                          const RstJPEGHuffmanEncodeSpec* ac,
                                          RstJPEGHuffmanState* state) {
    int diff = block[0] - *dc_pred;
    using rst_jpeg_huffman::WideWriter;
    unsigned adiff = static_cast<unsigned>(diff < 0 ? -diff : diff);
    int dc_size = adiff ? 32 - __builtin_clz(adiff) : 0;
    // Tables with gaps, and blocks beyond the baseline range, take the
    // checked path, which refuses what cannot be coded; the loop below then
    // needs no test per symbol.
    if (dc_size > 11 || dc->packed[dc_size] == 0 || !ac->ac_complete || prep->max_ac > 1023) {
        return -1;
    }
    WideWriter w(state->bits, state->count, dst + *pos);
    {
        uint32_t e = dc->packed[dc_size];
        unsigned extra = static_cast<unsigned>(diff < 0 ? diff - 1 : diff) & ((1u << dc_size) - 1);
        w.put((e >> 5) | extra, static_cast<int>(e & 31));
    }
    uint64_t m = prep->nonzero & ~uint64_t{1};
    int last = 0;
    while (m) {
        int k = __builtin_ctzll(m);
        m &= m - 1;
        int run = k - last - 1;
        last = k;
        if (run > 15) {
            uint32_t zrl = ac->packed[0xF0];
            do {
                w.put(zrl >> 5, static_cast<int>(zrl & 31));
                run -= 16;
            } while (run > 15);
        }
        uint32_t e = ac->packed[(run << 4) | prep->size[k]];
        w.put((e >> 5) | prep->extra[k], static_cast<int>(e & 31));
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
