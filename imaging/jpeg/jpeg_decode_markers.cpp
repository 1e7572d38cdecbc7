// The JPEG decoder's marker segments: the walk over the header segments up
// to the first scan, and the frame, Huffman and quantisation tables, restart
// interval, DNL and the JFIF and G3FAX application segments.
#include <cstring>

#include "imaging/jpeg/jpeg_decoder_impl.h"

namespace {

// Skips what remains of a segment, turning a skip that fails into an I/O error; zero or less left
// is a success.
int skip_rest(RstJPEGEngine* e, int32_t left) {
    return left > 0 && rst_jpeg_dec_skip(e, left) != 1 ? RST_JPEG_E_IO : RST_JPEG_OK;
}

int read_frame(RstJPEGEngine* e, int marker) {
    RstJPEGDecoder* d = e->decoder;
    // All five fields are read before any is checked: once the input has ended, the byte reader
    // keeps returning -1, so one test afterwards catches a cut at any point.
    int length = rst_jpeg_dec_read16(e);
    int precision = rst_jpeg_dec_byte(e);
    int height = rst_jpeg_dec_read16(e);
    int width = rst_jpeg_dec_read16(e);
    int nf = rst_jpeg_dec_byte(e);
    if (length < 0 || precision < 0 || height < 0 || width < 0 || nf < 0) {
        return RST_JPEG_E_IO;
    }
    if (precision != 8) {
        return RST_JPEG_E_DATA;
    }
    if (nf > 4) {
        return RST_JPEG_E_MARKER;
    }
    // The component records are sized for the standard length.
    if (nf == 0 || length != 8 + 3 * nf || width == 0) {
        return RST_JPEG_E_DATA;
    }
    d->frame_marker = marker;
    d->width = width;
    d->height = height;
    d->components = nf;
    // Rebuilds the segment's bytes from its length field on: 8 fixed bytes and 3 for each of up to
    // 4 components make the 20.
    uint8_t copy[20] = {};
    copy[0] = uint8_t(length >> 8);
    copy[1] = uint8_t(length);
    copy[2] = uint8_t(precision);
    copy[3] = uint8_t(height >> 8);
    copy[4] = uint8_t(height);
    copy[5] = uint8_t(width >> 8);
    copy[6] = uint8_t(width);
    copy[7] = uint8_t(nf);
    d->hmax = d->vmax = 1;
    for (int i = 0; i < nf; ++i) {
        int id = rst_jpeg_dec_byte(e);
        int hv = rst_jpeg_dec_byte(e);
        int tq = rst_jpeg_dec_byte(e);
        if (id < 0 || hv < 0 || tq < 0) {
            return RST_JPEG_E_IO;
        }
        int h = hv >> 4, v = hv & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4 || tq >= RST_JPEG_MAX_TABLES) {
            return RST_JPEG_E_DATA;
        }
        if (8 + i * 3 + 2 < 20) {
            copy[8 + i * 3] = uint8_t(id);
            copy[9 + i * 3] = uint8_t(hv);
            copy[10 + i * 3] = uint8_t(tq);
        }
        RstJPEGDecComponent& c = d->comp[i];
        std::memset(&c, 0, sizeof c);
        c.id = id;
        c.h = h;
        c.v = v;
        c.tq = tq;
    }
    std::memcpy(d->frame_copy, copy, sizeof copy);
    // With one or two components only the first sets the maximum sampling, and a fourth component
    // is left out of it. For factors 2x2, 1x1 and 1x1, hmax and vmax are 2, the first component's
    // divisors are 1 and the others' are 2. Components not counted here keep the zero divisors
    // from the memset.
    int used = nf >= 3 ? 3 : 1;
    for (int i = 0; i < used; ++i) {
        d->hmax = d->comp[i].h > d->hmax ? d->comp[i].h : d->hmax;
        d->vmax = d->comp[i].v > d->vmax ? d->comp[i].v : d->vmax;
    }
    for (int i = 0; i < used; ++i) {
        d->comp[i].hdiv = d->hmax / d->comp[i].h;
        d->comp[i].vdiv = d->vmax / d->comp[i].v;
    }
    // Height 0 means that a DNL segment after the first scan gives it. The search runs now, with
    // the component records already read, and returns the input to this point so that the header
    // walk can go on.
    if (height == 0) {
        return rst_jpeg_dec_read_dnl(e);
    }
    return RST_JPEG_OK;
}

