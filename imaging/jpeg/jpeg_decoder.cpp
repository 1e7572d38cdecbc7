// The JPEG decoder's creation, start and line delivery, its accessors, and
// the table holders that lend their tables to decoders. Input, marker
// segments, entropy decoding and sample output are stages of their own
// (jpeg_decoder_impl.h).
#include <cstring>

#include "imaging/jpeg/jpeg_decoder_impl.h"

namespace {

// Runs a JPEG decoder from creation to destruction and lets table holders share its state type.
// Creation copies the caller's settings and any borrowed tables, start reads the headers and
// prepares the output, and each line call then decodes an MCU row when the previous one is used
// up. The state hangs off the engine and is allocated zeroed at first need, so a holder gets its
// tables through the same path as a real decoder. Calls must run create, start, lines, destroy; a
// failure code kept in the decoder is returned again by later line calls.
RstJPEGDecoder* alloc_decoder(RstJPEGEngine* e) {
    if (!e->decoder) {
        e->decoder = static_cast<RstJPEGDecoder*>(rst_jpeg_calloc(e, 1, sizeof(RstJPEGDecoder)));
    }
    return e->decoder;
}

} // namespace

// ---- Creation, start, lines ------------------------------------------------------

RstJPEGEngine* rst_jpeg_dec_create(const RstJPEGEngineIO* io,
                                   const RstJPEGEngineAllocator* allocator, RstJPEGMarkerHook hook,
                                   void* user, RstJPEGEngine* predefined, int32_t requested_kind,
                                   int32_t accepted_kinds, int luminance_only, int32_t data_length,
                                   int32_t, int32_t scale, int32_t lines_wanted, int* status_out) {
    if (!io || !io->read || !io->get_byte || data_length <= 0) {
        if (status_out) {
            *status_out = RST_JPEG_E_INVALID;
        }
        return nullptr;
    }
    RstJPEGEngine* e = rst_jpeg_context_alloc(allocator, user);
    RstJPEGDecoder* d = e ? alloc_decoder(e) : nullptr;
    if (d) {
        d->buffer = static_cast<uint8_t*>(rst_jpeg_calloc(e, RST_JPEG_INPUT_BUFFER, 1));
    }
    if (!d || !d->buffer) {
        // Handles both failures at once: the engine may be null here, or may exist without a
        // decoder, and destroy checks for each.
        rst_jpeg_dec_destroy(e);
        if (status_out) {
            *status_out = RST_JPEG_E_NOMEM;
        }
        return nullptr;
    }
    // The callbacks are copied by value, so the caller's struct need not outlive this call.
    e->io = *io;
    e->marker_hook = hook;
    d->predefined = predefined;
    // A holder without a decoder has no tables to lend, so nothing is copied.
    if (predefined && predefined->decoder) {
        // A private copy: the stream's own segments replace tables without
        // touching the lender's.
        d->tables = predefined->decoder->tables;
    }
    d->requested_kind = requested_kind;
    d->accepted_kinds = accepted_kinds;
    d->luminance_only = luminance_only ? 1 : 0;
    d->data_length = data_length;
    d->unread = data_length;
    d->scale = scale;
    d->lines_wanted = lines_wanted;
    // The tell callback is optional; without one, or when it reports a negative position, the data
    // counts as starting at 0.
    d->start_position = io->tell ? io->tell(user) : 0;
    if (d->start_position < 0) {
        d->start_position = 0;
    }
    return e;
}

int rst_jpeg_dec_start(RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    if (!d || d->started) {
        return RST_JPEG_E_INVALID;
    }
    // Set before any reading, so a start that fails cannot be tried again on the same engine: a
    // second call returns RST_JPEG_E_INVALID.
    d->started = 1;
    e->started = 1;
    int r = rst_jpeg_dec_read_headers(e);
    if (r <= 0) {
        d->failure = r;
        return r;
    }
    r = rst_jpeg_dec_prepare_output(e);
    if (r <= 0) {
        d->failure = r;
        return r;
    }
    // Set last, because the line calls and the size accessors take it as proof that both stages
    // succeeded.
    d->prepared = 1;
    return RST_JPEG_OK;
}

