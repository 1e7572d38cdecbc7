/*
 * Ties each TIFF compression in kCodings to the encode types, encoder, decoder options and decode
 * function that serve it. rst_tiff_coding finds a row by the page's compression number,
 * rst_tiff_coding_for_encode_type by the kind of coded data to be stored. A row encodes through
 * make, which wraps a piece in an encoding node, or through write, which is also given the output
 * storage and bit order; the uncompressed and LZW rows have neither. Encoders and decoder options
 * both draw on the page's fields, so a change to one side usually has to be matched on the other.
 */
#include "imaging/tiff/tiff_codings.h"

#include <new>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/bilevel/write_jbig.h"
#include "imaging/core/packbits.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/tiff/tiff_header.h"
#include "imaging/tiff/tiff_strip_decoders.h"
#include "imaging/tiff/tiff_tags.h"

using namespace rst_tiff;

namespace {

constexpr int kNone = RstTIFFCoding::kNoEncodeType;

// Reduces the masked bit to 0 or 1, because the option constructors take it as a flag: a set mask
// of 4 gives 1, not 4.
int t4_bit(const RstTIFF6Header& page, uint32_t bit) {
    return (page.t4_options & bit) ? 1 : 0;
}

// Gives whole dots per inch, rounded. At 118/1 per centimetre, 118 * 2.54 + 0.5 is 300.22, so the
// result is 300. A zero denominator or another unit falls back to 200, but a zero numerator in a
// known unit gives 0.
int dpi(const RstRational& r, uint32_t unit) {
    if (r.denominator == 0) {
        return 200;
    }
    double v = double(r.numerator) / double(r.denominator);
    if (unit == kResolutionUnitInch) {
        return int(v + 0.5);
    }
    if (unit == kResolutionUnitCentimetre) {
        return int(v * 2.54 + 0.5);
    }
    return 200;
}

int y_dpi(const RstTIFF6Header& page) {
    return rst_tiff_y_dpi(page);
}

// ---------------------------------------------------------------------------
// Strip coders

RstRoot* encode_ccitt_rle(RstRoot* piece, const RstTIFF6Header&) {
    // The arguments have to stay the same as in decode_ccitt_rle, which describes these strips to
    // the decoder.
    RstMHOption option(0, 0, 0, 0, 1);
    return RstEncodeMH::create(piece, &option);
}

RstRoot* encode_t4(RstRoot* piece, const RstTIFF6Header& page) {
    int align = t4_bit(page, kT4FillBits);
    if (page.t4_options & kT4TwoDimensional) {
        // The fill flag is the fourth argument here but the fifth of RstMHOption below; all are
        // plain numbers, so a swap would still compile. The last argument here follows the
        // vertical resolution: 98 dpi gives 2, 196 dpi gives 4, and the 200 used for an unknown
        // resolution also gives 4.
        RstMROption option(1, 0, 0, align, y_dpi(page) <= 100 ? 2 : 4);
        return RstEncodeMR::create(piece, &option);
    }
    RstMHOption option(1, 0, 1, 0, align);
    return RstEncodeMH::create(piece, &option);
}

RstRoot* encode_t6(RstRoot* piece, const RstTIFF6Header&) {
    // The second argument is where decode_t6 passes the uncompressed flag. It is fixed at 0,
    // whatever the page's t6_options say.
    RstMMROption option(1, 0, 0);
    return RstEncodeMMR::create(piece, &option);
}

RstRoot* encode_packbits(RstRoot* piece, const RstTIFF6Header&) {
    return RstPackBits::create(piece);
}

RstWrite* write_jpeg(RstRoot* piece, OutputStorage* strip, const RstTIFF6Header& page,
                     const RstCodingOption* option, int bit_reverse) {
    RstWriteJPEGOption o = rst_tiff_jpeg_strip_option(page, option, RstHeader(*piece));
    RstRoot* writer = RstWriteJPEG::create(piece, strip, &o, bit_reverse);
    // The JPEG writer is a writer node, whatever its declared type.
    auto* w = dynamic_cast<RstWrite*>(writer);
    // A node of another kind cannot be returned as RstWrite, so it is ended here, where the last
    // pointer to it is lost. The caller gets null, as it does when create fails.
    if (writer && !w) {
        writer->end();
        rst_report(RST_E_BROKEN, "RstEncodeAndWriteTIFF::create_encoder()");
    }
    return w;
}

RstWrite* write_t85(RstRoot* piece, OutputStorage* strip, const RstTIFF6Header&,
                    const RstCodingOption* option, int bit_reverse) {
    // The cast gives null both for a missing option and for one of another coding, and the
    // defaults are used in either case.
    auto* o = dynamic_cast<const RstEncodeJBIGT85Option*>(option);
    RstEncodeJBIGT85Option fallback = rst_default_jbig_t85_option();
    return RstWriteJBIGT85::create(piece, strip, o ? o : &fallback, bit_reverse);
}

RstWrite* write_t43(RstRoot* piece, OutputStorage* strip, const RstTIFF6Header&,
                    const RstCodingOption* option, int bit_reverse) {
    auto* o = dynamic_cast<const RstEncodeJBIGT43Option*>(option);
    RstEncodeJBIGT43Option fallback = rst_default_jbig_t43_option();
    return RstWriteJBIGT43::create(piece, strip, o ? o : &fallback, bit_reverse);
}

// ---------------------------------------------------------------------------
// Decoder options

RstCodingOption* decode_ccitt_rle(RstTIFF6Header&) {
    // Like the other decoder options, this is a new object that the caller has to own, or null
    // when memory runs out.
    return new (std::nothrow) RstMHOption(0, 0, 0, 0, 1);
}

RstCodingOption* decode_t4(RstTIFF6Header& page) {
    int uncompressed = t4_bit(page, kT4Uncompressed);
    int fill_bits = t4_bit(page, kT4FillBits);
    if (page.t4_options & kT4TwoDimensional) {
        const RstRational& r = page.y_resolution;
        double y = r.denominator ? double(r.numerator) / r.denominator : 0.0;
        return new (std::nothrow) RstMROption(1, uncompressed, 0, fill_bits, y > 98 ? 4 : 2);
    }
    return new (std::nothrow) RstMHOption(1, uncompressed, 1, 0, fill_bits);
}

RstCodingOption* decode_t6(RstTIFF6Header& page) {
    return new (std::nothrow) RstMMROption(1, (page.t6_options & kT6Uncompressed) ? 1 : 0, 0);
}

RstCodingOption* decode_old_jpeg(RstTIFF6Header& page) {
    // Only pages with separately coded strips pass a line count: with 16 rows per strip it is 16,
    // otherwise 0. No table set is passed either, whereas decode_jpeg hands over the one read from
    // JPEGTables.
    int strip_lines = page.jpeg_separate_strips ? int(page.rows_per_strip()) : 0;
    return new (std::nothrow) RstJPEGOption(nullptr, page.rst_color_type(), 0, strip_lines);
}

RstCodingOption* decode_jpeg(RstTIFF6Header& page) {
    return new (std::nothrow) RstJPEGOption(page.jpeg_tables.get(), page.rst_color_type(), 0, 0);
}

// ---------------------------------------------------------------------------

const RstTIFFCoding kCodings[] = {
    {.compression = kCompressionNone,
     .name = "uncompressed",
     .encode_type = RST_ENCODE_NONE,
     .two_dimensional_type = RST_ENCODE_NONE,
     .written_for = {RST_ENCODE_NONE, kNone},
     .writable = true,
     .decode = rst_tiff_decode_raw},
    {.compression = kCompressionCCITTRLE,
     .name = "CCITT modified Huffman",
     .encode_type = RST_ENCODE_MH,
     .two_dimensional_type = RST_ENCODE_MH,
     .writable = true,
     .bilevel_only = true,
     .make = encode_ccitt_rle,
     .copied_form = RST_ENCODE_MH,
     .decoder_option = decode_ccitt_rle,
     .decode = rst_tiff_decode_mh},
    {.compression = kCompressionCCITTT4,
     .name = "CCITT T.4 (Group 3)",
     .encode_type = RST_ENCODE_MH,
     .two_dimensional_type = RST_ENCODE_MR,
     .written_for = {RST_ENCODE_MH, RST_ENCODE_MR},
     .writable = true,
     .bilevel_only = true,
     .make = encode_t4,
     .decoder_option = decode_t4,
     .decode = rst_tiff_decode_t4},
    {.compression = kCompressionCCITTT6,
     .name = "CCITT T.6 (Group 4)",
     .encode_type = RST_ENCODE_MMR,
     .two_dimensional_type = RST_ENCODE_MMR,
     .written_for = {RST_ENCODE_MMR, kNone},
     .writable = true,
     .bilevel_only = true,
     .make = encode_t6,
     .decoder_option = decode_t6,
     .decode = rst_tiff_decode_mmr},
    {.compression = kCompressionLZW,
     .name = "LZW",
     .encode_type = RST_ENCODE_TIFF_LZW,
     .two_dimensional_type = RST_ENCODE_TIFF_LZW,
     .written_for = {RST_ENCODE_GIF_LZW, RST_ENCODE_TIFF_LZW},
     .decode = rst_tiff_decode_lzw},
    {.compression = kCompressionOJPEG,
     .name = "old-style JPEG",
     .encode_type = RST_ENCODE_JPEG,
     .two_dimensional_type = RST_ENCODE_JPEG,
     .writable = true,
     .write = write_jpeg,
     .copied_form = RST_ENCODE_JPEG,
     .decoder_option = decode_old_jpeg,
     .decode = rst_tiff_decode_jpeg},
    {.compression = kCompressionJPEG,
     .name = "JPEG",
     .encode_type = RST_ENCODE_JPEG,
     .two_dimensional_type = RST_ENCODE_JPEG,
     .written_for = {RST_ENCODE_JPEG, kNone},
     .writable = true,
     .write = write_jpeg,
     .decoder_option = decode_jpeg,
     .decode = rst_tiff_decode_jpeg},
    {.compression = kCompressionJBIGT85,
     .name = "JBIG T.85",
     .encode_type = RST_ENCODE_JBIG_T85,
     .two_dimensional_type = RST_ENCODE_JBIG_T85,
     .written_for = {RST_ENCODE_JBIG_T85, kNone},
     .writable = true,
     .write = write_t85,
     .decode = rst_tiff_decode_t85},
    {.compression = kCompressionJBIGT43,
     .name = "JBIG T.43",
     .encode_type = RST_ENCODE_JBIG_T43,
     .two_dimensional_type = RST_ENCODE_JBIG_T43,
     .written_for = {RST_ENCODE_JBIG_T43, kNone},
     .writable = true,
     .write = write_t43,
     .decode = rst_tiff_decode_t43},
    {.compression = kCompressionPackBits,
     .name = "PackBits",
     .encode_type = RST_ENCODE_PACKBITS,
     .two_dimensional_type = RST_ENCODE_PACKBITS,
     .written_for = {RST_ENCODE_PACKBITS, kNone},
     .writable = true,
     .make = encode_packbits,
     .decode = rst_tiff_decode_packbits},
};

} // namespace

