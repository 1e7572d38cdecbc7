#include "imaging/tiff/lzw_decoder.h"

#include <cstdlib>
#include <cstring>

#include "imaging/core/status.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;
constexpr int kStackStart = 1024;
constexpr int kStackStep = 256;
// One GIF sub-block (at most 255 bytes), or a block of TIFF data.
constexpr int kInputBytes = 4096;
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
    uint64_t bit_buffer;
    int32_t next_code;
    int32_t code_limit;
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
    uint16_t length[kTableSize]; // bytes of each entry's string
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
inline int next_byte(LZWDecoder* d) {
    if (d->input_position >= d->input_count) {
        if (d->input_ended || !d->fill(d)) {
            d->input_ended = true;
            return -1;
        }
    }
    return d->input[d->input_position++];
}

// The next code of the current width, or -1 when the data has ended.
inline int read_code(LZWDecoder* d) {
    const int w = d->width;
    if (d->lsb_first) {
        while (d->bit_count < w) {
            int b = next_byte(d);
            if (b < 0) {
                return -1;
            }
            d->bit_buffer |= uint64_t(b) << d->bit_count;
            d->bit_count += 8;
        }
        int code = int(d->bit_buffer & ((1u << w) - 1));
        d->bit_buffer >>= w;
        d->bit_count -= w;
        return code;
    }
    if (d->bit_count < w) {
        if (d->input_count - d->input_position >= 4) {
            // Four bytes at once while the block holds them.
            const uint8_t* p = d->input + d->input_position;
            d->bit_buffer = d->bit_buffer << 32 | uint64_t(p[0]) << 24 | uint64_t(p[1]) << 16 |
                            uint64_t(p[2]) << 8 | p[3];
            d->input_position += 4;
            d->bit_count += 32;
        } else {
            while (d->bit_count < w) {
                int b = next_byte(d);
                if (b < 0) {
                    return -1;
                }
                d->bit_buffer = (d->bit_buffer << 8) | uint32_t(b);
                d->bit_count += 8;
            }
        }
    }
    d->bit_count -= w;
    int code = int((d->bit_buffer >> d->bit_count) & ((1u << w) - 1));
    d->bit_buffer &= (uint64_t(1) << d->bit_count) - 1;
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

// Room for `n` more bytes on the stack; false when it cannot grow.
bool reserve(LZWDecoder* d, int32_t n) {
    if (d->stack_count + n <= d->stack_capacity) {
        return true;
    }
    int32_t capacity = d->stack_capacity;
    while (capacity < d->stack_count + n) {
        capacity += kStackStep;
    }
    auto* grown = static_cast<uint8_t*>(std::realloc(d->stack, size_t(capacity)));
    if (!grown) {
        return false;
    }
    d->stack = grown;
    d->stack_capacity = capacity;
    return true;
}

// The string of the next code, written from its last byte back to its
// first at `end` (which must have room for it; see string_length), or onto
// the stack when `end` is null. The bytes written; 0 when the data has ended
// (end code, a code the table cannot hold, the end of the input); -1 when
// the stack cannot grow.
int decode_string(LZWDecoder* d, uint8_t* out, int64_t room) {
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
    if (d->previous < 0) {
        // The first code after a clear must be a literal.
        if (code > d->clear_code) {
            return 0;
        }
        const uint8_t byte = d->suffix[code];
        if (out && room >= 1) {
            out[0] = byte;
        } else {
            if (!reserve(d, 1)) {
                return -1;
            }
            d->stack[d->stack_count++] = byte;
        }
        d->first_byte = byte;
        d->previous = int16_t(code);
        return 1;
    }
    if (code > d->next_code || (code == d->next_code && d->next_code >= kTableSize)) {
        return 0;
    }
    // The string: that of the code, or (the code of the entry being made)
    // the previous string and its own first byte.
    const bool pending = code == d->next_code;
    const int length = pending ? d->length[d->previous] + 1 : d->length[code];
    uint8_t* p;
    if (out && room >= length) {
        p = out + length - 1;
    } else {
        // What does not fit the line goes onto the stack, last byte at the
        // bottom, so that its first byte is handed out first.
        if (!reserve(d, length)) {
            return -1;
        }
        p = d->stack + d->stack_count;
        d->stack_count += length;
        out = nullptr;
    }
    // The tables in locals: the bytes written could alias any field.
    const uint16_t* prefix = d->prefix;
    const uint8_t* suffix = d->suffix;
    const int clear = d->clear_code;
    uint8_t* q = p;
    int c = code;
    if (pending) {
        *q = d->first_byte;
        q += out ? -1 : 1;
        c = d->previous;
    }
    if (out) {
        while (c > clear) {
            *q-- = suffix[c];
            c = prefix[c];
        }
    } else {
        while (c > clear) {
            *q++ = suffix[c];
            c = prefix[c];
        }
    }
    const uint8_t first = suffix[c];
    *q = first;
    d->first_byte = first;
    if (d->next_code < kTableSize) {
        const int e = d->next_code, prev = d->previous;
        d->prefix[e] = uint16_t(prev);
        d->suffix[e] = first;
        d->length[e] = uint16_t(d->length[prev] + 1);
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
    return length;
}

// Decodes codes straight into `out` while every string fits and nothing
// but plain codes comes (no clear, end or bad code, no refill of the input,
// no full TIFF table); the bytes written. The state lives in locals here:
// the bytes written could alias any field of the decoder.
template <bool msb> int64_t fast_run(LZWDecoder* d, uint8_t* out, int64_t n) {
    const int clear = d->clear_code;
    const bool tiff = d->variant == RST_LZW_TIFF;
    uint16_t* prefix = d->prefix;
    uint8_t* suffix = d->suffix;
    uint16_t* lengths = d->length;
    uint64_t buffer = d->bit_buffer;
    int bits = d->bit_count;
    int width = d->width;
    int next = d->next_code;
    int limit = d->code_limit;
    int previous = d->previous;
    uint8_t first = d->first_byte;
    const uint8_t* in = d->input + d->input_position;
    const uint8_t* const in_end = d->input + d->input_count;
    int64_t written = 0;
    while (written < n && previous >= 0) {
        if (bits < width) {
            if (in_end - in < 4) {
                break;
            }
            if constexpr (msb) {
                buffer = buffer << 32 | uint64_t(in[0]) << 24 | uint64_t(in[1]) << 16 |
                         uint64_t(in[2]) << 8 | in[3];
            } else {
                buffer |= (uint64_t(in[0]) | uint64_t(in[1]) << 8 | uint64_t(in[2]) << 16 |
                           uint64_t(in[3]) << 24)
                          << bits;
            }
            in += 4;
            bits += 32;
        }
        const uint64_t mask = (uint64_t(1) << width) - 1;
        const int code = int(msb ? (buffer >> (bits - width)) & mask : buffer & mask);
        const bool pending = code == next;
        if (code == clear || code == clear + 1 || code > next || next >= 4096) {
            break; // the general path takes it
        }
        const int length = pending ? lengths[previous] + 1 : lengths[code];
        if (length > n - written) {
            break;
        }
        if constexpr (msb) {
            bits -= width;
            buffer &= (uint64_t(1) << bits) - 1;
        } else {
            buffer >>= width;
            bits -= width;
        }
        uint8_t* q = out + written + length - 1;
        int c = code;
        if (pending) {
            *q-- = first;
            c = previous;
        }
        while (c > clear) {
            *q-- = suffix[c];
            c = prefix[c];
        }
        first = suffix[c];
        *q = first;
        prefix[next] = uint16_t(previous);
        suffix[next] = first;
        lengths[next] = uint16_t(lengths[previous] + 1);
        ++next;
        if (next >= limit && width < kMaxWidth) {
            ++width;
            limit = tiff ? (1 << width) - 1 : 1 << width;
        }
        previous = code;
        written += length;
    }
    d->bit_buffer = buffer;
    d->bit_count = bits;
    d->width = width;
    d->next_code = next;
    d->code_limit = limit;
    d->previous = int16_t(previous);
    d->first_byte = first;
    d->input_position = int32_t(in - d->input);
    return written;
}

// Fills n bytes (dropped when `out` is null); 1, or -3 when the data ended
// first, -1 without memory.
int deliver(LZWDecoder* d, uint8_t* out, int64_t n) {
    while (n > 0) {
        if (out && d->stack_count == 0) {
            const int64_t done =
                d->lsb_first ? fast_run<false>(d, out, n) : fast_run<true>(d, out, n);
            out += done;
            n -= done;
            if (n == 0) {
                break;
            }
        }
        if (d->stack_count > 0) {
            // The rest of a string that did not fit.
            int64_t take = d->stack_count < n ? d->stack_count : n;
            if (out) {
                for (int64_t i = 0; i < take; ++i) {
                    *out++ = d->stack[--d->stack_count];
                }
            } else {
                d->stack_count -= int32_t(take);
            }
            n -= take;
            continue;
        }
        int r = decode_string(d, out, out ? n : 0);
        if (r == 0) {
            return kDataEnded;
        }
        if (r < 0) {
            return r;
        }
        if (d->stack_count == 0) {
            // Written straight into the line.
            out += r;
            n -= r;
        }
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
        d->length[i] = 1;
    }
    if (first_line > 0) {
        int r = deliver(d, nullptr, int64_t(first_line) * line_size);
        if (r < 1) {
            d->record.status = r;
        }
    }
    return &d->record;
}
