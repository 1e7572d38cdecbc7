/*
 * Converts between the fields of a TIFF page and the forms the library works with: RstHeader,
 * colour type, palette, decoder option and strip specifications. Compression and encode type are
 * translated through the table in tiff_codings.h, with the two-dimensional bit of t4_options
 * choosing between the variants of a coding. The palette and the strip specifications are built on
 * first request and cached, so the fields they come from must be set before that; the decoder
 * option is made anew on each request. The TIFF-FX part at the end adds strip row counts, layer
 * tests and shared global parameters.
 */
#include "imaging/tiff/tiff_header.h"

#include <algorithm>
#include <new>

#include "imaging/core/status.h"
#include "imaging/tiff/tiff_codings.h"

using namespace rst_tiff;

// Euclid's algorithm with shortcuts: a 1 ends it at once, and a zero gives the other number, so
// two zeros give 0 and a caller must not divide by the result unchecked. For 300 and 200 the pair
// becomes 200 and 100, then 100 and 0, and 100 is returned.
uint32_t rst_rational_gcd(uint32_t a, uint32_t b) {
    if (a == 1 || b == 1) {
        return 1;
    }
    if (a == 0) {
        return b;
    }
    if (b == 0) {
        return a;
    }
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// ---------------------------------------------------------------------------
// Strip specifications

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& byte_counts, uint32_t width,
                                   const std::vector<uint32_t>& rows) {
    // Lists of different length are paired up to the shorter one. Surplus row counts are ignored,
    // while byte counts without a row count are reported below. The last member of each
    // specification, the offset, is 0 here.
    size_t n = std::min(byte_counts.size(), rows.size());
    reserve(n);
    for (size_t i = 0; i < n; ++i) {
        push_back({byte_counts[i], width, rows[i], 0});
    }
    if (size() != byte_counts.size()) {
        rst_report(RST_E_NOMEM, "RstTileSpecArray::RstTileSpecArray()");
    }
}

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& byte_counts, uint32_t width,
                                   uint32_t height) {
    // All strips get the same height, so a page whose last strip is shorter needs the constructor
    // that takes a list of rows.
    reserve(byte_counts.size());
    for (uint32_t count : byte_counts) {
        push_back({count, width, height, 0});
    }
}

RstTileSpecArray::RstTileSpecArray(const std::vector<uint32_t>& offsets,
                                   const std::vector<uint32_t>& byte_counts, uint32_t width,
                                   const std::vector<uint32_t>& rows) {
    // Offsets and rows decide how many strips there are; byte counts do not, since a strip can be
    // described without one.
    size_t n = std::min(offsets.size(), rows.size());
    reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // A file that gives fewer byte counts than offsets leaves them unknown.
        uint32_t count = i < byte_counts.size() ? byte_counts[i] : 0;
        push_back({count, width, rows[i], offsets[i]});
    }
    if (size() != offsets.size()) {
        rst_report(RST_E_NOMEM, "RstTileSpecArray::RstTileSpecArray()");
    }
}

bool RstTIFFGlobalParameters::operator==(const RstTIFFGlobalParameters& other) const {
    return coding_methods == other.coding_methods && fax_profile == other.fax_profile &&
           mode_number == other.mode_number && profile_type == other.profile_type &&
           version_year == other.version_year;
}

// ---------------------------------------------------------------------------
// Plain accessors

uint32_t RstTIFF6Header::strips_per_image(uint32_t /*width*/, uint32_t length) {
    uint32_t r = rows_per_strip_value;
    if (r == 0) {
        // Both zero has no strip to give.
        return length != 0 ? 1 : 0;
    }
    // Rounds up, so a partly filled last strip counts: 2200 lines at 128 rows give 2327 / 128 =
    // 18. The sum is taken in 64 bits because RowsPerStrip may be 0xFFFFFFFF, where a 32-bit sum
    // would wrap; in 64 bits the same page gives 1.
    return uint32_t((uint64_t(length) + r - 1) / r);
}