bool rgb_coded(const RstJPEGDecoder* d) {
    const int ids[3] = {d->comp[0].id, d->comp[1].id, d->comp[2].id};
    // The component count is tested first, since the three ids mean something only for a
    // three-component frame. An adobe_transform of -1 stands for no Adobe segment.
    return d->components == 3 &&
           rst_jpeg_rgb_coded(d->saw_jfif != 0, d->saw_adobe ? d->adobe_transform : -1, ids);
}

} // namespace

bool rst_jpeg_rgb_coded(bool jfif, int adobe_transform, const int ids[3]) {
    // The order sets the precedence: a JFIF segment rules RGB out whatever else is there, then the
    // Adobe transform byte decides, and the ids count only when neither segment was seen.
    if (jfif) {
        return false;
    }
    if (adobe_transform >= 0) {
        return adobe_transform == 0;
    }
    return ids[0] == 'R' && ids[1] == 'G' && ids[2] == 'B';
}

int rst_jpeg_dec_read_headers(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    // Walks the segments until a scan header has been read. A stream that reaches its end marker
    // before any scan also returns RST_JPEG_OK, but with image_kind still 0, which is how the two
    // can be told apart.
    d->restart_interval = d->restart_count = 0;
    d->image_kind = 0;
    int a = rst_jpeg_dec_byte(e);
    if (a < 0) {
        return RST_JPEG_E_IO;
    }
    // A first byte other than FF leaves b at 0, so a one-byte file of another kind is reported as
    // not JPEG, while a lone FF is reported as cut off.
    int b = a == 0xFF ? rst_jpeg_dec_byte(e) : 0;
    if (b < 0) {
        return RST_JPEG_E_IO;
    }
    if (a != 0xFF || b != 0xD8) {
        return RST_JPEG_E_NOT_JPEG;
    }
    d->last_marker = 0xD8;
    for (;;) {
        // Stray bytes between segments are tolerated, because this finder falls back to scanning
        // when the strict one fails.
        const int m = rst_jpeg_dec_marker_next(e);
        if (m < 0) {
            return m;
        }
        int r = RST_JPEG_OK;
        switch (m) {
        // Baseline (C0) and progressive (C2) frames are taken; the other frame types fall to the
        // default case and end in RST_JPEG_E_MARKER.
        case 0xC0:
        case 0xC2:
            r = read_frame(e, m);
            break;
        case 0xC4:
        case 0xDB:
        case 0xDD:
            r = rst_jpeg_dec_read_table_segment(e, m);
            break;
        case 0xDA:
            r = rst_jpeg_dec_read_sos(e);
            if (r <= 0) {
                return r;
            }
            // With neither application segment recognised, the stream is treated as JFIF. The
            // choice of colour below relies on marker_kind: a G3FAX stream is LSTAR or ITULAB,
            // anything else is gray, RGB or YCbCr.
            if (d->marker_kind == 0) {
                d->marker_kind = RST_JPEG_FOUND_JFIF;
            }
            if (d->components == 1) {
                d->image_kind = d->marker_kind == RST_JPEG_FOUND_G3FAX ? RST_JPEG_KIND_LSTAR
                                                                       : RST_JPEG_KIND_GRAY;
            } else if (d->marker_kind == RST_JPEG_FOUND_G3FAX) {
                d->image_kind = RST_JPEG_KIND_ITULAB;
            } else {
                d->image_kind = rgb_coded(d) ? RST_JPEG_KIND_RGB : RST_JPEG_KIND_YCBCR;
            }
            // Both output fields must be set before luminance_only is cleared below: for RGB the
            // caller still gets one gray sample per pixel although three components are decoded.
            d->output_kind = d->luminance_only ? RST_JPEG_KIND_GRAY : d->image_kind;
            d->output_samples = d->luminance_only ? 1 : d->components;
            if (d->luminance_only && d->image_kind == RST_JPEG_KIND_RGB) {
                // No component of RGB is the luminance: all three are
                // decoded and each line's luminance worked out of them.
                d->luminance_only = 0;
                d->luma_of_rgb = 1;
            }
            return RST_JPEG_OK;
        case 0xE0:
        case 0xE1:
            // The hook is given 0 for E0 and 1 for E1 and takes the place of the pass over the
            // segment, so reading the segment's bytes is left to it. A result of zero or less from
            // it ends the walk.
            if (e->marker_hook) {
                r = e->marker_hook(e->user, m - 0xE0);
            } else {
                r = rst_jpeg_dec_pass_segment(e);
            }
            break;
        case 0xD9:
            return RST_JPEG_OK;
        case 0xEE: {
            // Adobe's segment: its transform byte says whether three
            // components are YCbCr (1) or RGB (0).
            uint8_t head[12];
            int32_t got = 0;
            r = rst_jpeg_dec_pass_segment(e, head, int32_t(sizeof head), &got);
            // The transform byte is the last of the 12, so a shorter segment is passed over
            // without effect, as is one with another name.
            if (r == RST_JPEG_OK && got == 12 && std::memcmp(head, "Adobe", 5) == 0) {
                d->saw_adobe = 1;
                d->adobe_transform = head[11];
            }
            break;
        }
        default:
            if ((m >= 0xE2 && m <= 0xEF) || m == 0xFE) {
                r = rst_jpeg_dec_pass_segment(e);
            } else {
                return RST_JPEG_E_MARKER;
            }
        }
        // Zero stops the walk as well as the negative errors, and is handed to the caller as it
        // is.
        if (r <= 0) {
            return r;
        }
    }
}

