/*
 * Presents the JPEG encoding engine as a line-codec record that writes to a stream. Creation only
 * stores the settings; the engine is made and started by the begin function, once the header
 * record supplies size, format and quality. Lines can be put after that, and the end function
 * destroys the engine and reports its result. The engine hands the LineEncoder back as `user`,
 * through which the callbacks reach the stream and the marker hook chooses which application
 * segment to write.
 */
#include "imaging/jpeg/jpeg_line_encoder.h"

#include <cstdlib>
#include <new>

namespace {

struct LineEncoder {
    // Must stay first, since record pointers are cast to LineEncoder and back.
    RstInstanceTamvir base;
    RuvalinStream* stream;
    int32_t marker_kind;
    int32_t pass_through; // kept for the creator; the encoder does not use it
    uint32_t format;
    RstJPEGSegmentWriter writer;
    // Passed unchanged to `writer`; set only when there is one.
    intptr_t writer_data;
    int32_t rgb_conversion;
    // Null until begin succeeds in making it; the line, begin and end functions all test it.
    RstJPEGEngine* engine;
};

int put_byte(void* user, int byte) {
    RuvalinStream* s = static_cast<LineEncoder*>(user)->stream;
    // Turns the stream's negative failure result into 0, with 1 for success.
    return s->putc(byte, s->handle) >= 0 ? 1 : 0;
}
int32_t write_bytes(void* user, const void* buffer, int32_t n) {
    RuvalinStream* s = static_cast<LineEncoder*>(user)->stream;
    return n <= 0 ? 0 : s->write(buffer, 1, n, s->handle);
}
int32_t tell(void* user) {
    RuvalinStream* s = static_cast<LineEncoder*>(user)->stream;
    return s->tell(s->handle);
}
int seek(void* user, int32_t position) {
    RuvalinStream* s = static_cast<LineEncoder*>(user)->stream;
    return s->seek(s->handle, position, 0);
}

int put_all(RstJPEGEngine* e, const uint8_t* bytes, int32_t n) {
    // A short write counts as an I/O error.
    return rst_jpeg_put_bytes(e, bytes, n) == n ? RST_JPEG_OK : RST_JPEG_E_IO;
}

int write_jfif(RstJPEGEngine* e) {
    // The length 0x0010 counts itself and everything after it: the last 10 bytes of `head` plus
    // the 6 of `tail`. Adding or removing a byte means changing it.
    const uint8_t head[] = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x01};
    // Densities are stored high byte first, so 300 becomes 0x01, 0x2C.
    uint8_t tail[] = {static_cast<uint8_t>(e->x_density >> 8),
                      static_cast<uint8_t>(e->x_density),
                      static_cast<uint8_t>(e->y_density >> 8),
                      static_cast<uint8_t>(e->y_density),
                      0x00,
                      0x00};
    int r = put_all(e, head, sizeof head);
    return r == RST_JPEG_OK ? put_all(e, tail, sizeof tail) : r;
}

int write_g3fax(RstJPEGEngine* e) {
    // The length 0x0C covers the 14 bytes less the two of the marker. Only the horizontal density
    // is written.
    const uint8_t seg[] = {0xFF,
                           0xE1,
                           0x00,
                           0x0C,
                           'G',
                           '3',
                           'F',
                           'A',
                           'X',
                           0x00,
                           0x07,
                           0xCA,
                           static_cast<uint8_t>(e->x_density >> 8),
                           static_cast<uint8_t>(e->x_density)};
    return put_all(e, seg, sizeof seg);
}

int write_custom(LineEncoder* enc) {
    RstJPEGEngine* e = enc->engine;
    if (!rst_jpeg_put_byte(e, 0xFF) || !rst_jpeg_put_byte(e, 0xE1)) {
        return RST_JPEG_E_IO;
    }
    // Position of the length field, which is written as 0 now and filled in once the writer has
    // shown how long the segment is. The stream must therefore be able to seek.
    int32_t p = rst_jpeg_tell(e);
    if (!rst_jpeg_put16(e, 0)) {
        return RST_JPEG_E_IO;
    }
    if (enc->writer(enc->writer_data, enc->stream, 1) <= 0) {
        return RST_JPEG_E_IO;
    }
    int32_t end = rst_jpeg_tell(e);
    if (rst_jpeg_seek(e, p) != 0) {
        return RST_JPEG_E_IO;
    }
    // Tested before the length is stored, because the field has only 16 bits.
    if (end - p >= 65535) {
        return RST_JPEG_E_DATA;
    }
    // The difference includes the two length bytes, as JPEG requires: a body of 100 bytes stores
    // 102. The second seek returns to the end, so that later output does not overwrite the
    // segment.
    if (!rst_jpeg_put16(e, static_cast<unsigned>(end - p)) || rst_jpeg_seek(e, end) != 0) {
        return RST_JPEG_E_IO;
    }
    return RST_JPEG_OK;
}

// A custom writer takes precedence, then an explicit marker kind, and only then the colour code of
// the format. It uses enc->engine, which is assigned when rst_jpeg_enc_create returns, so it must
// not run before that.
int marker_hook(void* user, int32_t) {
    LineEncoder* enc = static_cast<LineEncoder*>(user);
    RstJPEGEngine* e = enc->engine;
    if (enc->writer) {
        return write_custom(enc);
    }
    switch (enc->marker_kind) {
    case RST_JPEG_MARKER_JFIF:
        return write_jfif(e);
    case RST_JPEG_MARKER_G3FAX:
        return write_g3fax(e);
    case RST_JPEG_MARKER_NONE:
        return RST_JPEG_OK;
    default:
        break;
    }
    // The low 16 bits hold the colour code; the bits per pixel above them are masked off.
    switch (enc->format & 0xFFFF) {
    case RST_JPEG_CODE_ITULAB:
    case RST_JPEG_CODE_LSTAR:
        return write_g3fax(e);
    case RST_JPEG_CODE_YCBCR:
        return write_jfif(e);
    default:
        return RST_JPEG_OK;
    }
}

