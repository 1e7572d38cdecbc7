// The T.43 line encoder and line decoder: colour, gray and palette lines as
// the bit planes of one JBIG image, behind a head of "G3FAX"/"G4FAX"
// application segments.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

// Both leave as plain statuses next to the RST_E codes, so they must stay clear of 0 and 1, which
// the callers here take for success.
constexpr int kWrongBits = -203;
constexpr int kWrongColor = -204;

// Tamvir colour codes of the modes.
constexpr int kCodeRGB = 8;
constexpr int kCodeITULab = 39;
constexpr int kCodeLStar = 71;
constexpr int kCodeGray = 72;
constexpr int kCodeCMYK = 96;

// Gives 1 for an engine without error, while rst_jbig_status is tested here as 0 for none.
// Swapping the two would turn success into a failure return.
int engine_status(const RstJBIGEngine* e) {
    return rst_jbig_engine_status(e);
}

// The components of a colour mode and how its planes are coded.
struct Layout {
    uint8_t components = 0;
    uint8_t bits[4] = {};
    // Sum of the used bits entries, 24 for three components of 8; the decoder holds it against the
    // plane count of the BIH.
    uint8_t planes = 0;
    // Samples are Gray-coded before the split, so neighbouring values differ in one plane only:
    // 127 becomes 0x40 and 128 becomes 0xC0.
    bool gray_code = false;
};

// Reads n bits from bit position pos, top bit of each byte first: position 10 is mask 0x20 of byte
// 1. The whole-byte path is a shortcut with the same result.
uint32_t bits_at(const uint8_t* line, uint64_t pos, int n) {
    if (n == 8 && (pos & 7) == 0) {
        return line[pos >> 3];
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos) {
        v = (v << 1) | ((line[pos >> 3] >> (7 - (pos & 7))) & 1);
    }
    return v;
}

// Counterpart of bits_at. Clear bits are written as well as set ones, so the result does not
// depend on what the line held before.
void put_bits(uint8_t* line, uint64_t pos, int n, uint32_t v) {
    if (n == 8 && (pos & 7) == 0) {
        line[pos >> 3] = uint8_t(v);
        return;
    }
    for (int i = n - 1; i >= 0; --i, ++pos) {
        uint8_t mask = uint8_t(0x80 >> (pos & 7));
        if ((v >> i) & 1) {
            line[pos >> 3] |= mask;
        } else {
            line[pos >> 3] &= uint8_t(~mask);
        }
    }
}

// Undoes v ^ (v >> 1) by XORing each bit with all bits above it, in doubling shifts: 0xC0 goes
// through 0xA0 and 0x88 to 0x80. For n = 1 the value stays as it is.
uint32_t from_gray(uint32_t g, int n) {
    uint32_t b = g;
    for (int s = 1; s < n; s <<= 1) {
        b ^= b >> s;
    }
    return b;
}

// Splits one line into the plane rows (each `plane_bytes` apart by plane,
// `plane_stride` bytes between planes).
void split_line(const Layout& l, const uint8_t* line, uint32_t width, uint8_t* rows,
                size_t plane_stride) {
    // The pixel loop only sets bits, so rows left over from the stripe before must be cleared
    // first.
    for (int p = 0; p < l.planes; ++p) {
        std::memset(rows + p * plane_stride, 0, (width + 7) / 8);
    }
    uint64_t pos = 0;
    for (uint32_t x = 0; x < width; ++x) {
        int plane = 0;
        uint8_t mask = uint8_t(0x80 >> (x & 7));
        for (int c = 0; c < l.components; ++c) {
            int n = l.bits[c];
            uint32_t v = bits_at(line, pos, n);
            pos += uint64_t(n);
            if (l.gray_code) {
                v ^= v >> 1;
            }
            // The top bit comes first and plane runs on across the components: in a 24-bit pixel
            // the second component starts at plane 8. join_line has to walk the planes in the same
            // order.
            for (int i = n - 1; i >= 0; --i, ++plane) {
                if ((v >> i) & 1) {
                    rows[plane * plane_stride + (x >> 3)] |= mask;
                }
            }
        }
    }
}

