// Appends one channel holding the largest of a pixel's channels (max(R, G, B)
// before the RGB to CMYK matrix).
#pragma once

#include <functional>

#include "imaging/color/select_channel.h"
#include "imaging/color/transform_color.h"

template <class T, class Compare>
class CtAppendChannelOperation : public CtColorTransformerMToN<T, T> {
public:
    explicit CtAppendChannelOperation(int n) : CtColorTransformerMToN<T, T>(n, n + 1) {}

    bool is_valid() const override { return true; }
    ColorTransformer* clone() const override {
        return new (std::nothrow) CtAppendChannelOperation(*this);
    }
    // Dropping the appended channel again.
    CtInverseResult make_inverse() const override {
        return {new (std::nothrow)
                    CtSelectChannel<T>(this->output_channels_, this->input_channels_, 0),
                CtInverseResult::MADE};
    }
    // One-bit pixels run on at bit positions without byte alignment (n bits
    // in, n + 1 out); the appended bit is then the OR of the pixel's bits.
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t count) override {
        const size_t n = size_t(this->input_channels_);
        for (size_t p = 0; p < count; ++p) {
            T best = ct_load<T>(in, p * n);
            ct_store<T>(out, p * (n + 1), best);
            for (size_t j = 1; j < n; ++j) {
                T v = ct_load<T>(in, p * n + j);
                ct_store<T>(out, p * (n + 1) + j, v);
                if (compare_(v, best)) {
                    best = v;
                }
            }
            ct_store<T>(out, p * (n + 1) + n, best);
        }
    }

private:
    [[no_unique_address]] Compare compare_{};
};

class RstAppendChannelMaxValue : public RstTransformColor {
public:
    // `type` null keeps the input's; the RGB to CMYK conversion passes CMYK.
    static RstAppendChannelMaxValue* create(RstRoot* input, const RstColorType* type);

    using RstTransformColor::RstTransformColor;
    ~RstAppendChannelMaxValue() override = default;
};
