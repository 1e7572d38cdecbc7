// Baseline Huffman coding of quantised blocks (T.81 F.1.2) with the byte
// stuffing of entropy-coded data: every 0xFF byte is followed by 0x00.
#include <cstring>

#include "imaging/jpeg/jpeg_primitives.h"
#include "imaging/jpeg/simd/huffman_block_coder.h"
#include "imaging/jpeg/simd/zigzag_mask_sse2.h"

namespace {

using rst_jpeg_huffman::WideWriter;

using rst_jpeg_huffman::kNatural;
using rst_jpeg_huffman::kZigzagMasks;

// Number of bits of a magnitude (the SSSS category).
inline int category(unsigned a) {
    // The zero test is needed because __builtin_clz has no defined result for 0. A magnitude of 5
    // (binary 101) gives 3.
    return a ? 32 - __builtin_clz(a) : 0;
}

// The bit writer keeps at most 63 pending bits and empties four bytes at a
// time once more than 32 are waiting; a word without an 0xFF byte is stored
// in one go.
struct BitWriter {
    // Pending bits are right-aligned: the low `count` bits are valid, and the oldest is the
    // highest of them.
    uint64_t bits;
    int count;
    uint8_t* out;

    BitWriter(uint64_t pending, int n, uint8_t* dst) : bits(pending), count(n), out(dst) {}
    inline int finish() { return count; }

    // Writes out whole bytes, oldest first, and leaves at most 7 bits pending. The final mask
    // drops the bits already written, so that later shifts in put() do not carry them along.
    inline void emit_bytes() {
        while (count >= 8) {
            count -= 8;
            uint8_t b = static_cast<uint8_t>(bits >> count);
            *out++ = b;
            if (b == 0xFF) {
                *out++ = 0;
            }
        }
        bits &= (uint64_t{1} << count) - 1;
    }
    // Needs at least 32 pending bits and takes the oldest 32. A 0xFF byte in w is a zero byte in
    // inv, which the subtract-and-mask test detects: w = 0x12FF3456 gives inv = 0xED00CBA9 and a
    // test value of 0x00800000, so the slower path that stuffs bytes is taken.
    inline void emit_word() {
        uint32_t w = static_cast<uint32_t>(bits >> (count - 32));
        uint32_t inv = ~w;
        if (((inv - 0x01010101u) & ~inv & 0x80808080u) == 0) {
            // The swap puts the oldest byte at the lowest address on a little-endian machine.
            uint32_t be = __builtin_bswap32(w);
            std::memcpy(out, &be, 4);
            out += 4;
            count -= 32;
            bits &= (uint64_t{1} << count) - 1;
        } else {
            emit_bytes();
        }
    }
    // `code` must have no bits set above `length`, or it would corrupt bits already pending. The
    // longest put here is a 16-bit code with 11 extra bits, so starting from at most 32 pending
    // bits the buffer reaches 59 at most, and at most 32 remain afterwards.
    inline void put(uint32_t code, int length) {
        bits = (bits << length) | code;
        count += length;
        if (count > 32) {
            emit_word();
        }
    }
};

// Bit k set where the coefficient of zigzag index k is not 0: the portable
// form, for the portable coder.
inline uint64_t zigzag_nonzero_mask(const int16_t* block) {
    const rst_jpeg_huffman::ZigzagMasks& t = kZigzagMasks;
    uint64_t z = 0;
    // Each row's eight flags index a table that scatters them to their zigzag positions. A nonzero
    // block[8], for example, is row 1 with m = 1 and sets bit 2.
    for (int r = 0; r < 8; ++r) {
        unsigned m = 0;
        for (int c = 0; c < 8; ++c) {
            m |= static_cast<unsigned>(block[r * 8 + c] != 0) << c;
        }
        z |= t.row[r][m];
    }
    return z;
}

// The coder of the vector kernel sets takes the SSE2 form where the build
// targets SSE2 (every x86-64).
#if defined(__SSE2__)
constexpr uint64_t (*kWideNonzeroMask)(const int16_t*) = rst_jpeg_huffman::zigzag_nonzero_mask_sse2;
#else
constexpr uint64_t (*kWideNonzeroMask)(const int16_t*) = zigzag_nonzero_mask;
#endif

} // namespace

