// Output composers of the matrix transformers: a sum of products in a real
// type is clipped to the range of the output sample and rounded to it.
#pragma once

#include <cstdint>

#include "imaging/color/sample_types.h"

// Applies F and then G to one value.
template <class F, class G> struct UnaryFunctionComposer2 {
    F first{};
    G second{};
    template <class V> auto operator()(const V& v) const { return second(first(v)); }
};

// Limits a real value to 0 .. the maximum of Out, in the real type's units.
template <class Real, class Out> struct Clipper;

template <class B, int F, int N> struct Clipper<FixedReal<B, F>, UIntNBit<N>> {
    using Real = FixedReal<B, F>;
    static constexpr int32_t max_raw = int32_t(UIntNBit<N>::max_value) << F;
    Real operator()(Real v) const {
        if (v.raw < 0) {
            return Real::from_raw(0);
        }
        return v.raw > max_raw ? Real::from_raw(max_raw) : v;
    }
};

template <int N> struct Clipper<double, UIntNBit<N>> {
    double operator()(double v) const {
        if (v < 0.0) {
            return 0.0;
        }
        constexpr double max = UIntNBit<N>::max_value;
        return v > max ? max : v;
    }
};

// Nearest integer, halves up; the value is not negative here.
template <class Real, class Out> struct NearestRounder;

template <class B, int F, int N> struct NearestRounder<FixedReal<B, F>, UIntNBit<N>> {
    UIntNBit<N> operator()(FixedReal<B, F> v) const {
        return int((v.raw + (int32_t(1) << (F - 1))) >> F);
    }
};

template <int N> struct NearestRounder<double, UIntNBit<N>> {
    UIntNBit<N> operator()(double v) const { return int(v + 0.5); }
};

template <class Real, class Out>
using CtClipRound = UnaryFunctionComposer2<Clipper<Real, Out>, NearestRounder<Real, Out>>;