namespace {

// Shared body of both line calls. The checks run from engine state to request, so a failed start
// reports its own code rather than RST_JPEG_E_NOT_STARTED, and a refused call changes no counters.
int deliver_line(RstJPEGEngine* e, uint8_t* line, bool rgb) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    if (!d || !line) {
        return RST_JPEG_E_INVALID;
    }
    if (!d->prepared) {
        return d->failure ? d->failure : RST_JPEG_E_NOT_STARTED;
    }
    if (d->failure) {
        return d->failure;
    }
    if (rgb && !rst_jpeg_dec_has_rgb_lines(e)) {
        return RST_JPEG_E_INVALID;
    }
    if (d->lines_delivered >= d->out_height) {
        return RST_JPEG_E_TOO_MANY_LINES;
    }
    // row_line counts through the lines of the decoded MCU row. With row_lines at 8, eight calls
    // are served from the planes and the ninth decodes the next row.
    if (d->row_line >= d->row_lines) {
        int r = rst_jpeg_dec_decode_row(e);
        if (r <= 0) {
            // Kept so that later calls return this code instead of decoding on from a broken
            // position.
            d->failure = r;
            return r;
        }
    }
    if (rgb) {
        rst_jpeg_dec_output_rgb_line(e, line);
    } else {
        rst_jpeg_dec_output_line(e, line);
    }
    ++d->row_line;
    ++d->lines_delivered;
    --d->band_left;
    // The line has been written and counted by now, so the warning replaces RST_JPEG_OK once
    // without losing a line.
    if (d->data_ended_early && !d->early_end_warned) {
        d->early_end_warned = 1;
        return RST_JPEG_W_EARLY_END;
    }
    return RST_JPEG_OK;
}

} // namespace

int rst_jpeg_dec_get_line(RstJPEGEngine* e, uint8_t* line) {
    return deliver_line(e, line, false);
}

int rst_jpeg_dec_get_rgb_line(RstJPEGEngine* e, uint8_t* line) {
    return deliver_line(e, line, true);
}

int rst_jpeg_dec_has_rgb_lines(const RstJPEGEngine* e) {
    const RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d && d->prepared && d->output_kind == RST_JPEG_KIND_YCBCR && d->output_samples == 3;
}

int rst_jpeg_dec_destroy(RstJPEGEngine* e) {
    if (!e) {
        return RST_JPEG_OK;
    }
    // The order matters: the output parts are reached through the decoder, and each block is freed
    // through the engine, so the engine goes last.
    if (e->decoder) {
        rst_jpeg_dec_free_output(e);
        rst_jpeg_free(e, e->decoder->buffer);
        rst_jpeg_free(e, e->decoder);
        e->decoder = nullptr;
    }
    rst_jpeg_context_free(e);
    return RST_JPEG_OK;
}

int32_t rst_jpeg_dec_output_color_kind(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d ? d->output_kind : 0;
}
int32_t rst_jpeg_dec_image_color_kind(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d ? d->image_kind : 0;
}
int32_t rst_jpeg_dec_width(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    // Before the output is prepared this is the width from the frame header, afterwards the
    // delivered one, so the answer can change across start.
    return d ? (d->prepared ? d->out_width : d->width) : 0;
}
int32_t rst_jpeg_dec_height(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d ? (d->prepared ? d->out_height : d->height) : 0;
}
int32_t rst_jpeg_dec_output_bpp(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    // Samples have 8 bits each: three output samples give 24, one gives 8.
    return d ? 8 * d->output_samples : 0;
}
int32_t rst_jpeg_dec_image_bpp(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d ? 8 * d->components : 0;
}
int32_t rst_jpeg_dec_marker_kind(const RstJPEGEngine* e) {
    RstJPEGDecoder* d = rst_jpeg_dec(e);
    return d ? d->marker_kind : 0;
}

// ---- Table holders -------------------------------------------------------------

int rst_jpeg_table_holder_set_qtable(RstJPEGEngine* holder, int index, const int32_t values[64]) {
    if (!holder || !values || index < 0 || index >= RST_JPEG_MAX_TABLES) {
        return RST_JPEG_E_DATA;
    }
    // Allocates the state on the first table set; later calls find it and add to it.
    RstJPEGDecoder* d = alloc_decoder(holder);
    if (!d) {
        return RST_JPEG_E_NOMEM;
    }
    std::memcpy(d->tables.q[index], values, 64 * sizeof(int32_t));
    d->tables.q_defined[index] = 1;
    return RST_JPEG_OK;
}

int rst_jpeg_table_holder_set_huffman(RstJPEGEngine* holder, int ac, int index,
                                      const uint8_t counts[16], const uint8_t* values) {
    if (!holder || !counts || index < 0 || index >= RST_JPEG_MAX_TABLES) {
        return RST_JPEG_E_DATA;
    }
    RstJPEGDecoder* d = alloc_decoder(holder);
    if (!d) {
        return RST_JPEG_E_NOMEM;
    }
    static const uint8_t none[1] = {0};
    // A null value list is accepted just for an empty table, one whose sixteen counts are all 0.
    // The builder then gets a one-byte dummy instead of a null pointer.
    if (!values) {
        for (int i = 0; i < 16; ++i) {
            if (counts[i]) {
                return RST_JPEG_E_DATA;
            }
        }
    }
    // DC symbols are limited to 16 values, AC symbols may use the whole byte.
    return rst_jpeg_dec_build_huffman(ac ? &d->tables.ac[index] : &d->tables.dc[index], counts,
                                      values ? values : none, ac ? 256 : 16);
}
