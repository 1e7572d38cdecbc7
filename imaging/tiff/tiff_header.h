// The in-memory form of one TIFF image file directory: a field for every
// TIFF 6.0 and TIFF-FX tag this library knows, with its default, and the
// conversions to the library's own terms (RstHeader, colour type, colormap,
// encode type, decoder option, resolution, strip layout).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/jpeg/jpeg_table_set.h"
#include "imaging/tiff/tiff_tags.h"

// TIFF field types, under the names the records have always given them.
class RstTIFF6Types {
public:
    enum FieldType : int {
        TIFF_BYTE = rst_tiff::kTypeByte,
        TIFF_ASCII = rst_tiff::kTypeASCII,
        TIFF_SHORT = rst_tiff::kTypeShort,
        TIFF_LONG = rst_tiff::kTypeLong,
        TIFF_RATIONAL = rst_tiff::kTypeRational,
        TIFF_SBYTE = rst_tiff::kTypeSByte,
        TIFF_UNDEFINED = rst_tiff::kTypeUndefined,
        TIFF_SSHORT = rst_tiff::kTypeSShort,
        TIFF_SLONG = rst_tiff::kTypeSLong,
        TIFF_SRATIONAL = rst_tiff::kTypeSRational,
        TIFF_FLOAT = rst_tiff::kTypeFloat,
        TIFF_DOUBLE = rst_tiff::kTypeDouble,
        TIFF_IFD = rst_tiff::kTypeIFD,
    };
    static constexpr uint16_t BYTE_ORDER_II = rst_tiff::kByteOrderII;
    static constexpr uint16_t BYTE_ORDER_MM = rst_tiff::kByteOrderMM;
};
class RstTIFFFXTypes : public RstTIFF6Types {};
class RstTIFFTypes : public RstTIFFFXTypes {};

// True for every mark but MM.
inline bool rst_tiff_is_little_endian(uint16_t mark) {
    return mark != RstTIFF6Types::BYTE_ORDER_MM;
}

// Greatest common divisor for reducing rationals: 1 when either is 1, the
// other when one is 0, else Euclid.
uint32_t rst_rational_gcd(uint32_t a, uint32_t b);

// Compression code with its class tests.
class RstTIFFCompression {
public:
    explicit RstTIFFCompression(uint32_t code = rst_tiff::kCompressionNone) : code_(code) {}
    uint32_t code() const { return code_; }
    bool is_none() const { return code_ == rst_tiff::kCompressionNone; }
    bool is_ccitt_rle() const { return code_ == rst_tiff::kCompressionCCITTRLE; }
    bool is_ccitt() const {
        return code_ == rst_tiff::kCompressionCCITTRLE || code_ == rst_tiff::kCompressionCCITTT4 ||
               code_ == rst_tiff::kCompressionCCITTT6;
    }
    bool is_jpeg() const {
        return code_ == rst_tiff::kCompressionOJPEG || code_ == rst_tiff::kCompressionJPEG;
    }
    bool is_t85() const { return code_ == rst_tiff::kCompressionJBIGT85; }
    bool is_t43() const { return code_ == rst_tiff::kCompressionJBIGT43; }

private:
    uint32_t code_;
};

// One strip (or tile) of a page: byte count (0 while unknown or not yet
// patched), width in pixels, rows, file offset (0 on the writing side).
struct RstTileSpec {
    uint32_t byte_count = 0;
    uint32_t width = 0;
    uint32_t rows = 0;
    uint32_t offset = 0;
};

class RstTileSpecArray : public std::vector<RstTileSpec> {
public:
    RstTileSpecArray() = default;
    // {byte count i, width, rows i, 0}.
    RstTileSpecArray(const std::vector<uint32_t>& byte_counts, uint32_t width,
                     const std::vector<uint32_t>& rows);
    // {byte count i, width, height, 0}: each part covers the whole image.
    RstTileSpecArray(const std::vector<uint32_t>& byte_counts, uint32_t width, uint32_t height);
    // {byte count i, width, rows i, offset i}, one per offset.
    RstTileSpecArray(const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& byte_counts,
                     uint32_t width, const std::vector<uint32_t>& rows);
    virtual ~RstTileSpecArray() = default;
};

// TIFF-FX global parameters (ProfileType to ModeNumber).
class RstTIFFGlobalParameters : public RstTIFFFXTypes {
public:
    virtual ~RstTIFFGlobalParameters() = default;

    uint32_t coding_methods = 0;
    uint32_t fax_profile = 0;
    int32_t mode_number = -1; // -1: not given
    uint32_t profile_type = 0;
    std::vector<uint8_t> version_year;

    bool operator==(const RstTIFFGlobalParameters& other) const;
    bool operator!=(const RstTIFFGlobalParameters& other) const { return !(*this == other); }
};

