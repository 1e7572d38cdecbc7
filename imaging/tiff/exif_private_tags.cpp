/*
 * Holds Exif metadata as a record, fills it from IFD entries and settles what is absent once
 * reading is done. set_unset() gives each field a mark for "not present", the tag table stores an
 * entry's values over those marks, and finish() swaps some of the marks that are left for default
 * values. The reader ties these together through the record it points at: take_entry() runs per
 * entry, validate() afterwards. finish() knows absence only by the marks, so set_unset() has to
 * run before the first entry. The conversion from double to a signed fraction also lives here and
 * builds the signed marks.
 */
#include "imaging/tiff/exif_private_tags.h"

#include <cmath>
#include <cstdlib>

using namespace rst_tiff;

// Turns a double into a reduced signed fraction by scaling with the largest power of two that
// keeps the numerator in 31 bits, then dividing out the common factor. Each early return but the
// one for whole numbers leaves both members as the class initialises them.
RstSRational::RstSRational(double x) {
    // The bounds are exclusive and one past the int32_t range because the casts truncate:
    // -2147483648.5 still becomes -2147483648. Written as a negated conjunction, the test also
    // turns away NaN, for which both comparisons are false.
    if (!(x > -2147483649.0 && x < 2147483648.0)) {
        return;
    }
    // Whole numbers are exact over 1 and skip the scaling: -99999.0 gives -99999/1. Zero ends here
    // too, as 0/1, so a zero numerator further down can only come from a tiny fraction.
    if (x == std::trunc(x)) {
        numerator = int32_t(x);
        denominator = 1;
        return;
    }
    // The denominator leaves the whole part room in 31 bits.
    const double m = std::fabs(std::trunc(x));
    // f counts the bits set aside for the whole part. A whole part of 0 or 1 takes one bit, which
    // also keeps log2 away from 0; 5 gives ceil(2.32) + 1 = 4.
    int f = 1;
    if (m > 1) {
        f = int(std::ceil(std::log2(m))) + 1;
    }
    // Reached by a fractional value whose whole part is above 2^30; the shift below would then be
    // by a negative count.
    if (f > 31) {
        return;
    }
    // For 2.5, f is 2, so d is 2^29 and n is 1342177280; the greatest common divisor is 2^28 and
    // the result is 5/2. Since d is a power of two, the product is only rescaled and the cast
    // drops just the bits finer than 1/d.
    const int64_t d = f == 31 ? 1 : int64_t(1) << (31 - f);
    const int64_t n = int64_t(x * double(d));
    // A fraction smaller in magnitude than 1/d truncates to 0 and is given up here rather than
    // stored as a true zero. The test also guarantees a nonzero a below, so the final divisions
    // are defined.
    if (n == 0 || n > INT32_MAX || n < INT32_MIN) {
        return;
    }
    // Euclid on the magnitudes.
    uint32_t a = uint32_t(n < 0 ? -n : n);
    // Both magnitudes fit uint32_t: n is within int32_t, whose lowest value has magnitude 2^31,
    // and d is at most 2^30.
    uint32_t b = uint32_t(d);
    while (b != 0) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    // Only the numerator carries the sign: -0.25 gives n = -268435456 and d = 1073741824, reduced
    // to -1/4.
    numerator = int32_t(n / int64_t(a));
    denominator = int32_t(d / int64_t(a));
}

namespace {

// Marks an absent unsigned rational. The pair stays in the record after finish(), so code that
// uses such a field must compare with it before dividing.
const RstRational kUnsetRational(4294967295u, 1);
// Distance needs a mark of its own: Exif reads a SubjectDistance numerator of 4294967295 as
// infinity, which is a real value and not an absent one.
const RstRational kUnsetDistance(4294967294u, 1);
const std::vector<uint8_t> kVersion0220{'0', '2', '2', '0'};

} // namespace