// ---- Tables and restarts -------------------------------------------------------

int rst_jpeg_dec_build_huffman(RstJPEGDecodeHuffman* t, const uint8_t counts[16],
                               const uint8_t* values, int symbol_space) {
    // Builds canonical codes from the 16 length counts. The work is done in a local table that is
    // copied to *t at the very end, so a refused table leaves the previous one as it was.
    int total = 0;
    for (int i = 0; i < 16; ++i) {
        total += counts[i];
    }
    if (total > symbol_space || total > 256) {
        return RST_JPEG_E_DATA;
    }
    RstJPEGDecodeHuffman n;
    std::memset(&n, 0, sizeof n);
    std::memcpy(n.counts, counts, 16);
    for (int i = 0; i < total; ++i) {
        if (values[i] >= symbol_space) {
            return RST_JPEG_E_DATA;
        }
        n.values[i] = values[i];
    }
    // Codes of one length are consecutive, and the next length goes on from the doubled code. With
    // two 2-bit codes and one 3-bit code these are 00, 01 and 100; valoffset[3] is 2 - 4 = -2, so
    // code 4 finds values[2].
    int32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        // Codes must fit their length (a length-L code is below 2^L).
        if (code + counts[len - 1] > (1 << len)) {
            return RST_JPEG_E_DATA;
        }
        n.valoffset[len] = k - code;
        for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
            if (len <= 8) {
                // A short code fills every 8-bit pattern that it begins: 100 of length 3 has first
                // = 4 << 5 = 128 and takes entries 128 to 159, so decode() finds it in one step.
                int first = code << (8 - len);
                for (int p = 0; p < 1 << (8 - len); ++p) {
                    n.la_length[first + p] = uint8_t(len);
                    n.la_symbol[first + p] = n.values[k];
                }
            }
        }
        // A length without codes gets -1, which no code read from the stream can be at or below,
        // so decode() moves on to the next length.
        n.maxcode[len] = counts[len - 1] ? code - 1 : -1;
        code <<= 1;
    }
    n.maxcode[17] = 0x7FFFFFFF;
    constexpr int lookup_bits = RST_JPEG_FAST_BITS;
    // For each pattern of lookup_bits bits, tries to resolve the code and the value bits after it
    // together. Codes up to 8 bits come from the look-ahead just filled, longer ones from the same
    // maxcode comparison that decode() makes.
    for (int p = 0; p < 1 << lookup_bits; ++p) {
        int len = n.la_length[p >> (lookup_bits - 8)];
        int symbol = n.la_symbol[p >> (lookup_bits - 8)];
        for (int l = 9; !len && l <= lookup_bits; ++l) {
            const int32_t prefix = p >> (lookup_bits - l);
            if (prefix <= n.maxcode[l]) {
                len = l;
                symbol = n.values[(prefix + n.valoffset[l]) & 0xFF];
            }
        }
        // An entry left at 0 sends the reader to decode(); a filled one cannot be 0, as its low
        // bits hold a length of at least 1.
        if (!len) {
            continue;
        }
        const int size = symbol & 15;
        // In a DC table the same entry reads as a difference of 0, since dc_difference() takes f
        // >> 8 as the value and the low four bits as the length.
        if (symbol == 0) {
            n.fast[p] = len; // end of block: no run, no value
            continue;
        }
        // Other symbols without value bits, such as the run of 16 zeros (F0), are left to the slow
        // path, as are those whose value bits reach past the pattern.
        if (size == 0 || len + size > lookup_bits) {
            continue;
        }
        // The value bits follow the code and are sign-extended as in extend(). For a 4-bit code
        // with symbol 0x13 and value bits 010, the value is 2 - 8 + 1 = -5 and the entry -5 * 256
        // + 16 + 7 = -1257. Shifting that right by 8 gives -5 again, bits 4 to 7 give the run 1,
        // and the low four bits the 7 bits used. The low field holds at most 15.
        const int32_t bits = (p >> (lookup_bits - len - size)) & ((1 << size) - 1);
        const int32_t value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        n.fast[p] = value * 256 + (symbol >> 4) * 16 + len + size;
    }
    n.defined = 1;
    *t = n;
    return RST_JPEG_OK;
}

