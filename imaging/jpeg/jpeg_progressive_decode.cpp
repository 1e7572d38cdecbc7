// The progressive block decoders of the JPEG decoder (DC and AC, first and
// refinement scans, coefficients kept quantised in the component's buffer)
// and the walk of every scan of a progressive frame over its MCUs or, in
// scans of one component, its blocks, with the restarts between them.
#include <algorithm>

#include "imaging/jpeg/jpeg_bit_reader.h"

using namespace rst_jpeg_bits;

namespace {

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

} // namespace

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

namespace {

// The corrections of a refinement block, once its last bit is taken (a
// correction changes nothing the decoding looks at): for each position of
// `corrected` in order, its bit from `taken` (the first taken highest).
// Without a branch on a bit, which is as likely 0 as 1: the magnitude grows
// by p1 where the bit is 1 and the value lacks p1 (so a positive value
// stays below 32768; a negative one is held at -32768).
inline void apply_corrections(int16_t* coef, const int* natural, uint64_t corrected, uint64_t taken,
                              int32_t p1) {
    for (int left = count_bits(corrected); corrected; corrected &= corrected - 1) {
        int16_t& v = coef[natural[__builtin_ctzll(corrected)]];
        const int32_t bit = int32_t(taken >> --left) & 1;
        const int32_t old = v;
        const int32_t sign = old >> 31;
        const int32_t grow = bit & int32_t((old & p1) == 0);
        v = int16_t(std::max(old + (((p1 ^ sign) - sign) & -grow), -32768));
    }
}

} // namespace

