#include "imaging/formats/read_edmics.h"

#include <cstring>
#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/data_io.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/formats/private_header_answer.h"

namespace {

constexpr uint8_t SANE_MAGIC[4] = {0x53, 0x61, 0x6E, 0x65};
constexpr uint8_t RLC_MAGIC[4] = {0x52, 0x4C, 0x43, 0x00};

// Moves forward by `n` bytes (any size): false, and nowhere, when the
// storage does not hold them.
bool skip_exactly(InputStorage* storage, int64_t n) {
    const int64_t held = int64_t(storage->size()) - storage->tell();
    if (n < 0 || n > held) {
        return false;
    }
    return storage->move(int(n)) == int(n);
}

// Big-endian fields of a descriptor read whole into `b`, at their offsets
// in the descriptor (the buffer starts behind the two leading words).
class Fields {
public:
    explicit Fields(const uint8_t* rest) : rest_(rest) {}
    uint8_t u8(int at) const { return rest_[at - 4]; }
    uint16_t u16(int at) const { return uint16_t(u8(at) << 8 | u8(at + 1)); }
    uint32_t u32(int at) const { return uint32_t(u16(at)) << 16 | u16(at + 2); }
    template <size_t N> void bytes(int at, uint8_t (&out)[N]) const {
        std::memcpy(out, rest_ + (at - 4), N);
    }

private:
    const uint8_t* rest_;
};

// The two leading words and the rest of a descriptor of `bytes` bytes into
// `rest`. Returns the status: 1, -12 when neither word marks the descriptor,
// -11 when the storage ends inside it; `leading_missing` gives the status for
// a storage too short for the leading words.
template <class Desc>
int read_descriptor(InputStorage* storage, Desc& desc, uint8_t* rest, int leading_missing) {
    DataInput in(storage, 0);
    uint16_t id = 0, second = 0;
    if (!in.read_values(&id, 2) || !in.read_values(&second, 2)) {
        return leading_missing;
    }
    desc.identifier = id;
    desc.second_word = second;
    if (id != Desc::IDENTIFIER && second != 1) {
        return RST_E_FORMAT;
    }
    return storage->read(rest, Desc::BYTES - 4) == Desc::BYTES - 4 ? 1 : RST_E_IO;
}

} // namespace

// --- RLC -------------------------------------------------------------------

RstHeader RstEdmicsRLCHeader::rst_header() const {
    return RstHeader(pixels_per_line, lines, 1, 1, rst_color_type_gray_reverse(),
                     RST_ENCODE_EDMICS_RLC);
}

RstReadEdmicsRLCHeader::RstReadEdmicsRLCHeader(InputStorage* storage) {
    result_ = read(storage);
}

int RstReadEdmicsRLCHeader::read(InputStorage* storage) {
    const int start = storage->tell();
    uint8_t magic[4];
    if (storage->read(magic, 4) != 4) {
        status_ = RST_E_FORMAT;
        return 0;
    }
    DataInput in(storage, 0);
    bool ok = true;
    if (std::memcmp(magic, SANE_MAGIC, 4) == 0) {
        ok = in.read_values(&lines, 2) && in.read_values(&pixels_per_line, 2) &&
             skip_exactly(storage, 262) && in.read_values(&resolution, 2) &&
             skip_exactly(storage, 252);
    } else if (std::memcmp(magic, RLC_MAGIC, 4) == 0) {
        uint32_t wide_resolution = 0;
        ok = in.read_values(&leading_word, 4) && in.read_values(&lines, 2) &&
             in.read_values(&pixels_per_line, 2) && in.read_values(&wide_resolution, 4) &&
             in.read_values(&entry_count, 4);
        // Only the low half is the resolution.
        resolution = uint16_t(wide_resolution);
        // The entries are 8 bytes each: in 64 bits, so that no count wraps
        // into a skip of nothing.
        ok = ok && skip_exactly(storage, int64_t(entry_count) * 8) &&
             in.read_values(&trailing_word, 4);
    } else {
        status_ = RST_E_FORMAT;
        return 0;
    }
    if (!ok) {
        status_ = RST_E_IO;
        return 0;
    }
    return storage->tell() - start;
}

