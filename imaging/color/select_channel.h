// Channel selection: keeps `n` consecutive channels of every pixel (Y of
// YCbCr as gray, L* of L*a*b*). Also the inverse of the channel-appending
// transformers.
#pragma once

#include "imaging/color/color_attributes.h"
#include "imaging/color/transform_color.h"

template <class T> class CtSelectChannel : public CtColorTransformerMToN<T, T> {
public:
    // c input channels, n output channels taken from positions first .. first + n - 1.
    CtSelectChannel(int c, int n, int first) : CtColorTransformerMToN<T, T>(c, n), first_(first) {}

    int first() const { return first_; }
    bool is_valid() const override { return true; }
    ColorTransformer* clone() const override { return new (std::nothrow) CtSelectChannel(*this); }
    // Information is dropped: no inverse.
    CtInverseResult make_inverse() const override { return {nullptr, CtInverseResult::NO_INVERSE}; }
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t count) override {
        const size_t c = size_t(this->input_channels_);
        const size_t n = size_t(this->output_channels_);
        const size_t first = size_t(first_);
        for (size_t p = 0; p < count; ++p) {
            for (size_t j = 0; j < n; ++j) {
                ct_store<T>(out, p * n + j, ct_load<T>(in, p * c + first + j));
            }
        }
    }

private:
    int first_;
};

class RstSelectChannel : public RstTransformColor {
public:
    // One channel of every pixel, carrying `type` (null: the input's).
    // Returns the input itself for one channel at 0.
    static RstRoot* create(RstRoot* input, int first, const RstColorType* type);
    // A new transformer keeping `count` channels from `first`, or null after
    // a report of -50 for a sample type other than 1, 8 or 16-bit unsigned.
    static ColorTransformer* create_color_transformer(const RstColorAttributes& attributes,
                                                      int first, int count);

    RstSelectChannel(RstRoot* input, int first, const RstColorType* type);
    ~RstSelectChannel() override = default;
};