int rst_tiff_x_dpi(const RstTIFF6Header& page) {
    return dpi(page.x_resolution, page.resolution_unit);
}

int rst_tiff_y_dpi(const RstTIFF6Header& page) {
    return dpi(page.y_resolution, page.resolution_unit);
}

bool rst_tiff_jpeg_codes_ycbcr(const RstHeader& lines) {
    return lines.samples == 3 && lines.color_type && lines.color_type->is_rgb();
}

RstWriteJPEGOption rst_tiff_jpeg_strip_option(const RstTIFF6Header& page,
                                              const RstCodingOption* option,
                                              const RstHeader& lines) {
    RstWriteJPEGOption o(rst_tiff_x_dpi(page), rst_tiff_y_dpi(page), 75, RST_JPEG_SAMPLING_420);
    if (auto* settings = dynamic_cast<const RstEncodeJPEGOption*>(option)) {
        // The assignment below replaces the whole option, including quality 75 and the 4:2:0
        // sampling. The page's resolution is saved across it, so it wins over the one in the
        // settings.
        int32_t x = o.x_resolution;
        int32_t y = o.y_resolution;
        o = RstWriteJPEGOption(*settings);
        o.x_resolution = x;
        o.y_resolution = y;
    }
    // Other readers take JPEG strips of three components as YCbCr (or as
    // the Lab the page says): RGB is converted, never coded as it stands
    // with green and blue subsampled as if they were chroma.
    if (rst_tiff_jpeg_codes_ycbcr(lines)) {
        // Has to come after the settings are copied, or they would overwrite it.
        o.write_color_type = rst_color_type_ycbcr();
    }
    return o;
}