// Reverse of split_line: collects a pixel's bits from the same column of all planes, undoes the
// Gray code per component and packs the samples without gaps. rows points at the wanted row within
// plane 0.
void join_line(const Layout& l, const uint8_t* rows, size_t plane_stride, uint32_t width,
               uint8_t* line, size_t line_bytes) {
    // Clears the padding too: 3 bits at width 10 fill 30 bits, and put_bits does not reach the
    // last 2 of the fourth byte.
    std::memset(line, 0, line_bytes);
    uint64_t pos = 0;
    for (uint32_t x = 0; x < width; ++x) {
        int plane = 0;
        uint32_t shift = 7 - (x & 7);
        for (int c = 0; c < l.components; ++c) {
            int n = l.bits[c];
            uint32_t v = 0;
            for (int i = 0; i < n; ++i, ++plane) {
                v = (v << 1) | ((rows[plane * plane_stride + (x >> 3)] >> shift) & 1);
            }
            if (l.gray_code) {
                v = from_gray(v, n);
            }
            put_bits(line, pos, n, v);
            pos += uint64_t(n);
        }
    }
}

// ---- encoder ----

struct T43Encoder {
    RstJBIGLineEncoder line_encoder; // first: the record is handed out as its base
    // The head and the end marker go straight to it, outside the engine.
    RuvalinStream* stream;
    Layout layout;
    uint32_t width;
    uint32_t height;
    uint8_t mode;
    uint32_t plane_bytes;
    // Planes interleaved stripe by stripe, unless option flag 0x01 asks for whole planes; decides
    // how much has to be buffered.
    bool smid;
    uint32_t rows;
    // Lines taken from the caller; runs ahead of completed while the buffer fills.
    uint32_t received;
    // Lines coded in all planes, counted when the last plane has its line.
    uint32_t completed;
    uint8_t* planes; // plane p row r at (p * rows + r) * plane_bytes
};

// The colour mode of a description; 0 or a failure status.
int find_mode(uint32_t format, bool palette, uint8_t& mode, Layout& l, uint8_t mode_bytes[4]) {
    // The low half is the colour code, the upper half the bits per pixel: 0x180027 is code 39 with
    // 24 bits.
    int code = int(format & 0xFFFF);
    uint32_t bpp = format >> 16;
    auto set = [&](uint8_t m, int n, int bits, bool gray) {
        mode = m;
        l.components = uint8_t(n);
        for (int c = 0; c < n; ++c) {
            l.bits[c] = uint8_t(bits);
            mode_bytes[c] = uint8_t(n == 1 || bits == 8 ? bits : 0);
        }
        l.planes = uint8_t(n * bits);
        l.gray_code = gray;
    };
    std::memset(mode_bytes, 0, 4);
    switch (code) {
    case kCodeRGB:
        if (bpp != 3) {
            return kWrongBits;
        }
        set(0, 3, 1, false);
        break;
    case kCodeCMYK:
        // Three bits are the same colour code without the fourth component and become mode 1
        // instead of 2.
        if (bpp == 3) {
            set(1, 3, 1, false);
        } else if (bpp == 4) {
            set(2, 4, 1, false);
        } else {
            return kWrongBits;
        }
        break;
    case kCodeITULab:
        // With a palette the 8 bits are an index and stay without Gray code; without one this
        // depth is refused.
        if (bpp == 8 && palette) {
            set(16, 1, 8, false);
        } else if (bpp == 24) {
            set(48, 3, 8, true);
        } else {
            return kWrongBits;
        }
        break;
    // Both codes share mode 32, so the difference is lost in the stream: the decoder here reports
    // the L* code for either.
    case kCodeLStar:
    case kCodeGray:
        if (bpp != 8) {
            return kWrongBits;
        }
        set(32, 1, 8, true);
        break;
    default:
        return kWrongColor;
    }
    if (mode <= 2) {
        // One-bit modes name the component count, not the bits.
        std::memset(mode_bytes, 0, 4);
        mode_bytes[0] = l.components;
    }
    return 0;
}

// A short write counts as a failure: the element size is 1, so the stream has to report exactly n.
bool put_bytes(RuvalinStream* s, const uint8_t* b, int n) {
    return s->write(b, 1, n, s->handle) == n;
}

