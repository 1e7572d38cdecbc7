/*
 * Gives parsers one reading context over a file range or bytes in memory. Reads hand out a
 * pushed-back byte first, then ask the top source, which is the outermost filter once one is
 * stacked. Seeking and stepping back drop that byte and move only the file window, leaving any
 * state of a stacked filter as it was. Contexts live in the current arena and end with it.
 */
#include "imaging/pdfread/pdf_stream.h"

#include "imaging/pdfread/pdf_pool.h"

namespace {

// The source must stay the first member, because the read functions cast its address back to the
// whole record.
struct MemorySource {
    PdfSource source;
    const uint8_t* data;
    size_t size;
    size_t at;
};

int memory_read_byte(PdfSource* s) {
    auto* m = reinterpret_cast<MemorySource*>(s);
    return m->at < m->size ? m->data[m->at++] : -1;
}

int memory_read_block(PdfSource* s, uint8_t* out, int n) {
    auto* m = reinterpret_cast<MemorySource*>(s);
    // The position never passes the size, so this cannot wrap: 10 bytes at position 7 with n = 5
    // give 3, then 0.
    size_t take = m->size - m->at;
    if (take > size_t(n)) {
        take = size_t(n);
    }
    for (size_t i = 0; i < take; ++i) {
        out[i] = m->data[m->at + i];
    }
    m->at += take;
    return int(take);
}

void memory_close(PdfSource*) {}

} // namespace

PdfStream* pdf_memory_stream_create(const uint8_t* data, size_t size) {
    PdfStream* s = pdf_new<PdfStream>();
    auto* m = pdf_new<MemorySource>();
    m->source.read_byte = memory_read_byte;
    m->source.read_block = memory_read_block;
    m->source.close = memory_close;
    // The bytes are not copied and must outlive the stream.
    m->data = data;
    m->size = size;
    s->top = &m->source;
    return s;
}

PdfStream* pdf_stream_create(int64_t start, int64_t length, int capacity) {
    PdfStream* s = pdf_new<PdfStream>();
    s->window = pdf_window_create(start, length, capacity);
    s->top = &s->window->source;
    return s;
}

int pdf_stream_read(PdfStream* s) {
    if (s->pushed) {
        s->pushed = false;
        return s->pushed_byte;
    }
    return s->top->read_byte(s->top);
}

int pdf_stream_read_block(PdfStream* s, uint8_t* out, int n) {
    int got = 0;
    if (n > 0 && s->pushed) {
        s->pushed = false;
        out[got++] = uint8_t(s->pushed_byte);
    }
    // A source may deliver fewer bytes than asked, so only 0 or -1 ends the loop.
    while (got < n) {
        const int r = s->top->read_block(s->top, out + got, n - got);
        if (r <= 0) {
            break;
        }
        got += r;
    }
    return got;
}

void pdf_stream_unread(PdfStream* s, int byte) {
    if (byte < 0) {
        return;
    }
    // There is one slot: a second unread before a read replaces the first byte.
    s->pushed = true;
    s->pushed_byte = byte;
}

int pdf_stream_previous(PdfStream* s) {
    s->pushed = false;
    if (!s->window) {
        return -1;
    }
    return pdf_window_previous_byte(s->window);
}

void pdf_stream_seek(PdfStream* s, int64_t offset, int origin) {
    s->pushed = false;
    if (!s->window) {
        return;
    }
    int64_t base = 0;
    if (origin == 1) {
        base = s->window->position;
    } else if (origin == 2) {
        // With limit 500, offset -20 seeks to 480.
        base = s->window->limit;
    }
    pdf_window_seek(s->window, base + offset);
}

int64_t pdf_stream_tell(const PdfStream* s) {
    return s->window ? s->window->position : 0;
}

bool pdf_stream_unfiltered(const PdfStream* s) {
    return s->window && s->top == &s->window->source;
}

void pdf_stream_stack(PdfStream* s, PdfSource* filter) {
    s->top = filter;
}

void pdf_stream_close(PdfStream* s) {
    if (s && !s->closed) {
        s->closed = true;
        s->top->close(s->top);
    }
}
