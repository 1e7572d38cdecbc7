/*
 * Scales bilevel run-length lines to a new width by moving run boundaries, so no line is unpacked
 * to pixels. RstScaleWidthRLENN::create() checks the header, puts a mirror in front for a negative
 * width and adds the scaling node only if the size still differs. Each read() then takes one input
 * line through next_runs(), maps its runs with the 1/4096 fixed-point scale_ and encodes the
 * result. Height changes are handed to RstScaleHeight0D.
 */
#include "imaging/geometry/scale_rle_nn.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/chain_top.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/rle_runs.h"
#include "imaging/geometry/rotate90_rle.h"
#include "imaging/geometry/scale_height_0d.h"

namespace {

bool is_bilevel_rle(const RstHeader& h) {
    return h.bits == 1 && h.samples == 1 && h.encoding_form == RST_ENCODE_RLE_BILEVEL;
}

} // namespace

RstScaleWidthRLE::RstScaleWidthRLE(RstRoot* input, int32_t width) : RstScaleWidth(input, width) {
    out_line_bytes_ = rst_rle_line_bytes(new_width_);
    scale_ = input_width_ == 0 ? 0 : (uint64_t(new_width_) << 12) / input_width_;
}

bool RstScaleWidthRLE::initiate() {
    const char* where = "RstScaleWidthRLE::RstScaleWidthRLE()";
    if (!sizes_fit(where)) {
        return false;
    }
    // At least 8 bytes are allocated, even for a shorter or empty input line.
    in_line_ = rst_scale_buffer(std::max(input_line_bytes_, 8));
    if (!in_line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

bool RstScaleWidthRLE::next_runs() {
    const int bytes = source()->read(in_line_.get());
    if (bytes <= 0) {
        return false;
    }
    // runs_ receives pairs of first and last column, both inclusive; the length passed on is
    // capped at the declared line size.
    rst_rle_clipped_runs(in_line_.get(), std::min(bytes, input_line_bytes_), int32_t(input_width_),
                         runs_);
    return true;
}

RstRoot* RstScaleWidthRLENN::create(RstRoot* input, int32_t width) {
    const char* where = "RstScaleWidthRLENN::create()";
    if (!rst_require_reader(input, where, width != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    // Tested before the format, so an input of any encoding is returned unchanged when there is
    // nothing to scale.
    if (width == h.width) {
        return input;
    }
    if (!is_bilevel_rle(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstInputGuard guard(input);
    RstChainTop chain(input);
    // Mirroring comes first, so the scaling node gets a positive width and its runs go from left
    // to right.
    if (width < 0 && !chain.push(RstMirrorXRLE::create(input))) {
        return nullptr;
    }
    // Widened to 64 bits because -2^31 has no positive int32_t; its magnitude is capped at 2^31 -
    // 1.
    const int32_t size = int32_t(std::min<int64_t>(std::llabs(int64_t(width)), INT32_MAX));
    if (size != h.width) {
        RstInputGuard inner_guard(chain.get());
        RstRoot* node =
            rst_create_end(new (std::nothrow) RstScaleWidthRLENN(chain.get(), size), inner_guard);
        if (!chain.push(node)) {
            return nullptr;
        }
    }
    RstRoot* top = chain.release();
    return rst_create_end(top, guard);
}

int RstScaleWidthRLENN::read(uint8_t* line) {
    if (!next_runs()) {
        return 0;
    }
    const int64_t last_column = int64_t(new_width_) - 1;
    out_.clear();
    if (scale_ <= 4096) {
        // Reduction: half-open output ranges; touching ones merge, empty
        // ones vanish.
        int64_t start = 0;
        int64_t end = -1;
        for (size_t i = 0; i < runs_.size(); i += 2) {
            const int64_t s = int64_t((scale_ * uint64_t(runs_[i]) + 2048) >> 12);
            const int64_t e = int64_t((scale_ * (uint64_t(runs_[i + 1]) + 1) + 2048) >> 12);
            if (s >= e) {
                continue;
            }
            // From 8 to 4 columns scale_ is 2048: runs 2..2 and 4..4 become [1, 2) and [2, 3),
            // which touch and leave as the single run 1..2. A run 3..3 gives [2, 2) and is
            // dropped.
            if (end >= 0 && s <= end) {
                end = std::max(end, e);
                continue;
            }
            if (end >= 0) {
                out_.push_back(int32_t(start));
                out_.push_back(int32_t(std::min(end - 1, last_column)));
            }
            start = s;
            end = e;
        }
        if (end >= 0) {
            out_.push_back(int32_t(start));
            out_.push_back(int32_t(std::min(end - 1, last_column)));
        }
    } else {
        // No merging here: with more than 4096 units per input column, a gap of one column still
        // leaves at least one output column between runs.
        for (size_t i = 0; i < runs_.size(); i += 2) {
            const int64_t s = int64_t((scale_ * uint64_t(runs_[i]) + 2048) >> 12);
            const int64_t e = std::min(
                int64_t((scale_ * (uint64_t(runs_[i + 1]) + 1) + 2048) >> 12) - 1, last_column);
            if (s > e) {
                continue;
            }
            out_.push_back(int32_t(s));
            out_.push_back(int32_t(e));
        }
    }
    return rst_rle_write_runs(line, out_.data(), out_.size(), int(out_line_bytes_));
}

RstRoot* RstScaleHeightRLENN::create(RstRoot* input, uint32_t height) {
    const char* where = "RstScaleHeightRLENN::create()";
    if (!rst_require_reader(input, where, height != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (height == uint32_t(h.height)) {
        return input;
    }
    if (!is_bilevel_rle(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return RstScaleHeight0D::create(input, height, 0);
}
