// The T.85 line encoder and line decoder: line-codec records that drive the
// JBIG engine over one bit plane.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

int engine_status(const RstJBIGBlock* b) {
    return rst_jbig_engine_status(&b->engine);
}

struct T85Encoder {
    RstJBIGLineEncoder line_encoder; // first: the record is handed out as its base
    uint32_t line_bytes;
    // Lines put so far. The record has to start with 0 here, since t85_line tells the first line
    // by it.
    uint32_t lines;
};

// Accepts one bit per pixel only, read from the upper half of the format, and writes the BIH
// before any line is coded.
int t85_begin(RstInstanceTamvir* instance, void* record) {
    auto* c = reinterpret_cast<T85Encoder*>(instance);
    const RstTamvirDescription& d = static_cast<RstTamvirHeaderRecord*>(record)->description;
    if ((d.format >> 16) != 1) {
        return RST_E_SAMPLES;
    }
    rst_jbig_line_encoder_start(&c->line_encoder, 0, uint32_t(d.width), uint32_t(d.height), 1);
    rst_jbig_enc_write_header(&c->line_encoder.block->engine);
    c->line_bytes = (uint32_t(d.width) + 7) / 8;
    return engine_status(c->line_encoder.block);
}

int t85_line(RstInstanceTamvir* instance, void* line) {
    auto* c = reinterpret_cast<T85Encoder*>(instance);
    RstJBIGEngine* e = &c->line_encoder.block->engine;
    // Coding is opened with the first line rather than in t85_begin, once the BIH is out.
    if (c->lines == 0) {
        rst_jbig_enc_begin(e);
    }
    rst_jbig_enc_put_line(e, static_cast<const uint8_t*>(line));
    ++c->lines;
    return engine_status(c->line_encoder.block);
}

int t85_end(RstInstanceTamvir* instance) {
    auto* c = reinterpret_cast<T85Encoder*>(instance);
    rst_jbig_enc_end(&c->line_encoder.block->engine);
    // Includes what rst_jbig_enc_end did, and must be read before the block holding the engine is
    // released.
    int s = engine_status(c->line_encoder.block);
    rst_jbig_free(c->line_encoder.block);
    std::free(c);
    return s;
}

struct LineDecoder {
    RstInstanceTamvir base;
    InputStorage* storage;
    int32_t lines; // to deliver
    RstJBIGBlock* block;
    uint32_t line_bytes;
    int32_t delivered;
    // Set by the first decoder_get, which may come from the skipping loop at creation or from
    // decoder_line; keeps the engine from being started twice.
    bool begun;
};

int decoder_begin(RstInstanceTamvir* instance, void* record) {
    auto* c = reinterpret_cast<LineDecoder*>(instance);
    auto* d = static_cast<RstTamvirDescription*>(record);
    *d = RstTamvirDescription{};
    d->width = int32_t(c->block->engine.xd);
    d->height = c->lines;
    // One bit per pixel in the upper half, the form t85_begin asks for.
    d->format = 0x10049;
    d->flags = RST_TAMVIR_FLAGS;
    return 1;
}

// Decodes the next line straight into the given buffer, with no plane buffer in between. Returns 1
// for a line, 0 at the end of the image, otherwise the failure.
int decoder_get(LineDecoder* c, uint8_t* line) {
    RstJBIGEngine* e = &c->block->engine;
    if (!c->begun) {
        c->begun = true;
        rst_jbig_dec_begin(e);
    }
    // A NEWLEN may have ended the image before the announced height.
    if (!rst_jbig_error(e) && rst_jbig_done(e)) {
        return 0;
    }
    rst_jbig_dec_get_line(e, line);
    if (int s = rst_jbig_status(rst_jbig_error(e))) {
        return s;
    }
    return 1;
}

int decoder_line(RstInstanceTamvir* instance, void* line) {
    auto* c = reinterpret_cast<LineDecoder*>(instance);
    if (c->delivered >= c->lines) {
        return 0;
    }
    int r = decoder_get(c, static_cast<uint8_t*>(line));
    // Only good lines count, so delivered stays the number handed out.
    if (r == 1) {
        ++c->delivered;
    }
    return r;
}

int decoder_end(RstInstanceTamvir* instance) {
    auto* c = reinterpret_cast<LineDecoder*>(instance);
    rst_jbig_dec_end(&c->block->engine);
    int s = engine_status(c->block);
    rst_jbig_free(c->block);
    std::free(c);
    return s;
}

} // namespace

RstInstanceTamvir* rst_jbig_t85_encoder_create(RuvalinStream* stream, uint32_t stripe_lines,
                                               uint8_t mx, uint8_t option_flags) {
    RstJBIGLineEncoder* c =
        rst_jbig_line_encoder_alloc(sizeof(T85Encoder), stream, {1, t85_begin, t85_line, t85_end},
                                    stripe_lines, mx, option_flags);
    return c ? &c->base : rst_tamvir_instance_failed(RST_E_NOMEM);
}

// JBIG lines can be decoded only in order, so a start at first > 0 decodes the lines before it and
// drops them.
RstInstanceTamvir* rst_jbig_line_decoder_create(InputStorage* storage, int32_t first,
                                                int32_t count) {
    int position = storage->tell();
    if (first < 0 || count < 0) {
        return rst_jbig_line_decoder_failed(storage, position, nullptr, RST_E_INVALID);
    }
    RstJBIGBlock* block = nullptr;
    int s = rst_jbig_decoder_open(storage, 0, &block);
    if (s != 1) {
        return rst_jbig_line_decoder_failed(storage, position, nullptr, s);
    }
    uint32_t yd = block->engine.yd;
    // Clipped while unsigned: a yd of 0xFFFFFFFF cast directly would become -1.
    int32_t height = int32_t(std::min(yd, RST_JBIG_MAX_LINES));
    if (first >= height) {
        return rst_jbig_line_decoder_failed(storage, position, block, RST_E_INVALID);
    }
    auto* c = static_cast<LineDecoder*>(std::calloc(1, sizeof(LineDecoder)));
    if (!c) {
        return rst_jbig_line_decoder_failed(storage, position, block, RST_E_NOMEM);
    }
    c->base = RstInstanceTamvir{1, decoder_begin, decoder_line, decoder_end};
    c->storage = storage;
    c->block = block;
    // Height 100, first 90 and count 50 leave 10 lines.
    c->lines = std::min(height - first, count);
    c->line_bytes = (block->engine.xd + 7) / 8;
    uint8_t scratch[RST_JBIG_LINE_BYTES];
    for (int32_t i = 0; i < first; ++i) {
        // Goes around decoder_line, so the dropped lines do not enter delivered.
        int r = decoder_get(c, scratch);
        if (r != 1) {
            std::free(c);
            // 0, for an image that ends within the dropped lines, and negative failures pass
            // unchanged; a status above 1 could read as good and becomes RST_E_INVALID.
            return rst_jbig_line_decoder_failed(storage, position, block,
                                                r < 1 ? r : RST_E_INVALID);
        }
    }
    return &c->base;
}