// Builds the code tables from the number of codes per length and the symbols in code order.
// Returns 1, or -2 for an invalid table, in which case the spec may be partly filled. After the
// clearing, a length of 0 means that the symbol has no code.
int rst_jpeg_huffman_spec_init(RstJPEGHuffmanEncodeSpec* spec, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space) {
    std::memset(spec, 0, sizeof *spec);
    if (symbol_space <= 0 || symbol_space > 256) {
        return -2;
    }
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        total += counts[i];
    }
    // Checked before any symbol is read, so `values` needs to hold no more than symbol_space
    // entries.
    if (total > symbol_space) {
        return -2;
    }
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i, ++k) {
            unsigned v = values[k];
            if (v >= static_cast<unsigned>(symbol_space)) {
                return -2;
            }
            spec->code[v] = static_cast<uint16_t>(code);
            spec->length[v] = static_cast<uint8_t>(len);
            ++code;
        }
        // Codes of one length must fit into that many bits.
        if (code > (1u << len)) {
            return -2;
        }
        // The next length continues from the following code with a zero appended: after 00 and 01
        // at length 2, code is 2, and length 3 starts at 100.
        code <<= 1;
    }
    for (int sym = 0; sym < 256; ++sym) {
        int size = sym & 15;
        if (spec->length[sym] != 0 && size <= 11) {
            // The low five bits hold the total length of code and extra bits, at most 27; above
            // them is the code, shifted to leave room for the extra bits. Code 101 for symbol 0x02
            // gives (5 << 2) << 5 | 5 = 645. Zero can only mean that there is no entry.
            spec->packed[sym] = (static_cast<uint32_t>(spec->code[sym]) << size) << 5 |
                                static_cast<uint32_t>(spec->length[sym] + size);
        }
    }
    spec->dc_complete = 1;
    for (int size = 0; size <= 11; ++size) {
        spec->dc_complete &= spec->packed[size] != 0;
    }
    // Completeness requires the end-of-block code, the code for 16 zeros, and every run paired
    // with sizes 1 to 10.
    spec->ac_complete = spec->packed[0x00] != 0 && spec->packed[0xF0] != 0;
    for (int run = 0; run < 16; ++run) {
        for (int size = 1; size <= 10; ++size) {
            spec->ac_complete &= spec->packed[run << 4 | size] != 0;
        }
    }
    return 1;
}

void rst_jpeg_huffman_state_init(RstJPEGHuffmanState* state) {
    state->bits = 0;
    state->count = 0;
}

namespace {

// Returns 1 when the block is coded and 0 when a value or symbol cannot be. There is no bounds
// check on dst, and bytes beyond *pos may be overwritten even when the block is refused.
template <typename Writer, uint64_t (*NonzeroMask)(const int16_t*)>
int code_block(const int16_t block[64], uint8_t* dst, int32_t* pos, int16_t* dc_pred,
               const RstJPEGHuffmanEncodeSpec* dc, const RstJPEGHuffmanEncodeSpec* ac,
               RstJPEGHuffmanState* state) {
    // The state and position change only once the whole block is coded, so a
    // refused block leaves no trace.
    int diff = block[0] - *dc_pred;
    unsigned adiff = static_cast<unsigned>(diff < 0 ? -diff : diff);
    int dc_size = category(adiff);
    if (dc_size > 11 || dc->length[dc_size] == 0) {
        return 0;
    }
    // Bit 0 is cleared because the DC coefficient is coded separately, as a difference.
    uint64_t nonzero = NonzeroMask(block) & ~uint64_t{1};
    Writer w(state->bits, state->count, dst + *pos);
    {
        // Negative values send the low bits of diff - 1: for -5 the size is 3 and the bits are
        // 010, while +5 sends 101.
        unsigned extra = static_cast<unsigned>(diff < 0 ? diff - 1 : diff) & ((1u << dc_size) - 1);
        w.put((static_cast<uint32_t>(dc->code[dc_size]) << dc_size) | extra,
              dc->length[dc_size] + dc_size);
    }
    int last = 0;
    uint64_t m = nonzero;
    while (m) {
        int k = __builtin_ctzll(m);
        m &= m - 1;
        // The run counts zeros since the last coded index. From last = 0 to k = 20 it is 19, sent
        // as one 0xF0 code for 16 zeros and then a run of 3.
        int run = k - last - 1;
        while (run > 15) {
            if (ac->length[0xF0] == 0) {
                return 0;
            }
            w.put(ac->code[0xF0], ac->length[0xF0]);
            run -= 16;
        }
        int v = block[kNatural[k]];
        unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
        if (a > 1023) {
            return 0;
        }
        int size = category(a);
        int sym = (run << 4) | size;
        if (ac->length[sym] == 0) {
            return 0;
        }
        unsigned extra = static_cast<unsigned>(v < 0 ? v - 1 : v) & ((1u << size) - 1);
        w.put((static_cast<uint32_t>(ac->code[sym]) << size) | extra, ac->length[sym] + size);
        last = k;
    }
    // A block whose last nonzero coefficient is at index 63 is already full and takes no
    // end-of-block code.
    if (last != 63) {
        if (ac->length[0] == 0) {
            return 0;
        }
        w.put(ac->code[0], ac->length[0]);
    }
    state->count = w.finish();
    *pos = static_cast<int32_t>(w.out - dst);
    state->bits = w.bits;
    *dc_pred = block[0];
    return 1;
}

} // namespace

