// The IMS and IMT image streams: the library's own container of one
// mixed-raster-content page. Both begin with the same seven-word header; an
// IMS stream follows it with object records, each immediately followed by
// its data padded to a multiple of four bytes, and an IMT stream with longer
// records whose data lies in a second stream. Every word is 32 bits, least
// significant byte first, and signed unless noted. Both streams end with the
// page-end word and the object count plus one.
#pragma once

#include <cstdint>

class RstColorType;

// Header magics: the bytes ".ims" and ".imt".
constexpr uint32_t RST_IMS_MAGIC = 0x736D692E;
constexpr uint32_t RST_IMT_MAGIC = 0x746D692E;
constexpr int32_t RST_IMS_VERSION = 0x10000;
// The Object_type word of the page end; NumObjects follows it.
constexpr uint32_t RST_IMS_PAGE_END = 0xDEADFEED;

enum RstIMSObjectType : int32_t {
    RST_IMS_IMAGE = 1,         // an image, or the image part of a masked image
    RST_IMS_MASK = 2,          // the mask of a masked image; the image record follows
    RST_IMS_MASKED_COLOR = 3,  // the Sep colour painted where the 1-bit mask is set
    RST_IMS_COLOR_RECT = 4,    // the Sep colour over the whole box; no data is read
    RST_IMS_THUMBNAIL = 6,     // the page thumbnail, not a page object
    RST_IMS_BILEVEL_IMAGE = 7, // a 1-bit image
};

enum RstIMSCompression : int32_t {
    RST_IMS_UNCOMPRESSED = 1, // rows of Row_bytes bytes; the writer's only raw value
    RST_IMS_UNCOMPRESSED_2 = 2,
    RST_IMS_UNCOMPRESSED_3 = 3,
    RST_IMS_MH = 16,
    RST_IMS_MMR = 17,
    RST_IMS_JPEG = 32,
};

enum RstIMSColorSpace : int32_t {
    RST_IMS_GRAY_REVERSE_1 = 1, // 1 = black
    RST_IMS_GRAY_1 = 2,         // 1 = white
    RST_IMS_GRAY = 16,
    RST_IMS_GRAY_8 = 18,
    RST_IMS_LSTAR_19 = 19,
    RST_IMS_LSTAR = 20,
    RST_IMS_RGB_32 = 32,
    RST_IMS_RGB = 33,
    RST_IMS_ITULAB = 35,
    RST_IMS_LAB_UNSIGNED = 36, // a* and b* stored with an offset
    RST_IMS_YCBCR_38 = 38,
    RST_IMS_YCBCR = 39,
};

struct RstIMSHeader {
    static constexpr int kWords = 7;
    static constexpr int kBytes = 28;

    uint32_t Magic_Number = RST_IMS_MAGIC;
    int32_t Version_Number = RST_IMS_VERSION;
    int32_t X_dim = 0; // page size in pixels
    int32_t Y_dim = 0;
    int32_t X_res = 0; // dots per inch
    int32_t Y_res = 0;
    // 1 to 4: a lone JPEG object's chroma sampling (4:4:4, 4:2:2, 4:2:0,
    // 4:1:1) when the stream has no thumbnail, else 1.
    int32_t SubSampling = 1;

    // Magic of either stream, the exact version, sizes and resolutions above
    // 0, SubSampling 1 to 4.
    bool valid() const;
    bool is_ims() const { return Magic_Number == RST_IMS_MAGIC; }
    bool is_imt() const { return Magic_Number == RST_IMT_MAGIC; }

    void to_bytes(uint8_t out[kBytes]) const;
    static RstIMSHeader from_bytes(const uint8_t in[kBytes]);
};

// An IMS object record. Its box on the page runs from (X_offset, Y_offset)
// over X_extent by Y_extent page pixels; its raster is W by H.
struct RstIMSObject {
    static constexpr int kWords = 17;
    static constexpr int kBytes = 68;

    int32_t Object_type = 0;
    int32_t X_offset = 0;
    int32_t Y_offset = 0;
    int32_t X_extent = 0;
    int32_t Y_extent = 0;
    int32_t W = 0;
    int32_t H = 0;
    // (W × samples × bits + 7) / 8 for uncompressed data, 0 for coded data.
    int32_t Row_bytes = 0;
    int32_t Compression = 0;
    int32_t Color_space = 0;
    // White in the object's colour space; 255 for the missing samples of a
    // one-channel space.
    int32_t Est_object_white_Sep[3] = {};
    // The colour of a masked-colour or colour-rectangle object; one-channel
    // colours use the first word.
    int32_t Sep[3] = {};
    int32_t NumBytes = 0;

    // Known type, compression and colour space, raster size above 0,
    // NumBytes at least 0, every colour word 0 to 255.
    bool valid() const;
    // Valid, and of a type, coding and colour space that a page reader can
    // turn into a canvas object.
    bool readable() const;

    // The raster a reader builds for the object: channels of the colour
    // space (0 when unknown), 1 bit for the two 1-bit spaces else 8, the
    // encoding form of the compression (-1 when unknown), the colour type
    // (null when unknown).
    int samples() const;
    int bits() const;
    int encoding_form() const;
    const RstColorType* color_type() const;

    void to_bytes(uint8_t out[kBytes]) const;
    static RstIMSObject from_bytes(const uint8_t in[kBytes]);
};

// An IMT object record: the IMS words, then where the data lies in the
// separate data stream and the box as a transformation.
struct RstIMTObject : RstIMSObject {
    static constexpr int kWords = 24;
    static constexpr int kBytes = 96;

    int32_t Data_offset = 0;
    float Ctm_a = 0;   // box width in pixels
    float Ctm_b = 0;   // unused by the readers
    float Ctm_c = 0;   // unused by the readers
    float Ctm_d = 0;   // box height in pixels; its absolute value counts
    int32_t Ctm_e = 0; // left edge
    int32_t Ctm_f = 0; // the row just below the box

    void to_bytes(uint8_t out[kBytes]) const;
    static RstIMTObject from_bytes(const uint8_t in[kBytes]);
};

// What a writer puts in a record for a raster: the Compression of an
// encoding form (0 raw, 1 MH, 3 MMR, 4 JPEG; 0 for any other form, which
// makes the record invalid) and the Color_space of a colour type and depth
// (1-bit gray reverse and gray, 8-bit gray, L*, RGB, ITU L*a*b*, L*a*b*
// with unsigned a* and b*, YCbCr; 0 for anything else).
int32_t rst_ims_compression_of(int encoding_form);
int32_t rst_ims_color_space_of(const RstColorType* type, int bits);

// The bytes an IMS object's data takes in the stream: NumBytes rounded up to
// a multiple of 4, in 64 bits so that no word value overflows; -1 for a
// negative NumBytes.
int64_t rst_ims_padded_size(int32_t num_bytes);

// Little-endian words of the streams.
inline uint32_t rst_ims_word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void rst_ims_put_word(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