void rst_jpeg_dec_build_skip(const RstJPEGDecodeHuffman* t, RstJPEGSkipTable* skip) {
    // For each window of n bits, packs how far a reader can move over whole symbols without
    // storing values: bits used in bits 0 to 3, the end-of-block flag in bit 4, the positions
    // passed plus that flag from bit 5, and from bit 12 a mask of where the later symbols start.
    // It reads t->fast, so the Huffman table must be built first.
    constexpr int n = RST_JPEG_SKIP_BITS, fb = RST_JPEG_FAST_BITS;
    for (int w = 0; w < 1 << n; ++w) {
        int used = 0, passed = 0, eob = 0;
        uint32_t starts = 0;
        while (used < n) {
            // The fast look-up of the bits left (unknown ones as zeros: an
            // entry no longer than what is left never depends on them).
            const int left = n - used;
            const int rest = w & ((1 << left) - 1);
            const int32_t f = t->fast[left >= fb ? rest >> (left - fb) : rest << (fb - left)];
            const int len = f & 15;
            // Stops at a symbol that the fast look-up lacks or that the window cuts off. If this
            // is the first symbol, used stays 0 and the whole entry becomes 0.
            if (!f || len > left) {
                break;
            }
            // Marks the bit offset of each symbol after the first. A 3-bit symbol with run 0
            // followed by a 2-bit end of block gives used 5, eob 1, a count of 2 and starts 8.
            starts |= uint32_t(used ? 1 : 0) << used;
            used += len;
            // Nothing above the length bits means end of block: in the other entries the value
            // part is not zero, because a value with at least one bit is never 0.
            if ((f & ~15) == 0) {
                eob = 1;
                break;
            }
            // A symbol covers its run of zeros and the coefficient after them.
            passed += ((f >> 4) & 15) + 1;
        }
        (*skip)[w] = used ? uint32_t(used | eob << 4 | (passed + eob) << 5) | starts << 12 : 0;
    }
}

