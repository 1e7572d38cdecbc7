// The Exif private IFD (the one IFD0's ExifIFD tag points to): the record of
// the picture-taking conditions of Exif 2.1 and 2.2, and the interpreter that
// fills it. An absent tag keeps its unset value; the finishing step puts in
// the values Exif gives absent tags, unless the level is -1 (255 as a byte).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/tiff/tiff_ifd_reader.h"

// A TIFF SRATIONAL: signed numerator and denominator.
struct RstSRational {
    int32_t numerator = 0;
    int32_t denominator = 1;

    RstSRational() = default;
    RstSRational(int32_t n, int32_t d) : numerator(n), denominator(d) {}
    // A whole number as (x, 1); a fraction over a power of two as fine as 32
    // bits allow, reduced. Serves whole numbers of 32-bit range and
    // fractions below 2^30 in magnitude; anything else gives (0, 1).
    explicit RstSRational(double x);
};

inline bool operator==(const RstSRational& a, const RstSRational& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator;
}

class RstExif21PrivateTags {
public:
    RstExif21PrivateTags() { set_unset(); }
    virtual ~RstExif21PrivateTags() = default;

    // Every field back to the value it holds before reading.
    void set_unset();

    std::vector<uint8_t> exif_version;
    std::vector<uint8_t> flashpix_version;
    std::vector<uint8_t> components_configuration;
    std::vector<uint16_t> subject_location;
    int32_t color_space;
    int32_t pixel_x_dimension;
    int32_t pixel_y_dimension;
    int32_t exposure_program;
    int32_t metering_mode;
    int32_t light_source;
    int32_t flash;
    int32_t focal_plane_resolution_unit;
    int32_t sensing_method;
    int32_t file_source;
    int32_t scene_type;
    uint32_t interoperability_ifd;
    std::vector<uint8_t> maker_note;
    std::vector<uint8_t> user_comment;
    std::string related_sound_file;
    std::string date_time_original;
    std::string date_time_digitized;
    std::string sub_sec_time;
    std::string sub_sec_time_original;
    std::string sub_sec_time_digitized;
    RstRational exposure_time;
    RstRational f_number;
    std::string spectral_sensitivity;
    std::vector<uint16_t> iso_speed_ratings;
    std::vector<uint8_t> oecf;
    RstSRational shutter_speed_value;
    RstRational aperture_value;
    RstSRational brightness_value;
    RstSRational exposure_bias_value;
    RstRational max_aperture_value;
    RstRational subject_distance;
    RstRational focal_length;
    RstRational flash_energy;
    std::vector<uint8_t> spatial_frequency_response;
    RstRational focal_plane_x_resolution;
    RstRational focal_plane_y_resolution;
    RstRational exposure_index;
    std::vector<uint8_t> cfa_pattern;
    RstRational compressed_bits_per_pixel;
};

class RstExif22PrivateTags : public RstExif21PrivateTags {
public:
    // The 2.1 part, then the 2.2 part to their unset values, ExifVersion
    // last.
    RstExif22PrivateTags() { set_unset(); }

    void set_unset();
    // What Exif gives the tags the IFD did not hold.
    void finish();

    int32_t custom_rendered;
    int32_t exposure_mode;
    int32_t white_balance;
    uint16_t focal_length_in_35mm_film;
    int32_t scene_capture_type;
    int32_t gain_control;
    int32_t contrast;
    int32_t saturation;
    int32_t sharpness;
    int32_t subject_distance_range;
    std::string image_unique_id;
    std::vector<uint16_t> subject_area;
    RstRational digital_zoom_ratio;
    std::vector<uint8_t> device_setting_description;
    RstRational gamma;
};

class RstExifPrivateTagsReader : public RstTIFFIFDReader {
public:
    RstExifPrivateTagsReader(RstExif22PrivateTags* record, RstReadTIFFImageFileDirectory* ifd)
        : RstTIFFIFDReader(ifd), record_(record) {}

    // The finishing step; always true.
    bool validate(int8_t level, DataInput& stream) override;
    bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) override;

    static std::span<const RstTIFFTagRow<RstExif22PrivateTags>> tag_rows();

private:
    RstExif22PrivateTags* record_;
};