// The stream head: start marker and the application segments.
bool write_head(T43Encoder* c, uint16_t resolution, const uint8_t mode_bytes[4],
                const uint8_t* palette) {
    RuvalinStream* s = c->stream;
    const char* sig = (c->line_encoder.flags & 0x80) ? "G4FAX" : "G3FAX";
    // The length counts itself, the signature, the type and the body, but not the marker: 2 + 5 +
    // 1 + n. The header segment with its 10-byte body thus announces 18 and takes 20 bytes.
    auto segment = [&](uint8_t marker, uint8_t type, const uint8_t* body, int n) {
        uint8_t head[10] = {0xFF, marker, uint8_t((n + 8) >> 8), uint8_t(n + 8)};
        std::memcpy(head + 4, sig, 5);
        head[9] = type;
        return put_bytes(s, head, 10) && (n == 0 || put_bytes(s, body, n));
    };
    const uint8_t start[2] = {0xFF, 0xA8};
    if (!put_bytes(s, start, 2)) {
        return false;
    }
    // Ten bytes, the size rst_jbig_t43_read_segments insists on for type 0. The resolution goes
    // out high byte first.
    uint8_t header[10] = {0x07,
                          0xCD,
                          uint8_t(resolution >> 8),
                          uint8_t(resolution),
                          0,
                          c->mode,
                          mode_bytes[0],
                          mode_bytes[1],
                          mode_bytes[2],
                          mode_bytes[3]};
    if (!segment(0xE1, 0, header, 10)) {
        return false;
    }
    // Only the two ITULab modes carry the segments of type 1 and 2; the reader here steps over
    // both.
    if (c->mode == 16 || c->mode == 48) {
        const int b2 = 8, b3 = 8;
        uint16_t range_a = uint16_t(1u << (b2 - 1));
        // With eight bits range_a is 128 and range_b is 32 + 64 = 96.
        uint16_t range_b = uint16_t((1u << (b3 - 3)) + (1u << (b3 - 2)));
        uint8_t gamut[12] = {0,
                             0,
                             0,
                             100,
                             uint8_t(range_a >> 8),
                             uint8_t(range_a),
                             0,
                             1,
                             uint8_t(range_b >> 8),
                             uint8_t(range_b),
                             0,
                             1};
        uint8_t illuminant[4] = {0, 'D', '5', '0'};
        if (!segment(0xE1, 1, gamut, 12) || !segment(0xE1, 2, illuminant, 4)) {
            return false;
        }
    }
    if (palette) {
        // Only mode 16 gets here: one byte per channel value.
        uint32_t entries = 1u << c->layout.bits[0];
        // Four bytes of length, six of signature and type, two for the value width, four for the
        // count, then 3 bytes an entry: 256 entries give 784.
        uint32_t length = entries * 3 + 16;
        uint8_t head[20] = {0xFF,
                            0xE3,
                            uint8_t(length >> 24),
                            uint8_t(length >> 16),
                            uint8_t(length >> 8),
                            uint8_t(length)};
        std::memcpy(head + 6, sig, 5);
        head[11] = 3;
        // Zero announces one-byte values; read_palette takes any other number for two-byte ones.
        head[12] = 0;
        head[13] = 0;
        head[14] = uint8_t(entries >> 24);
        head[15] = uint8_t(entries >> 16);
        head[16] = uint8_t(entries >> 8);
        head[17] = uint8_t(entries);
        if (!put_bytes(s, head, 18)) {
            return false;
        }
        uint8_t body[768];
        // The colormap holds three runs of 256 values, the stream one triple per entry.
        for (uint32_t i = 0; i < 256; ++i) {
            body[3 * i] = palette[i];
            body[3 * i + 1] = palette[256 + i];
            body[3 * i + 2] = palette[512 + i];
        }
        if (!put_bytes(s, body, int(entries * 3))) {
            return false;
        }
    }
    // The empty segment of type 0xFF closes the head. The BIH must follow at once, since the
    // reader hands over to the engine at this point.
    return segment(0xE1, 0xFF, nullptr, 0);
}

// Runs after the last line and again from t43_end, so both pointers are cleared. A null block also
// tells t43_line and t43_end that the image is finished.
void free_encoder_data(T43Encoder* c) {
    std::free(c->planes);
    c->planes = nullptr;
    rst_jbig_free(c->line_encoder.block);
    c->line_encoder.block = nullptr;
}

