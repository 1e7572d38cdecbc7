#include "imaging/tiff/lzw_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "imaging/core/status.h"

namespace {

constexpr int kTableSize = 4096;
constexpr int kMaxWidth = 12;
// The longest string a table of kTableSize entries holds.
constexpr int32_t kMaxString = kTableSize;
// A string is copied in blocks of this many bytes, the last one reaching
// past the string's end into the window's spare bytes.
constexpr int32_t kCopyBlock = 16;
// The window's sizes: at least this, grown up to the largest while the
// strings since the last clear fill it, and the bytes of those strings kept
// when it slides.
constexpr int32_t kWindowMin = 16 << 10;
constexpr int32_t kWindowMax = 1 << 20;
constexpr int32_t kHistory = 256 << 10;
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
    bool input_ended;
    bool (*fill)(LZWDecoder* d);

    int32_t initial_width;
    int32_t width;
    uint16_t clear_code;
    uint16_t end_code;
    int16_t previous;
    bool end_seen;
    bool lsb_first;

    int32_t bit_count;
    uint64_t bit_buffer;
    int32_t next_code;
    int32_t code_limit;

    // Every decoded string is written once, into this window, and lines are
    // copied out of it. A string that stands whole in the window is copied
    // from where it was written before (an entry's string is the previous
    // string and the first byte after it, so it stands in the output in one
    // piece); one that has slid out of it is walked from its prefixes.
    uint8_t* window; // window_size bytes and kCopyBlock spare ones
    int32_t window_size;
    int32_t window_fill;  // bytes decoded into it
    int32_t window_taken; // bytes of those handed out or dropped
    int32_t window_clear; // where the strings since the last clear begin
    int64_t window_base;  // the output position of its first byte
    int64_t previous_at;  // the output position of the previous string

    // The blocks below are written before they are read: they are left out
    // of the zero fill at creation.
    uint8_t input[kInputBytes];
    uint16_t prefix[kTableSize];
    uint8_t suffix[kTableSize];
    uint16_t length[kTableSize]; // bytes of each entry's string
    int64_t at[kTableSize];      // output position of each entry's string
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
    // No entry made from here on reaches back before this point.
    d->window_clear = d->window_fill;
}

// The tables and the window as the string writer reads them.
struct Strings {
    uint8_t* window;
    int64_t base;
    const uint16_t* prefix;
    const uint8_t* suffix;
    const uint16_t* length;
    const int64_t* at;
    int clear;
};

// Writes the string of `code` (an entry of the table, or with `pending` the
// entry being made: the previous string and its own first byte) at `to`,
// which has room for it and kCopyBlock bytes more; its length.
inline int write_string(const Strings& s, int code, bool pending, int previous, uint8_t* to) {
    const int c = pending ? previous : code;
    const int n = s.length[c];
    if (c < s.clear) {
        to[0] = s.suffix[c];
    } else if (const int64_t from = s.at[c] - s.base; from >= 0) {
        // Whole in the window, and ending before `to`: block copies, each
        // through a register, so a block reaching past the string's end
        // into bytes the copy itself writes takes nothing it needs.
        const uint8_t* src = s.window + from;
        for (int k = 0; k < n; k += kCopyBlock) {
            uint8_t block[kCopyBlock];
            std::memcpy(block, src + k, kCopyBlock);
            std::memcpy(to + k, block, kCopyBlock);
        }
    } else {
        uint8_t* q = to + n - 1;
        int p = c;
        while (p > s.clear) {
            *q-- = s.suffix[p];
            p = s.prefix[p];
        }
        *q = s.suffix[p];
    }
    if (pending) {
        to[n] = to[0];
        return n + 1;
    }
    return n;
}

// Adds the entry of the previous string and `first`, the first byte of the
// string after it, and widens the codes where the flavour says.
inline void add_entry(LZWDecoder* d, uint8_t first) {
    const int e = d->next_code, prev = d->previous;
    d->prefix[e] = uint16_t(prev);
    d->suffix[e] = first;
    d->length[e] = uint16_t(d->length[prev] + 1);
    d->at[e] = d->previous_at;
    ++d->next_code;
    if (d->next_code >= d->code_limit && d->width < kMaxWidth) {
        ++d->width;
        d->code_limit = limit_for(d, d->width);
    }
}

