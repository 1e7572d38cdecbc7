/*
 * Changes the height by choosing whole input lines, repeating them to enlarge and dropping them to
 * reduce. The general create returns the input for an equal height and otherwise picks the
 * enlarging or reducing pass. Both passes keep a position in 1/4096 lines: its whole part names
 * the input line to deliver, and each output line adds one step. Because the position never goes
 * back, the input is read strictly forward, and the enlarging pass needs to remember only one
 * line.
 */
#include "imaging/geometry/scale_height_0d.h"

#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

bool form_accepted(const RstHeader& h) {
    return h.encoding_form == RST_FORM_RAW || h.encoding_form == RST_ENCODE_RLE_BILEVEL ||
           h.encoding_form == RST_ENCODE_RLE_NBIT;
}

} // namespace

RstScaleHeight0D::RstScaleHeight0D(RstRoot* input, uint32_t height, int32_t origin)
    : RstScaleHeight(input, height), origin_(origin) {}

void RstScaleHeight0D::restart() {
    step_ = plain_step();
    phase_ = origin_ != 0 ? 0 : step_ / 2;
}

RstRoot* RstScaleHeight0D::create(RstRoot* input, uint32_t height, int32_t origin) {
    const char* where = "RstScaleHeight0D::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    const uint32_t input_height = uint32_t(h.height);
    // Tested before the encoding form, so an unchanged height returns an input of any form.
    if (height == input_height) {
        guard.disarm();
        return input;
    }
    if (!form_accepted(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* node = height > input_height ? RstScaleHeight0DE::create(input, height, origin)
                                          : RstScaleHeight0DR::create(input, height, origin);
    return node ? rst_create_end(node, guard) : nullptr;
}

template <class Pass>
RstRoot* RstScaleHeight0D::create_pass(RstRoot* input, uint32_t height, int32_t origin,
                                       bool enlarge, const char* where) {
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    const uint32_t input_height = uint32_t(h.height);
    // Each pass takes its own direction only, and an equal height is refused by both.
    if (enlarge ? input_height >= height : height >= input_height) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (!form_accepted(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The guard comes after the checks: a refusal leaves the input's holds
    // as they were.
    RstInputGuard guard(input);
    return rst_create_end(new (std::nothrow) Pass(input, height, origin), guard);
}

RstRoot* RstScaleHeight0DE::create(RstRoot* input, uint32_t height, int32_t origin) {
    return create_pass<RstScaleHeight0DE>(input, height, origin, true,
                                          "RstScaleHeight0DE::create()");
}

RstRoot* RstScaleHeight0DR::create(RstRoot* input, uint32_t height, int32_t origin) {
    return create_pass<RstScaleHeight0DR>(input, height, origin, false,
                                          "RstScaleHeight0DR::create()");
}

// Only the position moves. The next read catches up by skipping the input to the line it needs, so
// lines passed over here are never decoded into a buffer by this pass.
uint32_t RstScaleHeight0D::skip(uint32_t n) {
    for (uint32_t done = 0; done < n; ++done) {
        if (!next_output()) {
            return done;
        }
        phase_ += step_;
    }
    return n;
}

bool RstScaleHeight0DR::initiate() {
    restart();
    return true;
}

int RstScaleHeight0DR::read(uint8_t* line) {
    if (!next_output()) {
        return 0;
    }
    if (!skip_to(phase_ >> 12)) {
        return 0;
    }
    // The length is passed on as the input gave it, since run-length lines differ in size. On 0
    // neither the position nor the line count moves.
    const int length = source()->read(line);
    if (length != 0) {
        ++consumed_;
        phase_ += step_;
    }
    return length;
}

bool RstScaleHeight0DE::initiate() {
    cache_ = rst_scale_buffer(line_bytes_);
    if (!cache_) {
        rst_report(RST_E_NOMEM, "RstScaleHeight0DE::initiate()");
        return false;
    }
    restart();
    return true;
}

int RstScaleHeight0DE::read(uint8_t* line) {
    if (!next_output()) {
        return 0;
    }
    const uint64_t k = phase_ >> 12;
    // The wanted line has already been read, so it is the last one read and lies in the cache.
    // This still holds after a skip: the position only grows, so if it is still on that line now,
    // the line after the original read was on it too and the copy was made.
    if (k < consumed_) {
        std::memcpy(line, cache_.get(), size_t(cached_length_));
    } else {
        if (!skip_to(k)) {
            return 0;
        }
        cached_length_ = source()->read(line);
        // A longer line would overrun the cache, which holds line_bytes_ bytes.
        if (cached_length_ <= 0 || cached_length_ > line_bytes_) {
            cached_length_ = 0;
            return 0;
        }
        ++consumed_;
        if (((phase_ + step_) >> 12) < consumed_) {
            std::memcpy(cache_.get(), line, size_t(cached_length_));
        }
    }
    phase_ += step_;
    return cached_length_;
}
