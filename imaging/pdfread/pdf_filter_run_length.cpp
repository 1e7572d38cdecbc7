// RunLengthDecode: literal runs and repeated bytes behind a length byte.
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_pool.h"

namespace {

// left counts the bytes still to deliver from the current run. index is used by literal runs only;
// a repeat keeps its byte in run[0].
struct RunLength {
    PdfSource self;
    PdfSource* below;
    bool ended;
    int mode; // 0 none, 1 literal, 2 repeat
    int left;
    int index;
    uint8_t run[128];
};

int rl_read(PdfSource* s) {
    auto* f = reinterpret_cast<RunLength*>(s);
    while (f->left == 0) {
        if (f->ended) {
            return -1;
        }
        const int length = f->below->read_byte(f->below);
        // 128 marks the end of the data, just as running out of source does.
        if (length < 0 || length == 128) {
            f->ended = true;
            return -1;
        }
        if (length < 128) {
            // A run cut by the end of the data gives what it holds.
            const int got = f->below->read_block(f->below, f->run, length + 1);
            f->mode = 1;
            f->left = got > 0 ? got : 0;
            f->index = 0;
            // Only the next length byte is given up: the bytes that did arrive are still
            // delivered, because ended is checked once left is 0.
            if (got < length + 1) {
                f->ended = true;
            }
        } else {
            const int c = f->below->read_byte(f->below);
            if (c < 0) {
                f->ended = true;
                return -1;
            }
            f->run[0] = uint8_t(c);
            f->mode = 2;
            // A length of 255 repeats the byte 2 times, 129 repeats it 128 times.
            f->left = 257 - length;
        }
    }
    --f->left;
    return f->mode == 1 ? f->run[f->index++] : f->run[0];
}

void rl_close(PdfSource* s) {
    auto* f = reinterpret_cast<RunLength*>(s);
    f->below->close(f->below);
}

} // namespace

// left and ended must start as zero, so that the first read begins with a length byte.
PdfSource* pdf_run_length_filter(PdfSource* below) {
    RunLength* f = pdf_new<RunLength>();
    f->self.read_byte = rl_read;
    f->self.read_block = pdf_filter_block_by_bytes;
    f->self.close = rl_close;
    f->below = below;
    return &f->self;
}
