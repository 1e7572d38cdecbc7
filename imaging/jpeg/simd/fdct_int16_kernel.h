// The integer forward DCT with quantisation in 16-bit lanes, one row of a
// block per 128-bit lane, written once over a set of vector operations `V`:
// the SSE2 kernel runs it on one block per call, the AVX2 kernel on two (one
// block per 128-bit half, where the in-lane unpacks transpose both at once).
//
// Sums stay in 16 bits (the first pass's outputs stay within +-4096 and the
// second pass's DC-like sums within +-32768); the rotations go through 32-bit
// multiply-adds and come back by a saturating pack that never saturates for
// 8-bit samples.
//
// Only a kernel's own file includes this header, once, after it defines
// RST_FDCT16_TARGET as its target attribute (empty for the build's baseline
// instruction set), so that everything here is compiled for that file's
// instruction set alone; the names have internal linkage in each file.
#pragma once

#include <cstdint>

#ifndef RST_FDCT16_TARGET
#error "define RST_FDCT16_TARGET before including fdct_int16_kernel.h"
#endif

// V provides, as static functions on its vector type V::Vec:
//   add16 sub16 add32 madd16 packs32 mulhi_u16 (the instructions of those names),
//   unpacklo16/hi16, unpacklo32/hi32, unpacklo64/hi64 (in-lane interleaves),
//   shl16<N> sar16<N> sar32<N>, set1_32, abs16, copy_sign16(x, of).
namespace {
namespace fdct16 {

template <class V> RST_FDCT16_TARGET inline void transpose8x8(typename V::Vec* r) {
    using Vec = typename V::Vec;
    Vec t0 = V::unpacklo16(r[0], r[1]);
    Vec t1 = V::unpackhi16(r[0], r[1]);
    Vec t2 = V::unpacklo16(r[2], r[3]);
    Vec t3 = V::unpackhi16(r[2], r[3]);
    Vec t4 = V::unpacklo16(r[4], r[5]);
    Vec t5 = V::unpackhi16(r[4], r[5]);
    Vec t6 = V::unpacklo16(r[6], r[7]);
    Vec t7 = V::unpackhi16(r[6], r[7]);
    Vec u0 = V::unpacklo32(t0, t2);
    Vec u1 = V::unpackhi32(t0, t2);
    Vec u2 = V::unpacklo32(t1, t3);
    Vec u3 = V::unpackhi32(t1, t3);
    Vec u4 = V::unpacklo32(t4, t6);
    Vec u5 = V::unpackhi32(t4, t6);
    Vec u6 = V::unpacklo32(t5, t7);
    Vec u7 = V::unpackhi32(t5, t7);
    r[0] = V::unpacklo64(u0, u4);
    r[1] = V::unpackhi64(u0, u4);
    r[2] = V::unpacklo64(u1, u5);
    r[3] = V::unpackhi64(u1, u5);
    r[4] = V::unpacklo64(u2, u6);
    r[5] = V::unpackhi64(u2, u6);
    r[6] = V::unpacklo64(u3, u7);
    r[7] = V::unpackhi64(u3, u7);
}

// The 16-bit pair (ca, cb) in every 32-bit lane, for a multiply-add.
template <class V> RST_FDCT16_TARGET inline typename V::Vec coef(int16_t ca, int16_t cb) {
    return V::set1_32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(cb)) << 16 |
                                           static_cast<uint16_t>(ca)));
}

// 16-bit a and b interleaved as (a, b) pairs: the low and high four of each lane.
template <class V> struct Pairs { typename V::Vec lo, hi; };

template <class V>
RST_FDCT16_TARGET inline Pairs<V> interleave(typename V::Vec a, typename V::Vec b) {
    return {V::unpacklo16(a, b), V::unpackhi16(a, b)};
}

template <class V, int N>
RST_FDCT16_TARGET inline typename V::Vec descale_pack(typename V::Vec lo, typename V::Vec hi) {
    const typename V::Vec round = V::set1_32(1 << (N - 1));
    return V::packs32(V::template sar32<N>(V::add32(lo, round)),
                      V::template sar32<N>(V::add32(hi, round)));
}