// A block of an AC refinement scan: correction bits for the values already
// in the band, zero runs, new values of magnitude 1 << Al, and end-of-band
// runs that go on correcting the values of the blocks they cover.
int rst_jpeg_dec_block_ac_refine(RstJPEGEngine* e, RstJPEGDecComponent* c, int16_t* coef,
                                 uint64_t* nonzero_map) {
    RstJPEGDecoder* d = e->decoder;
    const int p1 = 1 << d->al;
    const int se = d->se;
    const RstJPEGDecodeHuffman* ac = &d->tables.ac[c->ac_table];
    const uint64_t to_band_end = se == 63 ? ~0ull : (1ull << (se + 1)) - 1;
    if (exhausted(d)) {
        // Every bit of the data is taken, yet a block of an end-of-band run
        // with no value in its band takes none: a run may reach the last
        // blocks of a restart interval whose bits end on a byte boundary.
        if (d->eobrun == 0 || (*nonzero_map & to_band_end & (~0ull << d->ss))) {
            return d->data_available;
        }
        --d->eobrun;
        return RST_JPEG_OK;
    }
    // As in the sequential block, the bit buffer lives in locals. It is
    // topped up wherever walking the band position by position would have
    // topped it up (below 32 bits, before each position that follows a bit
    // taken), so that the input is read as far ahead as it always was.
    LocalBits b(d);
    // Which positions already hold a value, bit k for zig-zag position k:
    // the positions to correct and to skip are found from it, not by walking
    // the block, and a block with none in the band is never touched.
    const int* natural = rst_jpeg_natural_order();
    uint64_t nonzero = *nonzero_map;
    // Every value at positions from `from` on that `below` keeps takes one
    // correction bit, in order; they are gathered and applied at the end,
    // and while no top-up falls among them, a symbol's bits are taken at once.
    uint64_t corrected = 0; // positions that took a bit
    uint64_t taken = 0;     // their bits, the first taken highest
    auto correct = [&](int from, uint64_t below) {
        const uint64_t m = nonzero & below & (~0ull << from);
        if (!m) {
            return;
        }
        corrected |= m;
        const int n = count_bits(m);
        if (b.nbits - n >= 32) {
            b.nbits -= n;
            taken = taken << n | ((b.bits >> b.nbits) & ((uint64_t(1) << n) - 1));
            return;
        }
        for (uint64_t left = m; left; left &= left - 1) {
            taken = taken << 1 | uint64_t(b.next_bit());
            if (__builtin_ctzll(left) + 1 <= se) {
                b.top_up(e, d);
            }
        }
    };
    int k = d->ss;
    if (d->eobrun == 0) {
        for (; k <= se; ++k) {
            // 32 bits cover a code (16), its sign bit and an end-of-band run (14).
            b.top_up(e, d);
            b.store(d);
            int rs = decode(d, ac);
            b.nbits = d->nbits;
            if (rs < 0) {
                apply_corrections(coef, natural, corrected, taken, p1);
                return RST_JPEG_E_DATA;
            }
            int r = rs >> 4, s = rs & 15;
            int value = 0;
            if (s) {
                // Only magnitude 1 << Al is new in a refinement scan; its
                // sign bit taken without a branch.
                const int32_t negative = b.next_bit() - 1; // -1 for a negative value
                value = (p1 ^ negative) - negative;
            } else if (r != 15) {
                d->eobrun = 1 << r;
                if (r) {
                    b.top_up(e, d);
                    b.nbits -= r;
                    d->eobrun += int32_t(b.bits >> b.nbits) & ((1 << r) - 1);
                }
                break;
            }
            // The value goes to the zero position after r others (a run of 16
            // zeros passes 16), the values on the way corrected; with too
            // few zeros left in the band, every value is corrected and the
            // new one lands just past the band.
            const uint64_t zeros = ~nonzero & to_band_end & (~0ull << k);
            const int next = select_bit(zeros, r);
            const int at = next < 64 ? next : se + 1;
            b.top_up(e, d);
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
            b.top_up(e, d);
            correct(k, to_band_end);
        }
        --d->eobrun;
    }
    apply_corrections(coef, natural, corrected, taken, p1);
    *nonzero_map = nonzero;
    b.store(d);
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

int decode_scan(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    d->restart_count = 0;
    if (d->scan_count == 1) {
        RstJPEGDecComponent* c = &d->comp[d->scan_comp[0]];
        bool first = true;
        for (int by = 0; by < c->height_blocks; ++by) {
            for (int bx = 0; bx < c->width_blocks; ++bx) {
                int r = rst_jpeg_dec_count_restart(e, first);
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
            int r = rst_jpeg_dec_count_restart(e, first);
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

namespace {

// The segments after a scan up to the next scan's header, which it reads
// (1), or EOI (0): table and restart segments act, every other segment is
// passed over by its length. The first marker may lie after the rest of the
// scan's entropy-coded data, which the scanning reader passes.
int next_scan(RstJPEGEngine* e) {
    for (bool after_scan = true;; after_scan = false) {
        const int m = after_scan ? rst_jpeg_dec_marker_scan(e) : rst_jpeg_dec_marker_next(e);
        if (m < 0) {
            return m == RST_JPEG_E_IO ? RST_JPEG_E_DATA : m;
        }
        if (m == 0xD9) {
            return 0;
        }
        if (m == 0xDA) {
            const int r = rst_jpeg_dec_read_sos(e);
            return r == RST_JPEG_OK ? 1 : r;
        }
        int r = rst_jpeg_dec_read_table_segment(e, m);
        if (r == 0) {
            r = RST_JPEG_OK;
            if (rst_jpeg_dec_has_length(m)) {
                // A segment the data end inside ends the frame as data
                // that end before EOI do.
                r = rst_jpeg_dec_pass_segment(e);
                r = r == RST_JPEG_E_IO ? RST_JPEG_E_DATA : r;
            }
        }
        if (r != RST_JPEG_OK) {
            return r;
        }
    }
}

// The components of the scan just read that begin with it take the
// quantisation tables now in force.
int latch_scan_components(RstJPEGDecoder* d) {
    for (int i = 0; i < d->scan_count; ++i) {
        RstJPEGDecComponent* c = &d->comp[d->scan_comp[i]];
        if (!c->dequant_latched) {
            const int r = rst_jpeg_dec_latch_dequant(d, c);
            if (r != RST_JPEG_OK) {
                return r;
            }
        }
    }
    return RST_JPEG_OK;
}

} // namespace

int rst_jpeg_dec_progressive_scans(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    for (;;) {
        int r = latch_scan_components(d);
        if (r == RST_JPEG_OK) {
            r = decode_scan(e);
        }
        if (r != RST_JPEG_OK) {
            return r;
        }
        r = next_scan(e);
        if (r < 0) {
            return r;
        }
        if (r == 0) {
            // A component that no scan named still needs a table, as at the
            // start.
            for (int i = 0; i < d->components; ++i) {
                const RstJPEGDecComponent& c = d->comp[i];
                if (!c.dequant_latched && !d->tables.q_defined[c.tq]) {
                    return RST_JPEG_E_DATA;
                }
            }
            return RST_JPEG_OK;
        }
        rst_jpeg_dec_restart_hook(e);
    }
}