// Puts the fields back to their absent state, so a record can be reused without values from an
// earlier image. Lists and texts become empty, and most numbers get a value that a SHORT in the
// file cannot hold. The version is the exception: it starts as 0220 and reads so when the tag is
// missing.
void RstExif21PrivateTags::set_unset() {
    exif_version = kVersion0220;
    flashpix_version.clear();
    components_configuration.clear();
    subject_location.clear();
    // finish() looks for exactly this value in its table, so the two must change together.
    color_space = 0xFF00;
    pixel_x_dimension = -1;
    pixel_y_dimension = -1;
    exposure_program = -1;
    metering_mode = -1;
    light_source = -1;
    flash = -1;
    focal_plane_resolution_unit = -1;
    sensing_method = -1;
    file_source = -1;
    scene_type = -1;
    // Zero can stand for "none" because a TIFF file begins with its header, so no IFD lies at
    // offset 0.
    interoperability_ifd = 0;
    maker_note.clear();
    user_comment.clear();
    related_sound_file.clear();
    date_time_original.clear();
    date_time_digitized.clear();
    sub_sec_time.clear();
    sub_sec_time_original.clear();
    sub_sec_time_digitized.clear();
    exposure_time = kUnsetRational;
    f_number = kUnsetRational;
    spectral_sensitivity.clear();
    iso_speed_ratings.clear();
    oecf.clear();
    // A signed field can hold negative values, so its mark is a far negative number; being whole,
    // it is stored exactly as -99999/1.
    shutter_speed_value = RstSRational(-99999.0);
    aperture_value = kUnsetRational;
    brightness_value = RstSRational(-99999.0);
    exposure_bias_value = RstSRational(-99999.0);
    max_aperture_value = kUnsetRational;
    subject_distance = kUnsetDistance;
    focal_length = kUnsetRational;
    flash_energy = kUnsetRational;
    spatial_frequency_response.clear();
    focal_plane_x_resolution = kUnsetRational;
    focal_plane_y_resolution = kUnsetRational;
    exposure_index = kUnsetRational;
    cfa_pattern.clear();
    compressed_bits_per_pixel = kUnsetRational;
}

// The base call comes first and covers the inherited fields; the rest are those this record adds.
void RstExif22PrivateTags::set_unset() {
    RstExif21PrivateTags::set_unset();
    custom_rendered = -1;
    exposure_mode = -1;
    white_balance = -1;
    // This mark has no row in finish(), so an absent focal length is still 0xFFFF after reading.
    focal_length_in_35mm_film = 0xFFFF;
    scene_capture_type = -1;
    gain_control = -1;
    contrast = -1;
    saturation = -1;
    sharpness = -1;
    subject_distance_range = -1;
    image_unique_id.clear();
    subject_area.clear();
    digital_zoom_ratio = kUnsetRational;
    device_setting_description.clear();
    // Unlike the other rationals, an absent gamma is 0/1, so a test against the 4294967295/1 pair
    // does not find it.
    gamma = RstRational(0, 1);
    exif_version = kVersion0220;
}

// Replaces the marks still standing with the defaults in the table. Fields without a row, such as
// flash, exposure_mode and white_balance, keep their marks, so callers can still tell that those
// were absent. A second run changes nothing, because no default equals its own mark.
void RstExif22PrivateTags::finish() {
    struct Default {
        // A pointer to member lets one loop serve fields of both records; those inherited from the
        // base convert to this type implicitly.
        int32_t RstExif22PrivateTags::*field;
        int32_t unset;
        int32_t after;
    };
    // Absent rationals keep their unset pairs, which is what Exif gives them.
    static const Default kDefaults[] = {
        {&RstExif22PrivateTags::color_space, 0xFF00, 1},
        {&RstExif22PrivateTags::exposure_program, -1, 0},
        {&RstExif22PrivateTags::metering_mode, -1, 0},
        {&RstExif22PrivateTags::light_source, -1, 0},
        {&RstExif22PrivateTags::focal_plane_resolution_unit, -1, 2},
        {&RstExif22PrivateTags::file_source, -1, 3},
        {&RstExif22PrivateTags::scene_type, -1, 1},
        {&RstExif22PrivateTags::custom_rendered, -1, 0},
        {&RstExif22PrivateTags::scene_capture_type, -1, 0},
        {&RstExif22PrivateTags::contrast, -1, 0},
        {&RstExif22PrivateTags::saturation, -1, 0},
        {&RstExif22PrivateTags::sharpness, -1, 0},
    };
    for (const Default& d : kDefaults) {
        // A value read from the file stays unless it equals the mark: color_space 0xFF00 becomes
        // 1, while 2 is left alone.
        if (this->*d.field == d.unset) {
            this->*d.field = d.after;
        }
    }
}

// ---------------------------------------------------------------------------
// The interpreter