std::span<const RstTIFFCoding> rst_tiff_codings() {
    return kCodings;
}

// Gives null for a compression without a row, so callers have to test the result.
const RstTIFFCoding* rst_tiff_coding(uint32_t compression) {
    for (const RstTIFFCoding& c : kCodings) {
        if (c.compression == compression) {
            return &c;
        }
    }
    return nullptr;
}

std::string rst_tiff_coding_name(uint32_t compression) {
    const RstTIFFCoding* row = rst_tiff_coding(compression);
    // An unknown number such as 65000 reads "Compression 65000".
    return row ? std::string(row->name) : "Compression " + std::to_string(compression);
}

// Searches written_for rather than encode_type, since several rows can share an encode type. MH
// data therefore gets the T.4 row and JPEG data the new-style row, as the RLE and old-style rows
// list no written_for. The writable flag is not tested here.
const RstTIFFCoding* rst_tiff_coding_for_encode_type(int encode_type) {
    // kNone also fills the free slots of written_for, so without this test it would match the
    // uncompressed row.
    if (encode_type == kNone) {
        return nullptr;
    }
    for (const RstTIFFCoding& c : kCodings) {
        if (c.written_for[0] == encode_type || c.written_for[1] == encode_type) {
            return &c;
        }
    }
    return nullptr;
}
