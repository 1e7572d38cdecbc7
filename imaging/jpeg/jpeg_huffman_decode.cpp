// Entropy decoding of the JPEG decoder's sequential frames, and what every
// frame shares: scan headers and restarts.
#include "imaging/jpeg/jpeg_bit_reader.h"

using namespace rst_jpeg_bits;


namespace {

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

// The sequential block keeps the bit buffer in locals through its loop
// (the stores into the block could otherwise be taken to change it), the
// decoder's copy brought up to date around every call that uses it, with
// `window`: the unread bits at its top, so that the next look-up waits only
// for a shift of the previous one's bits (taking bits changes nbits and
// window, never `bits` itself).
inline uint64_t window_of(uint64_t bits, int32_t nbits) {
    return bits << (64 - nbits);
}

// An AC code that the fast look-up leaves out, and its value: RS, or -1 for
// a code that no length matches.
inline int slow_ac(RstJPEGDecoder* d, const RstJPEGDecodeHuffman* ac, uint64_t bits, int32_t& nbits,
                   uint64_t& window, int32_t* value) {
    d->bits = bits;
    d->nbits = nbits;
    const int rs = decode(d, ac);
    if (rs < 0) {
        return rs;
    }
    const int s = rs & 15;
    *value = s ? extend(get_bits(d, s), s) : 0;
    nbits = d->nbits;
    window = window_of(bits, nbits);
    return rs;
}

// Several AC coefficients of a block whose AC coefficients are dropped,
// passed over with one look-up where none of them would have run past the
// block. One by one, the buffer would have been topped up before the first
// code (of these, or the next of the block) that starts with fewer than 32
// bits left; so it is here, from the state of that moment (how far ahead
// the input is read decides where a restart marker is looked for). The
// zig-zag positions passed from k, 64 at the block's end, 0 where the
// look-up gives none.
inline int skip_codes(RstJPEGEngine* e, const RstJPEGSkipTable& ac_skip, int k, uint64_t& bits,
                      int32_t& nbits, uint64_t& window) {
    RstJPEGDecoder* d = e->decoder;
    const uint32_t skip = ac_skip[window >> (64 - RST_JPEG_SKIP_BITS)];
    const int passed = int(skip >> 5) & 127;
    if (!skip || k + passed > 64) {
        return 0;
    }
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
        window = window_of(bits, nbits);
    }
    return skip & 16 ? 64 : passed;
}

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
    // AC values have at most 15 bits and sign, so they fit the block as
    // they are.
    uint64_t bits = d->bits;
    int32_t nbits = d->nbits;
    uint64_t window = window_of(bits, nbits);
    for (int k = 1; k < 64; ++k) {
        if (nbits < 32) {
            d->bits = bits;
            d->nbits = nbits;
            fill(e, d);
            bits = d->bits;
            nbits = d->nbits;
            window = window_of(bits, nbits);
        }
        if (!Keep) {
            const int passed = skip_codes(e, *ac_skip, k, bits, nbits, window);
            if (passed == 64) {
                break;
            }
            if (passed) {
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
        int32_t v;
        const int rs = slow_ac(d, ac, bits, nbits, window, &v);
        if (rs < 0) {
            return RST_JPEG_E_DATA;
        }
        const int r = rs >> 4;
        if (rs & 15) {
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
