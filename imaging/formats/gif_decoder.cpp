#include "imaging/formats/gif_decoder.h"

#include <cstdlib>
#include <cstring>

#include "imaging/core/status.h"
#include "imaging/tiff/lzw_decoder.h"

namespace {

constexpr int GIF_BROKEN = RST_E_HEADER;             // -3: the line codecs' refusal of their input
constexpr uint32_t GIF_DESCRIPTION_FORMAT = 0x80008; // 8 bits a pixel, RGB through the table

struct GIFDecoder {
    RstInstanceTamvir record; // first: the decoder is handed out as its record
    RstInstanceTamvir* lzw;
    RuvalinStream* stream;
    int32_t width;
    int32_t height;
    int32_t zero;
    uint32_t color_word;
    int32_t line_bytes;
    int32_t count; // lines to deliver
    int16_t interlaced;
    uint8_t* color_table;
    // Interlaced images: the even rows of passes 1 to 3 (buffer line k holds
    // row 2k), and the next even row to hand out.
    uint8_t* buffer;
    int32_t buffer_position;
    int32_t row;     // rows handed out or dropped so far
    int32_t limit;   // skip + count: the row at which delivery ends
    int32_t failure; // 1, or the first failure, which every later line gives
};

GIFDecoder* decoder(RstInstanceTamvir* instance) {
    return reinterpret_cast<GIFDecoder*>(instance);
}

int get(RuvalinStream* s) {
    return s->getc(s->handle);
}

// A 16-bit little-endian value, or -1 when the stream ends.
int get16(RuvalinStream* s) {
    return s->read16(s->handle);
}

// ---------------------------------------------------------------------------
// The decoder's operations

int gif_begin(RstInstanceTamvir* instance, void* out) {
    GIFDecoder* d = decoder(instance);
    if (!out) {
        return RST_E_INVALID;
    }
    RstTamvirDescription description{};
    const int r = d->lzw->begin(d->lzw, &description);
    if (r < 1) {
        return r;
    }
    description.height = d->count;
    description.format = GIF_DESCRIPTION_FORMAT;
    description.colormap = d->color_table;
    *static_cast<RstTamvirDescription*>(out) = description;
    return 1;
}

// Progressive images: the engine's lines as they come.
int gif_line(RstInstanceTamvir* instance, void* line) {
    GIFDecoder* d = decoder(instance);
    if (d->failure < 1) {
        return d->failure;
    }
    if (d->row >= d->limit) {
        return 0;
    }
    const int r = d->lzw->line(d->lzw, line);
    if (r < 1) {
        d->failure = r < 0 ? r : GIF_BROKEN;
        return d->failure;
    }
    ++d->row;
    return 1;
}

// Interlaced images: passes 1 to 3 (rows 0, 8 ...; 4, 12 ...; 2, 6, 10 ...)
// hold the even rows and come first in the file; pass 4 holds the odd rows
// in order and comes last, so they are decoded as they are asked for.
int fill_even_rows(GIFDecoder* d) {
    const size_t lines = size_t(d->height / 2 + 1);
    // Zeroed: no row of it is ever handed out unfilled, but nothing of an
    // earlier file may show through either.
    d->buffer = static_cast<uint8_t*>(std::calloc(lines, size_t(d->line_bytes)));
    if (!d->buffer) {
        return RST_E_NOMEM;
    }
    struct Pass {
        int first, step;
    } passes[] = {{0, 8}, {4, 8}, {2, 4}};
    for (const Pass& p : passes) {
        for (int row = p.first; row < d->height; row += p.step) {
            const int r = d->lzw->line(d->lzw, d->buffer + size_t(row / 2) * size_t(d->line_bytes));
            if (r < 1) {
                return r < 0 ? r : GIF_BROKEN;
            }
        }
    }
    return 1;
}

int gif_interlaced_line(RstInstanceTamvir* instance, void* line) {
    GIFDecoder* d = decoder(instance);
    if (d->failure < 1) {
        return d->failure;
    }
    if (d->row >= d->limit) {
        return 0;
    }
    if (!d->buffer) {
        const int r = fill_even_rows(d);
        if (r < 1) {
            d->failure = r;
            return r;
        }
    }
    if (d->row % 2 == 0) {
        std::memcpy(line, d->buffer + size_t(d->buffer_position) * size_t(d->line_bytes),
                    size_t(d->line_bytes));
        ++d->buffer_position;
    } else {
        const int r = d->lzw->line(d->lzw, line);
        if (r < 1) {
            d->failure = r < 0 ? r : GIF_BROKEN;
            return d->failure;
        }
    }
    ++d->row;
    return 1;
}

void free_decoder(GIFDecoder* d) {
    if (d->lzw) {
        d->lzw->end(d->lzw);
    }
    std::free(d->color_table);
    std::free(d->buffer);
    std::free(d);
}

int gif_end(RstInstanceTamvir* instance) {
    free_decoder(decoder(instance));
    return 1;
}

// Moves the stream back, frees the decoder and hands out a failed instance.
RstInstanceTamvir* fail(GIFDecoder* d, RuvalinStream* stream, int position, int status) {
    stream->seek(stream->handle, position, 0);
    free_decoder(d);
    return rst_tamvir_instance_failed(status);
}

} // namespace

