// How L*a*b* values are stored as samples.
#pragma once

// A channel value v (L* in 0 to 100, a* and b* signed) is stored as the
// sample v * (2^bits - 1) / range + offset.
struct RstLabChannelEncoding {
    int bits = 8;
    int range = 100;
    int offset = 0;

    constexpr double max_sample() const { return double((1 << bits) - 1); }
    constexpr double to_sample(double v) const { return v * max_sample() / range + offset; }
    constexpr double from_sample(double s) const { return (s - offset) * range / max_sample(); }
};

class RstLabEncoding {
public:
    enum Channel : int { L = 0, A = 1, B = 2 };

    // One bit depth for all three channels, and each channel's range and offset.
    constexpr RstLabEncoding(int bits, int l_range, int l_offset, int a_range, int a_offset,
                             int b_range, int b_offset)
        : channels_{
              {bits, l_range, l_offset}, {bits, a_range, a_offset}, {bits, b_range, b_offset}} {}

    constexpr const RstLabChannelEncoding& channel(int i) const { return channels_[i]; }
    constexpr const RstLabChannelEncoding& l() const { return channels_[L]; }
    constexpr const RstLabChannelEncoding& a() const { return channels_[A]; }
    constexpr const RstLabChannelEncoding& b() const { return channels_[B]; }
    constexpr int bits() const { return channels_[L].bits; }

    constexpr bool operator==(const RstLabEncoding& o) const {
        for (int i = 0; i < 3; ++i) {
            if (channels_[i].bits != o.channels_[i].bits ||
                channels_[i].range != o.channels_[i].range ||
                channels_[i].offset != o.channels_[i].offset) {
                return false;
            }
        }
        return true;
    }

private:
    RstLabChannelEncoding channels_[3];
};

// ITU L*a*b* unless the caller gives another encoding: 8 bits; L* 100, 0;
// a* 170, 128; b* 200, 96.
extern const RstLabEncoding rst_default_lab_encoding;
// ICC L*a*b*: 8 bits; L* 100, 0; a* and b* 255, 128.
extern const RstLabEncoding rst_icc_lab_encoding;
