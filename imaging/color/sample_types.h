// Sample types of the colour transformers and typed access to the lines that
// hold them.
//
// A transformer is written over value types (UIntNBit<N>, FixedReal, float,
// double); a line holds them in their storage form (bytes, 16-bit words, bits
// packed most significant first). CtSampleTraits<T> ties the two together:
// the pointer types a typed transform receives, loads and stores by sample
// index, and the bits and sample-format code a transformer answers.
#pragma once

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "16-bit samples are stored least significant byte first");

// Unsigned N-bit sample held in an int.
template <int N> struct UIntNBit {
    static constexpr int bits = N;
    static constexpr int max_value = (1 << N) - 1;

    int value = 0;

    constexpr UIntNBit() = default;
    constexpr UIntNBit(int v) : value(v) {}
    constexpr operator int() const { return value; }
};

// Signed fixed point with F fraction bits: the value times 2^F is stored in a
// 32-bit integer. Base names the arithmetic type of the original design; the
// storage is always 32 bits.
template <class Base, int F> struct FixedReal {
    static constexpr int fraction_bits = F;
    static constexpr int32_t one = int32_t(1) << F;

    int32_t raw = 0;

    constexpr FixedReal() = default;
    static constexpr FixedReal from_raw(int32_t r) {
        FixedReal f;
        f.raw = r;
        return f;
    }
    static constexpr FixedReal from_int(int v) { return from_raw(int32_t(v) * one); }
    constexpr double to_double() const { return double(raw) / double(one); }

    constexpr auto operator<=>(const FixedReal&) const = default;
    constexpr FixedReal operator+(FixedReal o) const { return from_raw(raw + o.raw); }
    constexpr FixedReal operator-(FixedReal o) const { return from_raw(raw - o.raw); }
    constexpr FixedReal operator-() const { return from_raw(-raw); }
};

using RstFixed12 = FixedReal<long, 12>;
static_assert(sizeof(RstFixed12) == 4);

// A bit position in a line: bit 0 is the most significant bit of `byte`.
template <class Byte> struct CtBitPosition {
    Byte* byte = nullptr;
    unsigned bit = 0;

    constexpr CtBitPosition() = default;
    constexpr CtBitPosition(Byte* b, unsigned i) : byte(b), bit(i) {}
    // A writable position converts to a read-only one.
    template <class Other>
    requires std::is_convertible_v<Other*, Byte*>
    constexpr CtBitPosition(CtBitPosition<Other> o) : byte(o.byte), bit(o.bit) {}
};

// Sample format codes: 3 floating point, 2 signed (fixed point), 0 unsigned.
template <class T> struct CtIsSignedSample : std::false_type {};
template <class B, int F> struct CtIsSignedSample<FixedReal<B, F>> : std::true_type {};

template <class T>
inline constexpr int ct_sample_format_of = std::is_floating_point_v<T>  ? 3
                                           : CtIsSignedSample<T>::value ? 2
                                                                        : 0;

// Storage of plain (non-bit) samples: `Stored` is the element of the line.
template <class T, class Stored> struct CtPlainSampleTraits {
    using value_type = T;
    using stored_type = Stored;
    using pointer = Stored*;
    using const_pointer = const Stored*;
    static constexpr int bits = int(sizeof(Stored) * 8);
    static constexpr int sample_format = ct_sample_format_of<T>;

    static pointer wrap(void* p) { return static_cast<pointer>(p); }
    static const_pointer wrap(const void* p) { return static_cast<const_pointer>(p); }
};

template <class T> struct CtSampleTraits;

template <> struct CtSampleTraits<UIntNBit<8>> : CtPlainSampleTraits<UIntNBit<8>, uint8_t> {
    static UIntNBit<8> load(const_pointer p, size_t i) { return p[i]; }
    static void store(pointer p, size_t i, UIntNBit<8> v) { p[i] = uint8_t(v.value); }
};

template <> struct CtSampleTraits<UIntNBit<16>> : CtPlainSampleTraits<UIntNBit<16>, uint16_t> {
    static UIntNBit<16> load(const_pointer p, size_t i) { return p[i]; }
    static void store(pointer p, size_t i, UIntNBit<16> v) { p[i] = uint16_t(v.value); }
};

template <class B, int F>
struct CtSampleTraits<FixedReal<B, F>> : CtPlainSampleTraits<FixedReal<B, F>, FixedReal<B, F>> {
    using P = CtPlainSampleTraits<FixedReal<B, F>, FixedReal<B, F>>;
    static FixedReal<B, F> load(typename P::const_pointer p, size_t i) { return p[i]; }
    static void store(typename P::pointer p, size_t i, FixedReal<B, F> v) { p[i] = v; }
};

template <> struct CtSampleTraits<float> : CtPlainSampleTraits<float, float> {
    static float load(const_pointer p, size_t i) { return p[i]; }
    static void store(pointer p, size_t i, float v) { p[i] = v; }
};

template <> struct CtSampleTraits<double> : CtPlainSampleTraits<double, double> {
    static double load(const_pointer p, size_t i) { return p[i]; }
    static void store(pointer p, size_t i, double v) { p[i] = v; }
};

// One-bit samples are addressed as bit positions; sample i of a buffer is bit
// (bit + i) counted from the most significant bit of the first byte.
template <> struct CtSampleTraits<UIntNBit<1>> {
    using value_type = UIntNBit<1>;
    using pointer = CtBitPosition<uint8_t>;
    using const_pointer = CtBitPosition<const uint8_t>;
    static constexpr int bits = 1;
    static constexpr int sample_format = 0;

    static pointer wrap(void* p) { return {static_cast<uint8_t*>(p), 0}; }
    static const_pointer wrap(const void* p) { return {static_cast<const uint8_t*>(p), 0}; }

    static UIntNBit<1> load(const_pointer p, size_t i) {
        size_t b = p.bit + i;
        return (p.byte[b >> 3] >> (7 - (b & 7))) & 1;
    }
    static void store(pointer p, size_t i, UIntNBit<1> v) {
        size_t b = p.bit + i;
        uint8_t mask = uint8_t(0x80u >> (b & 7));
        if (v.value & 1) {
            p.byte[b >> 3] |= mask;
        } else {
            p.byte[b >> 3] &= uint8_t(~mask);
        }
    }
};

// The first byte a buffer of samples starts in.
template <class S> inline const void* ct_sample_address(S* p) {
    return p;
}
template <class B> inline const void* ct_sample_address(CtBitPosition<B> p) {
    return p.byte;
}

template <class T> using CtSamples = typename CtSampleTraits<T>::pointer;
template <class T> using CtConstSamples = typename CtSampleTraits<T>::const_pointer;

// Sample i of a typed buffer.
template <class T> inline T ct_load(CtConstSamples<T> p, size_t i) {
    return CtSampleTraits<T>::load(p, i);
}
template <class T> inline void ct_store(CtSamples<T> p, size_t i, T v) {
    CtSampleTraits<T>::store(p, i, v);
}