namespace {

namespace b = rst_tiff_type_bits;
namespace st = rst_tiff_store;
using E = RstExif22PrivateTags;

// A signed rational keeps the bits of both words.
template <auto Field>
void srational(E& record, const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    // The pair is read as unsigned words and each is then cast to int32_t, which keeps the bits:
    // 4294967295 over 2 becomes -1/2. When the read fails the field is not touched and keeps its
    // mark.
    RstRational r;
    if (entry.read_value(stream, r)) {
        record.*Field = RstSRational(int32_t(r.numerator), int32_t(r.denominator));
    }
}

// Third-column types for the rows whose second column is kUndefined, so the same substitutes apply
// to each of those tags.
constexpr uint16_t kUndefinedTolerated = b::kByte | b::kASCII | b::kShort | b::kLong;

// clang-format off
const RstTIFFTagRow<E> kRows[] = {
    {kExifExposureTime,               b::kRational,            b::kSRational,       st::rational<&E::exposure_time, E>},
    {kExifFNumber,                    b::kRational,            b::kSRational,       st::rational<&E::f_number, E>},
    {kExifExposureProgram,            b::kShort,               b::kLong,            st::first<&E::exposure_program, E>},
    {kExifSpectralSensitivity,        b::kText,                b::kTextTolerated,   st::values<&E::spectral_sensitivity, E>},
    {kExifISOSpeedRatings,            b::kShort,               b::kLong,            st::values<&E::iso_speed_ratings, E>},
    {kExifOECF,                       b::kUndefined,           kUndefinedTolerated, st::values<&E::oecf, E>},
    {kExifVersion,                    b::kUndefined,           kUndefinedTolerated, st::values<&E::exif_version, E>},
    {kExifDateTimeOriginal,           b::kText,                b::kTextTolerated,   st::values<&E::date_time_original, E>},
    {kExifDateTimeDigitized,          b::kText,                b::kTextTolerated,   st::values<&E::date_time_digitized, E>},
    {kExifComponentsConfiguration,    b::kUndefined,           kUndefinedTolerated, st::values<&E::components_configuration, E>},
    {kExifCompressedBitsPerPixel,     b::kRational,            b::kSRational,       st::rational<&E::compressed_bits_per_pixel, E>},
    {kExifShutterSpeedValue,          b::kSRational,           b::kRational,        srational<&E::shutter_speed_value>},
    {kExifApertureValue,              b::kRational,            b::kSRational,       st::rational<&E::aperture_value, E>},
    {kExifBrightnessValue,            b::kSRational,           b::kRational,        srational<&E::brightness_value>},
    {kExifExposureBiasValue,          b::kSRational,           b::kRational,        srational<&E::exposure_bias_value>},
    {kExifMaxApertureValue,           b::kRational,            b::kSRational,       st::rational<&E::max_aperture_value, E>},
    {kExifSubjectDistance,            b::kRational,            b::kSRational,       st::rational<&E::subject_distance, E>},
    {kExifMeteringMode,               b::kShort,               b::kLong,            st::first<&E::metering_mode, E>},
    {kExifLightSource,                b::kShort,               b::kLong,            st::first<&E::light_source, E>},
    {kExifFlash,                      b::kShort,               b::kLong,            st::first<&E::flash, E>},
    {kExifFocalLength,                b::kRational,            b::kSRational,       st::rational<&E::focal_length, E>},
    {kExifSubjectArea,                b::kShort,               b::kLong,            st::values<&E::subject_area, E>},
    {kExifMakerNote,                  b::kUndefined,           kUndefinedTolerated, st::values<&E::maker_note, E>},
    {kExifUserComment,                b::kUndefined,           kUndefinedTolerated, st::values<&E::user_comment, E>},
    {kExifSubSecTime,                 b::kText,                b::kTextTolerated,   st::values<&E::sub_sec_time, E>},
    {kExifSubSecTimeOriginal,         b::kText,                b::kTextTolerated,   st::values<&E::sub_sec_time_original, E>},
    {kExifSubSecTimeDigitized,        b::kText,                b::kTextTolerated,   st::values<&E::sub_sec_time_digitized, E>},
    {kExifFlashpixVersion,            b::kUndefined,           kUndefinedTolerated, st::values<&E::flashpix_version, E>},
    {kExifColorSpace,                 b::kShort,               b::kLong,            st::first<&E::color_space, E>},
    {kExifPixelXDimension,            b::kShort | b::kLong,    0,                   st::first<&E::pixel_x_dimension, E>},
    {kExifPixelYDimension,            b::kShort | b::kLong,    0,                   st::first<&E::pixel_y_dimension, E>},
    {kExifRelatedSoundFile,           b::kText,                b::kTextTolerated,   st::values<&E::related_sound_file, E>},
    {kExifInteroperabilityIFD,        b::kLong,                b::kShort,           st::first<&E::interoperability_ifd, E>},
    {kExifFlashEnergy,                b::kRational,            b::kSRational,       st::rational<&E::flash_energy, E>},
    {kExifSpatialFrequencyResponse,   b::kUndefined,           kUndefinedTolerated, st::values<&E::spatial_frequency_response, E>},
    {kExifFocalPlaneXResolution,      b::kRational,            b::kSRational,       st::rational<&E::focal_plane_x_resolution, E>},
    {kExifFocalPlaneYResolution,      b::kRational,            b::kSRational,       st::rational<&E::focal_plane_y_resolution, E>},
    {kExifFocalPlaneResolutionUnit,   b::kShort,               b::kLong,            st::first<&E::focal_plane_resolution_unit, E>},
    {kExifSubjectLocation,            b::kShort,               b::kLong,            st::values<&E::subject_location, E>},
    {kExifExposureIndex,              b::kRational,            b::kSRational,       st::rational<&E::exposure_index, E>},
    {kExifSensingMethod,              b::kShort,               b::kLong,            st::first<&E::sensing_method, E>},
    {kExifFileSource,                 b::kUndefined,           kUndefinedTolerated, st::first<&E::file_source, E>},
    {kExifSceneType,                  b::kUndefined,           kUndefinedTolerated, st::first<&E::scene_type, E>},
    {kExifCFAPattern,                 b::kUndefined,           kUndefinedTolerated, st::values<&E::cfa_pattern, E>},
    {kExifCustomRendered,             b::kShort,               b::kLong,            st::first<&E::custom_rendered, E>},
    {kExifExposureMode,               b::kShort,               b::kLong,            st::first<&E::exposure_mode, E>},
    {kExifWhiteBalance,               b::kShort,               b::kLong,            st::first<&E::white_balance, E>},
    {kExifDigitalZoomRatio,           b::kRational,            b::kSRational,       st::rational<&E::digital_zoom_ratio, E>},
    {kExifFocalLengthIn35mmFilm,      b::kShort,               b::kLong,            st::first<&E::focal_length_in_35mm_film, E>},
    {kExifSceneCaptureType,           b::kShort,               b::kLong,            st::first<&E::scene_capture_type, E>},
    {kExifGainControl,                b::kShort,               b::kLong,            st::first<&E::gain_control, E>},
    {kExifContrast,                   b::kShort,               b::kLong,            st::first<&E::contrast, E>},
    {kExifSaturation,                 b::kShort,               b::kLong,            st::first<&E::saturation, E>},
    {kExifSharpness,                  b::kShort,               b::kLong,            st::first<&E::sharpness, E>},
    {kExifDeviceSettingDescription,   b::kUndefined,           kUndefinedTolerated, st::values<&E::device_setting_description, E>},
    {kExifSubjectDistanceRange,       b::kShort,               b::kLong,            st::first<&E::subject_distance_range, E>},
    {kExifImageUniqueID,              b::kText,                b::kTextTolerated,   st::values<&E::image_unique_id, E>},
    {kExifGamma,                      b::kRational,            b::kSRational,       st::rational<&E::gamma, E>},
};
// clang-format on

} // namespace

// The span views the static table without copying it, so it stays valid for the life of the
// program. Supporting another tag takes a row there and a field whose mark set_unset() writes.
std::span<const RstTIFFTagRow<RstExif22PrivateTags>> RstExifPrivateTagsReader::tag_rows() {
    return kRows;
}

// The row's store function writes straight into *record_, so the record must outlive the reading.
// The result is that of the table lookup, passed on unchanged.
bool RstExifPrivateTagsReader::take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    return take_from_table(tag_rows(), *record_, entry, stream);
}

// Never rejects the record: the result is true at each level, and the stream is not read.
bool RstExifPrivateTagsReader::validate(int8_t level, DataInput&) {
    // At level none the defaults are skipped and the record shows the bare marks, which lets a
    // caller tell an absent tag from one that holds the default.
    if (level != kRstTIFFLevelNone) {
        record_->finish();
    }
    return true;
}