// Settles the mode, the engine and the plane buffer, then writes the head and the BIH, in stream
// order. received and completed are not set here, so the record has to arrive zeroed.
int t43_begin(RstInstanceTamvir* instance, void* record) {
    auto* c = reinterpret_cast<T43Encoder*>(instance);
    auto* r = static_cast<RstTamvirHeaderRecord*>(record);
    const RstTamvirDescription& d = r->description;
    c->width = uint32_t(d.width);
    c->height = uint32_t(d.height);
    uint8_t mode_bytes[4];
    // Everything is checked before the first byte goes out, so a refusal
    // leaves no half-written head.
    if (int s = find_mode(d.format, d.colormap != nullptr, c->mode, c->layout, mode_bytes)) {
        return s;
    }
    // A palette is written for mode 16 only; with another mode the call fails instead of losing
    // it.
    if (d.colormap && c->mode != 16) {
        return kWrongBits;
    }
    rst_jbig_line_encoder_start(&c->line_encoder, 3, c->width, c->height, c->layout.planes);
    RstJBIGEngine* e = &c->line_encoder.block->engine;
    c->smid = !(c->line_encoder.flags & 0x01);
    // Set before the validation and before the BIH is written, so that both see the final order.
    rst_jbig_set_order(e, RST_JBIG_ILEAVE | (c->smid ? RST_JBIG_SMID : 0));
    if (uint32_t err = rst_jbig_validate(e)) {
        return rst_jbig_status(err);
    }
    c->plane_bytes = (c->width + 7) / 8;
    // With l0 128 an image of 300 lines needs 128 rows, one of 50 lines only 50. Without smid the
    // last plane's first line is coded after all of plane 0, so everything must be held.
    c->rows = c->smid ? std::min(e->l0, c->height) : c->height;
    uint64_t bytes = uint64_t(c->layout.planes) * c->rows * c->plane_bytes;
    // A size beyond size_t becomes a null buffer and so takes the same out-of-memory return as a
    // failed allocation.
    c->planes = bytes > SIZE_MAX ? nullptr : static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (!c->planes) {
        return RST_E_NOMEM;
    }
    if (!write_head(c, uint16_t(r->parameter), mode_bytes, d.colormap)) {
        return RST_E_IO;
    }
    rst_jbig_enc_write_header(e);
    rst_jbig_enc_begin(e);
    return engine_status(e);
}

int t43_line(RstInstanceTamvir* instance, void* line) {
    auto* c = reinterpret_cast<T43Encoder*>(instance);
    if (!c->line_encoder.block || c->completed >= c->height) {
        return 1;
    }
    RstJBIGEngine* e = &c->line_encoder.block->engine;
    size_t plane_stride = size_t(c->rows) * c->plane_bytes;
    uint32_t row = c->received % c->rows;
    split_line(c->layout, static_cast<const uint8_t*>(line), c->width,
               c->planes + size_t(row) * c->plane_bytes, plane_stride);
    ++c->received;
    if (c->received % c->rows != 0 && c->received != c->height) {
        return 1;
    }
    uint32_t count = c->smid ? std::min(c->rows, c->height - c->completed) : c->rows;
    uint64_t until = uint64_t(c->completed) + count;
    // The engine decides which plane and line come next; the loop only supplies them. It counts on
    // the current line falling back at each new plane, so that until is reached for good only in
    // the last plane.
    while (!rst_jbig_error(e) && !rst_jbig_done(e) && rst_jbig_current_line(e) < until) {
        uint32_t plane = rst_jbig_current_plane(e);
        // With smid the buffer holds one stripe, hence the line within the stripe; otherwise it
        // holds the image and the image line is the row.
        uint32_t r = c->smid ? rst_jbig_stripe_line(e) : rst_jbig_current_line(e);
        rst_jbig_enc_put_line(e, c->planes + plane * plane_stride + size_t(r) * c->plane_bytes);
        if (plane + 1 == c->layout.planes) {
            ++c->completed;
        }
    }
    if (int s = rst_jbig_status(rst_jbig_error(e))) {
        return s;
    }
    if (c->completed >= c->height) {
        rst_jbig_enc_end(e);
        // Read before free_encoder_data releases the engine. An engine failure takes precedence
        // over a failed end marker, which must come after all that rst_jbig_enc_end puts out.
        int s = engine_status(e);
        const uint8_t end[2] = {0xFF, 0xA9};
        bool written = put_bytes(c->stream, end, 2);
        free_encoder_data(c);
        if (s != 1) {
            return s;
        }
        return written ? 1 : RST_E_IO;
    }
    return 1;
}