// The TIFF 6.0 tag fields with their defaults, each named after its tag.
struct RstTIFF6Fields {
    uint32_t new_subfile_type = 0;
    uint32_t subfile_type = 0; // never read
    uint32_t image_width = 0;
    uint32_t image_length = 0; // 0xFFFFFFFF while unknown (writing)
    std::vector<uint16_t> bits_per_sample{1};
    uint32_t compression = rst_tiff::kCompressionNone;
    uint32_t photometric_interpretation = rst_tiff::kPhotometricWhiteIsZero;
    uint32_t threshholding = 1;
    uint32_t cell_width = 0;
    uint32_t cell_length = 0;
    uint32_t fill_order = 1;
    std::string document_name;
    std::string image_description;
    std::string make;
    std::string model;
    std::vector<uint32_t> strip_offsets;
    uint32_t orientation = 1;
    uint32_t samples_per_pixel = 1;
    uint32_t rows_per_strip_value = 0; // see rows_per_strip()
    std::vector<uint32_t> strip_byte_counts;
    std::vector<uint16_t> min_sample_value;
    std::vector<uint16_t> max_sample_value;
    RstRational x_resolution{0, 1};
    RstRational y_resolution{0, 1};
    uint32_t planar_configuration = 1;
    std::string page_name;
    RstRational x_position{0, 1};
    RstRational y_position{0, 1};
    uint32_t free_offsets = 0;
    uint32_t free_byte_counts = 0;
    uint32_t gray_response_unit = 2;
    std::vector<uint16_t> gray_response_curve;
    uint32_t t4_options = 0;
    uint32_t t6_options = 0;
    uint32_t resolution_unit = rst_tiff::kResolutionUnitInch;
    std::vector<uint16_t> page_number;
    std::vector<uint16_t> transfer_function;
    std::string software;
    std::string date_time;
    std::string artist;
    std::string host_computer;
    uint16_t predictor = 0;
    std::vector<RstRational> white_point;
    std::vector<RstRational> primary_chromaticities;
    std::vector<uint16_t> color_map;
    std::vector<uint16_t> halftone_hints;
    uint32_t tile_width = 0;
    uint32_t tile_length = 0;
    std::vector<uint32_t> tile_offsets;
    std::vector<uint32_t> tile_byte_counts;
    std::vector<uint32_t> sub_ifds;
    uint16_t ink_set = 0;
    std::string ink_names;
    uint32_t number_of_inks = 0;
    std::vector<uint16_t> dot_range;
    std::string target_printer;
    std::vector<uint16_t> extra_samples;
    std::vector<uint16_t> sample_format;
    std::vector<uint32_t> s_min_sample_value;
    std::vector<uint32_t> s_max_sample_value;
    std::vector<uint16_t> transfer_range;
    uint32_t jpeg_tables_offset = 0;
    uint32_t jpeg_proc = 1;
    uint32_t jpeg_interchange_format = 0;
    uint32_t jpeg_interchange_format_length = 0;
    uint32_t jpeg_restart_interval = 0;
    std::vector<uint16_t> jpeg_lossless_predictors;
    std::vector<uint16_t> jpeg_point_transforms;
    std::vector<uint32_t> jpeg_q_tables;
    std::vector<uint32_t> jpeg_dc_tables;
    std::vector<uint32_t> jpeg_ac_tables;
    std::vector<RstRational> ycbcr_coefficients;
    std::vector<uint16_t> ycbcr_sub_sampling;
    uint32_t ycbcr_positioning = 1;
    std::vector<RstRational> reference_black_white;     // as rationals
    std::vector<uint32_t> reference_black_white_values; // as integers
    std::string copyright;
    std::vector<uint8_t> icc_profile;

    bool jpeg_separate_strips = false;
};

class RstTIFF6Header : public RstPrivateHeader, public RstTIFF6Types, public RstTIFF6Fields {
public:
    explicit RstTIFF6Header(uint16_t byte_order = BYTE_ORDER_II) : byte_order(byte_order) {}
    RstTIFF6Header(const RstTIFF6Header&) = default;
    RstTIFF6Header& operator=(const RstTIFF6Header&) = default;
    ~RstTIFF6Header() override = default;

    // Number of strips for a page of this size.
    virtual uint32_t strips_per_image(uint32_t width, uint32_t length);
    // The rows of every strip, one per StripOffsets value.
    virtual bool strip_rows(std::vector<uint32_t>& rows);
    // The TIFF-FX global parameters this record makes for writing (none here).
    virtual RstTIFFGlobalParameters* create_global_parameters() { return nullptr; }

