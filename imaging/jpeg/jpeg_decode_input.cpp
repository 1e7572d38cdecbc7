// The JPEG decoder's input: bytes, 16-bit values and skips through its
// buffer over the engine's read callback, the stream position, the two
// marker finders (strict after a segment, scanning over stray bytes) and the
// pass over a segment by its length.
#include "imaging/jpeg/jpeg_decoder_impl.h"

// Bytes fetched so far less those still in the buffer. After a failed read unread is 0, so the
// position is then the end of the data.
int64_t rst_jpeg_dec_position(const RstJPEGDecoder* d) {
    return d->start_position + (d->data_length - d->unread) - (d->fill - d->pos);
}

// A failed or empty read sets unread to 0, so later calls return -1 without asking the callback
// again.
int rst_jpeg_dec_byte(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    if (d->pos < d->fill) {
        return d->buffer[d->pos++];
    }
    if (d->unread <= 0) {
        return -1;
    }
    int32_t n = d->unread < RST_JPEG_INPUT_BUFFER ? int32_t(d->unread) : RST_JPEG_INPUT_BUFFER;
    int32_t got = e->io.read(e->user, d->buffer, n);
    if (got <= 0) {
        d->unread = 0;
        d->fill = d->pos = 0;
        return -1;
    }
    // A callback that claims more than was asked for must not push fill past the buffer or unread
    // below zero.
    if (got > n) {
        got = n;
    }
    d->unread -= got;
    d->fill = got;
    d->pos = 1;
    return d->buffer[0];
}

// High byte first; -1 if either byte is missing.
int rst_jpeg_dec_read16(RstJPEGEngine* e) {
    int a = rst_jpeg_dec_byte(e);
    int b = a < 0 ? -1 : rst_jpeg_dec_byte(e);
    return b < 0 ? -1 : a << 8 | b;
}

int rst_jpeg_dec_skip(RstJPEGEngine* e, int32_t n) {
    RstJPEGDecoder* d = e->decoder;
    while (n > 0) {
        if (d->pos < d->fill) {
            int32_t take = d->fill - d->pos < n ? d->fill - d->pos : n;
            d->pos += take;
            n -= take;
            continue;
        }
        // The buffer is empty here: this call refills it and takes one byte, which the --n below
        // accounts for.
        if (rst_jpeg_dec_byte(e) < 0) {
            return RST_JPEG_E_IO;
        }
        --n;
    }
    return RST_JPEG_OK;
}

int rst_jpeg_dec_marker_strict(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    // The bit reader meets a marker while topping up its bits and has already consumed its bytes,
    // so it must be handed out before anything more is read.
    if (d->pending_marker) {
        int m = d->pending_marker;
        d->pending_marker = 0;
        d->last_marker = m;
        return m;
    }
    int c = rst_jpeg_dec_byte(e);
    if (c < 0) {
        return RST_JPEG_E_IO;
    }
    if (c != 0xFF) {
        return RST_JPEG_E_DATA;
    }
    // Any number of FF fill bytes may precede the marker code.
    do {
        c = rst_jpeg_dec_byte(e);
    } while (c == 0xFF);
    if (c < 0) {
        return RST_JPEG_E_IO;
    }
    if (c == 0) {
        return RST_JPEG_E_DATA;
    }
    d->last_marker = c;
    return c;
}

int rst_jpeg_dec_marker_scan(RstJPEGEngine* e) {
    RstJPEGDecoder* d = e->decoder;
    if (d->pending_marker) {
        int m = d->pending_marker;
        d->pending_marker = 0;
        d->last_marker = m;
        return m;
    }
    int c = rst_jpeg_dec_byte(e);
    for (;;) {
        while (c >= 0 && c != 0xFF) {
            c = rst_jpeg_dec_byte(e);
        }
        while (c == 0xFF) {
            c = rst_jpeg_dec_byte(e);
        }
        if (c < 0) {
            return RST_JPEG_E_IO;
        }
        // FF 00 is a coded FF data byte, not a marker, so the search goes on after it.
        if (c != 0) {
            d->last_marker = c;
            return c;
        }
        c = rst_jpeg_dec_byte(e);
    }
}

int rst_jpeg_dec_marker_next(RstJPEGEngine* e) {
    // The strict finder consumes the byte it refuses, so the scan starts at the one after it.
    const int m = rst_jpeg_dec_marker_strict(e);
    return m < 0 ? rst_jpeg_dec_marker_scan(e) : m;
}

int rst_jpeg_dec_pass_segment(RstJPEGEngine* e, uint8_t* head, int32_t head_size,
                              int32_t* head_got) {
    if (head_got) {
        *head_got = 0;
    }
    const int length = rst_jpeg_dec_read16(e);
    if (length < 0) {
        return RST_JPEG_E_IO;
    }
    if (length < 2) {
        return RST_JPEG_E_DATA;
    }
    // The length counts its own two bytes. A length of 16 with a 12-byte head gives left 14, take
    // 12 and 2 bytes skipped.
    int32_t left = length - 2;
    const int32_t take = head && head_size < left ? head_size : (head ? left : 0);
    for (int32_t i = 0; i < take; ++i) {
        const int c = rst_jpeg_dec_byte(e);
        if (c < 0) {
            return RST_JPEG_E_IO;
        }
        head[i] = uint8_t(c);
    }
    if (head_got) {
        *head_got = take;
    }
    left -= take;
    return left > 0 ? rst_jpeg_dec_skip(e, left) : RST_JPEG_OK;
}