// Frees the record in either case. After a complete image the block is null and the last t43_line
// has already returned the engine's status, so 1 is left.
int t43_end(RstInstanceTamvir* instance) {
    auto* c = reinterpret_cast<T43Encoder*>(instance);
    int s = 1;
    if (c->line_encoder.block) {
        // The image is incomplete: no end marker.
        rst_jbig_enc_end(&c->line_encoder.block->engine);
        s = engine_status(&c->line_encoder.block->engine);
    }
    free_encoder_data(c);
    std::free(c);
    return s;
}

// ---- decoder ----

struct T43Decoder {
    // First, because the callbacks cast the instance pointer back to the record.
    RstInstanceTamvir base;
    InputStorage* storage;
    uint32_t lines;
    uint32_t plane_bytes;
    uint32_t line_bytes;
    RstJBIGBlock* block;
    Layout layout;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    bool smid;
    // Stripe height as the BIH gives it; rows is smaller when the image is lower than one stripe.
    uint32_t l0;
    uint32_t rows;
    uint32_t completed;
    // Does not pass completed; when the two meet, the buffer is used up and may be overwritten.
    uint32_t delivered;
    uint8_t* planes;
};

// Negative on failure. A pending engine error counts as one, so the segment parser stops on it
// too.
int next_byte(RstJBIGBlock* b) {
    if (rst_jbig_error(&b->engine)) {
        return -1;
    }
    return b->input->get();
}

// A marker code: bytes up to a 0xFF skipped, further 0xFF skipped.
int find_marker(RstJBIGBlock* b) {
    int c;
    do {
        c = next_byte(b);
    } while (c >= 0 && c != 0xFF);
    // In FF FF A8 the second 0xFF is fill and 0xA8 is returned. A negative byte ends both loops
    // and is passed on.
    while (c == 0xFF) {
        c = next_byte(b);
    }
    return c;
}

// Most significant byte first: 01 2C gives 300. Returns 1 only when all n bytes came.
int read_be(RstJBIGBlock* b, int n, uint32_t& v) {
    v = 0;
    for (int i = 0; i < n; ++i) {
        int c = next_byte(b);
        if (c < 0) {
            return RST_E_IO;
        }
        v = (v << 8) | uint32_t(c);
    }
    return 1;
}

// A negative n, from a segment length too small for its own signature, skips nothing.
int skip_bytes(RstJBIGBlock* b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        if (next_byte(b) < 0) {
            return RST_E_IO;
        }
    }
    return 1;
}

// Fills the block's palette as three runs of 256, the layout write_head takes. In a new buffer the
// entries past a smaller count stay 0; a second palette segment writes into the same buffer.
int read_palette(RstJBIGBlock* b) {
    uint32_t wide = 0;
    if (int s = read_be(b, 2, wide); s != 1) {
        return s;
    }
    uint32_t count = 0;
    if (int s = read_be(b, 4, count); s != 1) {
        return s;
    }
    // Here no entries are read and the palette stays as it was; the next marker search goes on
    // from this point.
    if (count == 0 || (count & 0x80000000u)) {
        return 1;
    }
    if (count > 256) {
        return RST_E_OPTION;
    }
    if (!b->palette) {
        b->palette = static_cast<uint8_t*>(std::calloc(768, 1));
        if (!b->palette) {
            return RST_E_NOMEM;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            uint32_t v = 0;
            // A two-byte 0x0ABC, for instance, is kept as 0x0A * 16 + 0xBC / 16 = 0xAB.
            if (int s = read_be(b, wide ? 2 : 1, v); s != 1) {
                return s;
            }
            // Two-byte values hold 12 bits; the top 8 are kept.
            b->palette[256 * ch + i] = uint8_t(wide ? ((v >> 8) * 16 + (v & 0xFF) / 16) : v);
        }
    }
    return 1;
}