    // 1 while the length is unknown, else strips_per_image(width, length).
    uint32_t strips_per_image();
    // RowsPerStrip, first set to ImageLength when it was 0.
    uint32_t rows_per_strip();
    RstTIFFCompression tiff_compression() const { return RstTIFFCompression(compression); }
    void set_compression(uint32_t code) { compression = code; }
    bool is_tiled() const { return tile_width != 0; }
    bool is_little_endian() const { return byte_order == BYTE_ORDER_II; }
    // (bits of every sample x width + 7) / 8, UINT32_MAX when that does not fit.
    uint32_t bytes_per_row() const;
    uint32_t x_dpi() const;
    uint32_t y_dpi() const;

    // The embedded header refreshed from the fields.
    const RstHeader* header();
    void rst_header(RstHeader& out);
    const RstColorType* rst_color_type() const;
    RstCountedPtr<RstColormap> rst_colormap();
    void rst_colormap(const RstCountedPtr<RstColormap>& colormap);
    int encode_type() const;
    void set_encode_type(int type);
    // A new decoder option for the Compression (the cache), or none.
    RstCountedPtr<RstCodingOption> coding_option();
    RstCountedPtr<RstTileSpecArray> tile_specs();

    // Equal in the fields that describe the page (offsets and caches left out).
    bool operator==(const RstTIFF6Header& other) const;
    bool operator!=(const RstTIFF6Header& other) const { return !(*this == other); }

    uint16_t byte_order;
    int32_t status = 1;
    // Tables read from JPEGTables (347).
    RstCountedPtr<RstJPEGTableSet> jpeg_tables;

protected:
    RstHeader header_;
    RstCountedPtr<RstCodingOption> coding_option_cache_;
    RstCountedPtr<RstColormap> colormap_cache_;
    RstCountedPtr<RstTileSpecArray> tile_specs_cache_;
};

// The TIFF-FX tag fields.
struct RstTIFFFXFields {
    int32_t bad_fax_lines = -1;
    int32_t clean_fax_data = -1;
    int32_t consecutive_bad_fax_lines = -1;
    uint32_t indexed = 0;
    uint32_t global_parameters_ifd = 0;
    // Decode: (minimum, maximum) per sample; SRATIONAL bits kept as they are.
    std::vector<RstRational> decode;
    std::vector<uint16_t> image_base_color;
    std::vector<uint32_t> strip_row_counts;
    std::vector<uint32_t> image_layer;
};

class RstTIFFFXHeader : public RstTIFF6Header, public RstTIFFFXFields {
public:
    explicit RstTIFFFXHeader(uint16_t byte_order = BYTE_ORDER_II) : RstTIFF6Header(byte_order) {}
    RstTIFFFXHeader(const RstTIFFFXHeader&) = default;
    RstTIFFFXHeader& operator=(const RstTIFFFXHeader&) = default;

    uint32_t strips_per_image(uint32_t width, uint32_t length) override;
    using RstTIFF6Header::strips_per_image;

    RstTIFFGlobalParameters* global_parameters() const { return global_parameters_.get(); }
    const RstCountedPtr<RstTIFFGlobalParameters>& global_parameters_ptr() const {
        return global_parameters_;
    }
    void set_global_parameters(const RstCountedPtr<RstTIFFGlobalParameters>& parameters) {
        global_parameters_ = parameters;
    }

    bool is_mrc_page() const;
    bool is_layer_one() const;
    bool is_layer_three() const;
    bool is_mrc_layer() const { return is_mrc_page() || is_layer_one() || is_layer_three(); }
    bool is_plain_t85() const {
        return !is_mrc_layer() && compression == rst_tiff::kCompressionJBIGT85;
    }
    bool is_plain_t43() const {
        return !is_mrc_layer() && compression == rst_tiff::kCompressionJBIGT43;
    }
    bool is_plain_jpeg() const {
        return !is_mrc_layer() && compression == rst_tiff::kCompressionJPEG;
    }
    bool is_plain_mr_or_mmr() const;
    bool is_plain_mh() const {
        return !is_mrc_layer() && compression == rst_tiff::kCompressionCCITTT4 &&
               !(t4_options & rst_tiff::kT4TwoDimensional);
    }

    // TIFF 6.0 part, TIFF-FX fields and equal global parameters on both sides
    // (a record without them equals no TIFF-FX record).
    bool operator==(const RstTIFFFXHeader& other) const;
    bool operator!=(const RstTIFFFXHeader& other) const { return !(*this == other); }

    // Copies the tag fields of both standards; the caches stay.
    void assign_fields(const RstTIFFFXHeader& other);

protected:
    RstCountedPtr<RstTIFFGlobalParameters> global_parameters_;
};

// PhotometricInterpretation of a header's colour type; -304 and 2 for a
// colour type without one.
uint32_t rst_tiff_photometric(const RstHeader& header);