int rst_jpeg_encode_huffman8x8(const int16_t block[64], uint8_t* dst, int32_t* pos,
                               int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                               const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state) {
    return code_block<BitWriter, zigzag_nonzero_mask>(block, dst, pos, dc_pred, dc, ac, state);
}

int rst_jpeg_encode_huffman8x8_wide(const int16_t block[64], uint8_t* dst, int32_t* pos,
                                    int16_t* dc_pred, const RstJPEGHuffmanEncodeSpec* dc,
                                    const RstJPEGHuffmanEncodeSpec* ac,
                                    RstJPEGHuffmanState* state) {
    return code_block<WideWriter, kWideNonzeroMask>(block, dst, pos, dc_pred, dc, ac, state);
}

// Computes what needs neither Huffman tables nor the DC predictor. Entry 0 therefore describes the
// DC value itself, not its difference, and max_ac leaves it out.
void rst_jpeg_huffman_prepare(const int16_t block[64], RstJPEGHuffmanBlockPrep* prep) {
    uint64_t nonzero = 0;
    uint32_t max_ac = 0;
    for (int k = 0; k < 64; ++k) {
        int v = block[kNatural[k]];
        unsigned a = static_cast<unsigned>(v < 0 ? -v : v);
        int size = category(a);
        prep->size[k] = static_cast<uint16_t>(size);
        prep->extra[k] =
            static_cast<uint16_t>(static_cast<unsigned>(v < 0 ? v - 1 : v) & ((1u << size) - 1));
        nonzero |= static_cast<uint64_t>(a != 0) << k;
        if (k > 0 && a > max_ac) {
            max_ac = a;
        }
    }
    prep->nonzero = nonzero;
    prep->max_ac = max_ac;
    prep->sizes = 1;
}

// `prep` must describe this same block. A negative r means the fast coder did not settle the
// result, so the general coder runs; with max_ac above 1023 that coder refuses the block and
// returns 0.
int rst_jpeg_encode_huffman_prepared(const int16_t block[64], const RstJPEGHuffmanBlockPrep* prep,
                                     uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                                     const RstJPEGHuffmanEncodeSpec* dc,
                                     const RstJPEGHuffmanEncodeSpec* ac,
                                     RstJPEGHuffmanState* state) {
    int r = -1;
    if (prep->sizes) {
        if (prep->max_ac <= 1023) {
            r = rst_jpeg_huffman::code_fast(block, prep->nonzero,
                                            rst_jpeg_huffman::PreparedCoefficients{prep}, dst, pos,
                                            dc_pred, dc, ac, state);
        }
    } else {
        r = rst_jpeg_huffman::code_fast(block, prep->nonzero,
                                        rst_jpeg_huffman::BlockCoefficients{block}, dst, pos,
                                        dc_pred, dc, ac, state);
    }
    return r >= 0 ? r : rst_jpeg_encode_huffman8x8_wide(block, dst, pos, dc_pred, dc, ac, state);
}

void rst_jpeg_encode_huffman_flush(uint8_t* dst, int32_t* pos, RstJPEGHuffmanState* state) {
    BitWriter w{state->bits, state->count, dst + *pos};
    w.emit_bytes();
    // The last partial byte is filled with ones: pending 101 becomes 0xBF. Going through
    // emit_bytes again stuffs a zero if the padded byte is 0xFF.
    if (w.count > 0) {
        int pad = 8 - w.count;
        w.bits = (w.bits << pad) | ((1u << pad) - 1);
        w.count = 8;
        w.emit_bytes();
    }
    *pos = static_cast<int32_t>(w.out - dst);
    state->bits = 0;
    state->count = 0;
}
