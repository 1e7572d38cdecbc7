/*
 * Chooses, from the input's sample format and depth, the transformer that appends the maximum
 * channel, and builds the node that applies it. Unsigned samples of 1, 8 or 16 bits and 32-bit
 * fixed samples are served; other combinations are reported as an option error. A smart pointer
 * holds the transformer until the node exists, while the guard covers the input up to
 * rst_create_end.
 */
#include "imaging/color/append_channel_max_value.h"

#include <new>

#include "imaging/color/color_attributes.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// With std::greater the running best gives way only to a strictly larger sample, so 10, 200, 30
// becomes 10, 200, 30, 200.
template <class T> ColorTransformer* append_max(int n) {
    return new (std::nothrow) CtAppendChannelOperation<T, std::greater<T>>(n);
}

} // namespace

RstAppendChannelMaxValue* RstAppendChannelMaxValue::create(RstRoot* input,
                                                           const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstAppendChannelMaxValue::create()");
        return nullptr;
    }
    RstColorAttributes a(*input);
    const int n = a.output_channels();
    ColorTransformer* t = nullptr;
    // Tells an unsupported format from a failed allocation, since t is null after both.
    bool fits = true;
    if (a.output_sample_format() == RST_SAMPLE_UINT && a.output_bits() == 1) {
        t = append_max<UIntNBit<1>>(n);
    } else if (a.output_sample_format() == RST_SAMPLE_UINT && a.output_bits() == 8) {
        t = append_max<UIntNBit<8>>(n);
    } else if (a.output_sample_format() == RST_SAMPLE_UINT && a.output_bits() == 16) {
        t = append_max<UIntNBit<16>>(n);
    } else if (a.output_sample_format() == RST_SAMPLE_FIXED && a.output_bits() == 32) {
        t = append_max<RstFixed12>(n);
    } else {
        fits = false;
    }
    RstOwnerPtr<ColorTransformer> owned(t);
    if (!fits) {
        rst_report(RST_E_OPTION, "RstAppendChannelMaxValue::create()");
        return nullptr;
    }
    if (!t) {
        rst_report(RST_E_NOMEM, "RstAppendChannelMaxValue::create()");
        return nullptr;
    }
    auto* node = new (std::nothrow) RstAppendChannelMaxValue(input, t, type);
    if (node) {
        // The node now refers to the transformer, so the local owner must not delete it on return.
        owned.release();
    }
    return rst_create_end(node, guard);
}
