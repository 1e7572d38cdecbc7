// LZWDecode with early code growth, the EarlyChange entry not read.
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTable = 4096;

// A code from 258 up stands for the string of prefix[code] followed by last[code], and first[code]
// saves walking the chain to find its first byte. The stack holds the decoded string backwards, to
// be popped byte by byte.
struct Lzw {
    PdfSource self;
    PdfSource* below;
    bool ended;
    int width;
    int next_free;
    int limit;
    int previous; // -1 before the first code after a clear
    uint32_t bits;
    int bit_count;
    int stack_size;
    uint16_t prefix[kTable];
    uint8_t last[kTable];
    uint8_t first[kTable];
    uint8_t stack[kTable];
};

// Leaves bits and bit_count alone: the bits already read behind a clear code belong to the next
// code.
void reset(Lzw* f) {
    f->width = 9;
    f->next_free = kFirstFree;
    f->limit = 512;
    f->previous = -1;
}

// Codes are packed with the highest bit first. Older bits fall off the top of bits harmlessly, as
// no more than 19 are ever pending. A code cut by the end of the data is dropped.
int next_code(Lzw* f) {
    while (f->bit_count < f->width) {
        const int c = f->below->read_byte(f->below);
        if (c < 0) {
            return -1;
        }
        f->bits = (f->bits << 8) | uint32_t(c);
        f->bit_count += 8;
    }
    f->bit_count -= f->width;
    return int((f->bits >> f->bit_count) & ((1u << f->width) - 1));
}

// Puts the string of code onto the stack, last byte first.
void push_string(Lzw* f, int code) {
    // The walk ends because a prefix is always a smaller code than its entry. The longest string,
    // 3839 bytes, fits the stack.
    while (code >= kFirstFree) {
        f->stack[f->stack_size++] = f->last[code];
        code = f->prefix[code];
    }
    f->stack[f->stack_size++] = uint8_t(code);
}

int lzw_read(PdfSource* s) {
    auto* f = reinterpret_cast<Lzw*>(s);
    while (f->stack_size == 0) {
        if (f->ended) {
            return -1;
        }
        int code = next_code(f);
        if (code < 0 || code == kEnd) {
            f->ended = true;
            return -1;
        }
        if (code == kClear) {
            reset(f);
            continue;
        }
        if (code > f->next_free || (code >= kFirstFree && f->previous < 0) ||
            (code == f->next_free && f->next_free >= kTable)) {
            // A code beyond the table, or one that repeats nothing.
            pdf_fail_hard(PDF_E_DATA);
        }
        uint8_t head;
        // The code names the entry about to be added, which is the previous string plus its own
        // first byte. After a clear, the codes 65 and 258 give "A" and then "AA".
        if (code == f->next_free) {
            push_string(f, f->previous);
            head = f->previous >= kFirstFree ? f->first[f->previous] : uint8_t(f->previous);
            // The string of the previous code, then its first byte: the first
            // byte goes on the stack first because the stack is read backwards.
            for (int i = f->stack_size; i > 0; --i) {
                f->stack[i] = f->stack[i - 1];
            }
            f->stack[0] = head;
            ++f->stack_size;
        } else {
            push_string(f, code);
            head = code >= kFirstFree ? f->first[code] : uint8_t(code);
        }
        // An entry is the previous string plus the first byte of the current one, so the first
        // code after a clear adds none. With a full table decoding goes on with the entries it
        // has.
        if (f->previous >= 0 && f->next_free < kTable) {
            const int added = f->next_free++;
            f->prefix[added] = uint16_t(f->previous);
            f->last[added] = head;
            f->first[added] =
                f->previous >= kFirstFree ? f->first[f->previous] : uint8_t(f->previous);
            // The width grows one code early: adding entry 510 makes 511 equal to 512 - 1, and the
            // next code is read with 10 bits. It stops at 12 bits, when limit reaches 4096.
            if (added + 1 == f->limit - 1 && f->limit < kTable) {
                f->limit *= 2;
                ++f->width;
            }
        }
        f->previous = code;
    }
    return f->stack[--f->stack_size];
}

void lzw_close(PdfSource* s) {
    auto* f = reinterpret_cast<Lzw*>(s);
    f->below->close(f->below);
}

} // namespace

PdfSource* pdf_lzw_filter(PdfSource* below) {
    Lzw* f = pdf_new<Lzw>();
    f->self.read_byte = lzw_read;
    f->self.read_block = pdf_filter_block_by_bytes;
    f->self.close = lzw_close;
    f->below = below;
    // Sets the starting width and table, so data that does not open with a clear code decodes as
    // well.
    reset(f);
    return &f->self;
}