template <class V, int N>
RST_FDCT16_TARGET inline typename V::Vec rotate(Pairs<V> p, typename V::Vec c) {
    return descale_pack<V, N>(V::madd16(p.lo, c), V::madd16(p.hi, c));
}

template <class V, int N>
RST_FDCT16_TARGET inline typename V::Vec rotate2(Pairs<V> p, typename V::Vec c, Pairs<V> q,
                                                 typename V::Vec d) {
    return descale_pack<V, N>(V::add32(V::madd16(p.lo, c), V::madd16(q.lo, d)),
                              V::add32(V::madd16(p.hi, c), V::madd16(q.hi, d)));
}

// One pass of the integer DCT down d[0..7], its rotations expanded into one
// coefficient per input so that 16-bit multiply-adds do the products exactly.
template <class V, bool First> RST_FDCT16_TARGET inline void pass16(typename V::Vec* d) {
    using Vec = typename V::Vec;
    constexpr int kOdd = First ? 13 - 2 : 13 + 2;
    Vec tmp0 = V::add16(d[0], d[7]);
    Vec tmp7 = V::sub16(d[0], d[7]);
    Vec tmp1 = V::add16(d[1], d[6]);
    Vec tmp6 = V::sub16(d[1], d[6]);
    Vec tmp2 = V::add16(d[2], d[5]);
    Vec tmp5 = V::sub16(d[2], d[5]);
    Vec tmp3 = V::add16(d[3], d[4]);
    Vec tmp4 = V::sub16(d[3], d[4]);

    Vec tmp10 = V::add16(tmp0, tmp3);
    Vec tmp13 = V::sub16(tmp0, tmp3);
    Vec tmp11 = V::add16(tmp1, tmp2);
    Vec tmp12 = V::sub16(tmp1, tmp2);

    if (First) {
        d[0] = V::template shl16<2>(V::add16(tmp10, tmp11));
        d[4] = V::template shl16<2>(V::sub16(tmp10, tmp11));
    } else {
        const Vec two = V::set1_16(2);
        d[0] = V::template sar16<2>(V::add16(V::add16(tmp10, tmp11), two));
        d[4] = V::template sar16<2>(V::add16(V::sub16(tmp10, tmp11), two));
    }
    Pairs<V> even = interleave<V>(tmp13, tmp12);
    d[2] = rotate<V, kOdd>(even, coef<V>(4433 + 6270, 4433));
    d[6] = rotate<V, kOdd>(even, coef<V>(4433, 4433 - 15137));

    Pairs<V> p45 = interleave<V>(tmp4, tmp5);
    Pairs<V> p67 = interleave<V>(tmp6, tmp7);
    d[7] = rotate2<V, kOdd>(p45, coef<V>(-11363, 9633), p67, coef<V>(-6436, 2260));
    d[5] = rotate2<V, kOdd>(p45, coef<V>(9633, 2261), p67, coef<V>(-11362, 6437));
    d[3] = rotate2<V, kOdd>(p45, coef<V>(-6436, -11362), p67, coef<V>(-2259, 9633));
    d[1] = rotate2<V, kOdd>(p45, coef<V>(2260, 6437), p67, coef<V>(9633, 11363));
}

// The rows r[0..7] of a block (of two blocks) become its rows of coefficients.
template <class V> RST_FDCT16_TARGET inline void forward(typename V::Vec* r) {
    transpose8x8<V>(r);
    pass16<V, true>(r);
    transpose8x8<V>(r);
    pass16<V, false>(r);
}

// One row of coefficients quantised with the table's rows (corr, recip, scale):
// the magnitude is rounded, divided by reciprocal multiplication, and signed again.
template <class V>
RST_FDCT16_TARGET inline typename V::Vec quantise(typename V::Vec v, typename V::Vec corr,
                                                  typename V::Vec recip, typename V::Vec scale) {
    typename V::Vec n = V::add16(V::abs16(v), corr);
    return V::copy_sign16(V::mulhi_u16(V::mulhi_u16(n, recip), scale), v);
}

} // namespace fdct16
} // namespace
