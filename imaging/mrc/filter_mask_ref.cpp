/*
 * Keeps one window over several inputs in step, so that a derived filter's read() sees the same
 * rows of each. initiate() builds the rings and must succeed before advance(), skip() or reset(),
 * which use them without a test. advance() moves the rings but leaves `delivered_` alone; whoever
 * delivers or skips the line counts it.
 */
#include "imaging/mrc/filter_mask_ref.h"

#include <new>

#include "imaging/core/status.h"

namespace {
const char* const kRings = "RstMultiRingBuffer::RstMultiRingBuffer()";
} // namespace

RstMultiRingBuffer::RstMultiRingBuffer(const std::vector<RstRead*>& inputs,
                                       const RstFilterWindow& window) {
    if (inputs.empty()) {
        rst_report(RST_E_INVALID, kRings);
        return;
    }
    try {
        // Room for all the rings is taken here, inside the try, so the push_back calls below do
        // not allocate.
        rings_.reserve(inputs.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kRings);
        return;
    }
    const RstRingWindow w{int(window.width), int(window.height), int(window.anchor_x),
                          int(window.anchor_y)};
    for (RstRead* input : inputs) {
        std::unique_ptr<RstFilterRingOutline> ring(new (std::nothrow)
                                                       RstFilterRingOutline(input, w));
        if (!ring || !ring->valid()) {
            rst_report(RST_E_NOMEM, kRings);
            return;
        }
        rings_.push_back(std::move(ring));
    }
    valid_ = true;
}

bool RstMultiRingBuffer::advance() {
    // A failure leaves the rings before the failing one a line further than the rest, so their
    // rows no longer match until restart().
    for (auto& ring : rings_) {
        if (!ring->advance()) {
            return false;
        }
    }
    return true;
}

void RstMultiRingBuffer::restart() {
    for (auto& ring : rings_) {
        ring->restart();
    }
}

RstFilterMaskRef::RstFilterMaskRef(const std::vector<RstRoot*>& inputs,
                                   const RstFilterWindow& window)
    : RstCompose(inputs), window_(window) {
    // The size comes from the first input alone, so a deriving class has to check that the others
    // match it.
    const RstHeader h(*inputs[0]);
    width_ = uint32_t(h.width > 0 ? h.width : 0);
    height_ = uint32_t(h.height > 0 ? h.height : 0);
    line_bytes_ = static_cast<RstRead*>(inputs[0])->line_bytes();
}

bool RstFilterMaskRef::initiate() {
    std::vector<RstRead*> readers;
    try {
        for (size_t i = 0; i < inputs().size(); ++i) {
            readers.push_back(input_reader(i));
        }
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstFilterMaskRef::initiate()");
        return false;
    }
    rings_.reset(new (std::nothrow) RstMultiRingBuffer(readers, window_));
    if (!rings_) {
        rst_report(RST_E_NOMEM, "RstFilterMaskRef::initiate()");
        return false;
    }
    return rings_->valid();
}

bool RstFilterMaskRef::advance() {
    return delivered_ < height_ && rings_->advance();
}

uint32_t RstFilterMaskRef::skip(uint32_t n) {
    uint32_t done = 0;
    // Lines cannot be jumped over, since the rings fill their windows from the lines they read.
    while (done < n && advance()) {
        ++delivered_;
        ++done;
    }
    return done;
}

void RstFilterMaskRef::reset() {
    delivered_ = 0;
    rings_->restart();
    for (size_t i = 0; i < inputs().size(); ++i) {
        input_reader(i)->reset();
    }
}
