/*
 * Undoes horizontal differencing on raw lines as they are pulled through a chain of readers. The
 * general create() picks a node by the bits and samples of the input, and that node's own create()
 * checks them again, since it can also be called directly. initiate() measures the line, and
 * read() relies on that size. Lines are restored in place in the caller's buffer, each from its
 * own first pixel, so nothing carries over from one line to the next.
 */
#include "imaging/tiff/undiff_horizontal.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

bool raw_input(RstRoot* input, int bits, int samples, RstHeader& h) {
    input->header(h);
    return h.encoding_form == RST_FORM_RAW && h.bits == bits && h.samples == samples;
}

// A size that is negative or beyond an int becomes 0, which read() takes as having no line to
// give.
int line_size_of(RstRoot* input) {
    RstHeader h(*input);
    int64_t n = h.raw_line_bytes();
    return n < 0 || n > INT32_MAX ? 0 : int(n);
}

template <class Node> RstRoot* commit(RstRoot* input, RstInputGuard& guard) {
    return rst_create_end(new (std::nothrow) Node(input), guard);
}

} // namespace

RstRoot* RstUndiffHorizontal::create(RstRoot* input) {
    static const char kWhere[] = "RstUndiffHorizontal::create()";
    RstInputGuard guard(input);
    if (!dynamic_cast<RstRead*>(input)) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    RstHeader h(*input);
    RstRoot* (*make)(RstRoot*) = nullptr;
    if (h.encoding_form == RST_FORM_RAW && h.bits == 1 && h.samples == 1) {
        make = RstUndiffHorizontal1x1::create;
    } else if (h.encoding_form == RST_FORM_RAW && h.bits == 8) {
        // The sample count becomes a template argument. Any other count, 2 for instance, leaves no
        // maker and ends in the header error below.
        make = h.samples == 1   ? RstUndiffHorizontal8xN<1>::create
               : h.samples == 3 ? RstUndiffHorizontal8xN<3>::create
               : h.samples == 4 ? RstUndiffHorizontal8xN<4>::create
                                : nullptr;
    }
    if (!make) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    RstRoot* node = make(input);
    if (node) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstUndiffHorizontal1x1::create(RstRoot* input) {
    static const char kWhere[] = "RstUndiffHorizontal1x1::create()";
    RstInputGuard guard(input);
    RstHeader h;
    if (!dynamic_cast<RstRead*>(input)) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    if (!raw_input(input, 1, 1, h)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    return commit<RstUndiffHorizontal1x1>(input, guard);
}

bool RstUndiffHorizontal1x1::initiate() {
    line_size_ = line_size_of(input());
    return true;
}

int RstUndiffHorizontal1x1::read(uint8_t* line) {
    // The length must match exactly: a longer line gives 0 just as a short one does.
    if (input_reader()->read(line) != line_size_ || line_size_ == 0) {
        return 0;
    }
    // Each bit becomes the exclusive-or of itself and every bit before it
    // on the line: within a byte by folding, across bytes by the carry of
    // the last pixel restored.
    uint8_t carry = 0;
    for (int i = 0; i < line_size_; ++i) {
        uint8_t x = line[i];
        // Three folds give each bit the exclusive-or of all bits above it: 0x90 becomes 0xD8, then
        // 0xEE, then 0xE0.
        x ^= x >> 1;
        x ^= x >> 2;
        x ^= x >> 4;
        // A last pixel of 1 flips the whole next byte, so a stored 0x00 after it becomes 0xFF.
        if (carry) {
            x = uint8_t(~x);
        }
        line[i] = x;
        carry = x & 1;
    }
    return line_size_;
}

template <int N> RstRoot* RstUndiffHorizontal8xN<N>::create(RstRoot* input) {
    static const char kWhere[] = "RstUndiffHorizontal8xN::create()";
    RstInputGuard guard(input);
    RstHeader h;
    if (!dynamic_cast<RstRead*>(input)) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    if (!raw_input(input, 8, N, h)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    return commit<RstUndiffHorizontal8xN<N>>(input, guard);
}

template <int N> bool RstUndiffHorizontal8xN<N>::initiate() {
    line_size_ = line_size_of(input());
    return true;
}

template <int N> int RstUndiffHorizontal8xN<N>::read(uint8_t* line) {
    if (input_reader()->read(line) != line_size_ || line_size_ == 0) {
        return 0;
    }
    // The restored pixel is kept in registers: reading it back from the
    // line it was just stored to would wait for each store.
    uint8_t pixel[N];
    // The first pixel is stored as it is. The second bound covers a line shorter than one pixel.
    for (int k = 0; k < N && k < line_size_; ++k) {
        pixel[k] = line[k];
    }
    int i = N;
    for (; i + N <= line_size_; i += N) {
        for (int k = 0; k < N; ++k) {
            // The sum wraps at 256, as the difference did: 250 plus a stored 10 restores 4.
            pixel[k] = uint8_t(pixel[k] + line[i + k]);
            line[i + k] = pixel[k];
        }
    }
    // Bytes after the last whole pixel: with N = 3 and 8 bytes, the loop above restores 3 to 5 and
    // this one 6 and 7.
    for (; i < line_size_; ++i) {
        line[i] = uint8_t(line[i] + line[i - N]);
    }
    return line_size_;
}

// The bodies live here and the header declares these three extern, so another sample count needs a
// line in both places and a case in RstUndiffHorizontal::create().
template class RstUndiffHorizontal8xN<1>;
template class RstUndiffHorizontal8xN<3>;
template class RstUndiffHorizontal8xN<4>;
