/*
 * Presents the JPEG decoding engine as a line-codec record that reads from a stream. Creation
 * builds the engine over the stream callbacks and starts it; after that the begin function
 * describes the image, the line functions deliver rows, and the end function releases everything.
 * The outcome of the start is kept in the record's status, and while that is below 1 the begin and
 * line functions return it without touching the engine. The engine hands the LineDecoder back as
 * `user`, which is how the callbacks find the stream.
 */
#include "imaging/jpeg/jpeg_line_decoder.h"

#include <cstdlib>

namespace {

struct LineDecoder {
    // Must stay the first member: the record pointer given to callers is cast back to LineDecoder.
    RstInstanceTamvir base;
    RstJPEGEngine* engine;
    // Creation leaves this 0, so the stream remains the caller's after decoder_end.
    int32_t owns_stream;
    RuvalinStream* stream;
};

int get_byte(void* user) {
    RuvalinStream* s = static_cast<LineDecoder*>(user)->stream;
    return s->getc(s->handle);
}
int32_t read_bytes(void* user, void* buffer, int32_t n) {
    RuvalinStream* s = static_cast<LineDecoder*>(user)->stream;
    // A count of zero or less never reaches the stream. Elements are one byte long, so the result
    // counts bytes.
    return n <= 0 ? 0 : s->read(buffer, 1, n, s->handle);
}
int32_t tell(void* user) {
    RuvalinStream* s = static_cast<LineDecoder*>(user)->stream;
    return s->tell(s->handle);
}
int seek(void* user, int32_t position) {
    RuvalinStream* s = static_cast<LineDecoder*>(user)->stream;
    return s->seek(s->handle, position, 0);
}

// Picks the segment reader by number; numbers other than 0 and 1 return 1 with nothing read.
int marker_hook(void* user, int32_t n) {
    LineDecoder* dec = static_cast<LineDecoder*>(user);
    switch (n) {
    case 0:
        return rst_jpeg_dec_read_jfif(dec->engine);
    case 1:
        return rst_jpeg_dec_read_g3fax(dec->engine);
    default:
        return 1;
    }
}

int decoder_line(RstInstanceTamvir* instance, void* line) {
    LineDecoder* dec = reinterpret_cast<LineDecoder*>(instance);
    if (dec->base.status < 1) {
        return dec->base.status;
    }
    return rst_jpeg_status(rst_jpeg_dec_get_line(dec->engine, static_cast<uint8_t*>(line)));
}

// The decoder's own record, or null for another kind (the failed record).
LineDecoder* decoder_of(const RstInstanceTamvir* instance) {
    // The line function doubles as the type tag, so a record whose `line` is replaced is no longer
    // recognised as a decoder.
    return instance && instance->line == decoder_line
               ? reinterpret_cast<LineDecoder*>(const_cast<RstInstanceTamvir*>(instance))
               : nullptr;
}

int decoder_end(RstInstanceTamvir* instance) {
    LineDecoder* dec = reinterpret_cast<LineDecoder*>(instance);
    if (!dec) {
        return 0;
    }
    // The engine goes first, because its callbacks reach the stream through `dec`; the record
    // itself is freed last.
    rst_jpeg_dec_destroy(dec->engine);
    if (dec->owns_stream && dec->stream) {
        dec->stream->free(dec->stream);
    }
    std::free(dec);
    return 1;
}

} // namespace

int32_t rst_jpeg_kind_of_color_code(int code) {
    switch (code) {
    case 8:
        return RST_JPEG_KIND_RGB;
    case 40:
        return RST_JPEG_KIND_YCBCR;
    case 39:
        return RST_JPEG_KIND_ITULAB;
    case 72:
        return RST_JPEG_KIND_GRAY;
    case 73:
        return RST_JPEG_KIND_GRAY_REVERSE;
    case 71:
        return RST_JPEG_KIND_LSTAR;
    case 96:
        return RST_JPEG_KIND_CMYK;
    default:
        return RST_JPEG_KIND_NONE;
    }
}

int rst_jpeg_color_code_of_kind(int32_t kind) {
    // Indexed by kind - 1, so kind 2 gives 40. The order of the entries must follow the kind
    // values.
    static const int codes[] = {8, 40, 39, 72, 73, 71, 96};
    return kind >= 1 && kind <= 7 ? codes[kind - 1] : 0xFFFF;
}

