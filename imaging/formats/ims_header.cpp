/*
 * Converts the stream header and the object records of IMS and IMT data between bytes and structs,
 * and decides which of them can be used. Reading copies the words without judging them, so valid()
 * has to be asked before the fields are relied on, and readable() before an object's data is
 * decoded. Both checks rest on the mappings from a record's compression and colour codes to
 * encoding forms and colour types: a code with no mapping makes the record invalid. Two functions
 * map the other way and choose one code where reading accepts several.
 */
#include "imaging/formats/ims_header.h"

#include <cstring>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"

namespace {

bool known_type(int32_t t) {
    switch (t) {
    case RST_IMS_IMAGE:
    case RST_IMS_MASK:
    case RST_IMS_MASKED_COLOR:
    case RST_IMS_COLOR_RECT:
    case RST_IMS_THUMBNAIL:
    case RST_IMS_BILEVEL_IMAGE:
        return true;
    default:
        return false;
    }
}

// encoding_form() lists the same three codes again, so a further uncompressed code has to be added
// in both places.
bool uncompressed(int32_t c) {
    return c == RST_IMS_UNCOMPRESSED || c == RST_IMS_UNCOMPRESSED_2 || c == RST_IMS_UNCOMPRESSED_3;
}

bool bilevel_coding(int32_t c) {
    return uncompressed(c) || c == RST_IMS_MH || c == RST_IMS_MMR;
}

// Also decides bits(): these two spaces have 1 bit a sample, the others count as 8.
bool one_bit(int32_t s) {
    return s == RST_IMS_GRAY_REVERSE_1 || s == RST_IMS_GRAY_1;
}

// The combinations of an image record (type 1).
bool image_combination(const RstIMSObject& o) {
    // The gray and L* spaces take each of the three uncompressed codes, the colour spaces below
    // only the first. An RGB record with RST_IMS_UNCOMPRESSED_2 therefore has a known encoding
    // form and still is not readable. One-bit spaces end in the default, as mask_combination()
    // judges them.
    switch (o.Color_space) {
    case RST_IMS_GRAY:
    case RST_IMS_GRAY_8:
    case RST_IMS_LSTAR_19:
    case RST_IMS_LSTAR:
        return uncompressed(o.Compression) || o.Compression == RST_IMS_JPEG;
    case RST_IMS_RGB_32:
    case RST_IMS_RGB:
    case RST_IMS_ITULAB:
    case RST_IMS_LAB_UNSIGNED:
    case RST_IMS_YCBCR_38:
    case RST_IMS_YCBCR:
        return o.Compression == RST_IMS_UNCOMPRESSED || o.Compression == RST_IMS_JPEG;
    default:
        return false;
    }
}

bool mask_combination(const RstIMSObject& o) {
    return one_bit(o.Color_space) && bilevel_coding(o.Compression);
}

// Word i goes to byte 4 * i, so `out` must have room for 4 * n bytes; word 16 of an object record
// starts at byte 64.
void put_words(uint8_t* out, const int32_t* words, int n) {
    for (int i = 0; i < n; ++i) {
        rst_ims_put_word(out + 4 * i, uint32_t(words[i]));
    }
}

// The cast back to signed lets the checks see negative values: 0xFFFFFFFF becomes -1.
int32_t word_at(const uint8_t* in, int i) {
    return int32_t(rst_ims_word(in + 4 * i));
}

// Copies the bits instead of converting the value: 1.0f gives 0x3F800000, not 1.
uint32_t float_bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

float bits_float(uint32_t v) {
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

} // namespace

// Either magic number passes; code that takes just one of the two kinds has to ask is_ims() or
// is_imt() as well.
bool RstIMSHeader::valid() const {
    // The words are signed: a negative size or resolution is as meaningless
    // as 0, and a page of negative width would become a huge allocation.
    return (is_ims() || is_imt()) && Version_Number == RST_IMS_VERSION && X_dim > 0 && Y_dim > 0 &&
           X_res > 0 && Y_res > 0 && SubSampling >= 1 && SubSampling <= 4;
}

// The order of this array is the stream's layout and has to agree with the indices in
// from_bytes().
void RstIMSHeader::to_bytes(uint8_t out[kBytes]) const {
    const int32_t words[kWords] = {
        int32_t(Magic_Number), Version_Number, X_dim, Y_dim, X_res, Y_res, SubSampling};
    put_words(out, words, kWords);
}

RstIMSHeader RstIMSHeader::from_bytes(const uint8_t in[kBytes]) {
    RstIMSHeader h;
    h.Magic_Number = rst_ims_word(in);
    h.Version_Number = word_at(in, 1);
    h.X_dim = word_at(in, 2);
    h.Y_dim = word_at(in, 3);
    h.X_res = word_at(in, 4);
    h.Y_res = word_at(in, 5);
    h.SubSampling = word_at(in, 6);
    return h;
}

// An encoding form of -1 means an unknown compression, 0 samples an unknown colour space. NumBytes
// may be 0, since a colour rectangle has no data.
bool RstIMSObject::valid() const {
    // A negative raster size or data length is refused like 0: read as it
    // stands it would become a raster of negative width.
    if (!known_type(Object_type) || W <= 0 || H <= 0 || NumBytes < 0 || encoding_form() < 0 ||
        samples() == 0) {
        return false;
    }
    // The unsigned cast tests both ends at once: -1 turns into 4294967295 and fails like 256,
    // while 0 and 255 pass. All three samples are tested even when the colour space has a single
    // channel.
    for (int i = 0; i < 3; ++i) {
        // Words are signed, but a colour sample is 0 to 255.
        if (uint32_t(Est_object_white_Sep[i]) > 255 || uint32_t(Sep[i]) > 255) {
            return false;
        }
    }
    return true;
}

bool RstIMSObject::readable() const {
    if (!valid()) {
        return false;
    }
    // valid() has already refused unknown types, so only the colour rectangle reaches the default.
    // A type newly added to known_type() would be accepted there too unless it gets its own case.
    switch (Object_type) {
    case RST_IMS_IMAGE:
        return image_combination(*this);
    case RST_IMS_MASK:
    case RST_IMS_BILEVEL_IMAGE:
        return mask_combination(*this);
    case RST_IMS_MASKED_COLOR:
        // The colour space is not held to one bit here, so an RGB record with MMR passes, which
        // mask_combination() would refuse.
        return bilevel_coding(Compression);
    case RST_IMS_THUMBNAIL:
        return image_combination(*this) || mask_combination(*this);
    default: // the colour rectangle has no data to read
        return true;
    }
}

int RstIMSObject::samples() const {
    const RstColorType* t = color_type();
    return t ? t->channels() : 0;
}

// An unknown colour space gives 8 as well, so the result means something only after valid().
int RstIMSObject::bits() const {
    return one_bit(Color_space) ? 1 : 8;
}

int RstIMSObject::encoding_form() const {
    switch (Compression) {
    case RST_IMS_UNCOMPRESSED:
    case RST_IMS_UNCOMPRESSED_2:
    case RST_IMS_UNCOMPRESSED_3:
        return RST_ENCODE_NONE;
    case RST_IMS_MH:
        return RST_ENCODE_MH;
    case RST_IMS_MMR:
        return RST_ENCODE_MMR;
    case RST_IMS_JPEG:
        return RST_ENCODE_JPEG;
    default:
        return -1;
    }
}

// Codes that share a colour type can differ in depth: RST_IMS_GRAY_1 and RST_IMS_GRAY_8 both give
// gray, and bits() tells them apart.
const RstColorType* RstIMSObject::color_type() const {
    switch (Color_space) {
    case RST_IMS_GRAY_REVERSE_1:
        return rst_color_type_gray_reverse();
    case RST_IMS_GRAY_1:
    case RST_IMS_GRAY:
    case RST_IMS_GRAY_8:
        return rst_color_type_gray();
    case RST_IMS_LSTAR_19:
    case RST_IMS_LSTAR:
        return rst_color_type_lstar();
    case RST_IMS_RGB_32:
    case RST_IMS_RGB:
        return rst_color_type_rgb();
    case RST_IMS_ITULAB:
        return rst_color_type_itulab();
    case RST_IMS_LAB_UNSIGNED:
        return rst_color_type_icclab();
    case RST_IMS_YCBCR_38:
    case RST_IMS_YCBCR:
        return rst_color_type_ycbcr();
    default:
        return nullptr;
    }
}

void RstIMSObject::to_bytes(uint8_t out[kBytes]) const {
    const int32_t words[kWords] = {Object_type,
                                   X_offset,
                                   Y_offset,
                                   X_extent,
                                   Y_extent,
                                   W,
                                   H,
                                   Row_bytes,
                                   Compression,
                                   Color_space,
                                   Est_object_white_Sep[0],
                                   Est_object_white_Sep[1],
                                   Est_object_white_Sep[2],
                                   Sep[0],
                                   Sep[1],
                                   Sep[2],
                                   NumBytes};
    put_words(out, words, kWords);
}

RstIMSObject RstIMSObject::from_bytes(const uint8_t in[kBytes]) {
    RstIMSObject o;
    o.Object_type = word_at(in, 0);
    o.X_offset = word_at(in, 1);
    o.Y_offset = word_at(in, 2);
    o.X_extent = word_at(in, 3);
    o.Y_extent = word_at(in, 4);
    o.W = word_at(in, 5);
    o.H = word_at(in, 6);
    o.Row_bytes = word_at(in, 7);
    o.Compression = word_at(in, 8);
    o.Color_space = word_at(in, 9);
    // Two triples lie one after the other: words 10 to 12 and words 13 to 15.
    for (int i = 0; i < 3; ++i) {
        o.Est_object_white_Sep[i] = word_at(in, 10 + i);
        o.Sep[i] = word_at(in, 13 + i);
    }
    o.NumBytes = word_at(in, 16);
    return o;
}

void RstIMTObject::to_bytes(uint8_t out[kBytes]) const {
    // The qualified name is needed: a bare to_bytes(out) would call this method again without end.
    RstIMSObject::to_bytes(out);
    uint8_t* p = out + RstIMSObject::kBytes;
    rst_ims_put_word(p, uint32_t(Data_offset));
    rst_ims_put_word(p + 4, float_bits(Ctm_a));
    rst_ims_put_word(p + 8, float_bits(Ctm_b));
    rst_ims_put_word(p + 12, float_bits(Ctm_c));
    rst_ims_put_word(p + 16, float_bits(Ctm_d));
    // The first four matrix entries travel as float bits, the last two as integers; from_bytes()
    // has to keep the same split.
    rst_ims_put_word(p + 20, uint32_t(Ctm_e));
    rst_ims_put_word(p + 24, uint32_t(Ctm_f));
}

RstIMTObject RstIMTObject::from_bytes(const uint8_t in[kBytes]) {
    RstIMTObject o;
    // Assigns just the base part of `o`; the seven words after the base record fill the rest.
    static_cast<RstIMSObject&>(o) = RstIMSObject::from_bytes(in);
    const uint8_t* p = in + RstIMSObject::kBytes;
    o.Data_offset = int32_t(rst_ims_word(p));
    o.Ctm_a = bits_float(rst_ims_word(p + 4));
    o.Ctm_b = bits_float(rst_ims_word(p + 8));
    o.Ctm_c = bits_float(rst_ims_word(p + 12));
    o.Ctm_d = bits_float(rst_ims_word(p + 16));
    o.Ctm_e = int32_t(rst_ims_word(p + 20));
    o.Ctm_f = int32_t(rst_ims_word(p + 24));
    return o;
}

int32_t rst_ims_compression_of(int encoding_form) {
    switch (encoding_form) {
    case RST_ENCODE_NONE:
        return RST_IMS_UNCOMPRESSED;
    case RST_ENCODE_MH:
        return RST_IMS_MH;
    case RST_ENCODE_MMR:
        return RST_IMS_MMR;
    case RST_ENCODE_JPEG:
        return RST_IMS_JPEG;
    default:
        return 0;
    }
}

// Returns 0 when no code fits: a null type, a depth other than 1 or 8, or a one-bit type that is
// not gray.
int32_t rst_ims_color_space_of(const RstColorType* type, int bits) {
    if (!type) {
        return 0;
    }
    if (bits == 1) {
        return type == rst_color_type_gray_reverse() ? RST_IMS_GRAY_REVERSE_1
               : type == rst_color_type_gray()       ? RST_IMS_GRAY_1
                                                     : 0;
    }
    if (bits != 8) {
        return 0;
    }
    // Types are matched by address. Reading and writing back may change the code: RST_IMS_YCBCR_38
    // reads as YCbCr and returns as RST_IMS_YCBCR.
    const struct {
        const RstColorType* type;
        int32_t space;
    } table[] = {
        {rst_color_type_gray(), RST_IMS_GRAY_8},
        {rst_color_type_lstar(), RST_IMS_LSTAR},
        {rst_color_type_rgb(), RST_IMS_RGB},
        {rst_color_type_itulab(), RST_IMS_ITULAB},
        {rst_color_type_icclab(), RST_IMS_LAB_UNSIGNED},
        {rst_color_type_ycbcr(), RST_IMS_YCBCR},
    };
    for (const auto& row : table) {
        if (row.type == type) {
            return row.space;
        }
    }
    return 0;
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0. The sum is made in 64 bits
// because 2147483647 rounds to 2147483648, which an int32_t cannot hold. A negative size gives -1,
// which callers must test before using the result as a length.
int64_t rst_ims_padded_size(int32_t num_bytes) {
    if (num_bytes < 0) {
        return -1;
    }
    return (int64_t(num_bytes) + 3) & ~int64_t(3);
}