int rst_jpeg_dec_read_dht(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    if (length < 2) {
        return RST_JPEG_E_DATA;
    }
    int left = length - 2;
    // One segment may define several tables, each taking 17 bytes plus its symbols. Tables built
    // before an error stay in place.
    while (left > 0) {
        int tcth = rst_jpeg_dec_byte(e);
        if (tcth < 0) {
            return RST_JPEG_E_IO;
        }
        int tc = tcth >> 4, th = tcth & 15;
        if (tc > 1 || left < 17) {
            return RST_JPEG_E_DATA;
        }
        uint8_t counts[16];
        int total = 0;
        for (int i = 0; i < 16; ++i) {
            int c = rst_jpeg_dec_byte(e);
            if (c < 0) {
                return RST_JPEG_E_IO;
            }
            counts[i] = uint8_t(c);
            total += c;
        }
        // The first test keeps the symbols inside values[], the second inside the segment.
        if (total > 256 || 17 + total > left) {
            return RST_JPEG_E_DATA;
        }
        uint8_t values[256];
        for (int i = 0; i < total; ++i) {
            int c = rst_jpeg_dec_byte(e);
            if (c < 0) {
                return RST_JPEG_E_IO;
            }
            values[i] = uint8_t(c);
        }
        RstJPEGDecodeHuffman* t = tc ? &d->tables.ac[th] : &d->tables.dc[th];
        // DC symbols are bit counts and must be below 16; AC symbols may be any byte.
        int r = rst_jpeg_dec_build_huffman(t, counts, values, tc ? 256 : 16);
        if (r != RST_JPEG_OK) {
            return r;
        }
        left -= 17 + total;
    }
    return RST_JPEG_OK;
}

int rst_jpeg_dec_read_dqt(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    // Each table takes one selector byte and 64 one-byte steps, so a length of 67 holds one table
    // and 132 two. A length of 2 holds none and is accepted.
    if (length < 2 || (length - 2) % 65 != 0) {
        return RST_JPEG_E_DATA;
    }
    const int* natural = rst_jpeg_natural_order();
    for (int left = length - 2; left > 0; left -= 65) {
        int pqtq = rst_jpeg_dec_byte(e);
        if (pqtq < 0) {
            return RST_JPEG_E_IO;
        }
        // The high four bits give the precision; only 8-bit steps are read, which the 65-byte
        // record size relies on.
        if (pqtq >> 4) {
            return RST_JPEG_E_DATA;
        }
        int tq = pqtq & 15;
        for (int k = 0; k < 64; ++k) {
            int v = rst_jpeg_dec_byte(e);
            if (v < 0) {
                return RST_JPEG_E_IO;
            }
            // The segment lists the steps in zigzag order; natural[k] is where the k-th one is
            // stored in the block.
            d->tables.q[tq][natural[k]] = v;
        }
        d->tables.q_defined[tq] = 1;
    }
    return RST_JPEG_OK;
}

int rst_jpeg_dec_read_table_segment(RstJPEGEngine* e, int marker) {
    switch (marker) {
    case 0xC4:
        return rst_jpeg_dec_read_dht(e);
    case 0xDB:
        return rst_jpeg_dec_read_dqt(e);
    case 0xDD:
        return rst_jpeg_dec_read_dri(e);
    default:
        // Zero tells the caller that the marker is not a table segment and that nothing was read.
        return 0;
    }
}