uint32_t RstTIFF6Header::strips_per_image() {
    // An ImageLength with all bits set is not divided into strips; the page counts as one,
    // whatever RowsPerStrip says.
    if (image_length == 0xFFFFFFFFu) {
        return 1;
    }
    return strips_per_image(image_width, image_length);
}

uint32_t RstTIFF6Header::rows_per_strip() {
    // A zero is replaced in the record itself, making the page one strip. The value stays:
    // changing image_length afterwards does not change it, and operator== sees the filled-in
    // number.
    if (rows_per_strip_value == 0) {
        rows_per_strip_value = image_length;
    }
    return rows_per_strip_value;
}

bool RstTIFF6Header::strip_rows(std::vector<uint32_t>& rows) {
    // Each strip takes RowsPerStrip rows of those ImageLength leaves, so the
    // last holds the rest and strips beyond the page hold none: the strips
    // never give more lines than the page has.
    const uint32_t per_strip = rows_per_strip();
    rows.assign(strip_offsets.size(), 0);
    uint32_t left = image_length;
    for (uint32_t& r : rows) {
        // With 2200 lines, 1000 rows per strip and four offsets the strips get 1000, 1000, 200 and
        // 0. Taking the minimum also keeps the unsigned remainder from wrapping below zero.
        r = std::min(per_strip, left);
        left -= r;
    }
    return true;
}

