// Tone curves: one function of one variable applied to every sample of a
// pixel, channel by channel, computed in double precision.
//
// Each curve normalises a sample to 0..1, applies its function, scales to
// the output range, clamps, and rounds by adding 0.5 and truncating.
#pragma once

#include <cmath>
#include <cstdint>

#include "imaging/color/color_transformer.h"

// Base of the curves: derived classes supply function, and transform runs it over every sample.
// Channels are treated alike, so interleaved pixels are walked as one flat run of n times channels
// samples.
template <class In, class Out> class CtCurve : public CtColorTransformer1To1xM<In, Out> {
public:
    using Base = CtColorTransformer1To1xM<In, Out>;
    using typename Base::InPtr;
    using typename Base::OutPtr;
    explicit CtCurve(int channels) : Base(channels) {}

    bool is_valid() const override { return true; }
    void transform(InPtr in, OutPtr out, uint32_t n) override {
        constexpr double in_scale = 1.0 / In::max_value;
        constexpr double out_max = Out::max_value;
        size_t count = size_t(n) * this->channels_;
        for (size_t i = 0; i < count; ++i) {
            // With 8 bits on both sides and a gamma of 2, sample 128 gives (128 / 255)^2 * 255 =
            // 64.25, stored as 64.
            double v = function(in[i] * in_scale) * out_max;
            // Needed before the conversion to int, since a curve may leave 0..1:
            // CtLightnessToBrightness gives about -0.018 for 0.
            v = v < 0.0 ? 0.0 : (v > out_max ? out_max : v);
            out[i] = static_cast<typename Base::OutTraits::stored_type>(int(v + 0.5));
        }
    }
    // The curve on a normalised value.
    virtual double function(double x) const = 0;
};

// A plain power curve, which leaves 0 and 1 in place for a positive exponent.
template <class In, class Out> class CtGamma : public CtCurve<In, Out> {
public:
    CtGamma(int channels, double gamma) : CtCurve<In, Out>(channels), gamma_(gamma) {}
    double function(double x) const override { return std::pow(x, gamma_); }
    CtInverseResult make_inverse() const override {
        // Undoing the power takes the reciprocal exponent and swaps the sample types, as the
        // inverse reads what this curve writes. The code 0 is MADE; gamma_ must not be zero.
        return CtInverseResult(new CtGamma<Out, In>(this->channels_, 1.0 / gamma_), 0);
    }
    ColorTransformer* clone() const override { return new CtGamma(this->channels_, gamma_); }
    double gamma() const { return gamma_; }

private:
    double gamma_;
};

// Declared ahead because the two curves create each other in make_inverse.
template <class In, class Out> class CtLightnessToBrightness;

// The CIE 1976 companding function f (not L* itself): its range is 4/29..1.
template <class In, class Out> class CtBrightnessToLightness : public CtCurve<In, Out> {
public:
    explicit CtBrightnessToLightness(int channels) : CtCurve<In, Out>(channels) {}
    double function(double x) const override {
        // The limit is (6/29)^3. Both branches give 6/29 there, so the curve has no step; the
        // straight part avoids the cube root's unbounded slope near 0. An input of 0.125 gives
        // 0.5.
        if (x > 0.008856451679035631) {
            return std::pow(x, 0.3333333333333333);
        }
        return 7.787037037037037 * x + 0.13793103448275862;
    }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(new CtLightnessToBrightness<In, Out>(this->channels_), 0);
    }
    ColorTransformer* clone() const override {
        return new CtBrightnessToLightness(this->channels_);
    }
};

template <class In, class Out> class CtLightnessToBrightness : public CtCurve<In, Out> {
public:
    explicit CtLightnessToBrightness(int channels) : CtCurve<In, Out>(channels) {}
    double function(double x) const override {
        // The limit is 6/29, the value at which the forward curve changes branch. An input of 0.5
        // gives 0.125.
        if (x > 0.20689655172413793) {
            return std::pow(x, 3.0);
        }
        // Negative for inputs below 4/29, which the forward curve doesn't produce; transform
        // clamps these to 0.
        return (x - 0.13793103448275862) * 0.12841854934601665;
    }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(new CtBrightnessToLightness<In, Out>(this->channels_), 0);
    }
    ColorTransformer* clone() const override {
        return new CtLightnessToBrightness(this->channels_);
    }
};

template <class In, class Out> class CtLstarToGamma;

// Gamma-encoded gray to L*/100: the lightness of the linear value x^g.
template <class In, class Out> class CtGammaToLstar : public CtCurve<In, Out> {
public:
    // g must be positive. high_exponent_ joins the decoding power and the cube root, so the upper
    // branch needs a single pow. For g = 2.2 the threshold is about 0.117.
    CtGammaToLstar(int channels, double g)
        : CtCurve<In, Out>(channels), gamma_(g), high_exponent_(g * 0.3333333333333333),
          // x^g passes (6/29)^3 where x passes (6/29)^(3/g).
          threshold_(std::pow(0.20689655172413793, 3.0 / g)) {}
    double function(double x) const override {
        if (x > threshold_) {
            // Equals 1.16 * x^(g/3) - 0.16, so 1 gives 1 and the threshold gives 0.08.
            return (29.0 * std::pow(x, high_exponent_) - 4.0) * 0.04;
        }
        return std::pow(x, gamma_) * 24389.0 * 0.00037037037037037035;
    }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(new CtLstarToGamma<In, Out>(this->channels_, gamma_), 0);
    }
    ColorTransformer* clone() const override { return new CtGammaToLstar(this->channels_, gamma_); }
    double threshold() const { return threshold_; }

private:
    double gamma_;
    double high_exponent_;
    double threshold_;
};

template <class In, class Out> class CtLstarToGamma : public CtCurve<In, Out> {
public:
    // Only the exponents are kept; make_inverse and clone recover g as 1 / low_exponent_.
    CtLstarToGamma(int channels, double g)
        : CtCurve<In, Out>(channels), low_exponent_(1.0 / g), high_exponent_(3.0 / g) {}
    double function(double x) const override {
        if (x > threshold_) {
            // This is (25x + 4) / 29, the cube root of the linear value. Cubing and gamma encoding
            // then happen together through 3/g.
            double c = x * 25.0 * 0.034482758620689655 + 0.13793103448275862;
            return std::pow(c, high_exponent_);
        }
        // Undoes the straight part with 2700/24389, leaving the linear value for the 1/g power.
        double c = x * 2700.0 * 0.000041002091106646436;
        return std::pow(c, low_exponent_);
    }
    CtInverseResult make_inverse() const override {
        return CtInverseResult(new CtGammaToLstar<In, Out>(this->channels_, 1.0 / low_exponent_),
                               0);
    }
    ColorTransformer* clone() const override {
        return new CtLstarToGamma(this->channels_, 1.0 / low_exponent_);
    }

private:
    double low_exponent_;
    double high_exponent_;
    double threshold_ = 0.08;
};