int decoder_status(const T43Decoder* c) {
    return engine_status(&c->block->engine);
}

// Decodes lines f to f + n - 1 of every plane into the plane buffers.
int decode_lines(T43Decoder* c, uint32_t f, uint32_t n) {
    RstJBIGEngine* e = &c->block->engine;
    size_t plane_stride = size_t(c->rows) * c->plane_bytes;
    uint64_t until = uint64_t(f) + n;
    while (!rst_jbig_error(e) && !rst_jbig_done(e) && rst_jbig_current_line(e) < until) {
        uint32_t plane = rst_jbig_current_plane(e);
        uint32_t row = c->smid ? rst_jbig_stripe_line(e) : rst_jbig_current_line(e) - f;
        // Both indices come from the engine, and one beyond the buffer's layout would form an
        // address past its end. A line before f wraps to a huge row and is refused as well.
        if (row >= c->rows || plane >= c->layout.planes) {
            return RST_E_INVALID;
        }
        rst_jbig_dec_get_line(e, c->planes + plane * plane_stride + size_t(row) * c->plane_bytes);
        if (rst_jbig_error(e)) {
            break;
        }
        // A line is whole only with its last plane; the break above keeps a failed one out of the
        // count.
        if (plane + 1 == c->layout.planes) {
            ++c->completed;
        }
    }
    return decoder_status(c);
}

int t43_decoder_begin(RstInstanceTamvir* instance, void* record) {
    auto* c = reinterpret_cast<T43Decoder*>(instance);
    auto* d = static_cast<RstTamvirDescription*>(record);
    *d = RstTamvirDescription{};
    d->width = int32_t(c->width);
    d->height = int32_t(c->lines);
    d->format = c->format;
    d->flags = RST_TAMVIR_FLAGS;
    // Lent from the block, not copied, so it is good only until t43_decoder_end gives up the
    // block.
    d->colormap = c->block->palette;
    return 1;
}

// Returns 1 with a line, 0 when there are no more, otherwise the failure. Decoding runs a buffer
// at a time; the calls in between only join rows already there.
int t43_decoder_line(RstInstanceTamvir* instance, void* line) {
    auto* c = reinterpret_cast<T43Decoder*>(instance);
    if (c->delivered >= c->lines) {
        return 0;
    }
    if (c->delivered == c->completed) {
        uint32_t n = c->smid ? std::min(c->completed + c->l0, c->lines) - c->completed
                             : c->lines - c->completed;
        int s = decode_lines(c, c->completed, n);
        if (s != 1) {
            return s;
        }
        // A NEWLEN ended the image before the announced height.
        if (c->delivered == c->completed) {
            return 0;
        }
    }
    size_t plane_stride = size_t(c->rows) * c->plane_bytes;
    uint32_t row = c->delivered % c->rows;
    join_line(c->layout, c->planes + size_t(row) * c->plane_bytes, plane_stride, c->width,
              static_cast<uint8_t*>(line), c->line_bytes);
    ++c->delivered;
    return 1;
}

int t43_decoder_end(RstInstanceTamvir* instance) {
    auto* c = reinterpret_cast<T43Decoder*>(instance);
    rst_jbig_dec_end(&c->block->engine);
    // Taken after rst_jbig_dec_end, to include its result, and before the block with the engine is
    // released.
    int s = decoder_status(c);
    rst_jbig_free(c->block);
    std::free(c->planes);
    std::free(c);
    return s;
}

// Common exit of a failed creation. The block is passed on separately because it can exist before
// c does. planes is null until allocated, as c comes from calloc, and free accepts that.
RstInstanceTamvir* t43_failed(InputStorage* storage, int position, RstJBIGBlock* block,
                              T43Decoder* c, int status) {
    if (c) {
        std::free(c->planes);
        std::free(c);
    }
    return rst_jbig_line_decoder_failed(storage, position, block, status);
}

} // namespace

