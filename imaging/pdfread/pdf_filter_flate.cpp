// FlateDecode through zlib's inflate. zlib's memory comes from the arena the
// filter was made in, so that a failure which drops the arenas leaks nothing;
// the source is fed in whole blocks.
#include <zlib.h>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

// in holds compressed bytes that zlib reads in place, and out holds inflated bytes for small
// reads, of which those from read up to fill are still to be delivered. The arena is kept because
// zlib also allocates during inflate, when another arena may be the current one.
struct Flate {
    PdfSource self;
    PdfSource* below;
    PdfArena* arena;
    bool ended;
    bool source_done;
    bool open;
    int fill;
    int read;
    z_stream z;
    uint8_t in[16384];
    uint8_t out[4096];
};

// zlib's allocation callback; opaque is the filter itself, which leads to the arena it was made
// in.
voidpf flate_alloc(voidpf opaque, uInt items, uInt size) {
    auto* f = static_cast<Flate*>(opaque);
    if (size != 0 && items > SIZE_MAX / size) {
        return Z_NULL;
    }
    return pdf_arena_take(pdf_pool(), *f->arena, size_t(items) * size);
}

// Nothing is given back singly: the memory lasts as long as the arena.
void flate_free(voidpf, voidpf) {}

// Inflates into [to, to + size) until it is full or the data ends; the count.
int inflate_into(Flate* f, uint8_t* to, size_t size) {
    f->z.next_out = to;
    f->z.avail_out = uInt(size);
    while (f->z.avail_out > 0) {
        // The input buffer is refilled only when zlib has consumed all of it, because the new
        // block overwrites the old one.
        if (f->z.avail_in == 0 && !f->source_done) {
            const int got = f->below->read_block(f->below, f->in, sizeof f->in);
            if (got <= 0) {
                f->source_done = true;
            } else {
                f->z.next_in = f->in;
                f->z.avail_in = uInt(got);
            }
        }
        // Z_FINISH is passed once the source is dry and its last block consumed. On cut data
        // inflate then answers Z_BUF_ERROR, which is not among the failures below, so the bytes
        // produced so far are kept; without the break after it the loop would not end.
        const int flush = f->z.avail_in == 0 && f->source_done ? Z_FINISH : Z_NO_FLUSH;
        const int r = inflate(&f->z, flush);
        if (r == Z_STREAM_END) {
            f->ended = true;
            break;
        }
        if (r == Z_MEM_ERROR) {
            pdf_fail_hard(PDF_E_MEMORY);
        }
        // A preset dictionary counts as broken data, since none is ever supplied here.
        if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_STREAM_ERROR) {
            pdf_fail_hard(PDF_E_DATA);
        }
        if (flush == Z_FINISH) {
            // Cut data: what was produced is all there is.
            f->ended = true;
            break;
        }
    }
    return int(size - f->z.avail_out);
}

// Overwrites out, so it may be called only when read has reached fill.
void refill(Flate* f) {
    f->read = 0;
    f->fill = inflate_into(f, f->out, sizeof f->out);
}

int flate_read(PdfSource* s) {
    auto* f = reinterpret_cast<Flate*>(s);
    if (f->read == f->fill) {
        if (f->ended) {
            return -1;
        }
        refill(f);
        if (f->fill == 0) {
            return -1;
        }
    }
    return f->out[f->read++];
}

int flate_block(PdfSource* s, uint8_t* out, int n) {
    auto* f = reinterpret_cast<Flate*>(s);
    int copied = 0;
    while (copied < n) {
        // Buffered bytes must go out before anything is inflated directly, or the order would
        // break. With 100 bytes buffered and 10000 asked for, the 100 are copied first and the
        // other 9900 are inflated into the caller's buffer.
        if (f->read == f->fill) {
            if (f->ended) {
                break;
            }
            if (n - copied >= int(sizeof f->out)) {
                // A large request is inflated straight into the caller's buffer.
                const int got = inflate_into(f, out + copied, size_t(n - copied));
                if (got == 0) {
                    break;
                }
                copied += got;
                continue;
            }
            refill(f);
            if (f->fill == 0) {
                break;
            }
        }
        int take = f->fill - f->read;
        if (take > n - copied) {
            take = n - copied;
        }
        for (int i = 0; i < take; ++i) {
            out[copied + i] = f->out[f->read + i];
        }
        f->read += take;
        copied += take;
    }
    return copied;
}

void flate_close(PdfSource* s) {
    auto* f = reinterpret_cast<Flate*>(s);
    // open keeps a second close from ending the zlib stream twice.
    if (f->open) {
        inflateEnd(&f->z);
        f->open = false;
    }
    f->below->close(f->below);
}

} // namespace

PdfSource* pdf_flate_filter(PdfSource* below) {
    Flate* f = pdf_new<Flate>();
    f->self.read_byte = flate_read;
    f->self.read_block = flate_block;
    f->self.close = flate_close;
    f->below = below;
    f->arena = pdf_current_arena();
    // The allocator fields and opaque must be set before inflateInit_, which already allocates
    // through them.
    f->z.zalloc = flate_alloc;
    f->z.zfree = flate_free;
    f->z.opaque = f;
    if (inflateInit_(&f->z, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    f->open = true;
    return &f->self;
}