RstReadEdmicsRLCHeader* RstReadEdmicsRLC::private_header(InputStorage* storage) {
    static const char* const where = "RstReadEdmicsRLC";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    return rst_private_header_answer(new (std::nothrow) RstReadEdmicsRLCHeader(storage), where);
}

// --- MMR descriptors -------------------------------------------------------

int RstReadEdmicsMMRFileDesc::read(InputStorage* storage) {
    uint8_t rest[BYTES - 4];
    // A storage too short for the leading words is simply not this format:
    // the probe tries every reader on every file, tiny ones too.
    status = read_descriptor(storage, *this, rest, RST_E_FORMAT);
    if (status == RST_E_IO) {
        rst_report(RST_E_IO, "RstReadEdmicsMMRFileDesc::read()");
    }
    if (status <= 0) {
        return 0;
    }
    Fields f(rest);
    for (int k = 0; k < 20; ++k) {
        words[k] = f.u16(4 + 2 * k);
    }
    word44 = f.u16(44);
    word46 = f.u16(46);
    length = f.u32(48);
    for (int k = 0; k < 20; ++k) {
        longs[k] = f.u32(52 + 4 * k);
    }
    return BYTES;
}

int RstReadEdmicsMMRMiddleDesc::read(InputStorage* storage) {
    uint8_t rest[BYTES - 4];
    status = read_descriptor(storage, *this, rest, RST_E_IO);
    if (status <= 0) {
        return 0;
    }
    Fields f(rest);
    f.bytes(4, bytes4);
    f.bytes(28, bytes28);
    f.bytes(48, bytes48);
    f.bytes(128, bytes128);
    f.bytes(132, bytes132);
    f.bytes(136, bytes136);
    f.bytes(140, bytes140);
    f.bytes(152, bytes152);
    word168 = f.u16(168);
    f.bytes(170, bytes170);
    f.bytes(178, bytes178);
    f.bytes(186, bytes186);
    f.bytes(210, bytes210);
    word466 = f.u16(466);
    length = f.u32(468);
    word472 = f.u32(472);
    return BYTES;
}

int RstReadEdmicsMMRImageDesc::read(InputStorage* storage) {
    uint8_t rest[BYTES - 4];
    status = read_descriptor(storage, *this, rest, RST_E_IO);
    if (status <= 0) {
        return 0;
    }
    Fields f(rest);
    word4 = f.u16(4);
    dots_per_inch = int16_t(f.u16(6));
    dots_per_centimetre = int16_t(f.u16(8));
    word10 = f.u16(10);
    byte12 = f.u8(12);
    byte13 = f.u8(13);
    f.bytes(14, bytes14);
    word30 = f.u16(30);
    f.bytes(32, bytes32);
    length = f.u32(112);
    word116 = f.u32(116);
    word120 = f.u32(120);
    lines = int32_t(f.u32(124));
    pixels_per_line = int32_t(f.u32(128));
    return BYTES;
}

// --- MMR header ------------------------------------------------------------

RstReadEdmicsMMRHeader::RstReadEdmicsMMRHeader(InputStorage* storage) {
    const int start = storage->tell();
    file.read(storage);
    if (file.status <= 0) {
        status_ = file.status;
        return;
    }
    middle.read(storage);
    if (middle.status <= 0) {
        status_ = middle.status;
        return;
    }
    image.read(storage);
    if (image.status <= 0) {
        status_ = image.status;
        return;
    }
    result_ = storage->tell() - start;
}

RstHeader RstReadEdmicsMMRHeader::rst_header() const {
    return RstHeader(image.pixels_per_line, image.lines, 1, 1, rst_color_type_gray_reverse(),
                     RST_ENCODE_MMR);
}

int RstReadEdmicsMMRHeader::resolution() const {
    if (image.dots_per_inch != 0) {
        return image.dots_per_inch;
    }
    return int(image.dots_per_centimetre * 2.54 + 0.5);
}

RstReadEdmicsMMRHeader* RstReadEdmicsMMR::private_header(InputStorage* storage) {
    static const char* const where = "RstReadEdmicsMMR";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    return rst_private_header_answer(new (std::nothrow) RstReadEdmicsMMRHeader(storage), where);
}
