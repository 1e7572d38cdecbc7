// Colour transformers: objects that turn n pixels of M input samples into n
// pixels of N output samples, and can describe, copy and (where possible)
// invert themselves. Every per-pixel colour conversion of the library is one;
// RstTransformColor (transform_color.h) applies one to every line of a node.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/color/sample_types.h"
#include "imaging/core/cloneable.h"
#include "imaging/core/counted_ptr.h"

// What a stage delivers: bits per sample, samples per pixel, sample format.
// Transformer factories take the attributes of the samples they will receive.
class ColorOutputAttributes {
public:
    virtual ~ColorOutputAttributes() = default;
    virtual int output_bits() const = 0;
    virtual int output_channels() const = 0;
    virtual int output_sample_format() const = 0;
};

class ColorTransformer;

// The answer of make_inverse.
struct CtInverseResult {
    enum Code : int {
        MADE = 0,           // transformer holds the inverse (null only when memory ran out)
        NO_INVERSE = 2,     // singular or non-square matrix, channel selection, nD table
        NOT_INVERTIBLE = 3, // the kind cannot be inverted (plain tables)
    };

    RstOwnerPtr<ColorTransformer> transformer;
    int code = NO_INVERSE;

    CtInverseResult() = default;
    CtInverseResult(ColorTransformer* t, int c) : transformer(t), code(c) {}
};

class ColorTransformer : public ColorOutputAttributes, public Cloneable<ColorTransformer> {
public:
    virtual int input_bits() const = 0;
    virtual int input_channels() const = 0;
    virtual int input_sample_format() const = 0;
    virtual CtInverseResult make_inverse() const = 0;
    // Converts n pixels from `input` to `output` (not overlapping). One-bit
    // buffers start at the most significant bit of their first byte.
    virtual void transform_converting(const void* input, void* output, uint32_t n) = 0;
    virtual bool is_valid() const = 0;
};

// A typed view of a caller's buffer for transform_converting. Frees the data
// only when it owns it; the buffers made by the library never do, so no
// sample is copied on the way to transform.
template <class Pointer> class CtTempBuffer {
public:
    CtTempBuffer(Pointer data, size_t count, bool owns = false)
        : data_(data), count_(count), owns_(owns) {}
    ~CtTempBuffer() {
        if (owns_) {
            std::free(const_cast<void*>(ct_sample_address(data_)));
        }
    }
    CtTempBuffer(const CtTempBuffer&) = delete;
    CtTempBuffer& operator=(const CtTempBuffer&) = delete;

    Pointer data() const { return data_; }
    size_t count() const { return count_; }
    bool owns() const { return owns_; }

private:
    Pointer data_;
    size_t count_;
    bool owns_;
};

// Transformer over typed samples: bits and sample formats come from the
// sample types; the conversion proper is the typed transform.
template <class In, class Out> class CtColorTransformer : public ColorTransformer {
public:
    using input_type = In;
    using output_type = Out;
    using InTraits = CtSampleTraits<In>;
    using OutTraits = CtSampleTraits<Out>;
    using InPtr = typename InTraits::const_pointer;
    using OutPtr = typename OutTraits::pointer;

    int output_bits() const override { return OutTraits::bits; }
    int output_sample_format() const override { return OutTraits::sample_format; }
    int input_bits() const override { return InTraits::bits; }
    int input_sample_format() const override { return InTraits::sample_format; }

    void transform_converting(const void* input, void* output, uint32_t n) override {
        CtTempBuffer<InPtr> in(InTraits::wrap(input), size_t(n) * input_channels());
        CtTempBuffer<OutPtr> out(OutTraits::wrap(output), size_t(n) * output_channels());
        transform(in.data(), out.data(), n);
    }

    // The conversion of n pixels, pixel after pixel.
    virtual void transform(InPtr input, OutPtr output, uint32_t n) = 0;
};

// M input channels to N output channels.
template <class In, class Out> class CtColorTransformerMToN : public CtColorTransformer<In, Out> {
public:
    CtColorTransformerMToN(int m, int n) : input_channels_(m), output_channels_(n) {}
    int input_channels() const override { return input_channels_; }
    int output_channels() const override { return output_channels_; }

protected:
    int input_channels_;
    int output_channels_;
};

// One function applied to each of M channels.
template <class In, class Out> class CtColorTransformer1To1xM : public CtColorTransformer<In, Out> {
public:
    explicit CtColorTransformer1To1xM(int channels) : channels_(channels) {}
    int input_channels() const override { return channels_; }
    int output_channels() const override { return channels_; }

protected:
    int channels_;
};

// A conversion chain: the first element is applied first.
using CtTransformerList = std::vector<RstCountedPtr<ColorTransformer>>;
