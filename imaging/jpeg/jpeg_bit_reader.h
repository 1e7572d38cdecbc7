// The JPEG decoder's bit reader over its input buffer, shared by the
// sequential and the progressive block decoders: topping the bit buffer up
// (zero bits past the end of the data, counted), taking bits, Huffman codes
// through the 8-bit look-ahead and the fast look-up, and what a block's
// result is once its bits are taken.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/jpeg/jpeg_decoder_impl.h"

namespace rst_jpeg_bits {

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
inline void fill_slow(RstJPEGEngine* e, RstJPEGDecoder* d) {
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

// A block decoder's copy of the bit buffer, held in locals through its loop
// (the stores into the block could otherwise be taken to change the
// decoder's copy) and brought in step with the decoder's around every call
// that uses that one.
struct LocalBits {
    uint64_t bits;
    int32_t nbits;

    explicit LocalBits(const RstJPEGDecoder* d) : bits(d->bits), nbits(d->nbits) {}
    void store(RstJPEGDecoder* d) const {
        d->bits = bits;
        d->nbits = nbits;
    }
    void load(const RstJPEGDecoder* d) {
        bits = d->bits;
        nbits = d->nbits;
    }
    // Below 32 bits, topped up as the decoder's buffer is.
    void top_up(RstJPEGEngine* e, RstJPEGDecoder* d) {
        if (nbits < 32) {
            store(d);
            fill(e, d);
            load(d);
        }
    }
    int32_t next_bit() {
        --nbits;
        return int32_t(bits >> nbits) & 1;
    }
};

} // namespace rst_jpeg_bits
