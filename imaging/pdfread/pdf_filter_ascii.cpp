// ASCIIHexDecode and ASCII85Decode: text encodings of bytes.
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

// Both decoders skip these bytes between digits. A vertical tab (11) is not among them and ends in
// a syntax failure.
bool is_white(int c) {
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// self comes first so that a PdfSource pointer can be cast back to the filter, and below must
// follow it directly because close_below finds it by offset. Ascii85 keeps the same order.
struct AsciiHex {
    PdfSource self;
    PdfSource* below;
    bool ended;
};

int hex_digit(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// The next digit, -1 at the end of the data.
int next_hex(AsciiHex* f) {
    for (;;) {
        const int c = f->below->read_byte(f->below);
        if (c < 0 || c == '>') {
            // Remembered so that later reads do not take bytes from below that lie after the '>'.
            f->ended = true;
            return -1;
        }
        if (is_white(c)) {
            continue;
        }
        const int v = hex_digit(c);
        if (v < 0) {
            pdf_fail_hard(PDF_E_SYNTAX);
        }
        return v;
    }
}

int hex_read(PdfSource* s) {
    auto* f = reinterpret_cast<AsciiHex*>(s);
    if (f->ended) {
        return -1;
    }
    const int hi = next_hex(f);
    if (hi < 0) {
        return -1;
    }
    // A missing second digit counts as 0, so "7>" gives the byte 0x70.
    const int lo = next_hex(f);
    return hi * 16 + (lo < 0 ? 0 : lo);
}

// Serves both filters without knowing which one it got: it takes the pointer stored right behind
// the PdfSource at the start of the struct.
void close_below(PdfSource* s) {
    auto* below = *reinterpret_cast<PdfSource**>(reinterpret_cast<uint8_t*>(s) + sizeof(PdfSource));
    below->close(below);
}

struct Ascii85 {
    PdfSource self;
    PdfSource* below;
    bool ended;
    uint32_t group;
    int left; // bytes of the group still to deliver
    int count;
};

// Collects one group; false at the end of the data with nothing more.
bool next_group(Ascii85* f) {
    uint64_t value = 0;
    int digits = 0;
    for (;;) {
        const int c = f->below->read_byte(f->below);
        if (c < 0 || c == '~') {
            if (c == '~') {
                f->below->read_byte(f->below); // the '>' after it
            }
            f->ended = true;
            // A single leftover digit cannot make up a whole byte and is dropped without a
            // failure.
            if (digits < 2) {
                return false;
            }
            // A cut group of n digits gives n - 1 bytes. Padding with the highest digit, 84, makes
            // up for what the encoder cut off: "5l" is 20 and 75, which padded gives 1090685999
            // with the top byte 0x41, while padding with zeros would give 0x40.
            for (int i = digits; i < 5; ++i) {
                value = value * 85 + 84;
            }
            f->group = uint32_t(value);
            f->count = digits - 1;
            f->left = digits - 1;
            return true;
        }
        if (is_white(c)) {
            continue;
        }
        // Shorthand for four zero bytes, allowed only between groups.
        if (c == 'z') {
            if (digits != 0) {
                pdf_fail_hard(PDF_E_SYNTAX);
            }
            f->group = 0;
            f->count = f->left = 4;
            return true;
        }
        if (c < '!' || c > 'u') {
            pdf_fail_hard(PDF_E_SYNTAX);
        }
        value = value * 85 + uint64_t(c - '!');
        if (++digits == 5) {
            f->group = uint32_t(value);
            f->count = f->left = 4;
            return true;
        }
    }
}

int a85_read(PdfSource* s) {
    auto* f = reinterpret_cast<Ascii85*>(s);
    if (f->left == 0) {
        // ended is looked at only once the group is used up, since next_group sets it while the
        // last bytes still wait to be delivered.
        if (f->ended || !next_group(f)) {
            return -1;
        }
    }
    // Bytes leave from the top of the group: with count 4, left runs from 4 to 1 and the shift
    // goes 24, 16, 8, 0.
    const int index = f->count - f->left;
    --f->left;
    return int((f->group >> (24 - 8 * index)) & 0xff);
}

} // namespace

PdfSource* pdf_ascii_hex_filter(PdfSource* below) {
    AsciiHex* f = pdf_new<AsciiHex>();
    f->self.read_byte = hex_read;
    f->self.read_block = pdf_filter_block_by_bytes;
    f->self.close = close_below;
    f->below = below;
    return &f->self;
}

// left and ended are not set here, so the first read relies on pdf_new handing out zeroed fields.
PdfSource* pdf_ascii85_filter(PdfSource* below) {
    Ascii85* f = pdf_new<Ascii85>();
    f->self.read_byte = a85_read;
    f->self.read_block = pdf_filter_block_by_bytes;
    f->self.close = close_below;
    f->below = below;
    return &f->self;
}
