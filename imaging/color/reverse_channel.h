// Channel reversal: every pixel's channels in reverse order (RGB to BGR,
// CMYK to KYMC).
#pragma once

#include "imaging/color/transform_color.h"

template <class T> class CtReverseChannel : public CtColorTransformerMToN<T, T> {
public:
    explicit CtReverseChannel(int n) : CtColorTransformerMToN<T, T>(n, n) {}

    bool is_valid() const override { return true; }
    ColorTransformer* clone() const override { return new (std::nothrow) CtReverseChannel(*this); }
    // The reversal is its own inverse.
    CtInverseResult make_inverse() const override { return {clone(), CtInverseResult::MADE}; }
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t count) override {
        const size_t n = size_t(this->input_channels_);
        for (size_t p = 0; p < count; ++p) {
            for (size_t j = 0; j < n; ++j) {
                ct_store<T>(out, p * n + j, ct_load<T>(in, p * n + n - 1 - j));
            }
        }
    }
};

// The same with the channel count fixed, so the inner loop has a constant bound.
template <class T, int N> class CtReverseChannelN : public CtReverseChannel<T> {
public:
    CtReverseChannelN() : CtReverseChannel<T>(N) {}

    ColorTransformer* clone() const override { return new (std::nothrow) CtReverseChannelN(*this); }
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t count) override {
        for (size_t p = 0; p < count; ++p) {
            for (size_t j = 0; j < size_t(N); ++j) {
                ct_store<T>(out, p * N + j, ct_load<T>(in, p * N + N - 1 - j));
            }
        }
    }
};

class RstReverseChannel : public RstTransformColor {
public:
    // The reversing node; the input itself for one channel; null after a
    // report. `type` null keeps the input's (not used for 8-bit RGB-like input).
    static RstRoot* create(RstRoot* input, const RstColorType* type);

    using RstTransformColor::RstTransformColor;
    ~RstReverseChannel() override = default;
};

// Three 8-bit samples: swaps bytes 0 and 2 of each pixel in the caller's line.
class RstReverseChannel3UInt8 : public RstProcess {
public:
    static RstReverseChannel3UInt8* create(RstRoot* input);

    using RstProcess::RstProcess;
    using RstRoot::end;
    void header(RstHeader& header) const override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    void reset() override;

    // A second reversal over this one cancels it: `user`, about to become
    // the one reader of this node, takes the input's lines unswapped from
    // now on, so that neither swap is made. False (nothing changed) when the
    // node has another user.
    bool cancel_for(const RstRoot* user);
    // The input's lines in memory, swapped by their copy; once cancelled
    // they pass unchanged.
    bool stored_lines(RstStoredLines& lines) const override;

private:
    bool cancelled_ = false;
};
