/*
 * Builds IMS and IMT streams in memory for tests. A constructor writes the header, and object(),
 * word() and end() append to the public bytes and return the stream, so calls chain in file order.
 * Nothing is checked, so tests can also build streams that break the rules. An IMS object carries
 * its data right after its record; an IMT stream holds records only, which point to their data by
 * offset.
 */
#include "imaging/formats/tests/ims_test_support.h"

namespace ims_test {

RstIMSObject record(int32_t type, int32_t w, int32_t h, int32_t coding, int32_t space,
                    int32_t size) {
    RstIMSObject r;
    r.Object_type = type;
    r.X_extent = w;
    r.Y_extent = h;
    r.W = w;
    r.H = h;
    r.Compression = coding;
    r.Color_space = space;
    const bool raw = coding >= RST_IMS_UNCOMPRESSED && coding <= RST_IMS_UNCOMPRESSED_3;
    // Only raw data has a row length. samples() and bits() depend on the colour space, so
    // Color_space must be set before this line. Bits are rounded up to bytes: 10 one-bit pixels
    // give 17 / 8 = 2, and 3 RGB pixels give 79 / 8 = 9. The 64-bit product keeps large widths
    // from overflowing.
    r.Row_bytes = raw ? int32_t((int64_t(w) * r.samples() * r.bits() + 7) / 8) : 0;
    const bool one = r.samples() == 1;
    for (int i = 0; i < 3; ++i) {
        // White is 255 in every channel, except in YCbCr, where it is 255, 128, 128.
        r.Est_object_white_Sep[i] = one && i > 0 ? 255 : (space == RST_IMS_YCBCR && i ? 128 : 255);
    }
    r.NumBytes = size;
    return r;
}

Stream::Stream(int32_t x_dim, int32_t y_dim, int32_t res, uint32_t magic, int32_t version) {
    RstIMSHeader h;
    h.Magic_Number = magic;
    h.Version_Number = version;
    h.X_dim = x_dim;
    h.Y_dim = y_dim;
    h.X_res = h.Y_res = res;
    bytes.resize(RstIMSHeader::kBytes);
    h.to_bytes(bytes.data());
}

Stream& Stream::object(const RstIMSObject& r, const std::vector<uint8_t>& data) {
    const size_t at = bytes.size();
    bytes.resize(at + RstIMSObject::kBytes);
    r.to_bytes(bytes.data() + at);
    bytes.insert(bytes.end(), data.begin(), data.end());
    // Rounding the whole stream pads just the data, as header and records are whole words.
    // NumBytes stays as the caller set it.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return *this;
}

Stream& Stream::word(uint32_t w) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    rst_ims_put_word(bytes.data() + at, w);
    return *this;
}

Stream& Stream::end(int32_t count) {
    return word(RST_IMS_PAGE_END).word(uint32_t(count));
}

RstIMTObject imt_record(int32_t type, int32_t w, int32_t h, int32_t coding, int32_t space,
                        int32_t size, int32_t offset, int32_t x, int32_t y) {
    RstIMTObject r;
    static_cast<RstIMSObject&>(r) = record(type, w, h, coding, space, size);
    r.X_offset = x;
    r.Y_offset = y;
    r.Data_offset = offset;
    // The matrix places the unit square on the page with its rows flipped. For an 8 by 4 object at
    // (10, 20), a is 8, d is -4, e is 10 and f is 24, so the vertical position runs from 24 down
    // to 20.
    r.Ctm_a = float(w);
    r.Ctm_d = -float(h);
    r.Ctm_e = x;
    r.Ctm_f = y + h;
    return r;
}

ImtStream::ImtStream(int32_t x_dim, int32_t y_dim, int32_t res, uint32_t magic, int32_t version) {
    bytes = Stream(x_dim, y_dim, res, magic, version).bytes;
}

ImtStream& ImtStream::object(const RstIMTObject& r) {
    const size_t at = bytes.size();
    bytes.resize(at + RstIMTObject::kBytes);
    r.to_bytes(bytes.data() + at);
    return *this;
}

ImtStream& ImtStream::word(uint32_t w) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    rst_ims_put_word(bytes.data() + at, w);
    return *this;
}

ImtStream& ImtStream::end(int32_t count) {
    return word(RST_IMS_PAGE_END).word(uint32_t(count));
}

// The bytes step by 7 and wrap at 256. As 7 is odd, 256 values pass before the pattern repeats, so
// lost or shifted data shows up in a comparison.
std::vector<uint8_t> counting(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(seed + i * 7);
    }
    return v;
}

} // namespace ims_test