// Only allocates; the description arrives with t43_begin, which checks it. The size passed must be
// that of T43Encoder, or the fields behind the shared part would lie outside the record.
RstInstanceTamvir* rst_jbig_t43_encoder_create(RuvalinStream* stream, uint32_t stripe_lines,
                                               uint8_t mx, uint8_t option_flags) {
    RstJBIGLineEncoder* c =
        rst_jbig_line_encoder_alloc(sizeof(T43Encoder), stream, {1, t43_begin, t43_line, t43_end},
                                    stripe_lines, mx, option_flags);
    if (!c) {
        return rst_tamvir_instance_failed(RST_E_NOMEM);
    }
    reinterpret_cast<T43Encoder*>(c)->stream = stream;
    return &c->base;
}

// Reads the head up to the segment of type 0xFF and leaves the input at the BIH. Returns 1 or a
// failure; what it finds goes into the block.
int rst_jbig_t43_read_segments(RstJBIGBlock* b) {
    int code = find_marker(b);
    if (code != 0xA8) {
        return RST_E_FORMAT;
    }
    for (;;) {
        code = find_marker(b);
        if (code < 0) {
            return RST_E_IO;
        }
        int64_t remaining = 0;
        uint32_t length = 0;
        // The length field has 2 bytes after 0xE1 and 4 after 0xE3. It counts itself, hence the
        // subtraction.
        if (code == 0xE1) {
            if (int s = read_be(b, 2, length); s != 1) {
                return s;
            }
            remaining = int64_t(length) - 2;
        } else if (code == 0xE3) {
            if (int s = read_be(b, 4, length); s != 1) {
                return s;
            }
            remaining = int64_t(length) - 4;
        } else {
            return RST_E_HEADER;
        }
        uint8_t sig[6];
        for (uint8_t& x : sig) {
            int c = next_byte(b);
            if (c < 0) {
                return RST_E_IO;
            }
            x = uint8_t(c);
        }
        if (sig[0] != 'G' || sig[2] != 'F' || sig[3] != 'A' || sig[4] != 'X') {
            return RST_E_HEADER;
        }
        b->g3fax = sig[1] == '3';
        uint8_t type = sig[5];
        // Signature and type are gone, the body is left: an announced 18 has become 16 and is now
        // 10.
        remaining -= 6;
        switch (type) {
        case 0: {
            if (remaining != 10) {
                return RST_E_HEADER;
            }
            uint32_t v = 0;
            // Each read runs only if the one before succeeded. The first two bytes and the one
            // after the resolution are read past without being kept.
            int s = read_be(b, 2, v);
            if (s == 1) {
                s = read_be(b, 2, v);
                b->resolution = uint16_t(v);
            }
            if (s == 1) {
                s = read_be(b, 1, v);
            }
            if (s == 1) {
                s = read_be(b, 1, v);
                b->color_mode = uint8_t(v);
            }
            for (int i = 0; i < 4 && s == 1; ++i) {
                s = read_be(b, 1, v);
                b->mode_bytes[i] = uint8_t(v);
            }
            if (s != 1) {
                return s;
            }
            break;
        }
        case 1:
        case 2:
            if (int s = skip_bytes(b, remaining); s != 1) {
                return s;
            }
            break;
        case 3:
            if (int s = read_palette(b); s != 1) {
                return s;
            }
            break;
        case 0xFF:
            return 1;
        default:
            break; // the next marker search skips the segment
        }
    }
}

// Open, head and BIH follow the order of the stream. On any status but 1 the block is freed and
// null returned, so the caller owns a block only on success.
RstJBIGBlock* rst_jbig_t43_decoder_open(InputStorage* storage, int* status) {
    RstJBIGBlock* b = nullptr;
    *status = rst_jbig_decoder_open(storage, 3, &b);
    if (*status != 1) {
        return nullptr;
    }
    *status = rst_jbig_t43_read_segments(b);
    if (*status == 1) {
        rst_jbig_dec_read_header(&b->engine);
        *status = engine_status(&b->engine);
    }
    if (*status != 1) {
        rst_jbig_free(b);
        return nullptr;
    }
    return b;
}

