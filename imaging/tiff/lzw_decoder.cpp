#include "imaging/tiff/lzw_decoder.h"

#include <cstdlib>
#include <cstring>

#include "imaging/core/status.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;
constexpr int kStackStart = 1024;
constexpr int kStackStep = 256;
constexpr int kInputBytes = 256;
// The line codecs' code for data that ended before the line was full.
constexpr int kDataEnded = -3;

struct LZWDecoder {
    RstInstanceTamvir record; // first: the decoder is handed out as its record
    RuvalinStream* stream;
    RstTamvirDescription description;
    uint8_t palette[RST_TAMVIR_PALETTE_BYTES];
    int32_t variant;
    int32_t line_size;
    int32_t lines_left;

    int32_t input_count;
    int32_t input_position;
    uint8_t input[kInputBytes];
    bool input_ended;
    bool (*fill)(LZWDecoder* d);

    int32_t initial_width;
    int32_t width;
    uint16_t clear_code;
    uint16_t end_code;
    int16_t previous;
    uint8_t first_byte;
    bool end_seen;
    bool lsb_first;

    int32_t stack_capacity;
    uint8_t* stack;
    int32_t stack_count;

    int32_t bit_count;
    uint32_t bit_buffer;
    int32_t next_code;
    int32_t code_limit;
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
};

// ---------------------------------------------------------------------------
// Input

// A GIF sub-block: its length byte, then that many bytes. A missing length
// byte or a block of length 0 (the terminator) ends the data.
bool fill_sub_block(LZWDecoder* d) {
    int n = d->stream->getc(d->stream->handle);
    if (n <= 0) {
        return false;
    }
    int got = d->stream->read(d->input, 1, n, d->stream->handle);
    if (got <= 0) {
        return false;
    }
    d->input_count = got;
    d->input_position = 0;
    return true;
}

// TIFF data is a plain run of bytes; it is taken a block at a time.
bool fill_bytes(LZWDecoder* d) {
    int got = d->stream->read(d->input, 1, kInputBytes, d->stream->handle);
    if (got <= 0) {
        return false;
    }
    d->input_count = got;
    d->input_position = 0;
    return true;
}

// The next input byte, or -1 once the data has ended.
int next_byte(LZWDecoder* d) {
    if (d->input_position >= d->input_count) {
        if (d->input_ended || !d->fill(d)) {
            d->input_ended = true;
            return -1;
        }
    }
    return d->input[d->input_position++];
}

// The next code of the current width, or -1 when the data has ended.
int read_code(LZWDecoder* d) {
    const int w = d->width;
    if (d->lsb_first) {
        while (d->bit_count < w) {
            int b = next_byte(d);
            if (b < 0) {
                return -1;
            }
            d->bit_buffer |= uint32_t(b) << d->bit_count;
            d->bit_count += 8;
        }
        int code = int(d->bit_buffer & ((1u << w) - 1));
        d->bit_buffer >>= w;
        d->bit_count -= w;
        return code;
    }
    while (d->bit_count < w) {
        int b = next_byte(d);
        if (b < 0) {
            return -1;
        }
        d->bit_buffer = (d->bit_buffer << 8) | uint32_t(b);
        d->bit_count += 8;
    }
    d->bit_count -= w;
    int code = int((d->bit_buffer >> d->bit_count) & ((1u << w) - 1));
    d->bit_buffer &= (1u << d->bit_count) - 1;
    return code;
}

// ---------------------------------------------------------------------------
// The table

int32_t limit_for(const LZWDecoder* d, int32_t width) {
    return d->variant == RST_LZW_TIFF ? (1 << width) - 1 : 1 << width;
}

void clear_table(LZWDecoder* d) {
    d->width = d->initial_width;
    d->previous = -1;
    d->next_code = d->clear_code + 2;
    d->code_limit = limit_for(d, d->width);
}

// False when the stack cannot grow.
bool push(LZWDecoder* d, uint8_t byte) {
    if (d->stack_count == d->stack_capacity) {
        int32_t capacity = d->stack_capacity + kStackStep;
        auto* grown = static_cast<uint8_t*>(std::realloc(d->stack, size_t(capacity)));
        if (!grown) {
            return false;
        }
        d->stack = grown;
        d->stack_capacity = capacity;
    }
    d->stack[d->stack_count++] = byte;
    return true;
}

