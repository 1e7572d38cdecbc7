/*
 * Builds and runs the nodes that reverse the channel order of each pixel.
 * RstReverseChannel::create picks the cheapest form: the input itself for one channel, an in-place
 * byte swap for three 8-bit samples, or a transformer typed by the sample format. The byte-swap
 * node can also lend out its input's stored lines with the swap attached as their copy function.
 * Its `cancelled_` flag governs both ways of getting lines, so read and stored_lines must agree on
 * it.
 */
#include "imaging/color/reverse_channel.h"

#include <new>

#include "imaging/color/color_attributes.h"
#include "imaging/color/reverse_channel_kernels.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// Three and four channels get a loop bound fixed at compile time; other counts take the general
// loop. Null here means no memory.
template <class T> ColorTransformer* reverse_for(int channels) {
    switch (channels) {
    case 3:
        return new (std::nothrow) CtReverseChannelN<T, 3>;
    case 4:
        return new (std::nothrow) CtReverseChannelN<T, 4>;
    default:
        return new (std::nothrow) CtReverseChannel<T>(channels);
    }
}

// Null when no transformer fits the sample type. Real samples are moved as
// whole 4 or 8-byte elements, bit for bit.
ColorTransformer* reverse_transformer(const RstColorAttributes& a, bool& fits) {
    // Tells a null for an unsupported sample type from a null for lack of memory, so that create()
    // reports the right code.
    fits = true;
    const int bits = a.output_bits();
    const int channels = a.output_channels();
    if (a.output_sample_format() == RST_SAMPLE_UINT && bits == 8) {
        return reverse_for<UIntNBit<8>>(channels);
    }
    if (a.output_sample_format() == RST_SAMPLE_UINT && bits == 16) {
        return reverse_for<UIntNBit<16>>(channels);
    }
    if (a.output_sample_format() == RST_SAMPLE_FIXED && bits == 32) {
        return reverse_for<float>(channels);
    }
    if (a.output_sample_format() == RST_SAMPLE_FIXED && bits == 64) {
        return reverse_for<double>(channels);
    }
    fits = false;
    return nullptr;
}

} // namespace

RstRoot* RstReverseChannel::create(RstRoot* input, const RstColorType* type) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstReverseChannel::create()");
        return nullptr;
    }
    RstColorAttributes a(*input);
    if (a.output_channels() == 1) {
        // The input is itself the result, so the guard must let go of it.
        guard.disarm();
        return input;
    }
    // Tested before the transformers, because reverse_transformer would accept this layout too.
    if (a.output_bits() == 8 && a.output_channels() == 3 &&
        a.output_sample_format() == RST_SAMPLE_UINT) {
        RstReverseChannel3UInt8* node = RstReverseChannel3UInt8::create(input);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    bool fits = false;
    RstOwnerPtr<ColorTransformer> t(reverse_transformer(a, fits));
    if (!fits) {
        rst_report(RST_E_OPTION, "RstReverseChannel::create()");
        return nullptr;
    }
    if (!t) {
        rst_report(RST_E_NOMEM, "RstReverseChannel::create()");
        return nullptr;
    }
    auto* node = new (std::nothrow) RstReverseChannel(input, t.get(), type);
    if (node) {
        // The node holds the transformer from here on; if the node could not be made, `t` still
        // frees it.
        t.release();
    }
    return rst_create_end(node, guard);
}

RstReverseChannel3UInt8* RstReverseChannel3UInt8::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!input) {
        rst_report(RST_E_INVALID, "RstReverseChannel3UInt8::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 3 || h.sample_format != RST_SAMPLE_UINT) {
        rst_report(RST_E_INVALID, "RstReverseChannel3UInt8::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstReverseChannel3UInt8(input), guard);
}

// The colour type stays the input's although the bytes change places.
void RstReverseChannel3UInt8::header(RstHeader& header) const {
    input()->header(header);
}

int RstReverseChannel3UInt8::read(uint8_t* line) {
    int b = input_reader()->read(line);
    if (b <= 0) {
        return 0;
    }
    // Part of a pixel at the end is dropped, cancelled or not: 10 bytes give 3 groups and a result
    // of 9.
    const int groups = b / 3;
    if (!cancelled_) {
        rst_swap_rgb24(line, line, size_t(groups));
    }
    return groups * 3;
}

bool RstReverseChannel3UInt8::cancel_for(const RstRoot* user) {
    // Only a user that is the node's one reader may see the lines unswapped.
    for (const RstRoot* other : users()) {
        if (other != user) {
            return false;
        }
    }
    // Nothing here clears the flag again, and reset() leaves it set.
    cancelled_ = true;
    return true;
}

namespace {

// Fits the pixel-counting kernel to the copy function's signature, which counts bytes.
void swap_rgb24_line(const uint8_t* src, uint8_t* dst, int bytes) {
    rst_swap_rgb24(src, dst, size_t(bytes / 3));
}

} // namespace

bool RstReverseChannel3UInt8::stored_lines(RstStoredLines& lines) const {
    if (!input_reader()->stored_lines(lines)) {
        return false;
    }
    // Comes before the tests below: with no swap to add, a copy function already set by the input
    // can stay.
    if (cancelled_) {
        return true;
    }
    // The swap goes into the copy a writer makes anyway. Lines that are
    // changed already, or end in part of a pixel (which read drops), are
    // left to read.
    if (lines.copy_line || lines.line_bytes % 3 != 0) {
        return false;
    }
    lines.copy_line = swap_rgb24_line;
    return true;
}

uint32_t RstReverseChannel3UInt8::skip(uint32_t n) {
    return input_reader()->skip(n);
}

void RstReverseChannel3UInt8::reset() {
    input_reader()->reset();
}
