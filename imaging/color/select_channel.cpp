/*
 * Makes a node that keeps a single channel of each pixel. create() checks the channel number, and
 * the constructor then builds the transformer that does the picking, typed by the input's sample
 * size.
 */
#include "imaging/color/select_channel.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

ColorTransformer* RstSelectChannel::create_color_transformer(const RstColorAttributes& attributes,
                                                             int first, int count) {
    const int c = attributes.output_channels();
    if (attributes.output_sample_format() == RST_SAMPLE_UINT) {
        switch (attributes.output_bits()) {
        case 1:
            // The transformer takes the count before the first channel, the reverse of this
            // function's own order.
            return new (std::nothrow) CtSelectChannel<UIntNBit<1>>(c, count, first);
        case 8:
            return new (std::nothrow) CtSelectChannel<UIntNBit<8>>(c, count, first);
        case 16:
            return new (std::nothrow) CtSelectChannel<UIntNBit<16>>(c, count, first);
        default:
            break;
        }
    }
    rst_report(RST_E_OPTION, "RstSelectChannel::create()");
    return nullptr;
}

// Dereferences `input` while building the base, so create() must have refused null before.
RstSelectChannel::RstSelectChannel(RstRoot* input, int first, const RstColorType* type)
    : RstTransformColor(input, create_color_transformer(RstColorAttributes(*input), first, 1),
                        type) {}

RstRoot* RstSelectChannel::create(RstRoot* input, int first, const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstSelectChannel::create()");
        return nullptr;
    }
    const int c = RstColorAttributes(*input).output_channels();
    if (c == 1 && first == 0) {
        guard.disarm();
        return input;
    }
    // A negative first channel would read before every pixel.
    if (first < 0 || c <= 1 || int64_t(c) < int64_t(first) + 1) {
        // Three channels allow 0 to 2; 3 would need a fourth. The sum is made in 64 bits so that
        // the largest int cannot overflow.
        rst_report(RST_E_INVALID, "RstSelectChannel::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstSelectChannel(input, first, type), guard);
}