// Decodes the next string onto the stack: the bytes pushed, 0 when the data
// has ended (end code, a code the table cannot hold, the end of the input),
// -1 when the stack cannot grow.
int decode_string(LZWDecoder* d) {
    if (d->end_seen) {
        return 0;
    }
    int code;
    for (;;) {
        code = read_code(d);
        if (code < 0) {
            return 0;
        }
        if (code == d->end_code) {
            d->end_seen = true;
            return 0;
        }
        if (code != d->clear_code) {
            break;
        }
        clear_table(d);
    }
    const int before = d->stack_count;
    if (d->previous < 0) {
        // The first code after a clear must be a literal.
        if (code > d->clear_code) {
            return 0;
        }
        if (!push(d, d->suffix[code])) {
            return -1;
        }
        d->first_byte = d->suffix[code];
        d->previous = int16_t(code);
        return 1;
    }
    if (code > d->next_code || (code == d->next_code && d->next_code >= kTableSize)) {
        return 0;
    }
    int c = code;
    if (code == d->next_code) {
        // The string of the previous code and its own first byte.
        if (!push(d, d->first_byte)) {
            return -1;
        }
        c = d->previous;
    }
    while (c > d->clear_code) {
        if (!push(d, d->suffix[c])) {
            return -1;
        }
        c = d->prefix[c];
    }
    if (!push(d, d->suffix[c])) {
        return -1;
    }
    d->first_byte = d->suffix[c];
    if (d->next_code < kTableSize) {
        d->prefix[d->next_code] = uint16_t(d->previous);
        d->suffix[d->next_code] = d->first_byte;
        ++d->next_code;
        if (d->next_code >= d->code_limit && d->width < kMaxWidth) {
            ++d->width;
            d->code_limit = limit_for(d, d->width);
        }
    } else if (d->variant == RST_LZW_TIFF) {
        // A TIFF encoder clears before its table is full.
        return 0;
    }
    // A full GIF table stays as it is until the encoder clears it.
    d->previous = int16_t(code);
    return d->stack_count - before;
}

// Fills n bytes; 1, or -3 when the data ended first, -1 without memory.
int deliver(LZWDecoder* d, uint8_t* out, int64_t n) {
    while (n > 0) {
        if (d->stack_count == 0) {
            int r = decode_string(d);
            if (r == 0) {
                return kDataEnded;
            }
            if (r < 0) {
                return r;
            }
        }
        int64_t take = d->stack_count < n ? d->stack_count : n;
        if (out) {
            for (int64_t i = 0; i < take; ++i) {
                *out++ = d->stack[--d->stack_count];
            }
        } else {
            d->stack_count -= int32_t(take);
        }
        n -= take;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The record's operations

int lzw_begin(RstInstanceTamvir* instance, void* description) {
    auto* d = reinterpret_cast<LZWDecoder*>(instance);
    if (d->record.status < 1) {
        return d->record.status;
    }
    if (!description) {
        return RST_E_INVALID;
    }
    *static_cast<RstTamvirDescription*>(description) = d->description;
    return 1;
}

int lzw_line(RstInstanceTamvir* instance, void* line) {
    auto* d = reinterpret_cast<LZWDecoder*>(instance);
    if (d->record.status < 1) {
        return d->record.status;
    }
    if (d->lines_left <= 0) {
        return 0;
    }
    int r = deliver(d, static_cast<uint8_t*>(line), d->line_size);
    if (r < 1) {
        d->record.status = r;
        return r;
    }
    --d->lines_left;
    return 1;
}

int lzw_end(RstInstanceTamvir* instance) {
    auto* d = reinterpret_cast<LZWDecoder*>(instance);
    std::free(d->stack);
    std::free(d);
    return 1;
}

RstInstanceTamvir* failed(int code) {
    return rst_tamvir_instance_failed(code);
}

} // namespace

RstInstanceTamvir* rst_lzw_decoder_create(RuvalinStream* stream, int32_t first_line, int32_t lines,
                                          const RstTamvirDescription* description,
                                          int32_t line_size, int32_t code_size, int32_t variant,
                                          int32_t lsb_first) {
    if (!stream || !description || first_line < 0 || lines <= 0 || line_size <= 0 ||
        code_size < 1 || code_size > 8 || description->height <= 0) {
        return failed(RST_E_INVALID);
    }
    auto* d = static_cast<LZWDecoder*>(std::calloc(1, sizeof(LZWDecoder)));
    if (!d) {
        return failed(RST_E_NOMEM);
    }
    d->record = {1, lzw_begin, lzw_line, lzw_end};
    d->stream = stream;
    d->description = *description;
    if (description->colormap) {
        std::memcpy(d->palette, description->colormap, sizeof d->palette);
        d->description.colormap = d->palette;
    }
    const int32_t height = description->height;
    if (first_line >= height) {
        first_line = height - 1;
    }
    d->lines_left = int64_t(first_line) + lines > height ? height - first_line : lines;
    d->description.height = d->lines_left;
    d->variant = variant;
    d->line_size = line_size;

    d->clear_code = uint16_t(1u << code_size);
    d->end_code = uint16_t(d->clear_code + 1);
    d->initial_width = code_size == 1 ? 3 : code_size + 1;
    clear_table(d);
    d->fill = variant == RST_LZW_GIF ? fill_sub_block : fill_bytes;
    d->lsb_first = lsb_first == 1 || variant == RST_LZW_GIF;

    d->stack = static_cast<uint8_t*>(std::malloc(kStackStart));
    if (!d->stack) {
        std::free(d);
        return failed(RST_E_NOMEM);
    }
    d->stack_capacity = kStackStart;
    for (int i = 0; i < d->clear_code; ++i) {
        d->suffix[i] = uint8_t(i);
    }
    if (first_line > 0) {
        int r = deliver(d, nullptr, int64_t(first_line) * line_size);
        if (r < 1) {
            d->record.status = r;
        }
    }
    return &d->record;
}
