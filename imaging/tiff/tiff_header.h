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

// TIFF field types.
class RstTIFF6Types {
public:
    enum FieldType : int {
        TIFF_BYTE = 1,
        TIFF_ASCII = 2,
        TIFF_SHORT = 3,
        TIFF_LONG = 4,
        TIFF_RATIONAL = 5,
        TIFF_SBYTE = 6,
        TIFF_UNDEFINED = 7,
        TIFF_SSHORT = 8,
        TIFF_SLONG = 9,
        TIFF_SRATIONAL = 10,
        TIFF_FLOAT = 11,
        TIFF_DOUBLE = 12,
        TIFF_IFD = 13,
    };
    static constexpr uint16_t BYTE_ORDER_II = 0x4949;
    static constexpr uint16_t BYTE_ORDER_MM = 0x4D4D;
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
    explicit RstTIFFCompression(uint32_t code = 1) : code_(code) {}
    uint32_t code() const { return code_; }
    bool is_none() const { return code_ == 1; }
    bool is_ccitt_rle() const { return code_ == 2; }
    bool is_ccitt() const { return code_ >= 2 && code_ <= 4; }
    bool is_jpeg() const { return code_ == 6 || code_ == 7; }
    bool is_t85() const { return code_ == 9; }
    bool is_t43() const { return code_ == 10; }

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

// TIFF-FX global parameters (tags 401 to 405).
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

// The TIFF 6.0 tag fields with their defaults.
struct RstTIFF6Fields {
    uint32_t new_subfile_type = 0;                      // 254
    uint32_t subfile_type = 0;                          // 255, never read
    uint32_t image_width = 0;                           // 256
    uint32_t image_length = 0;                          // 257, 0xFFFFFFFF while unknown (writing)
    std::vector<uint16_t> bits_per_sample{1};           // 258
    uint32_t compression = 1;                           // 259
    uint32_t photometric_interpretation = 0;            // 262
    uint32_t threshholding = 1;                         // 263
    uint32_t cell_width = 0;                            // 264
    uint32_t cell_length = 0;                           // 265
    uint32_t fill_order = 1;                            // 266
    std::string document_name;                          // 269
    std::string image_description;                      // 270
    std::string make;                                   // 271
    std::string model;                                  // 272
    std::vector<uint32_t> strip_offsets;                // 273
    uint32_t orientation = 1;                           // 274
    uint32_t samples_per_pixel = 1;                     // 277
    uint32_t rows_per_strip_value = 0;                  // 278, see rows_per_strip()
    std::vector<uint32_t> strip_byte_counts;            // 279
    std::vector<uint16_t> min_sample_value;             // 280
    std::vector<uint16_t> max_sample_value;             // 281
    RstRational x_resolution{0, 1};                     // 282
    RstRational y_resolution{0, 1};                     // 283
    uint32_t planar_configuration = 1;                  // 284
    std::string page_name;                              // 285
    RstRational x_position{0, 1};                       // 286
    RstRational y_position{0, 1};                       // 287
    uint32_t free_offsets = 0;                          // 288
    uint32_t free_byte_counts = 0;                      // 289
    uint32_t gray_response_unit = 2;                    // 290
    std::vector<uint16_t> gray_response_curve;          // 291
    uint32_t t4_options = 0;                            // 292
    uint32_t t6_options = 0;                            // 293
    uint32_t resolution_unit = 2;                       // 296
    std::vector<uint16_t> page_number;                  // 297
    std::vector<uint16_t> transfer_function;            // 301
    std::string software;                               // 305
    std::string date_time;                              // 306
    std::string artist;                                 // 315
    std::string host_computer;                          // 316
    uint16_t predictor = 0;                             // 317
    std::vector<RstRational> white_point;               // 318
    std::vector<RstRational> primary_chromaticities;    // 319
    std::vector<uint16_t> color_map;                    // 320
    std::vector<uint16_t> halftone_hints;               // 321
    uint32_t tile_width = 0;                            // 322
    uint32_t tile_length = 0;                           // 323
    std::vector<uint32_t> tile_offsets;                 // 324
    std::vector<uint32_t> tile_byte_counts;             // 325
    std::vector<uint32_t> sub_ifds;                     // 330
    uint16_t ink_set = 0;                               // 332
    std::string ink_names;                              // 333
    uint32_t number_of_inks = 0;                        // 334
    std::vector<uint16_t> dot_range;                    // 336
    std::string target_printer;                         // 337
    std::vector<uint16_t> extra_samples;                // 338
    std::vector<uint16_t> sample_format;                // 339
    std::vector<uint32_t> s_min_sample_value;           // 340
    std::vector<uint32_t> s_max_sample_value;           // 341
    std::vector<uint16_t> transfer_range;               // 342
    uint32_t jpeg_tables_offset = 0;                    // 347
    uint32_t jpeg_proc = 1;                             // 512
    uint32_t jpeg_interchange_format = 0;               // 513
    uint32_t jpeg_interchange_format_length = 0;        // 514
    uint32_t jpeg_restart_interval = 0;                 // 515
    std::vector<uint16_t> jpeg_lossless_predictors;     // 517
    std::vector<uint16_t> jpeg_point_transforms;        // 518
    std::vector<uint32_t> jpeg_q_tables;                // 519
    std::vector<uint32_t> jpeg_dc_tables;               // 520
    std::vector<uint32_t> jpeg_ac_tables;               // 521
    std::vector<RstRational> ycbcr_coefficients;        // 529
    std::vector<uint16_t> ycbcr_sub_sampling;           // 530
    uint32_t ycbcr_positioning = 1;                     // 531
    std::vector<RstRational> reference_black_white;     // 532 as rationals
    std::vector<uint32_t> reference_black_white_values; // 532 as integers
    std::string copyright;                              // 33432
    std::vector<uint8_t> icc_profile;                   // 34675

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
    int32_t bad_fax_lines = -1;             // 326
    int32_t clean_fax_data = -1;            // 327
    int32_t consecutive_bad_fax_lines = -1; // 328
    uint32_t indexed = 0;                   // 346
    uint32_t global_parameters_ifd = 0;     // 400
    // 433: (minimum, maximum) per sample; SRATIONAL bits kept as they are.
    std::vector<RstRational> decode;
    std::vector<uint16_t> image_base_color; // 434
    std::vector<uint32_t> strip_row_counts; // 559
    std::vector<uint32_t> image_layer;      // 34732
};

class RstTIFFFXHeader : public RstTIFF6Header, public RstTIFFFXFields {
public:
    explicit RstTIFFFXHeader(uint16_t byte_order = BYTE_ORDER_II) : RstTIFF6Header(byte_order) {}
    RstTIFFFXHeader(const RstTIFFFXHeader&) = default;
    RstTIFFFXHeader& operator=(const RstTIFFFXHeader&) = default;

    uint32_t strips_per_image(uint32_t width, uint32_t length) override;
    using RstTIFF6Header::strips_per_image;

    RstTIFFGlobalParameters* global_parameters() const { return global_parameters_.get(); }
    void set_global_parameters(const RstCountedPtr<RstTIFFGlobalParameters>& parameters) {
        global_parameters_ = parameters;
    }

    bool is_mrc_page() const;
    bool is_layer_one() const;
    bool is_layer_three() const;
    bool is_mrc_layer() const { return is_mrc_page() || is_layer_one() || is_layer_three(); }
    bool is_plain_t85() const { return !is_mrc_layer() && compression == 9; }
    bool is_plain_t43() const { return !is_mrc_layer() && compression == 10; }
    bool is_plain_jpeg() const { return !is_mrc_layer() && compression == 7; }
    bool is_plain_mr_or_mmr() const;
    bool is_plain_mh() const { return !is_mrc_layer() && compression == 3 && !(t4_options & 1); }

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
