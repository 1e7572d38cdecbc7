/*
 * Builds a pipeline node that widens pixels from c to n channels. create() checks the channel
 * geometry, then hands the input back unchanged or builds a node; the node's constructor gets its
 * per-pixel copier from create_color_transformer(), which picks an instance by sample format and
 * width. An unsupported format therefore shows up during construction, as a null transformer
 * passed to the base class.
 */
#include "imaging/color/extend_channel.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

ColorTransformer* RstExtendChannel::create_color_transformer(const RstColorAttributes& attributes,
                                                             int first, int channels) {
    const int c = attributes.output_channels();
    const int format = attributes.output_sample_format();
    const int bits = attributes.output_bits();
    if (format == RST_SAMPLE_UINT) {
        switch (bits) {
        case 1:
            return new (std::nothrow) CtExtendChannel<UIntNBit<1>>(c, channels, first);
        case 8:
            return new (std::nothrow) CtExtendChannel<UIntNBit<8>>(c, channels, first);
        case 16:
            return new (std::nothrow) CtExtendChannel<UIntNBit<16>>(c, channels, first);
        default:
            break;
        }
    } else if (format == RST_SAMPLE_FIXED || format == RST_SAMPLE_FLOAT) {
        // The real instances only move whole elements, so they serve both
        // 32-bit fixed point and floating point samples.
        if (bits == 32) {
            return new (std::nothrow) CtExtendChannel<float>(c, channels, first);
        }
        if (bits == 64) {
            return new (std::nothrow) CtExtendChannel<double>(c, channels, first);
        }
    }
    rst_report(RST_E_OPTION, "RstExtendChannel::create()");
    return nullptr;
}

RstExtendChannel::RstExtendChannel(RstRoot* input, int first, int channels,
                                   const RstColorType* type)
    : RstTransformColor(
          input, create_color_transformer(RstColorAttributes(*input), first, channels), type) {}

RstRoot* RstExtendChannel::create(RstRoot* input, int first, int channels,
                                  const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstExtendChannel::create()");
        return nullptr;
    }
    const int c = RstColorAttributes(*input).output_channels();
    // The identity must be settled before the range check, which refuses c >= channels. The guard
    // is disarmed because the same node goes back to the caller.
    if (channels == c && first == 0) {
        guard.disarm();
        return input;
    }
    // A negative first channel would write before every pixel.
    if (first < 0 || c == 0 || c >= channels || int64_t(channels) < int64_t(first) + c) {
        // With c = 3 and channels = 4, first may be 0 or 1; first = 2 would need 5 channels and
        // ends here. The sum is taken in 64 bits so that a first near INT_MAX cannot wrap.
        rst_report(RST_E_INVALID, "RstExtendChannel::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstExtendChannel(input, first, channels, type), guard);
}
