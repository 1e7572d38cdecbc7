// Entropy decoding of the JPEG decoder: the bit reader over the input
// buffer, Huffman decoding with an 8-bit look-ahead, the sequential block
// and the four progressive block decoders, scan headers and restarts.
#include <algorithm>
#include <cstring>

#include "imaging/jpeg/jpeg_decoder_impl.h"

namespace {

constexpr int kMarkerEnded = RST_JPEG_E_SCAN_END; // -9999
constexpr int kDataEnded = RST_JPEG_E_DATA;

inline int16_t sat16(int64_t v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

inline int32_t clamp_dc(int64_t v) {
    // Far beyond any valid DC value; keeps corrupt sums from overflowing.
    return static_cast<int32_t>(v < -(1 << 20) ? -(1 << 20) : v > (1 << 20) ? (1 << 20) : v);
}

// Tops the bit buffer up to more than 56 bits. Past the end of the data
// (a marker, or no more bytes) zero bits are supplied and counted.
void fill_slow(RstJPEGEngine* e, RstJPEGDecoder* d) {
    while (d->nbits <= 56) {
        if (d->data_available == 1) {
            int c = rst_jpeg_dec_byte(e);
            if (c == 0xFF) {
                int c2;
                do {
                    c2 = rst_jpeg_dec_byte(e);
                } while (c2 == 0xFF);
                if (c2 == 0) {
                    d->bits = d->bits << 8 | 0xFF;
                    d->nbits += 8;
                    continue;
                }
                if (c2 > 0) {
                    d->pending_marker = c2;
                    d->data_available = kMarkerEnded;
                } else {
                    d->data_available = kDataEnded;
                }
            } else if (c >= 0) {
                d->bits = d->bits << 8 | uint64_t(c);
                d->nbits += 8;
                continue;
            } else {
                d->data_available = kDataEnded;
            }
        }
        d->bits <<= 8;
        d->nbits += 8;
        d->padding += 8;
    }
}

inline void fill(RstJPEGEngine* e, RstJPEGDecoder* d) {
    // Fastest path: the next eight bytes hold no FF, so as many of them as
    // the buffer takes go in at once.
    if (d->data_available == 1 && d->fill - d->pos >= 8) {
        uint64_t word;
        std::memcpy(&word, d->buffer + d->pos, 8);
        word = __builtin_bswap64(word);
        const uint64_t inverse = ~word;
        if (((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) == 0) {
            const int n = (63 - d->nbits) >> 3;
            if (n > 0) {
                d->bits = d->bits << (8 * n) | word >> (64 - 8 * n);
                d->pos += n;
                d->nbits += 8 * n;
            }
            if (d->nbits >= 32) {
                return;
            }
        }
    }
    // Fast path: whole bytes straight from the buffer while no FF comes.
    while (d->nbits <= 56 && d->pos < d->fill && d->data_available == 1) {
        uint8_t c = d->buffer[d->pos];
        if (c == 0xFF) {
            break;
        }
        ++d->pos;
        d->bits = d->bits << 8 | c;
        d->nbits += 8;
    }
    if (d->nbits <= 56) {
        fill_slow(e, d);
    }
}

inline int32_t get_bits(RstJPEGDecoder* d, int n) {
    d->nbits -= n;
    return static_cast<int32_t>((d->bits >> d->nbits) & ((uint64_t(1) << n) - 1));
}

inline int32_t extend(int32_t v, int s) {
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

// A symbol, or -1 for a code no length matches. Needs 16 bits in the buffer.
inline int decode(RstJPEGDecoder* d, const RstJPEGDecodeHuffman* t) {
    const uint32_t p = static_cast<uint32_t>(d->bits >> (d->nbits - 8)) & 0xFF;
    const int len = t->la_length[p];
    if (len) {
        d->nbits -= len;
        return t->la_symbol[p];
    }
    int32_t code = get_bits(d, 8);
    for (int l = 9; l <= 16; ++l) {
        code = code << 1 | get_bits(d, 1);
        if (code <= t->maxcode[l]) {
            return t->values[(code + t->valoffset[l]) & 0xFF];
        }
    }
    return -1;
}

// The fast look-up's entry for the next bits (0: none fits them). Needs
// RST_JPEG_FAST_BITS bits in the buffer.
inline int32_t fast_entry(const RstJPEGDecoder* d, const RstJPEGDecodeHuffman* t) {
    return t->fast[(d->bits >> (d->nbits - RST_JPEG_FAST_BITS)) & ((1 << RST_JPEG_FAST_BITS) - 1)];
}

// A DC difference: from the fast look-up where its code and value fit it.
// Needs 16 bits in the buffer.
inline int dc_difference(RstJPEGDecoder* d, const RstJPEGDecodeHuffman* t, int32_t* diff) {
    const int32_t f = fast_entry(d, t);
    if (f) {
        d->nbits -= f & 15;
        *diff = f >> 8;
        return RST_JPEG_OK;
    }
    const int s = decode(d, t);
    if (s < 0) {
        return RST_JPEG_E_DATA;
    }
    *diff = s ? extend(get_bits(d, s), s) : 0;
    return RST_JPEG_OK;
}

// The block's result once its bits are taken: a block that needed bits past
// the end of the data failed (a marker there ends the scan normally).
inline int block_end(RstJPEGDecoder* d) {
    return d->padding > d->nbits ? d->data_available : RST_JPEG_OK;
}

// True when every real bit is used up, so that the next block can only
// decode from supplied zero bits.
inline bool exhausted(RstJPEGDecoder* d) {
    return d->data_available != 1 && d->padding >= d->nbits;
}

// Set bits of x.
inline int count_bits(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}

// Where bit j of byte b is the i-th set bit (from 0): kSelectInByte[i][b]
// is j, or 8 for a byte with i or fewer set bits.
struct SelectInByte {
    uint8_t at[8][256];
    constexpr SelectInByte() : at{} {
        for (int b = 0; b < 256; ++b) {
            int i = 0;
            for (int j = 0; j < 8; ++j) {
                if (b >> j & 1) {
                    at[i++][b] = uint8_t(j);
                }
            }
            for (; i < 8; ++i) {
                at[i][b] = 8;
            }
        }
    }
};
constexpr SelectInByte kSelectInByte;

// The index of the set bit of x that has r set bits below it (r below 16),
// or 64 or more when x has r or fewer: without a branch, from the running
// counts of x's bytes.
inline int select_bit(uint64_t x, int r) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    uint64_t c = x - ((x >> 1) & 0x5555555555555555ull);
    c = (c & 0x3333333333333333ull) + ((c >> 2) & 0x3333333333333333ull);
    c = (c + (c >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    const uint64_t sums = c * kOnes; // byte i: the set bits of bytes 0 to i
    const uint64_t rs = uint64_t(r) * kOnes;
    // A high bit in each byte whose running count is r or less (all below 128).
    const uint64_t at_most = (((rs | kHighs) - (sums & ~kHighs)) ^ sums ^ rs) & kHighs;
    const int bytes = int(((at_most >> 7) * kOnes) >> 56); // bytes wholly below the bit
    const int place = 8 * (bytes & 7);
    const int before = int(((sums << 8) >> place) & 0xFF);
    const int in_byte = kSelectInByte.at[(r - before) & 7][(x >> place) & 0xFF];
    return bytes == 8 ? 64 : place + in_byte;
}

int find_component(RstJPEGDecoder* d, int id) {
    int used = d->components >= 3 ? 3 : d->components;
    for (int i = 0; i < used; ++i) {
        if (d->comp[i].id == id) {
            return i;
        }
    }
    return -1;
}

} // namespace

int rst_jpeg_dec_read_sos(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    if (!d->frame_marker) {
        return RST_JPEG_E_DATA;
    }
    int length = rst_jpeg_dec_read16(e);
    int ns = length < 0 ? -1 : rst_jpeg_dec_byte(e);
    if (ns < 0) {
        return RST_JPEG_E_IO;
    }
    const bool progressive = d->frame_marker == 0xC2;
    if (ns < 1 || ns > 4 || length != 6 + 2 * ns) {
        return RST_JPEG_E_DATA;
    }
    if (!progressive && ns != d->components) {
        return RST_JPEG_E_DATA;
    }
    for (int i = 0; i < 4; ++i) {
        d->comp[i].in_scan = 0;
    }
    d->scan_count = 0;
    for (int i = 0; i < ns; ++i) {
        int cs = rst_jpeg_dec_byte(e);
        int tt = cs < 0 ? -1 : rst_jpeg_dec_byte(e);
        if (tt < 0) {
            return RST_JPEG_E_IO;
        }
        int c = find_component(d, cs);
        if (c < 0) {
            // A fourth component of a 4-component frame is never delivered.
            if (d->components > 3 && i == 3) {
                continue;
            }
            return RST_JPEG_E_DATA;
        }
        if (d->comp[c].in_scan) {
            return RST_JPEG_E_DATA;
        }
        d->comp[c].in_scan = 1;
        d->comp[c].dc_table = tt >> 4;
        d->comp[c].ac_table = tt & 15;
        d->scan_comp[d->scan_count++] = c;
    }
    int ss = rst_jpeg_dec_byte(e);
    int se = ss < 0 ? -1 : rst_jpeg_dec_byte(e);
    int a = se < 0 ? -1 : rst_jpeg_dec_byte(e);
    if (a < 0) {
        return RST_JPEG_E_IO;
    }
    if (progressive) {
        d->ss = ss;
        d->se = se;
        d->ah = a >> 4;
        d->al = a & 15;
        if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss > 0 && d->scan_count != 1) ||
            d->ah > 13 || d->al > 13) {
            return RST_JPEG_E_DATA;
        }
    } else {
        d->ss = 0;
        d->se = 63;
        d->ah = d->al = 0;
    }
    const bool needs_dc = !progressive || (d->ss == 0 && d->ah == 0);
    const bool needs_ac = !progressive || d->ss != 0;
    for (int i = 0; i < d->scan_count; ++i) {
        const RstJPEGDecComponent& c = d->comp[d->scan_comp[i]];
        if (needs_dc && !d->tables.dc[c.dc_table].defined) {
            return RST_JPEG_E_DATA;
        }
        if (needs_ac && !d->tables.ac[c.ac_table].defined) {
            return RST_JPEG_E_DATA;
        }
    }
    return RST_JPEG_OK;
}

void rst_jpeg_dec_restart_hook(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    d->bits = 0;
    d->nbits = 0;
    d->padding = 0;
    d->data_available = 1;
    d->eobrun = 0;
    for (int i = 0; i < 4; ++i) {
        d->comp[i].dc_pred = 0;
    }
}

void rst_jpeg_dec_align(RstJPEGDecoder* d) {
    d->nbits -= d->nbits & 7;
    for (int i = 0; i < 4; ++i) {
        d->comp[i].dc_pred = 0;
    }
}

int rst_jpeg_dec_restart_marker(RstJPEGEngine* e) {
    int m = rst_jpeg_dec_marker_strict(e);
    if (m < 0) {
        return m == RST_JPEG_E_IO ? RST_JPEG_E_DATA : m;
    }
    if ((m >= 0xD0 && m <= 0xD7) || m == 0xD9) {
        return RST_JPEG_OK;
    }
    if (m == 0xDC) {
        int len = rst_jpeg_dec_read16(e);
        int nl = len < 0 ? -1 : rst_jpeg_dec_read16(e);
        return nl < 0 ? RST_JPEG_E_IO : RST_JPEG_OK;
    }
    return RST_JPEG_E_DATA;
}

namespace {

// A sequential block; with Keep false its AC coefficients are decoded (to
// stay in step with the data) and dropped, and `coef` is not touched.
template <bool Keep>
inline int sequential_block(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef, int32_t* dc,
                            int* ac_seen) {
    RstJPEGDecoder* d = e->decoder;
    if (Keep) {
        // Two halves: GCC makes one 128-byte clear a string store, whose
        // start costs more than the eight vector stores it makes of these.
        std::memset(coef, 0, 32 * sizeof(int16_t));
        std::memset(coef + 32, 0, 32 * sizeof(int16_t));
    }
    *dc = 0;
    *ac_seen = 0;
    if (exhausted(d)) {
        return d->data_available;
    }
    const RstJPEGDecodeHuffman* dct = &d->tables.dc[c->dc_table];
    const RstJPEGDecodeHuffman* ac = &d->tables.ac[c->ac_table];
    const int* natural = rst_jpeg_natural_order();
    const RstJPEGSkipTable* ac_skip = c->ac_skip;
    if (d->nbits < 32) {
        fill(e, d);
    }
    int32_t diff;
    if (dc_difference(d, dct, &diff) != RST_JPEG_OK) {
        return RST_JPEG_E_DATA;
    }
    c->dc_pred = clamp_dc(int64_t(c->dc_pred) + diff);
    *dc = c->dc_pred;
    if (Keep) {
        coef[0] = sat16(c->dc_pred);
    }
    bool any_ac = false;
    // The bit buffer lives in locals through the loop (the stores into the
    // block could otherwise be taken to change it); the decoder's copy is
    // brought up to date around every call that uses it. AC values have at
    // most 15 bits and sign, so they fit the block as they are.
    // `window` holds the unread bits at its top, so that the next look-up
    // waits only for a shift of the previous one's bits (taking bits changes
    // nbits and window, never `bits` itself).
    uint64_t bits = d->bits;
    int32_t nbits = d->nbits;
    uint64_t window = bits << (64 - nbits);
    for (int k = 1; k < 64; ++k) {
        if (nbits < 32) {
            d->bits = bits;
            d->nbits = nbits;
            fill(e, d);
            bits = d->bits;
            nbits = d->nbits;
            window = bits << (64 - nbits);
        }
        if (!Keep) {
            // Several coefficients passed over at once where none of them
            // would have run past the block. One by one, the buffer would
            // have been topped up before the first code (of these, or the
            // next of the block) that starts with fewer than 32 bits left;
            // so it is here, from the state of that moment (how far ahead
            // the input is read decides where a restart marker is looked
            // for).
            const uint32_t skip = (*ac_skip)[window >> (64 - RST_JPEG_SKIP_BITS)];
            const int passed = int(skip >> 5) & 127;
            if (skip && k + passed <= 64) {
                const int used = int(skip & 15);
                if (nbits - used >= 32) {
                    nbits -= used;
                    window <<= used;
                } else {
                    const bool more = !(skip & 16) && k + passed < 64;
                    const uint64_t starts = uint64_t(skip >> 12) | uint64_t(more) << used;
                    const uint64_t late = starts & (~0ull << (nbits - 31));
                    const int at = late ? __builtin_ctzll(late) : used;
                    d->bits = bits;
                    d->nbits = nbits - at;
                    if (late) {
                        fill(e, d);
                    }
                    bits = d->bits;
                    nbits = d->nbits - (used - at);
                    window = bits << (64 - nbits);
                }
                if (skip & 16) {
                    break;
                }
                k += passed - 1;
                continue;
            }
        }
        // Most coefficients: code, run and value in one look-up.
        const int32_t f = ac->fast[window >> (64 - RST_JPEG_FAST_BITS)];
        if (f) {
            nbits -= f & 15;
            window <<= f & 15;
            if ((f & ~15) == 0) {
                break; // end of block
            }
            k += (f >> 4) & 15;
            if (k > 63) {
                break; // a corrupt run past the block: the value is dropped
            }
            if (Keep) {
                coef[natural[k]] = int16_t(f >> 8);
            }
            any_ac = true;
            continue;
        }
        d->bits = bits;
        d->nbits = nbits;
        int rs = decode(d, ac);
        if (rs < 0) {
            return RST_JPEG_E_DATA;
        }
        const int r = rs >> 4;
        const int s = rs & 15;
        int32_t v = s ? extend(get_bits(d, s), s) : 0;
        nbits = d->nbits;
        window = bits << (64 - nbits);
        if (s) {
            k += r;
            if (k > 63) {
                break; // a corrupt run past the block: the value is dropped
            }
            if (Keep) {
                coef[natural[k]] = int16_t(v);
            }
            any_ac = true;
        } else if (r == 15) {
            k += 15;
        } else {
            break;
        }
    }
    d->bits = bits;
    d->nbits = nbits;
    *ac_seen = any_ac;
    return block_end(d);
}

} // namespace

int rst_jpeg_dec_block(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef, int32_t* dc,
                       int* ac_seen) {
    return sequential_block<true>(e, c, coef, dc, ac_seen);
}

int rst_jpeg_dec_block_dc(RstJPEGEngine* e, RstJPEGDecComponent* c, int32_t* dc) {
    int ac_seen;
    return sequential_block<false>(e, c, nullptr, dc, &ac_seen);
}

int rst_jpeg_dec_block_dc_first(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef) {
    RstJPEGDecoder* d = e->decoder;
    if (exhausted(d)) {
        return d->data_available;
    }
    if (d->nbits < 32) {
        fill(e, d);
    }
    int32_t diff;
    if (dc_difference(d, &d->tables.dc[c->dc_table], &diff) != RST_JPEG_OK) {
        return RST_JPEG_E_DATA;
    }
    c->dc_pred = clamp_dc(int64_t(c->dc_pred) + diff);
    coef[0] = sat16(int64_t(c->dc_pred) * (int64_t(1) << d->al));
    return block_end(d);
}

int rst_jpeg_dec_block_dc_refine(RstJPEGEngine* e, int16_t* coef) {
    RstJPEGDecoder* d = e->decoder;
    if (exhausted(d)) {
        return d->data_available;
    }
    if (d->nbits < 32) {
        fill(e, d);
    }
    if (get_bits(d, 1)) {
        coef[0] = static_cast<int16_t>(coef[0] | (1 << d->al));
    }
    return block_end(d);
}

int rst_jpeg_dec_block_ac_first(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef,
                                uint64_t* nonzero) {
    RstJPEGDecoder* d = e->decoder;
    if (d->eobrun > 0) {
        --d->eobrun;
        return RST_JPEG_OK;
    }
    if (exhausted(d)) {
        return d->data_available;
    }
    const RstJPEGDecodeHuffman* ac = &d->tables.ac[c->ac_table];
    const int* natural = rst_jpeg_natural_order();
    for (int k = d->ss; k <= d->se; ++k) {
        if (d->nbits < 32) {
            fill(e, d);
        }
        const int32_t f = fast_entry(d, ac);
        if (f) {
            d->nbits -= f & 15;
            if ((f & ~15) == 0) {
                d->eobrun = 0; // end of this block only
                break;
            }
            k += (f >> 4) & 15;
            if (k > 63) {
                break;
            }
            coef[natural[k]] = sat16(int64_t(f >> 8) * (int64_t(1) << d->al));
            *nonzero |= 1ull << k;
            continue;
        }
        int rs = decode(d, ac);
        if (rs < 0) {
            return RST_JPEG_E_DATA;
        }
        int r = rs >> 4, s = rs & 15;
        if (s) {
            k += r;
            int32_t v = extend(get_bits(d, s), s);
            if (k > 63) {
                break;
            }
            coef[natural[k]] = sat16(int64_t(v) * (int64_t(1) << d->al));
            *nonzero |= 1ull << k;
        } else if (r == 15) {
            k += 15;
        } else {
            d->eobrun = (1 << r) - 1;
            if (r) {
                d->eobrun += get_bits(d, r);
            }
            break;
        }
    }
    return block_end(d);
}

int rst_jpeg_dec_block_ac_refine(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef,
                                 uint64_t* nonzero_map) {
    RstJPEGDecoder* d = e->decoder;
    const int p1 = 1 << d->al;
    const int se = d->se;
    const RstJPEGDecodeHuffman* ac = &d->tables.ac[c->ac_table];
    if (exhausted(d)) {
        return d->data_available;
    }
    // As in the sequential block, the bit buffer lives in locals and the
    // decoder's copy is brought up to date around the calls that use it.
    // The buffer is topped up wherever walking the band position by position
    // would have topped it up (below 32 bits, before each position that
    // follows a bit taken): how far ahead the input is read decides whether
    // a restart marker is met where it is expected, so that stays as it was.
    uint64_t bits = d->bits;
    int32_t nbits = d->nbits;
    auto top_up = [&] {
        if (nbits < 32) {
            d->bits = bits;
            d->nbits = nbits;
            fill(e, d);
            bits = d->bits;
            nbits = d->nbits;
        }
    };
    auto next_bit = [&] {
        --nbits;
        return int32_t(bits >> nbits) & 1;
    };
    // Which positions already hold a value, bit k for zig-zag position k:
    // the positions to correct and to skip are found from it, not by walking
    // the block, and a block with none in the band is never touched.
    const int* natural = rst_jpeg_natural_order();
    uint64_t nonzero = *nonzero_map;
    const uint64_t to_band_end = se == 63 ? ~0ull : (1ull << (se + 1)) - 1;
    // Every value at positions from `from` on that `below` keeps takes one
    // correction bit, in order. The bits are gathered and applied once the
    // block's last bit is taken (a correction changes nothing the decoding
    // looks at), in one loop rather than one per symbol; while no top-up
    // falls among them, a symbol's bits are taken at once.
    uint64_t corrected = 0; // positions that took a bit
    uint64_t taken = 0;     // their bits, the first taken highest
    auto correct = [&](int from, uint64_t below) {
        const uint64_t m = nonzero & below & (~0ull << from);
        if (!m) {
            return;
        }
        corrected |= m;
        const int n = count_bits(m);
        if (nbits - n >= 32) {
            nbits -= n;
            taken = taken << n | ((bits >> nbits) & ((uint64_t(1) << n) - 1));
            return;
        }
        for (uint64_t left = m; left; left &= left - 1) {
            taken = taken << 1 | uint64_t(next_bit());
            if (__builtin_ctzll(left) + 1 <= se) {
                top_up();
            }
        }
    };
    // Without a branch on a bit, which is as likely 0 as 1: the magnitude
    // grows by p1 where the bit is 1 and the value lacks p1 (so a positive
    // value stays below 32768; a negative one is held at -32768).
    auto apply_corrections = [&] {
        for (int left = count_bits(corrected); corrected; corrected &= corrected - 1) {
            int16_t& v = coef[natural[__builtin_ctzll(corrected)]];
            const int32_t bit = int32_t(taken >> --left) & 1;
            const int32_t old = v;
            const int32_t sign = old >> 31;
            const int32_t grow = bit & int32_t((old & p1) == 0);
            v = int16_t(std::max(old + (((p1 ^ sign) - sign) & -grow), -32768));
        }
    };
    int k = d->ss;
    if (d->eobrun == 0) {
        for (; k <= se; ++k) {
            // 32 bits cover a code (16), its sign bit and an end-of-band run (14).
            top_up();
            d->bits = bits;
            d->nbits = nbits;
            int rs = decode(d, ac);
            nbits = d->nbits;
            if (rs < 0) {
                apply_corrections();
                return RST_JPEG_E_DATA;
            }
            int r = rs >> 4, s = rs & 15;
            int value = 0;
            if (s) {
                // Only magnitude 1 << Al is new in a refinement scan; its
                // sign bit taken without a branch.
                const int32_t negative = next_bit() - 1; // -1 for a negative value
                value = (p1 ^ negative) - negative;
            } else if (r != 15) {
                d->eobrun = 1 << r;
                if (r) {
                    top_up();
                    nbits -= r;
                    d->eobrun += int32_t(bits >> nbits) & ((1 << r) - 1);
                }
                break;
            }
            // The value goes to the zero position after r others (a run of
            // 16 zeros passes 16), the values on the way corrected; with too
            // few zeros left in the band, every value is corrected and the
            // new one lands just past the band.
            const uint64_t zeros = ~nonzero & to_band_end & (~0ull << k);
            const int next = select_bit(zeros, r);
            const int at = next < 64 ? next : se + 1;
            top_up();
            correct(k, at == 64 ? ~0ull : (1ull << at) - 1);
            k = at;
            if (value && k <= 63) {
                coef[natural[k]] = static_cast<int16_t>(value);
                nonzero |= 1ull << k;
            }
        }
    }
    if (d->eobrun > 0) {
        if (k <= se) {
            top_up();
            correct(k, to_band_end);
        }
        --d->eobrun;
    }
    apply_corrections();
    *nonzero_map = nonzero;
    d->bits = bits;
    d->nbits = nbits;
    return block_end(d);
}

namespace {

// Block `index` of the component's buffer.
int decode_progressive_block(RstJPEGEngine* e, RstJPEGDecComponent* c, int64_t index) {
    RstJPEGDecoder* d = e->decoder;
    int16_t* coef = c->coefficients + index * 64;
    if (d->ss == 0) {
        return d->ah == 0 ? rst_jpeg_dec_block_dc_first(e, c, coef)
                          : rst_jpeg_dec_block_dc_refine(e, coef);
    }
    return d->ah == 0 ? rst_jpeg_dec_block_ac_first(e, c, coef, c->nonzero + index)
                      : rst_jpeg_dec_block_ac_refine(e, c, coef, c->nonzero + index);
}

// Restart processing before a unit (MCU or block) other than the first.
int count_restart(RstJPEGEngine* e, bool first) {
    RstJPEGDecoder* d = e->decoder;
    if (!d->restart_interval) {
        return RST_JPEG_OK;
    }
    if (!first && d->restart_count == d->restart_interval) {
        rst_jpeg_dec_restart_hook(e);
        int r = rst_jpeg_dec_restart_marker(e);
        if (r != RST_JPEG_OK) {
            return r;
        }
        d->restart_count = 0;
    }
    ++d->restart_count;
    return RST_JPEG_OK;
}

int decode_scan(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    d->restart_count = 0;
    if (d->scan_count == 1) {
        RstJPEGDecComponent* c = &d->comp[d->scan_comp[0]];
        bool first = true;
        for (int by = 0; by < c->height_blocks; ++by) {
            for (int bx = 0; bx < c->width_blocks; ++bx) {
                int r = count_restart(e, first);
                first = false;
                if (r != RST_JPEG_OK) {
                    return r;
                }
                r = decode_progressive_block(e, c, int64_t(by) * c->blocks_per_row + bx);
                if (r == kMarkerEnded) {
                    return RST_JPEG_OK;
                }
                if (r < 0) {
                    return r;
                }
            }
        }
        return RST_JPEG_OK;
    }
    bool first = true;
    for (int my = 0; my < d->mcu_rows; ++my) {
        for (int mx = 0; mx < d->mcus_per_row; ++mx) {
            int r = count_restart(e, first);
            first = false;
            if (r != RST_JPEG_OK) {
                return r;
            }
            for (int i = 0; i < d->scan_count; ++i) {
                RstJPEGDecComponent* c = &d->comp[d->scan_comp[i]];
                for (int v = 0; v < c->v; ++v) {
                    for (int h = 0; h < c->h; ++h) {
                        int64_t bx = int64_t(mx) * c->h + h;
                        int64_t by = int64_t(my) * c->v + v;
                        r = decode_progressive_block(e, c, by * c->blocks_per_row + bx);
                        if (r == kMarkerEnded) {
                            return RST_JPEG_OK;
                        }
                        if (r < 0) {
                            return r;
                        }
                    }
                }
            }
        }
    }
    return RST_JPEG_OK;
}

} // namespace

int rst_jpeg_dec_progressive_scans(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    for (;;) {
        int r = decode_scan(e);
        if (r != RST_JPEG_OK) {
            return r;
        }
        // The next scan: tables may change between scans.
        for (;;) {
            int m = rst_jpeg_dec_marker_scan(e);
            if (m < 0) {
                return m == RST_JPEG_E_IO ? RST_JPEG_E_DATA : m;
            }
            if (m == 0xD9) {
                return RST_JPEG_OK;
            }
            if (m == 0xC4) {
                r = rst_jpeg_dec_read_dht(e);
            } else if (m == 0xDD) {
                r = rst_jpeg_dec_read_dri(e);
            } else if (m == 0xDA) {
                r = rst_jpeg_dec_read_sos(e);
                if (r == RST_JPEG_OK) {
                    rst_jpeg_dec_restart_hook(e);
                    break;
                }
            } else {
                continue;
            }
            if (r != RST_JPEG_OK) {
                return r;
            }
        }
        (void)d;
    }
}