// Decodes codes into the window while every one is a plain code whose bits
// are at hand (no clear, end or bad code, no refill of the input, no full
// table), until the window holds `stop` bytes or has no room for another
// string. The state lives in locals here.
template <bool msb> void fast_run(LZWDecoder* d, int32_t stop) {
    const int clear = d->clear_code;
    const bool tiff = d->variant == RST_LZW_TIFF;
    uint16_t* prefix = d->prefix;
    uint8_t* suffix = d->suffix;
    uint16_t* lengths = d->length;
    int64_t* at = d->at;
    uint8_t* const window = d->window;
    const int64_t base = d->window_base;
    const Strings strings{window, base, prefix, suffix, lengths, at, clear};
    const int32_t room = d->window_size - kMaxString;
    uint64_t buffer = d->bit_buffer;
    int bits = d->bit_count;
    int width = d->width;
    int next = d->next_code;
    int limit = d->code_limit;
    int previous = d->previous;
    int64_t previous_at = d->previous_at;
    int32_t fill = d->window_fill;
    const uint8_t* in = d->input + d->input_position;
    const uint8_t* const in_end = d->input + d->input_count;
    while (fill < stop && fill <= room && previous >= 0) {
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
        if (code == clear || code == clear + 1 || code > next || next >= kTableSize) {
            break; // the general path takes it
        }
        if constexpr (msb) {
            bits -= width;
            buffer &= (uint64_t(1) << bits) - 1;
        } else {
            buffer >>= width;
            bits -= width;
        }
        uint8_t* to = window + fill;
        const int n = write_string(strings, code, code == next, previous, to);
        prefix[next] = uint16_t(previous);
        suffix[next] = to[0];
        lengths[next] = uint16_t(lengths[previous] + 1);
        at[next] = previous_at;
        ++next;
        if (next >= limit && width < kMaxWidth) {
            ++width;
            limit = tiff ? (1 << width) - 1 : 1 << width;
        }
        previous = code;
        previous_at = base + fill;
        fill += n;
    }
    d->bit_buffer = buffer;
    d->bit_count = bits;
    d->width = width;
    d->next_code = next;
    d->code_limit = limit;
    d->previous = int16_t(previous);
    d->previous_at = previous_at;
    d->window_fill = fill;
    d->input_position = int32_t(in - d->input);
}

// Decodes the next code into the window, clear codes included; 1, or 0 when
// the data has ended (end code, a code the table cannot hold, a full TIFF
// table, the end of the input).
int decode_code(LZWDecoder* d) {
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
    uint8_t* to = d->window + d->window_fill;
    const int64_t here = d->window_base + d->window_fill;
    if (d->previous < 0) {
        // The first code after a clear must be a literal.
        if (code > d->clear_code) {
            return 0;
        }
        to[0] = d->suffix[code];
        d->previous = int16_t(code);
        d->previous_at = here;
        d->window_fill += 1;
        return 1;
    }
    if (code > d->next_code || (code == d->next_code && d->next_code >= kTableSize)) {
        return 0;
    }
    const Strings strings{d->window, d->window_base, d->prefix,    d->suffix,
                          d->length, d->at,          d->clear_code};
    const int n = write_string(strings, code, code == d->next_code, d->previous, to);
    d->window_fill += n;
    if (d->next_code < kTableSize) {
        add_entry(d, to[0]);
    } else if (d->variant == RST_LZW_TIFF) {
        // A TIFF encoder clears before its table is full.
        return 0;
    }
    // A full GIF table stays as it is until the encoder clears it.
    d->previous = int16_t(code);
    d->previous_at = here;
    return 1;
}

// Room in the window for another string, all of it handed out: the strings
// since the last clear (up to kHistory bytes of them) slide to its start,
// or the window grows while they fill more than half of it.
void make_room(LZWDecoder* d) {
    const int32_t fill = d->window_fill;
    int32_t keep = std::max(d->window_clear, fill - kHistory);
    if (keep < d->window_size / 2 && d->window_size < kWindowMax) {
        const int32_t size = std::min(d->window_size * 2, kWindowMax);
        auto* grown = static_cast<uint8_t*>(std::realloc(d->window, size_t(size + kCopyBlock)));
        if (grown) {
            d->window = grown;
            d->window_size = size;
            return;
        }
        keep = fill - std::min(fill, kMaxString); // no memory: slide all the same
    }
    std::memmove(d->window, d->window + keep, size_t(fill - keep));
    d->window_base += keep;
    d->window_fill -= keep;
    d->window_taken -= keep;
    d->window_clear = std::max(d->window_clear - keep, 0);
}

// Fills n bytes (dropped when `out` is null); 1, or -3 when the data ended
// first.
int deliver(LZWDecoder* d, uint8_t* out, int64_t n) {
    while (n > 0) {
        if (const int32_t ready = d->window_fill - d->window_taken; ready > 0) {
            const int32_t take = int32_t(std::min<int64_t>(ready, n));
            if (out) {
                std::memcpy(out, d->window + d->window_taken, size_t(take));
                out += take;
            }
            d->window_taken += take;
            n -= take;
            continue;
        }
        if (d->window_fill > d->window_size - kMaxString) {
            make_room(d);
        }
        const int32_t stop = int32_t(std::min<int64_t>(d->window_fill + n, d->window_size));
        if (d->lsb_first) {
            fast_run<false>(d, stop);
        } else {
            fast_run<true>(d, stop);
        }
        if (d->window_fill == d->window_taken && decode_code(d) == 0) {
            return kDataEnded;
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
    std::free(d->window);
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
    auto* d = static_cast<LZWDecoder*>(std::malloc(sizeof(LZWDecoder)));
    if (!d) {
        return failed(RST_E_NOMEM);
    }
    std::memset(d, 0, offsetof(LZWDecoder, input));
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

    d->window_size =
        int32_t(std::clamp<int64_t>(2 * int64_t(line_size) + kMaxString, kWindowMin, kWindowMax));
    d->window = static_cast<uint8_t*>(std::malloc(size_t(d->window_size + kCopyBlock)));
    if (!d->window) {
        std::free(d);
        return failed(RST_E_NOMEM);
    }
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