RstInstanceTamvir* rst_jbig_t43_line_decoder_create(InputStorage* storage, uint32_t first,
                                                    uint32_t count) {
    // Taken before the open reads from the storage, since the failure path needs the starting
    // position.
    int position = storage->tell();
    int status = 1;
    RstJBIGBlock* block = rst_jbig_t43_decoder_open(storage, &status);
    if (!block) {
        return t43_failed(storage, position, nullptr, nullptr, status);
    }
    RstJBIGEngine* e = &block->engine;
    uint32_t height = std::min(e->yd, RST_JBIG_MAX_LINES);
    if (first != 0 || first >= height) {
        return t43_failed(storage, position, block, nullptr, RST_E_INVALID);
    }
    auto* c = static_cast<T43Decoder*>(std::calloc(1, sizeof(T43Decoder)));
    if (!c) {
        return t43_failed(storage, position, block, nullptr, RST_E_NOMEM);
    }
    c->base = RstInstanceTamvir{1, t43_decoder_begin, t43_decoder_line, t43_decoder_end};
    c->storage = storage;
    c->block = block;
    c->lines = std::min(height - first, count);
    c->width = e->xd;
    c->height = height;
    const uint8_t* mb = block->mode_bytes;
    Layout& l = c->layout;
    auto set = [&](int n, std::initializer_list<uint8_t> bits, bool gray) {
        l.components = uint8_t(n);
        int i = 0;
        for (uint8_t v : bits) {
            l.bits[i++] = v;
        }
        l.gray_code = gray;
    };
    // Inverse of find_mode: the layout must match what split_line did, and the format again holds
    // the bits above the colour code.
    switch (block->color_mode) {
    case 0:
        set(3, {1, 1, 1}, false);
        c->format = 0x30008;
        break;
    case 1:
        set(3, {1, 1, 1}, false);
        c->format = 0x30060;
        break;
    case 2:
        set(4, {1, 1, 1, 1}, false);
        c->format = 0x40060;
        break;
    case 16:
    case 17:
        set(1, {mb[0]}, false);
        c->format = 0x80027;
        break;
    case 32:
        set(1, {mb[0]}, true);
        c->format = uint32_t(mb[0]) << 16 | kCodeLStar;
        break;
    case 48:
        set(3, {mb[0], mb[1], mb[2]}, true);
        // 8 + 8 + 8 bits give 0x180027. The widths are still unchecked here; the loop below
        // refuses others.
        c->format = (uint32_t(mb[0]) + mb[1] + mb[2]) << 16 | kCodeITULab;
        break;
    default:
        return t43_failed(storage, position, block, c, kWrongColor);
    }
    // The planes are joined only as the components' bits say: a stream whose
    // BIH has another plane count, or components of other than 8 bits in
    // the multi-bit modes, would join planes that do not exist.
    uint32_t sum = 0;
    for (int i = 0; i < l.components; ++i) {
        sum += l.bits[i];
        if (block->color_mode >= 16 && l.bits[i] != 8) {
            return t43_failed(storage, position, block, c, RST_E_HEADER);
        }
    }
    if (sum != e->p) {
        return t43_failed(storage, position, block, c, RST_E_HEADER);
    }
    l.planes = uint8_t(sum);
    c->plane_bytes = (c->width + 7) / 8;
    // Packed across the components: 3 planes at width 10 need 4 bytes a line, but 2 bytes a plane
    // row.
    c->line_bytes = uint32_t((uint64_t(sum) * c->width + 7) / 8);
    c->smid = (e->order & RST_JBIG_SMID) != 0;
    c->l0 = e->l0;
    c->rows = c->smid ? std::min(e->l0, height) : c->lines;
    // Sized in 64 bits from the BIH and refused above the budget before any
    // allocation: a 20-byte header must not ask for gigabytes.
    uint64_t bytes = uint64_t(l.planes) * c->rows * c->plane_bytes;
    // Zero is refused too: a stripe height of 0 would give no rows, and t43_decoder_line takes a
    // remainder by rows.
    if (bytes == 0 || bytes > RST_JBIG_T43_BUFFER_BUDGET) {
        return t43_failed(storage, position, block, c, RST_E_NOMEM);
    }
    c->planes = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
    if (!c->planes) {
        return t43_failed(storage, position, block, c, RST_E_NOMEM);
    }
    rst_jbig_dec_begin(e);
    if (int s = rst_jbig_status(rst_jbig_error(e))) {
        return t43_failed(storage, position, block, c, s);
    }
    return &c->base;
}
