// Channel extension: places the c channels of every pixel at a position
// among n channels and fills the others (reversed gray to CMYK puts the gray
// value into K).
#pragma once

#include "imaging/color/color_attributes.h"
#include "imaging/color/select_channel.h"
#include "imaging/color/transform_color.h"

template <class T> class CtExtendChannel : public CtColorTransformerMToN<T, T> {
public:
    CtExtendChannel(int c, int n, int first, T fill = T())
        : CtColorTransformerMToN<T, T>(c, n), first_(first), fill_(fill) {}

    int first() const { return first_; }
    bool is_valid() const override { return true; }
    ColorTransformer* clone() const override { return new (std::nothrow) CtExtendChannel(*this); }
    CtInverseResult make_inverse() const override {
        return {new (std::nothrow)
                    CtSelectChannel<T>(this->output_channels_, this->input_channels_, first_),
                CtInverseResult::MADE};
    }
    void transform(CtConstSamples<T> in, CtSamples<T> out, uint32_t count) override {
        const size_t c = size_t(this->input_channels_);
        const size_t n = size_t(this->output_channels_);
        const size_t first = size_t(first_);
        for (size_t p = 0; p < count; ++p) {
            size_t o = p * n;
            for (size_t j = 0; j < first; ++j) {
                ct_store<T>(out, o++, fill_);
            }
            for (size_t j = 0; j < c; ++j) {
                ct_store<T>(out, o++, ct_load<T>(in, p * c + j));
            }
            for (size_t j = first + c; j < n; ++j) {
                ct_store<T>(out, o++, fill_);
            }
        }
    }

private:
    int first_;
    T fill_;
};

class RstExtendChannel : public RstTransformColor {
public:
    // Pixels of `channels` samples with the input's at `first`, the others 0;
    // `type` null keeps the input's. Returns the input itself for the
    // identity (same count at 0).
    static RstRoot* create(RstRoot* input, int first, int channels, const RstColorType* type);
    // 1, 8 or 16-bit unsigned samples, or 32 and 64-bit real samples; others
    // report -50 and give null.
    static ColorTransformer* create_color_transformer(const RstColorAttributes& attributes,
                                                      int first, int channels);

    RstExtendChannel(RstRoot* input, int first, int channels, const RstColorType* type);
    ~RstExtendChannel() override = default;
};