// ---------------------------------------------------------------------------
// Parsing

uint8_t* rst_gif_read_color_table(RuvalinStream* stream, int entries, int* status) {
    auto* table = static_cast<uint8_t*>(std::calloc(RST_TAMVIR_PALETTE_BYTES, 1));
    if (!table) {
        *status = RST_E_NOMEM;
        return nullptr;
    }
    uint8_t triple[3];
    for (int k = 0; k < entries && k < 256; ++k) {
        if (stream->read(triple, 1, 3, stream->handle) != 3) {
            std::free(table);
            *status = GIF_BROKEN;
            return nullptr;
        }
        table[k] = triple[0];
        table[256 + k] = triple[1];
        table[512 + k] = triple[2];
    }
    *status = 1;
    return table;
}

int rst_gif_skip_extension(RuvalinStream* stream) {
    if (get(stream) < 0) {
        return GIF_BROKEN; // no label
    }
    uint8_t block[255];
    for (;;) {
        const int n = get(stream);
        if (n < 0) {
            return GIF_BROKEN; // the end value never passes for a length
        }
        if (n == 0) {
            return 1;
        }
        if (stream->read(block, 1, n, stream->handle) != n) {
            return GIF_BROKEN;
        }
    }
}

namespace {

int parse_header(RuvalinStream* stream, RstGIFHeaderRecord* record) {
    char signature[6];
    if (stream->read(signature, 1, 6, stream->handle) != 6 ||
        (std::memcmp(signature, "GIF87a", 6) != 0 && std::memcmp(signature, "GIF89a", 6) != 0)) {
        return RST_E_FORMAT;
    }
    if (get16(stream) < 0 || get16(stream) < 0) {
        return GIF_BROKEN;
    }
    const int flags = get(stream);
    if (flags < 0 || get(stream) < 0 || get(stream) < 0) {
        return GIF_BROKEN;
    }
    int status = 1;
    int exponent = -1; // of the last table read
    if (flags & 0x80) {
        exponent = flags & 7;
        int s = 1;
        record->color_table = rst_gif_read_color_table(stream, 2 << exponent, &s);
        if (s < 1) {
            return s;
        }
    }
    bool image = false;
    for (bool scanning = true; scanning;) {
        const int c = get(stream);
        switch (c) {
        case -1:   // the end of the data
        case 0x3B: // trailer
            scanning = false;
            break;
        case 0x2C:
            image = true;
            scanning = false;
            break;
        case 0x21: {
            const int s = rst_gif_skip_extension(stream);
            if (s < 1) {
                return s;
            }
            break;
        }
        case 0x00:
            break;
        default:
            status = GIF_BROKEN; // a broken file; the scan goes on
            break;
        }
    }
    if (image) {
        const int left = get16(stream), top = get16(stream);
        const int width = get16(stream), height = get16(stream);
        const int image_flags = get(stream);
        if (left < 0 || top < 0 || width < 0 || height < 0 || image_flags < 0) {
            return GIF_BROKEN;
        }
        record->width = width;
        record->height = height;
        if (image_flags & 0x80) {
            std::free(record->color_table);
            record->color_table = nullptr;
            exponent = image_flags & 7;
            int s = 1;
            record->color_table = rst_gif_read_color_table(stream, 2 << exponent, &s);
            if (s < 1) {
                return s;
            }
            record->interlaced = int16_t((image_flags >> 6) & 1);
        } else if (record->color_table) {
            record->interlaced = int16_t((image_flags >> 6) & 1);
        } else {
            status = GIF_BROKEN;
        }
    }
    if (exponent == 0) {
        const uint8_t* t = record->color_table;
        const bool black_first = t[0] == 0 && t[256] == 0 && t[512] == 0;
        record->color_word = 1u << 16 | (black_first ? 72u : 73u);
    } else {
        record->color_word = 8u << 16 | 8u;
    }
    return status;
}

} // namespace