uint32_t RstTIFF6Header::bytes_per_row() const {
    // In 64 bits: a file's width and depths may multiply past 32.
    uint64_t bits = 0;
    // SamplesPerPixel and the list of depths may disagree, so the shorter one limits the sum and a
    // sample without a depth adds nothing.
    size_t n = std::min<size_t>(samples_per_pixel, bits_per_sample.size());
    for (size_t i = 0; i < n; ++i) {
        bits += bits_per_sample[i];
    }
    // Rows are padded to whole bytes: 1001 pixels of 1 bit take 1008 / 8 = 126 bytes. A result too
    // large for the return type is held at UINT32_MAX instead of wrapping to a small, plausible
    // size.
    uint64_t bytes = (bits * image_width + 7) / 8;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

namespace {

// Rounds to the nearest whole number: 11811/100 per centimetre is 118.11 * 2.54 = 299.9994, which
// gives 300. A zero denominator or a unit other than inch or centimetre gives 0, meaning no usable
// resolution, unlike rst_tiff_x_dpi, which answers 200 for other units.
uint32_t dpi_of(const RstRational& r, uint32_t unit) {
    if (r.denominator == 0) {
        return 0;
    }
    double value = double(r.numerator) / double(r.denominator);
    if (unit == kResolutionUnitInch) {
        return uint32_t(value + 0.5);
    }
    if (unit == kResolutionUnitCentimetre) {
        return uint32_t(value * 2.54 + 0.5);
    }
    return 0;
}

} // namespace

uint32_t RstTIFF6Header::x_dpi() const {
    return dpi_of(x_resolution, resolution_unit);
}

uint32_t RstTIFF6Header::y_dpi() const {
    return dpi_of(y_resolution, resolution_unit);
}

// ---------------------------------------------------------------------------
// Conversions

const RstColorType* RstTIFF6Header::rst_color_type() const {
    // A palette page is RGB because its map entries are, though its samples are indices. A Lab
    // page with one sample and no ColorMap holds lightness alone; with a ColorMap that sample is
    // an index, so the full Lab type is kept. An unknown interpretation is reported and gives
    // null, which callers must check.
    switch (photometric_interpretation) {
    case kPhotometricWhiteIsZero:
        return rst_color_type_gray_reverse();
    case kPhotometricBlackIsZero:
    case kPhotometricMask:
        return rst_color_type_gray();
    case kPhotometricRGB:
    case kPhotometricPalette:
        return rst_color_type_rgb();
    case kPhotometricSeparated:
        return samples_per_pixel == 4 ? rst_color_type_cmyk() : rst_color_type_cmy();
    case kPhotometricYCbCr:
        return rst_color_type_ycbcr();
    case kPhotometricCIELab:
    case kPhotometricICCLab:
        return samples_per_pixel == 1 && color_map.empty() ? rst_color_type_lstar()
                                                           : rst_color_type_icclab();
    case kPhotometricITULab:
        return samples_per_pixel == 1 && color_map.empty() ? rst_color_type_lstar()
                                                           : rst_color_type_itulab();
    default:
        rst_report(RST_E_COLOR_UNSUPPORTED, "RstReadTIFFHeader::rst_header()");
        return nullptr;
    }
}

// Goes from a colour type back to a PhotometricInterpretation, but not as an exact inverse of
// rst_color_type: a lightness-only type becomes ITULab even if it was read from an ICCLab page,
// and a page read as CIELab comes back as ICCLab. A missing or unknown type is reported and
// answered with RGB, so the return value alone does not show the failure.
uint32_t rst_tiff_photometric(const RstHeader& header) {
    const RstColorType* type = header.color_type;
    if (type) {
        if (type->is_rgb()) {
            return header.has_colormap() ? kPhotometricPalette : kPhotometricRGB;
        }
        if (type->is_cmyk() || type->is_cmy()) {
            return kPhotometricSeparated;
        }
        if (type->is_ycbcr()) {
            return kPhotometricYCbCr;
        }
        if (type->is_lstar()) {
            return kPhotometricITULab;
        }
        if (type->is_gray()) {
            return kPhotometricBlackIsZero;
        }
        if (type->is_gray_reverse()) {
            return kPhotometricWhiteIsZero;
        }
        if (type == rst_color_type_itulab()) {
            return kPhotometricITULab;
        }
        if (type == rst_color_type_icclab()) {
            return kPhotometricICCLab;
        }
    }
    rst_report(RST_E_COLOR_UNSUPPORTED, "RstTIFFHeader::encode_type()");
    return kPhotometricRGB;
}

RstCountedPtr<RstColormap> RstTIFF6Header::rst_colormap() {
    // Once built, the palette is returned as it is; later changes to color_map are not looked at
    // here. A failed build leaves the cache null, so the next call tries again.
    if (!colormap_cache_.is_null()) {
        return colormap_cache_;
    }
    size_t n = color_map.size() / 3;
    if (n == 0) {
        return colormap_cache_;
    }
    RstColormap* map = new (std::nothrow) RstColormap(8, 3, int(n));
    if (!map || !map->values()) {
        delete map;
        rst_report(RST_E_NOMEM, "RstTIFFHeader::rst_colormap()");
        return colormap_cache_;
    }
    uint8_t* v = map->values();
    for (size_t i = 0; i < n; ++i) {
        // ColorMap holds all reds, then all greens, then all blues, as 16-bit values; the palette
        // wants them interleaved in 8 bits. With 256 entries, colour 5 comes from positions 5, 261
        // and 517, and the high byte of each is kept, so 0xFFFF becomes 255.
        v[3 * i] = uint8_t(color_map[i] >> 8);
        v[3 * i + 1] = uint8_t(color_map[n + i] >> 8);
        v[3 * i + 2] = uint8_t(color_map[2 * n + i] >> 8);
    }
    colormap_cache_ = RstCountedPtr<RstColormap>(map);
    return colormap_cache_;
}

void RstTIFF6Header::rst_colormap(const RstCountedPtr<RstColormap>& colormap) {
    colormap_cache_ = colormap;
    if (colormap.is_null()) {
        return;
    }
    // The first depth fixes the size of the ColorMap, so it must be known before a palette can be
    // stored.
    if (bits_per_sample.empty()) {
        rst_report(RST_E_UNSUPPORTED,
                   "RstTIFFHeader::rst_colormap() - bits_per_sample must be set before.");
        return;
    }
    // Only 8-bit RGB palettes become a ColorMap, for indices of up to 16 bits.
    if (colormap->bits() != 8 || colormap->components() != 3 || bits_per_sample[0] > 16 ||
        !colormap->values()) {
        rst_report(RST_E_OPTION, "RstTIFFHeader::rst_colormap()");
        return;
    }
    // ColorMap needs a place for each possible index, not just for the colours in use: 8 bits give
    // 256 places and 768 values. The limit of 16 bits checked above keeps this shift and the
    // allocation bounded. A palette with more colours than places is cut off at m.
    size_t m = size_t(1) << bits_per_sample[0];
    color_map.resize(3 * m, 0);
    const uint8_t* v = colormap->values();
    size_t entries = std::min<size_t>(size_t(colormap->entries()), m);
    for (size_t i = 0; i < entries; ++i) {
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
        // 0x8080. Taking the high byte, as the getter does, then returns the original value
        // exactly.
        color_map[i] = uint16_t(v[3 * i] * 257);
        color_map[m + i] = uint16_t(v[3 * i + 1] * 257);
        color_map[2 * m + i] = uint16_t(v[3 * i + 2] * 257);
    }
}

int RstTIFF6Header::encode_type() const {
    const RstTIFFCoding* coding = rst_tiff_coding(compression);
    if (!coding) {
        rst_report(RST_WARN_UNKNOWN_CODING, "RstTIFFHeader::encode_type() - unknown compression");
        return -1;
    }
    // A coding for which the two-dimensional bit means nothing has the same type in both columns,
    // so the bit can be tested without looking at the compression.
    return (t4_options & kT4TwoDimensional) ? coding->two_dimensional_type : coding->encode_type;
}

// Sets Compression, and the two-dimensional bit where the coding has two variants; an encode type
// without a row is reported and leaves the record unchanged.
void RstTIFF6Header::set_encode_type(int type) {
    const RstTIFFCoding* coding = rst_tiff_coding_for_encode_type(type);
    if (!coding) {
        rst_report(RST_E_INVALID, "RstWriteRasterOptionTIFF");
        return;
    }
    compression = coding->compression;
    // Equal types mean the bit has no say for this coding, so t4_options is left alone.
    if (coding->two_dimensional_type == coding->encode_type) {
        return;
    }
    if (type == coding->two_dimensional_type) {
        t4_options |= kT4TwoDimensional;
    } else {
        // Clearing matters as much as setting: a record used earlier for two-dimensional coding
        // would otherwise still read back as that type.
        t4_options &= ~kT4TwoDimensional;
    }
}

// Fills a header from the fields. Depths that differ from the first are reported, once for each
// such sample, and the first depth is used all the same; an empty list gives 0 bits. An unknown
// compression leaves encoding_form at -1.
void RstTIFF6Header::rst_header(RstHeader& out) {
    uint32_t first = bits_per_sample.empty() ? 0 : bits_per_sample[0];
    for (size_t i = 1; i < bits_per_sample.size(); ++i) {
        if (bits_per_sample[i] != first) {
            rst_report(RST_E_TIFF_HEADER,
                       "RstTIFFHeader::rst_header() - can't convert TIFFHeader to RstHeader");
        }
    }
    out.width = int(image_width);
    out.height = int(image_length);
    out.bits = int(first);
    out.samples = int(samples_per_pixel);
    out.sample_format = RST_SAMPLE_UINT;
    out.encoding_form = encode_type();
    // The caller may reuse a header, so the old palette is dropped before the early return below
    // can leave it in place.
    out.colormap.reset();
    out.color_type = rst_color_type();
    if (!out.color_type) {
        return;
    }
    // Gray pages get no palette, even when the file carries a ColorMap.
    if (!out.color_type->is_gray() && !out.color_type->is_gray_reverse()) {
        out.colormap = rst_colormap();
    }
}

const RstHeader* RstTIFF6Header::header() {
    rst_header(header_);
    // The result points into this record: it is refilled by the next call and must not be used
    // after the record is gone.
    return &header_;
}

RstCountedPtr<RstCodingOption> RstTIFF6Header::coding_option() {
    const RstTIFFCoding* coding = rst_tiff_coding(compression);
    if (!coding || !coding->decoder_option) {
        coding_option_cache_.reset();
        return coding_option_cache_;
    }
    // Built on each call, because the option is made from the page's fields and these may have
    // changed since the last one. Callers holding the earlier option keep it through their own
    // reference.
    RstCodingOption* option = coding->decoder_option(*this);
    if (!option) {
        rst_report(RST_E_NOMEM, "RstTIFFHeader::coding_option()");
        return coding_option_cache_;
    }
    coding_option_cache_ = RstCountedPtr<RstCodingOption>(option);
    return coding_option_cache_;
}

// Describes the strips for a decoder, built once and then shared. A failure leaves the cache null,
// so callers must check for that, and a later call tries again.
RstCountedPtr<RstTileSpecArray> RstTIFF6Header::tile_specs() {
    if (!tile_specs_cache_.is_null()) {
        return tile_specs_cache_;
    }
    RstTileSpecArray* specs = nullptr;
    // Old-style JPEG is tested first, because its data is located by the JPEGInterchangeFormat
    // fields: the page becomes a single strip with all rows, whatever the strip or tile fields
    // say.
    if (compression == kCompressionOJPEG) {
        std::vector<uint32_t> offsets{jpeg_interchange_format};
        std::vector<uint32_t> counts{jpeg_interchange_format_length};
        std::vector<uint32_t> rows{image_length};
        specs = new (std::nothrow) RstTileSpecArray(offsets, counts, image_width, rows);
        if (!specs) {
            rst_report(RST_E_NOMEM, "RstTIFF6Header::tile_specs()");
            return tile_specs_cache_;
        }
    } else if (is_tiled()) {
        rst_report(RST_E_OPTION, "RstTIFF6Header::tile_specs() - tiling is not supported");
        return tile_specs_cache_;
    } else {
        std::vector<uint32_t> offsets = strip_offsets;
        std::vector<uint32_t> counts = strip_byte_counts;
        std::vector<uint32_t> rows;
        // strip_rows gives one entry for each offset, so the lists pair up in full, and it also
        // fills in a RowsPerStrip of zero.
        if (!strip_rows(rows)) {
            return tile_specs_cache_;
        }
        specs = new (std::nothrow) RstTileSpecArray(offsets, counts, image_width, rows);
        if (!specs) {
            rst_report(RST_E_NOMEM, "RstReadTIFFHeader::tile_specs()");
            return tile_specs_cache_;
        }
    }
    tile_specs_cache_ = RstCountedPtr<RstTileSpecArray>(specs);
    return tile_specs_cache_;
}

// Compares fields, not the cached palette, option or strip specifications, so having asked for one
// of those objects does not by itself make two records differ. strip_offsets takes no part, so
// pages whose strips lie at different places can still be equal.
bool RstTIFF6Header::operator==(const RstTIFF6Header& o) const {
    return new_subfile_type == o.new_subfile_type && x_resolution == o.x_resolution &&
           y_resolution == o.y_resolution && x_position == o.x_position &&
           image_description == o.image_description && model == o.model && software == o.software &&
           artist == o.artist && copyright == o.copyright && ink_names == o.ink_names &&
           host_computer == o.host_computer && date_time == o.date_time &&
           document_name == o.document_name && make == o.make && page_name == o.page_name &&
           primary_chromaticities == o.primary_chromaticities && white_point == o.white_point &&
           ycbcr_coefficients == o.ycbcr_coefficients &&
           ycbcr_sub_sampling == o.ycbcr_sub_sampling &&
           jpeg_lossless_predictors == o.jpeg_lossless_predictors &&
           sample_format == o.sample_format && dot_range == o.dot_range &&
           color_map == o.color_map && transfer_function == o.transfer_function &&
           gray_response_curve == o.gray_response_curve &&
           jpeg_point_transforms == o.jpeg_point_transforms && transfer_range == o.transfer_range &&
           extra_samples == o.extra_samples && halftone_hints == o.halftone_hints &&
           page_number == o.page_number && max_sample_value == o.max_sample_value &&
           min_sample_value == o.min_sample_value && bits_per_sample == o.bits_per_sample &&
           strip_byte_counts == o.strip_byte_counts && s_min_sample_value == o.s_min_sample_value &&
           reference_black_white_values == o.reference_black_white_values &&
           tile_byte_counts == o.tile_byte_counts && s_max_sample_value == o.s_max_sample_value &&
           image_width == o.image_width && image_length == o.image_length &&
           cell_width == o.cell_width && cell_length == o.cell_length &&
           samples_per_pixel == o.samples_per_pixel &&
           rows_per_strip_value == o.rows_per_strip_value &&
           free_byte_counts == o.free_byte_counts && gray_response_unit == o.gray_response_unit &&
           t4_options == o.t4_options && t6_options == o.t6_options && predictor == o.predictor &&
           tile_width == o.tile_width && tile_length == o.tile_length && ink_set == o.ink_set &&
           number_of_inks == o.number_of_inks && jpeg_proc == o.jpeg_proc &&
           jpeg_interchange_format_length == o.jpeg_interchange_format_length &&
           jpeg_restart_interval == o.jpeg_restart_interval && compression == o.compression &&
           photometric_interpretation == o.photometric_interpretation &&
           planar_configuration == o.planar_configuration && orientation == o.orientation &&
           fill_order == o.fill_order && threshholding == o.threshholding &&
           ycbcr_positioning == o.ycbcr_positioning && resolution_unit == o.resolution_unit &&
           jpeg_interchange_format == o.jpeg_interchange_format && free_offsets == o.free_offsets &&
           jpeg_tables_offset == o.jpeg_tables_offset;
}

// ---------------------------------------------------------------------------
// TIFF-FX

uint32_t RstTIFFFXHeader::strips_per_image(uint32_t width, uint32_t length) {
    // StripRowCounts has one entry for each strip, so its length is the answer and the width and
    // length passed in are not used. Strips may then differ in height, which a division by
    // RowsPerStrip could not express.
    if (!strip_row_counts.empty()) {
        return uint32_t(strip_row_counts.size());
    }
    return RstTIFF6Header::strips_per_image(width, length);
}

bool RstTIFFFXHeader::is_mrc_page() const {
    // The size is tested before the first element is read, so an absent ImageLayer gives false.
    // The layer tests below ask for exactly two values, this one for two or more.
    return (new_subfile_type & kSubfileMRC) && image_layer.size() >= 2 && image_layer[0] == 2;
}

bool RstTIFFFXHeader::is_layer_one() const {
    return image_layer.size() == 2 && image_layer[0] == 1;
}

bool RstTIFFFXHeader::is_layer_three() const {
    return image_layer.size() == 2 && image_layer[0] == 3;
}

// T.4 data counts only with the two-dimensional bit set, while T.6 is two-dimensional by
// definition and needs no bit. A layer of an MRC page is excluded whatever its coding.
bool RstTIFFFXHeader::is_plain_mr_or_mmr() const {
    return !is_mrc_layer() &&
           ((compression == kCompressionCCITTT4 && (t4_options & kT4TwoDimensional)) ||
            compression == kCompressionCCITTT6);
}

bool RstTIFFFXHeader::operator==(const RstTIFFFXHeader& o) const {
    // The cast selects the base comparison; without it this operator would call itself without
    // end.
    if (!(static_cast<const RstTIFF6Header&>(*this) == o)) {
        return false;
    }
    if (!(decode == o.decode && image_base_color == o.image_base_color &&
          strip_row_counts == o.strip_row_counts && image_layer == o.image_layer &&
          bad_fax_lines == o.bad_fax_lines &&
          consecutive_bad_fax_lines == o.consecutive_bad_fax_lines &&
          clean_fax_data == o.clean_fax_data && indexed == o.indexed)) {
        return false;
    }
    return global_parameters_ && o.global_parameters_ &&
           *global_parameters_ == *o.global_parameters_;
}

// Copies through the two field bases rather than by assigning the whole header. The global
// parameters are shared, not duplicated: both records then refer to one object, and a change made
// through either is seen by both.
void RstTIFFFXHeader::assign_fields(const RstTIFFFXHeader& other) {
    static_cast<RstTIFF6Fields&>(*this) = other;
    static_cast<RstTIFFFXFields&>(*this) = other;
    global_parameters_ = other.global_parameters_;
}
