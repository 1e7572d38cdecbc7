/*
 * Cuts a raster into horizontal strips, each a height clip over its own reader of one shared
 * splitter. The public overloads check their arguments and settle the tops, then cut builds the
 * nodes. Ownership moves in one step at the end: a failure before that drops the strips made so
 * far and returns an empty vector.
 */
#include "imaging/mrc/stripe.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/clip.h"
#include "imaging/geometry/divide.h"

namespace {

const char* const kWhere = "RstStripe::create()";

std::vector<RstRoot*> cut(RstRoot* input, const std::vector<uint32_t>& heights,
                          const std::vector<uint32_t>& tops, int mode, int n) {
    // Declared before the strips and the splitter, so it is destroyed after them and still in
    // force while they end.
    RstInputGuard guard(input);
    std::vector<RstNodePtr> strips;
    try {
        strips.reserve(heights.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    auto* divide = static_cast<RstDivide*>(RstDivide::create(input, mode, n));
    if (!divide) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    // The splitter goes with its last reader; until the first strip holds one
    // it is ended here on the way out.
    RstNodePtr splitter(divide);
    for (size_t i = 0; i < heights.size(); ++i) {
        RstNodePtr reader(divide->create_reader());
        if (!reader) {
            return {};
        }
        RstRoot* strip = RstClipHeight::create(reader.get(), tops[i], heights[i]);
        if (!strip) {
            return {};
        }
        // The strip has taken the reader over; had the clip failed, the pointer would have ended
        // it.
        reader.release();
        strips.emplace_back(strip);
        if (i == 0) {
            // From here the strip's reader keeps the splitter alive, and ending it through this
            // pointer too would end it twice.
            splitter.release();
        }
    }
    std::vector<RstRoot*> out;
    try {
        // Reserved before any strip is released, so push_back cannot throw while a strip has no
        // owner.
        out.reserve(strips.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    for (RstNodePtr& strip : strips) {
        out.push_back(strip.release());
    }
    guard.disarm();
    return out;
}

} // namespace

std::vector<RstRoot*> RstStripe::create(RstRoot* input, const std::vector<uint32_t>& heights,
                                        int mode, int n) {
    if (!input || heights.empty()) {
        rst_report(RST_E_INVALID, kWhere);
        return {};
    }
    std::vector<uint32_t> tops;
    try {
        tops.reserve(heights.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    // Heights 100, 50 and 70 give the tops 0, 100 and 150; the 64-bit sum does not wrap where a
    // 32-bit one would.
    uint64_t top = 0;
    for (uint32_t h : heights) {
        // A top past 32 bits lies past every raster: its clip refuses it.
        tops.push_back(top > UINT32_MAX ? UINT32_MAX : uint32_t(top));
        top += h;
    }
    return cut(input, heights, tops, mode, n);
}

std::vector<RstRoot*> RstStripe::create(RstRoot* input, const std::vector<uint32_t>& heights,
                                        const std::vector<uint32_t>& tops, int mode, int n) {
    // cut indexes tops by the position in heights, so the lengths must match.
    if (!input || heights.empty() || heights.size() != tops.size()) {
        rst_report(RST_E_INVALID, kWhere);
        return {};
    }
    return cut(input, heights, tops, mode, n);
}

std::vector<RstRoot*> RstStripe::create(RstRoot* input, uint32_t strip_height, uint32_t overlap,
                                        int mode, int n) {
    // This also refuses a strip height of 0, so step below is at least 1 and the division is
    // defined.
    if (!input || overlap >= strip_height) {
        rst_report(RST_E_INVALID, kWhere);
        return {};
    }
    const RstHeader h(*input);
    const uint32_t page = uint32_t(h.height > 0 ? h.height : 0);
    if (page < strip_height) {
        return {input};
    }
    const uint32_t step = strip_height - overlap;
    // A rest no larger than the overlap already lies in the last strip. With strips of 100 and
    // overlap 20, step is 80: 260 lines leave a rest of 20 and need 3 strips, 261 leave 21 and get
    // a fourth at 240.
    const uint32_t count = page / step + (overlap < page % step ? 1 : 0);
    std::vector<uint32_t> heights, tops;
    try {
        heights.assign(count, strip_height);
        tops.resize(count);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return {};
    }
    if (overlap == 0) {
        return create(input, heights, mode, 8);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Cannot overflow: the last top is at most page.
        tops[i] = i * step;
    }
    return create(input, heights, tops, mode, n);
}
