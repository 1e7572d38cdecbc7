// 8-bit sRGB to 8-bit L*a*b* in one pass: the chain of four transformers of
// the Lab conversion (lab_conversion.h) fused, with the very numbers of that
// chain. Its power curve is taken as the table it already is (one 16-bit
// entry per input byte), its lightness function as its table (one entry per
// 16-bit sample, one table for all channels when they agree), and its two
// matrices as their double coefficients, applied by a kernel that keeps
// their arithmetic (lab_kernels.h). Every output byte is therefore the
// chain's: the pixels are the same, the stages no longer hand 16-bit lines to
// each other node by node.
//
// The matrices stay in double precision: a fixed-point form narrow enough to
// be faster than double lanes (32-bit products) leaves errors of whole
// 16-bit units in the XYZ step, which moves output bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/color/color_transformer.h"
#include "imaging/color/lab_kernels.h"

class CtSRGBToLab8 : public CtColorTransformerMToN<UIntNBit<8>, UIntNBit<8>> {
public:
    // From the list of rst_srgb_to_lab_transformers over 8-bit 3-channel
    // RGB; null when the list is not that chain. `kernels` null takes the
    // processor's (rst_lab_kernels).
    static CtSRGBToLab8* create(const CtTransformerList& list,
                                const RstLabKernels* kernels = nullptr);

    bool is_valid() const override { return true; }
    // The inverse conversion is built from the chain (lab_conversion.h).
    CtInverseResult make_inverse() const override {
        return CtInverseResult(nullptr, CtInverseResult::NO_INVERSE);
    }
    ColorTransformer* clone() const override { return new CtSRGBToLab8(*this); }
    void transform(InPtr in, OutPtr out, uint32_t n) override;

    const RstLabKernels& kernels() const { return *kernels_; }
    bool shares_lightness_table() const { return lightness_.size() == kLightnessEntries; }

private:
    static constexpr size_t kLightnessEntries = 65536;

    CtSRGBToLab8() : CtColorTransformerMToN(3, 3) {}

    int32_t gamma_[3][256] = {};
    std::vector<uint16_t> lightness_; // one table, or three one after another
    size_t lightness_step_ = 0;       // 0 when shared
    RstLabMatrix3 to_xyz_{};
    RstLabMatrix3 to_lab_{};
    const RstLabKernels* kernels_ = nullptr;
};