int rst_jpeg_dec_read_dri(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    if (length != 4) {
        return RST_JPEG_E_DATA;
    }
    int ri = rst_jpeg_dec_read16(e);
    if (ri < 0) {
        return RST_JPEG_E_IO;
    }
    // An interval of 0 means no restarts. The count starts again so that one kept from an earlier
    // interval is not carried into the new one.
    d->restart_interval = ri;
    d->restart_count = 0;
    return RST_JPEG_OK;
}

// The height search of a frame with height 0: the segments up to the first
// scan are passed over by their lengths, and its entropy-coded data, with
// its restarts, must end at a DNL segment (T.81 B.2.5), whose NL gives the
// height; the input then goes back to where it was.
int rst_jpeg_dec_read_dnl(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    const int64_t back = rst_jpeg_dec_position(d);
    // The bytes still to come from this position, buffered ones included. Restoring it together
    // with the emptied buffer makes rst_jpeg_dec_position() give `back` again.
    const int64_t unread = d->unread + (d->fill - d->pos);
    int result = RST_JPEG_E_DATA;
    bool in_scan = false;
    for (;;) {
        // Inside the scan the coded data has to be run through to find a marker; before it, the
        // segments follow one another.
        const int m = in_scan ? rst_jpeg_dec_marker_scan(e) : rst_jpeg_dec_marker_next(e);
        if (m < 0 || m == 0xD9) {
            break;
        }
        if (m == 0xDC) {
            // A DNL before any scan ends the search with RST_JPEG_E_DATA, as does a height of 0
            // within it.
            if (in_scan) {
                int len = rst_jpeg_dec_read16(e);
                int nl = len < 0 ? -1 : rst_jpeg_dec_read16(e);
                result = nl > 0 ? RST_JPEG_OK : RST_JPEG_E_DATA;
                if (nl > 0) {
                    d->height = nl;
                }
            }
            break;
        }
        if (in_scan) {
            // Restart markers belong to the scan's data and do not end it.
            if (m >= 0xD0 && m <= 0xD7) {
                continue;
            }
            break; // the first scan ended without DNL
        }
        if (rst_jpeg_dec_has_length(m) && rst_jpeg_dec_pass_segment(e) != RST_JPEG_OK) {
            break;
        }
        // Set after the scan header itself has been passed by its length, so the next search
        // begins in the coded data.
        in_scan = m == 0xDA;
    }
    d->pending_marker = 0;
    // Runs whether or not a height was found. The callback takes a 32-bit offset, so a position
    // beyond that cannot be returned to and counts as an I/O error.
    if (back > INT32_MAX || e->io.seek(e->user, int32_t(back)) != 0) {
        return RST_JPEG_E_IO;
    }
    // The buffer holds bytes from further on; emptying it makes the next read fetch from the
    // restored position.
    d->fill = d->pos = 0;
    d->unread = unread;
    return result;
}

// ---- Application segments ----------------------------------------------------

