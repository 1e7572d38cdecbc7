// One 8-point pass of the integer inverse DCT on 16-bit inputs, written once
// over a set of vector operations `V` for the SSE2 and AVX2 forms of the
// dequantising inverse DCT.
//
// Each 32-bit lane holds a pair of inputs, i[k] in its low half and i[k + 4]
// in its high half, so that every product and every sum comes out of
// multiply-adds into 32 bits. The constants are those of the 32-bit form
// with its shared products (z1 .. z5) multiplied out; in integers that is the
// same sum, so every output is the 32-bit form's modulo 2^32, overflow and
// all.
//
// Only a kernel's own file includes this header, once, after it defines
// RST_IDCT16_TARGET as its target attribute (empty for the build's baseline
// instruction set); the names have internal linkage in each file.
#pragma once

#include <cstdint>

#ifndef RST_IDCT16_TARGET
#error "define RST_IDCT16_TARGET before including idct_int16_kernel.h"
#endif

// V provides, as static functions on its vector type V::Vec:
//   set1_32, add32, sub32, madd16 (the instructions of those names), sar32<N>.
namespace {
namespace idct16 {

// The 13-bit constants of the integer inverse DCT.
constexpr int k0_298 = 2446, k0_390 = 3196, k0_541 = 4433, k0_765 = 6270, k0_899 = 7373,
              k1_175 = 9633, k1_501 = 12299, k1_847 = 15137, k1_961 = 16069, k2_053 = 16819,
              k2_562 = 20995, k3_072 = 25172;

// A multiply-add operand: `lo` for the pair's first input, `hi` for its second.
constexpr int32_t pair(int lo, int hi) {
    return int32_t(uint32_t(uint16_t(int16_t(lo))) | uint32_t(uint16_t(int16_t(hi))) << 16);
}

// The odd part's outputs o0 .. o3 (added to and taken from the even part) as
// sums over t0 = i7, t1 = i5, t2 = i3, t3 = i1 with
//   z1 = t0 + t3, z2 = t1 + t2, z3 = t0 + t2, z4 = t1 + t3, z5 = (z3 + z4) k1_175.
struct Odd {
    int t0, t1, t2, t3;
};
constexpr Odd kOdd0{k0_298 - k0_899 - k1_961 + k1_175, k1_175, k1_175 - k1_961, k1_175 - k0_899};
constexpr Odd kOdd1{k1_175, k2_053 - k2_562 - k0_390 + k1_175, k1_175 - k2_562, k1_175 - k0_390};
constexpr Odd kOdd2{k1_175 - k1_961, k1_175 - k2_562, k3_072 - k2_562 - k1_961 + k1_175, k1_175};
constexpr Odd kOdd3{k1_175 - k0_899, k1_175 - k0_390, k1_175, k1_501 - k0_899 - k0_390 + k1_175};

// One odd output from p15 = (t3, t1) and p37 = (t2, t0).
template <class V>
RST_IDCT16_TARGET inline typename V::Vec odd(typename V::Vec p15, typename V::Vec p37,
                                             const Odd& k) {
    return V::add32(V::madd16(p15, V::set1_32(pair(k.t3, k.t1))),
                    V::madd16(p37, V::set1_32(pair(k.t2, k.t0))));
}

// The inputs as pairs (i0, i4), (i1, i5), (i2, i6), (i3, i7); outputs o[0..7]
// (o[k] the sample at position k) descaled by Shift with `round` added.
template <class V, int Shift>
RST_IDCT16_TARGET inline void pass(typename V::Vec p04, typename V::Vec p15, typename V::Vec p26,
                                   typename V::Vec p37, int32_t round, typename V::Vec* o) {
    using Vec = typename V::Vec;
    const Vec r = V::set1_32(round);
    const Vec tmp0 = V::add32(V::madd16(p04, V::set1_32(pair(8192, 8192))), r);
    const Vec tmp1 = V::add32(V::madd16(p04, V::set1_32(pair(8192, -8192))), r);
    const Vec tmp2 = V::madd16(p26, V::set1_32(pair(k0_541, k0_541 - k1_847)));
    const Vec tmp3 = V::madd16(p26, V::set1_32(pair(k0_541 + k0_765, k0_541)));
    const Vec tmp10 = V::add32(tmp0, tmp3), tmp13 = V::sub32(tmp0, tmp3);
    const Vec tmp11 = V::add32(tmp1, tmp2), tmp12 = V::sub32(tmp1, tmp2);
    const Vec t0 = odd<V>(p15, p37, kOdd0), t1 = odd<V>(p15, p37, kOdd1);
    const Vec t2 = odd<V>(p15, p37, kOdd2), t3 = odd<V>(p15, p37, kOdd3);
    o[0] = V::template sar32<Shift>(V::add32(tmp10, t3));
    o[7] = V::template sar32<Shift>(V::sub32(tmp10, t3));
    o[1] = V::template sar32<Shift>(V::add32(tmp11, t2));
    o[6] = V::template sar32<Shift>(V::sub32(tmp11, t2));
    o[2] = V::template sar32<Shift>(V::add32(tmp12, t1));
    o[5] = V::template sar32<Shift>(V::sub32(tmp12, t1));
    o[3] = V::template sar32<Shift>(V::add32(tmp13, t0));
    o[4] = V::template sar32<Shift>(V::sub32(tmp13, t0));
}

} // namespace idct16
} // namespace