int encoder_line(RstInstanceTamvir* instance, void* line) {
    LineEncoder* enc = reinterpret_cast<LineEncoder*>(instance);
    if (!enc->engine) {
        return rst_jpeg_status(RST_JPEG_E_NOT_STARTED);
    }
    return rst_jpeg_status(rst_jpeg_enc_put_line(enc->engine, static_cast<const uint8_t*>(line)));
}

int encoder_end(RstInstanceTamvir* instance) {
    LineEncoder* enc = reinterpret_cast<LineEncoder*>(instance);
    if (!enc) {
        return 0;
    }
    // The result is taken before the record is freed. A record that was never begun ends with
    // RST_JPEG_OK, and the stream is left to its owner.
    int r = enc->engine ? rst_jpeg_enc_destroy(enc->engine) : RST_JPEG_OK;
    std::free(enc);
    return rst_jpeg_status(r);
}

// The result is the index of the matching row and goes to the engine as its sampling kind, so the
// order of the rows matters. The divisors 1, 2, 2, 1, 1, 1 give 1; a set not listed gives -1.
int sampling_kind(const uint8_t d[6]) {
    static const uint8_t kinds[4][6] = {
        {1, 1, 1, 1, 1, 1}, {1, 2, 2, 1, 1, 1}, {1, 2, 2, 1, 2, 2}, {1, 4, 4, 1, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        bool same = true;
        for (int i = 0; i < 6; ++i) {
            same = same && d[i] == kinds[k][i];
        }
        if (same) {
            return k;
        }
    }
    return -1;
}

} // namespace

int32_t rst_jpeg_quality_from_code(int32_t code) {
    // Zero and negative codes carry the quality itself, so -75 means 75. Positive codes are
    // sixteenths above one half: 4 gives (0.25 + 0.5) x 100 = 75.
    if (code <= 0) {
        return -code;
    }
    return static_cast<int32_t>((code / 16.0 + 0.5) * 100);
}

RstInstanceTamvir* rst_jpeg_line_encoder_create(RuvalinStream* stream, RstJPEGSegmentWriter writer,
                                                intptr_t kind_or_data, int32_t,
                                                int32_t pass_through, int rgb_conversion) {
    LineEncoder* enc = static_cast<LineEncoder*>(std::calloc(1, sizeof(LineEncoder)));
    if (!enc) {
        return rst_tamvir_instance_failed(RST_JPEG_E_NOMEM);
    }
    enc->base.status = 1;
    enc->base.begin = rst_jpeg_line_encoder_begin;
    enc->base.line = encoder_line;
    enc->base.end = encoder_end;
    enc->stream = stream;
    // kind_or_data has two meanings: the writer's own data if there is a writer, otherwise the
    // marker kind.
    if (writer) {
        enc->writer = writer;
        enc->writer_data = kind_or_data;
    } else {
        enc->marker_kind = static_cast<int32_t>(kind_or_data);
    }
    enc->pass_through = pass_through;
    enc->rgb_conversion = rgb_conversion;
    return &enc->base;
}

int rst_jpeg_line_encoder_begin(RstInstanceTamvir* instance, void* record) {
    LineEncoder* enc = reinterpret_cast<LineEncoder*>(instance);
    RstJPEGEncodeHeaderRecord* d = static_cast<RstJPEGEncodeHeaderRecord*>(record);
    // An existing engine is refused too, so a record can be begun successfully only once.
    if (!enc || !d || !enc->stream || enc->engine) {
        return RST_JPEG_E_INVALID;
    }
    // Checked here because the sizes are narrowed to 16 bits for the engine below, where larger
    // ones would wrap.
    if (d->width < 0 || d->width > 65535 || d->height < 0 || d->height > 65535) {
        return RST_JPEG_E_DATA;
    }
    int bpp = static_cast<int>(d->format >> 16);
    int kind = 0;
    if (bpp == 24) {
        // Only 24-bit images have sampling divisors to match; 8-bit ones keep kind 0.
        kind = sampling_kind(d->divisors);
        if (kind < 0) {
            return RST_JPEG_E_INVALID;
        }
    } else if (bpp != 8) {
        return RST_JPEG_E_DATA;
    }
    // Stored before the engine starts, since marker_hook reads it.
    enc->format = d->format;
    int32_t quality = rst_jpeg_quality_from_code(d->quality_code);
    RstJPEGEngineIO io{put_byte, write_bytes, tell, seek, nullptr, nullptr};
    int32_t positions[9] = {};
    RstJPEGQuantBase base{d->base_luminance, d->base_chrominance};
    int status = 0;
    enc->engine = rst_jpeg_enc_create(
        &io, nullptr, marker_hook, enc, static_cast<uint16_t>(d->width),
        static_cast<uint16_t>(d->height), d->x_resolution, d->y_resolution, bpp / 8, kind, quality,
        enc->rgb_conversion, positions, &d->restart_interval, &status, &base);
    // The engine stays null here, so encoder_end has only the record to free.
    if (!enc->engine) {
        return rst_jpeg_status(status);
    }
    int r = rst_jpeg_enc_start(enc->engine);
    // Copied back whether or not the start succeeded.
    for (int i = 0; i < 9; ++i) {
        d->table_positions[i] = positions[i];
    }
    return rst_jpeg_status(r);
}