int rst_gif_read_header(RuvalinStream* stream, RstGIFHeaderRecord* record, bool keep_table) {
    *record = RstGIFHeaderRecord();
    const int order = stream->set_byte_order(stream, 1);
    const int status = parse_header(stream, record);
    if (!keep_table || status < 1) {
        std::free(record->color_table);
        record->color_table = nullptr;
    }
    stream->set_byte_order(stream, order);
    return status;
}

int32_t* rst_gif_read_info(RuvalinStream* stream) {
    auto* info = static_cast<int32_t*>(std::calloc(RST_GIF_INFO_WORDS, sizeof(int32_t)));
    if (!info) {
        return nullptr;
    }
    const int position = stream->tell(stream->handle);
    RstGIFHeaderRecord record;
    const int status = rst_gif_read_header(stream, &record, false);
    info[RST_GIF_INFO_STATUS] = status;
    if (status > 0) {
        info[RST_GIF_INFO_WIDTH] = record.width;
        info[RST_GIF_INFO_HEIGHT] = record.height;
        info[RST_GIF_INFO_COLOR_WORD] = int32_t(record.color_word);
    }
    info[8] = 2048;
    info[9] = 7;
    stream->seek(stream->handle, position, 0);
    return info;
}

RstInstanceTamvir* rst_gif_decoder_create(RuvalinStream* stream, int32_t skip, int32_t count) {
    const int position = stream->tell(stream->handle);
    auto* d = static_cast<GIFDecoder*>(std::calloc(1, sizeof(GIFDecoder)));
    if (!d) {
        return rst_tamvir_instance_failed(RST_E_NOMEM);
    }
    d->record = {1, gif_begin, gif_line, gif_end};
    d->stream = stream;
    d->failure = 1;
    RstGIFHeaderRecord header;
    const int status = rst_gif_read_header(stream, &header, true);
    d->color_table = header.color_table;
    if (status < 1) {
        return fail(d, stream, position, status);
    }
    d->width = header.width;
    d->height = header.height;
    d->color_word = header.color_word;
    d->interlaced = header.interlaced;
    d->line_bytes = header.width;
    if (d->height <= 0 || d->width <= 0 || skip < 0 || count <= 0) {
        // No lines to deliver: refused as the engine refuses them.
        return fail(d, stream, position, RST_E_INVALID);
    }
    if (skip >= d->height) {
        skip = d->height - 1;
    }
    d->count = int64_t(skip) + count > d->height ? d->height - skip : count;
    d->limit = skip + d->count;
    if (d->interlaced) {
        d->record.line = gif_interlaced_line;
    }
    // A code size beyond 8 would put the clear code past the engine's
    // table; 0 is no code size at all.
    const int code_size = get(stream);
    if (code_size < 1 || code_size > 8) {
        return fail(d, stream, position, GIF_BROKEN);
    }
    RstTamvirDescription description{header.width, header.height, GIF_DESCRIPTION_FORMAT, 0,
                                     d->color_table};
    // Interlaced rows lie in the file in pass order: the engine delivers
    // them all, and the decoder drops the skipped ones itself.
    d->lzw = d->interlaced ? rst_lzw_decoder_create(stream, 0, d->height, &description,
                                                    d->line_bytes, code_size, RST_LZW_GIF, 1)
                           : rst_lzw_decoder_create(stream, skip, d->count, &description,
                                                    d->line_bytes, code_size, RST_LZW_GIF, 1);
    if (!d->lzw) {
        return fail(d, stream, position, RST_E_NOMEM);
    }
    if (d->lzw->status < 1) {
        return fail(d, stream, position, d->lzw->status);
    }
    if (!d->interlaced) {
        d->row = skip;
        return &d->record;
    }
    if (skip > 0) {
        auto* scratch = static_cast<uint8_t*>(std::malloc(size_t(d->line_bytes)));
        if (!scratch) {
            return fail(d, stream, position, RST_E_NOMEM);
        }
        int r = 1;
        for (int32_t k = 0; k < skip && r > 0; ++k) {
            r = gif_interlaced_line(&d->record, scratch);
        }
        std::free(scratch);
        if (r < 1) {
            return fail(d, stream, position, r < 0 ? r : GIF_BROKEN);
        }
    }
    return &d->record;
}