int rst_jpeg_dec_read_jfif(RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    if (!d) {
        return RST_JPEG_E_INVALID;
    }
    int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    if (length < 2) {
        return RST_JPEG_E_DATA;
    }
    int left = length - 2;
    uint8_t id[5] = {};
    // Too short for an identifier: passed over as an unknown segment, not an error.
    if (left < 5) {
        return skip_rest(e, left);
    }
    for (int i = 0; i < 5; ++i) {
        int c = rst_jpeg_dec_byte(e);
        if (c < 0) {
            return RST_JPEG_E_IO;
        }
        id[i] = uint8_t(c);
    }
    left -= 5;
    // This test includes the zero byte that ends the name, while the one below compares four
    // letters. The 9 bytes are version 2, units 1, densities 4 and thumbnail size 2.
    if (std::memcmp(id, "JFIF", 5) == 0 && left >= 9) {
        d->saw_jfif = 1; // whatever its version, as libjpeg counts it
    }
    if (std::memcmp(id, "JFIF", 4) == 0) {
        if (left < 9) {
            return skip_rest(e, left);
        }
        int major = rst_jpeg_dec_byte(e);
        --left;
        if (major < 0) {
            return RST_JPEG_E_IO;
        }
        // Another major version leaves the densities and marker_kind alone, though saw_jfif has
        // been set above.
        if (major != 1) {
            return skip_rest(e, left);
        }
        int minor = rst_jpeg_dec_byte(e);
        int units = rst_jpeg_dec_byte(e);
        int xd = rst_jpeg_dec_read16(e);
        int yd = rst_jpeg_dec_read16(e);
        int tw = rst_jpeg_dec_byte(e);
        int th = rst_jpeg_dec_byte(e);
        // Counts the eight bytes just read. For a segment of length 16, left goes 14, 9, 8 and 0;
        // with a thumbnail, its pixels are what remains to skip.
        left -= 8;
        if (minor < 0 || units < 0 || xd < 0 || yd < 0 || tw < 0 || th < 0) {
            return RST_JPEG_E_IO;
        }
        if (units > 2) {
            // The rest is skipped before the error is returned, so the input stands at the end of
            // the segment.
            skip_rest(e, left);
            return RST_JPEG_E_DATA;
        }
        e->x_density = xd;
        e->y_density = yd;
        d->marker_kind = RST_JPEG_FOUND_JFIF;
        return skip_rest(e, left);
    }
    if (std::memcmp(id, "JFXX", 4) == 0) {
        // -2 stands for a segment with no code byte, kept apart from the -1 of a failed read; it
        // ends as RST_JPEG_E_NOT_JPEG once the segment is passed.
        int code = left > 0 ? rst_jpeg_dec_byte(e) : -2;
        if (code == -1) {
            return RST_JPEG_E_IO;
        }
        if (left > 0) {
            --left;
        }
        d->marker_kind = RST_JPEG_FOUND_JFIF;
        int r = skip_rest(e, left);
        if (r != RST_JPEG_OK) {
            return r;
        }
        return code == 0x10 || code == 0x11 || code == 0x13 ? RST_JPEG_OK : RST_JPEG_E_NOT_JPEG;
    }
    return skip_rest(e, left);
}

int rst_jpeg_dec_read_g3fax(RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    if (!d) {
        return RST_JPEG_E_INVALID;
    }
    int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    if (length < 2) {
        return RST_JPEG_E_DATA;
    }
    int left = length - 2;
    // Six identifier bytes, two of version and two of resolution make 10, so the reads below
    // cannot run past the segment.
    if (left < 10) {
        return skip_rest(e, left);
    }
    uint8_t id[6];
    for (int i = 0; i < 6; ++i) {
        int c = rst_jpeg_dec_byte(e);
        if (c < 0) {
            return RST_JPEG_E_IO;
        }
        id[i] = uint8_t(c);
    }
    left -= 6;
    // Five letters are compared; the sixth byte is read but not checked.
    if (std::memcmp(id, "G3FAX", 5) != 0) {
        return skip_rest(e, left);
    }
    int version = rst_jpeg_dec_read16(e);
    left -= 2;
    if (version < 0) {
        return RST_JPEG_E_IO;
    }
    // Any other version is skipped without touching the densities or marker_kind. For 1994 the one
    // resolution serves both directions, and marker_kind later makes rst_jpeg_dec_read_headers()
    // choose LSTAR or ITULAB. A JFIF segment read afterwards would replace marker_kind, as the
    // last one read wins.
    if (version == 1994) {
        int resolution = rst_jpeg_dec_read16(e);
        left -= 2;
        if (resolution < 0) {
            return RST_JPEG_E_IO;
        }
        e->x_density = e->y_density = resolution;
        d->marker_kind = RST_JPEG_FOUND_G3FAX;
    }
    return skip_rest(e, left);
}
