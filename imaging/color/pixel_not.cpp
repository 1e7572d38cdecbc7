/*
 * Complements image lines as they are read from an input node. Raw lines have each byte inverted
 * in place, while run-length bilevel lines are rewritten as the list of gaps between their runs.
 * RstPixelNot::create looks at the header's encoding form and hands run-length input to
 * RstPixelNotRLE.
 */
#include "imaging/color/pixel_not.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

int input_line_bytes(RstRoot* input) {
    // Input that is not a reader gives length 0, which makes RstPixelNotRLE::initiate fail.
    auto* reader = dynamic_cast<RstRead*>(input);
    return reader ? reader->line_bytes() : 0;
}

} // namespace

RstPixelUnaryOperation::RstPixelUnaryOperation(RstRoot* input)
    : RstProcess(input), line_length_(input_line_bytes(input)) {}

void RstPixelUnaryOperation::header(RstHeader& header) const {
    input()->header(header);
}

uint32_t RstPixelUnaryOperation::skip(uint32_t n) {
    return input_reader()->skip(n);
}

void RstPixelUnaryOperation::reset() {
    input_reader()->reset();
}

RstRoot* RstPixelNot::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstPixelNot::create()");
        return nullptr;
    }
    RstHeader h(*input);
    // With a colormap the samples are indices, and flipping them would select other entries
    // instead of complementing colours.
    if (h.has_colormap()) {
        rst_report(RST_E_OPTION, "RstPixelNot::create()");
        return nullptr;
    }
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        RstPixelNotRLE* node = RstPixelNotRLE::create(input);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    if (h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_OPTION, "RstPixelNot::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPixelNot(input), guard);
}

int RstPixelNot::read(uint8_t* line) {
    int n = input_reader()->read(line);
    // A line of unexpected length is reported as 0 and its bytes stay as read, not inverted.
    if (n != line_length_) {
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        line[i] = uint8_t(~line[i]);
    }
    return n;
}

RstPixelNotRLE* RstPixelNotRLE::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstPixelNotRLE::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_RLE_BILEVEL || h.bits != 1 || h.samples != 1) {
        rst_report(RST_E_HEADER, "RstPixelNotRLE::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstPixelNotRLE(input), guard);
}

RstPixelNotRLE::~RstPixelNotRLE() {
    std::free(run_buffer_);
}

bool RstPixelNotRLE::initiate() {
    RstHeader h(*input());
    last_pixel_ = h.width - 1;
    // Eight bytes, one pair of 32-bit integers, is the least that can hold the terminator. It also
    // keeps the capacity computed in read from going negative.
    run_buffer_ =
        line_length_ >= 8 ? static_cast<uint8_t*>(std::malloc(size_t(line_length_))) : nullptr;
    if (!run_buffer_) {
        rst_report(RST_E_NOMEM, "RstPixelNotRLE::initiate()");
        return false;
    }
    return true;
}

// Runs are inclusive (first, last) pixel pairs ended by (-1, -1). For a width of 10, the runs (2,
// 4) and (7, 9) become (0, 1) and (5, 6) plus the terminator, and 24 is returned. A line without
// runs becomes (0, 9), and a line covered by one run leaves just the terminator.
int RstPixelNotRLE::read(uint8_t* line) {
    int n = input_reader()->read(run_buffer_);
    if (n <= 0) {
        return 0;
    }
    if (n > line_length_) {
        n = line_length_;
    }
    // Pairs are written only while they and the terminator fit the line
    // length: a valid line's complement always does, and a damaged line
    // cannot overrun the caller's buffer.
    const int capacity = line_length_ / 8 - 1;
    int written = 0;
    auto put = [&](int32_t first, int32_t last) {
        if (written < capacity) {
            int32_t pair[2] = {first, last};
            std::memcpy(line + 8 * written, pair, 8);
            ++written;
        }
    };
    const int pairs = n / 8;
    // Held in 64 bits so that adding 1 to a run end of INT32_MAX cannot overflow.
    int64_t next = 0; // first pixel after the previous run
    bool any = false;
    for (int k = 0; k < pairs; ++k) {
        int32_t pair[2];
        std::memcpy(pair, run_buffer_ + 8 * k, 8);
        if (pair[0] == -1 && pair[1] == -1) {
            break;
        }
        // Adjoining runs leave no gap, so nothing is written between them.
        if (pair[0] > next) {
            put(int32_t(next), pair[0] - 1);
        }
        next = int64_t(pair[1]) + 1;
        any = true;
    }
    if (!any) {
        put(0, last_pixel_);
    } else if (next <= last_pixel_) {
        put(int32_t(next), last_pixel_);
    }
    const int32_t end[2] = {-1, -1};
    std::memcpy(line + 8 * written, end, 8);
    return 8 * (written + 1);
}