RstInstanceTamvir* rst_jpeg_line_decoder_create(RuvalinStream* stream, int32_t, int32_t, int32_t,
                                                RstJPEGEngine* tables, int requested_color_code,
                                                int32_t accepted_kinds, int32_t, int luminance_only,
                                                int32_t, int32_t data_length, int32_t,
                                                int32_t scale_denominator, int32_t lines_wanted) {
    if (!stream) {
        return rst_tamvir_instance_failed(RST_JPEG_E_INVALID);
    }
    // Remembered so that a failure to make the record or the engine puts the stream back where the
    // caller had it.
    const int back = stream->tell(stream->handle);
    LineDecoder* dec = static_cast<LineDecoder*>(std::calloc(1, sizeof(LineDecoder)));
    if (!dec) {
        stream->seek(stream->handle, back, 0);
        return rst_tamvir_instance_failed(RST_JPEG_E_NOMEM);
    }
    dec->base.status = 1;
    dec->base.begin = rst_jpeg_line_decoder_begin;
    dec->base.line = decoder_line;
    dec->base.end = decoder_end;
    dec->stream = stream;
    // The two null members are the writing callbacks, which the encoder fills in and a decoder has
    // no use for.
    RstJPEGEngineIO io{nullptr, nullptr, tell, seek, get_byte, read_bytes};
    int status = 0;
    dec->engine = rst_jpeg_dec_create(
        &io, nullptr, marker_hook, dec, tables, rst_jpeg_kind_of_color_code(requested_color_code),
        accepted_kinds, luminance_only, data_length, 0, scale_denominator, lines_wanted, &status);
    if (!dec->engine) {
        // Without an engine there is nothing else to release, so the record is freed directly and
        // not through decoder_end.
        std::free(dec);
        stream->seek(stream->handle, back, 0);
        return rst_tamvir_instance_failed(rst_jpeg_status(status));
    }
    // A failed start still returns this record, engine included, with the error in its status. The
    // caller must end it like a working one, and the stream is not moved back.
    dec->base.status = rst_jpeg_status(rst_jpeg_dec_start(dec->engine));
    return &dec->base;
}

int rst_jpeg_line_decoder_rgb_line(RstInstanceTamvir* instance, void* line) {
    LineDecoder* dec = decoder_of(instance);
    if (!dec) {
        // A record of another kind reports its own failure if it has one; a healthy one is refused
        // as invalid.
        return instance && instance->status < 1 ? instance->status : RST_JPEG_E_INVALID;
    }
    if (dec->base.status < 1) {
        return dec->base.status;
    }
    return rst_jpeg_status(rst_jpeg_dec_get_rgb_line(dec->engine, static_cast<uint8_t*>(line)));
}

bool rst_jpeg_line_decoder_has_rgb_lines(const RstInstanceTamvir* instance) {
    const LineDecoder* dec = decoder_of(instance);
    // The status is tested first, so the engine is only asked after a successful start.
    return dec && dec->base.status >= 1 && rst_jpeg_dec_has_rgb_lines(dec->engine);
}

int rst_jpeg_line_decoder_begin(RstInstanceTamvir* instance, void* description) {
    // Cast without the check decoder_of makes, so the instance must come from
    // rst_jpeg_line_decoder_create.
    LineDecoder* dec = reinterpret_cast<LineDecoder*>(instance);
    RstTamvirDescription* d = static_cast<RstTamvirDescription*>(description);
    if (!dec || !d) {
        return RST_JPEG_E_INVALID;
    }
    if (dec->base.status < 1) {
        return dec->base.status;
    }
    const int32_t kind = rst_jpeg_dec_output_color_kind(dec->engine);
    d->width = rst_jpeg_dec_width(dec->engine);
    d->height = rst_jpeg_dec_height(dec->engine);
    // Bits per pixel go in the upper 16 bits and the colour code in the lower: 24 bits with code 8
    // gives 0x180008.
    d->format = uint32_t(rst_jpeg_dec_output_bpp(dec->engine)) << 16 |
                uint32_t(rst_jpeg_color_code_of_kind(kind));
    d->flags = kind == RST_JPEG_KIND_RGB ? 0x10200 : 0;
    d->colormap = nullptr;
    return 1;
}
