// The validation of a TIFF 6.0 page record and its consistency check. Every
// step that finds the file contradicting itself sets the record's status
// (negative up to level 1, a warning above), reports it, and repairs the
// record so that a lenient read still gives a usable page.
#include <algorithm>
#include <new>

#include "imaging/core/status.h"
#include "imaging/tiff/tiff6_ifd_reader.h"

using namespace rst_tiff;

namespace {

constexpr const char kValidate[] = "RstTIFFIFDToTIFF6Header::validate_consistency()";
constexpr const char kCheck[] = "RstTIFF6IFDReader::check_and_modify()";

// TIFF gives SamplesPerPixel as a SHORT; a LONG above that range is no
// page any reader could size.
constexpr uint32_t kMaxSamples = 0xFFFF;

bool is_ccitt(uint32_t compression) {
    return compression == kCompressionCCITTRLE || compression == kCompressionCCITTT4 ||
           compression == kCompressionCCITTT6;
}

// Fax data is bilevel: its runs read as 0 and 1 bits, which either
// bilevel interpretation names (white or black as 0), and the page is read
// as the file says. Any other interpretation cannot describe it.
bool bilevel_photometric(const RstTIFF6Header& r) {
    return r.photometric_interpretation == kPhotometricWhiteIsZero ||
           r.photometric_interpretation == kPhotometricBlackIsZero;
}

} // namespace

bool RstTIFF6IFDReader::validate_consistency(int8_t level, DataInput& stream) {
    if (level == kRstTIFFLevelNone) {
        return true;
    }
    RstTIFF6Header& r = *record_;
    switch (ifd_->state) {
    case RstReadTIFFImageFileDirectory::STATE_INPUT_FAILED:
    case RstReadTIFFImageFileDirectory::STATE_NO_MEMORY:
    case RstReadTIFFImageFileDirectory::STATE_BROKEN:
        r.status = ifd_->state == RstReadTIFFImageFileDirectory::STATE_INPUT_FAILED ? RST_E_IO
                   : ifd_->state == RstReadTIFFImageFileDirectory::STATE_NO_MEMORY  ? RST_E_NOMEM
                                                                                    : RST_E_BROKEN;
        if (report_errors()) {
            rst_report(r.status, kValidate);
        }
        return false;
    case RstReadTIFFImageFileDirectory::STATE_OUTSIDE:
        r.status = RST_WARN_TOLERATED;
        if (report_errors()) {
            rst_report(r.status, kValidate);
        }
        break;
    default:
        break;
    }
    uint32_t rows = r.rows_per_strip();
    if ((rows == 0 || rows == 0xFFFFFFFFu) && r.strip_offsets.size() == 1) {
        r.rows_per_strip_value = r.image_length;
    }
    if (r.bits_per_sample.empty()) {
        try {
            r.bits_per_sample.assign(1, 1);
        } catch (const std::bad_alloc&) {
            r.status = RST_E_NOMEM;
            rst_report(r.status, kValidate);
            return false;
        }
    }
    if (level == kRstTIFFLevelDefaults) {
        return true;
    }
    if (level > kRstTIFFLevelLenient && !create_nested_info(level, stream)) {
        return false;
    }
    return check_and_modify(level, stream);
}

namespace {

// One page record under the check: the nested JPEG stream's header when
// there is one, the level, and how a step that finds a contradiction sets
// and reports the status (a later step replaces an earlier one's).
struct PageCheck {
    RstTIFF6Header& r;
    const RstTIFFIFDReader::NestedInfo* n;
    int8_t level;

    void set(int code, const char* text) const {
        r.status = code;
        rst_report(code, text);
    }
    // The code as a failure up to level 1, as a warning above.
    int leveled(int code) const { return rst_tiff_level_code(level, code); }
};

// 2. The photometric interpretation: the nested stream's, or for fax data
// one of the two bilevel ones.
void check_photometric(const PageCheck& c) {
    static const char kPhotometric[] = "RstTIFF6IFDReader::check_and_modify() - "
                                       "photometric_interpretation conflicts with the nested "
                                       "image's one.";
    RstTIFF6Header& r = c.r;
    if (c.n && c.n->color_type) {
        uint32_t pi = rst_tiff_photometric(*c.n);
        if (r.photometric_interpretation != pi) {
            c.set(c.leveled(RST_WARN_TIFF_PHOTOMETRIC), kPhotometric);
            r.photometric_interpretation = pi;
        }
    } else if (!c.n && is_ccitt(r.compression) && !bilevel_photometric(r)) {
        c.set(c.leveled(RST_WARN_TIFF_PHOTOMETRIC), kPhotometric);
        r.photometric_interpretation = kPhotometricWhiteIsZero;
    }
}

// 3. and 4. The resolution: the nested stream's, or a warning where there
// is none.
void check_resolution(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    auto resolution = [&](uint32_t nested_dpi, uint32_t own_dpi, RstRational& field,
                          const char* conflict, const char* missing) {
        if (c.n && nested_dpi > 0) {
            if (nested_dpi != own_dpi) {
                c.set(own_dpi != 0 ? RST_WARN_TIFF_RESOLUTION : RST_WARN_TIFF_NO_RESOLUTION,
                      conflict);
                field = RstRational(nested_dpi, 1);
                r.resolution_unit = kResolutionUnitInch;
            }
        } else if (field.numerator == 0) {
            c.set(c.leveled(RST_WARN_TIFF_NO_RESOLUTION), missing);
        }
    };
    resolution(c.n ? c.n->x_dpi : 0, r.x_dpi(), r.x_resolution,
               "RstTIFF6IFDReader::check_and_modify() - x_resolution conflicts with the nested "
               "image's one.",
               "RstTIFF6IFDReader::check_and_modify() - no x_resolution.");
    resolution(c.n ? c.n->y_dpi : 0, r.y_dpi(), r.y_resolution,
               "RstTIFF6IFDReader::check_and_modify() - y_resolution doesn't exist or conflicts "
               "with the nested image's one.",
               "RstTIFF6IFDReader::check_and_modify() - no y_resolution.");
}

// 5. The size: the nested stream's, or a report of a missing one.
void check_size(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    if (c.n && r.tile_offsets.size() <= 1) {
        if (r.image_width != uint32_t(c.n->width)) {
            c.set(r.image_width != 0 ? RST_WARN_TIFF_WIDTH : RST_WARN_TIFF_NO_WIDTH,
                  "RstTIFF6IFDReader::check_and_modify() - width doesn't exist or conflicts with "
                  "the nested image's one.");
            r.image_width = uint32_t(c.n->width);
        }
        if (r.strip_offsets.size() == 1 && r.image_length != uint32_t(c.n->height)) {
            c.set(r.image_length != 0 ? RST_WARN_TIFF_LENGTH : RST_WARN_TIFF_NO_LENGTH,
                  "RstTIFF6IFDReader::check_and_modify() - height doesn't exist or conflicts "
                  "with the nested image's one.");
            r.image_length = uint32_t(c.n->height);
            r.rows_per_strip_value = r.image_length;
        }
        return;
    }
    if (r.image_width == 0) {
        rst_report(RST_E_NO_WIDTH, kCheck);
    }
    if (r.image_length == 0) {
        rst_report(RST_E_NO_LENGTH, kCheck);
    }
}

// 6. and 7. The samples per pixel the colour needs, and one BitsPerSample
// value per sample; false when the record cannot be mended.
bool check_samples(const PageCheck& c) {
    static const char kSamplesNested[] = "RstTIFF6IFDReader::check_and_modify() - "
                                         "samples_per_pixel doesn't exist or conflicts with the "
                                         "nested image's one.";
    static const char kSamples[] = "RstTIFF6IFDReader::check_and_modify() - samples_per_pixel "
                                   "doesn't exist or conflicts with photometric_interpretation.";
    RstTIFF6Header& r = c.r;
    if (c.n) {
        if (r.samples_per_pixel != uint32_t(c.n->samples)) {
            c.set(r.samples_per_pixel != 0 ? RST_WARN_TIFF_SAMPLES : RST_WARN_TIFF_NO_SAMPLES,
                  kSamplesNested);
            r.samples_per_pixel = uint32_t(c.n->samples);
        }
    } else if (const RstColorType* type = r.rst_color_type()) {
        uint32_t needed = r.photometric_interpretation == kPhotometricPalette
                              ? 1u
                              : uint32_t(std::max(type->channels(), 0));
        bool gray = type->is_gray() || type->is_gray_reverse();
        if (r.samples_per_pixel < needed ||
            (r.samples_per_pixel > needed && gray && r.bits_per_sample[0] == 1)) {
            c.set(c.leveled(RST_WARN_TIFF_SAMPLES), kSamples);
            r.samples_per_pixel = needed;
        }
    }

    if (r.bits_per_sample.size() == r.samples_per_pixel) {
        return true;
    }
    if (r.samples_per_pixel > kMaxSamples) {
        c.set(RST_E_BROKEN, kCheck);
        return false;
    }
    c.set(c.leveled(RST_WARN_TIFF_SAMPLES),
          "RstTIFF6IFDReader::check_and_modify() - bits_per_sample doesn't exist "
          "or conflicts with samples_per_pixel.");
    uint16_t last = r.bits_per_sample.back();
    try {
        r.bits_per_sample.resize(r.samples_per_pixel, last);
    } catch (const std::bad_alloc&) {
        c.set(RST_E_NOMEM, kCheck);
        return false;
    }
    if (r.bits_per_sample.empty()) {
        // No samples at all: keep the one value the conversions read.
        r.bits_per_sample.assign(1, last);
    }
    return true;
}

// 8. The bit depth: the nested stream's, or one bit for bilevel codings.
void check_bit_depth(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    if (c.n) {
        if (r.bits_per_sample[0] != uint32_t(c.n->bits)) {
            c.set(RST_WARN_TIFF_SAMPLES,
                  "RstTIFF6IFDReader::check_and_modify() - bits_per_sample conflicts with "
                  "the nested image's one.");
            std::fill(r.bits_per_sample.begin(), r.bits_per_sample.end(), uint16_t(c.n->bits));
        }
    } else if (r.bits_per_sample[0] != 1 &&
               (is_ccitt(r.compression) || r.compression == kCompressionJBIGT85)) {
        c.set(c.leveled(RST_WARN_TIFF_SAMPLES),
              "RstTIFF6IFDReader::check_and_modify() - bits_per_sample conflicts with "
              "compression.");
        r.bits_per_sample[0] = 1;
    }
}

// 9. and 10. The strip layout: rows per strip within the image, one plane
// where there is nothing to separate.
void check_strip_layout(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    if (r.rows_per_strip() > r.image_length ||
        (r.strip_offsets.size() == 1 && r.rows_per_strip() != r.image_length)) {
        c.set(c.leveled(RST_WARN_TOLERATED),
              "RstTIFF6IFDReader::check_and_modify() - rows_per_strip conflicts "
              "with image_length.");
        r.rows_per_strip_value = r.image_length;
    }
    if (r.planar_configuration != kPlanarContiguous && (c.n || r.samples_per_pixel == 1)) {
        c.set(c.leveled(RST_WARN_TOLERATED),
              "RstTIFF6IFDReader::check_and_modify() - planar_configuration "
              "conflicts with other attributes.");
        r.planar_configuration = kPlanarContiguous;
    }
}

// 11. The interchange format of an old-style JPEG page against its first
// strip.
void check_interchange_format(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    if (r.compression != kCompressionOJPEG || r.strip_byte_counts.empty() ||
        r.strip_offsets.empty() || r.jpeg_interchange_format == 0) {
        return;
    }
    const uint64_t f = r.jpeg_interchange_format;
    const uint64_t l = r.jpeg_interchange_format_length;
    const uint64_t s = r.strip_offsets[0];
    if (s < f || s > f + l) {
        r.jpeg_separate_strips = true;
        c.set(RST_WARN_TOLERATED,
              "RstTIFF6IFDReader::check_and_modify() - jpeg_interchange_format_length is "
              "too small or something wrong.");
    } else if (f + l == s) {
        c.set(c.leveled(RST_WARN_TOLERATED), "RstTIFF6IFDReader::check_and_modify() - "
                                             "jpeg_interchange_format_length is too small.");
        r.jpeg_interchange_format_length += r.strip_byte_counts[0];
    }
}

// 12. One byte count per strip; false when they cannot be held.
bool check_byte_counts(const PageCheck& c) {
    RstTIFF6Header& r = c.r;
    const size_t strips = r.strip_offsets.size();
    if (r.strip_byte_counts.size() == strips) {
        return true;
    }
    c.set(RST_WARN_TOLERATED, "RstTIFF6IFDReader::check_and_modify() - invalid strip_byte_counts.");
    try {
        r.strip_byte_counts.resize(strips, 0);
    } catch (const std::bad_alloc&) {
        c.set(RST_E_NOMEM, kCheck);
        return false;
    }
    return true;
}

// 13. The subsampling of a YCbCr page that names none: none where an
// uncompressed first strip holds full rows, else TIFF's default (2, 2).
void default_ycbcr_subsampling(RstTIFF6Header& r) {
    if (!r.ycbcr_sub_sampling.empty() || r.photometric_interpretation != kPhotometricYCbCr) {
        return;
    }
    if (r.compression == kCompressionNone && !r.strip_byte_counts.empty() &&
        uint64_t(r.strip_byte_counts[0]) ==
            uint64_t(r.bytes_per_row()) * uint64_t(r.rows_per_strip())) {
        r.ycbcr_sub_sampling = {1, 1};
    }
    if (r.ycbcr_sub_sampling.empty()) {
        r.ycbcr_sub_sampling = {2, 2};
    }
}

} // namespace

bool RstTIFF6IFDReader::check_and_modify(int8_t level, DataInput&) {
    RstTIFF6Header& r = *record_;
    const PageCheck c{r, nested_info.get(), level};

    // 1. Strips. A tiled page has none: it is described as far as its
    // fields go (the page readers refuse its tiles).
    const bool tiled = r.is_tiled() && !r.tile_offsets.empty();
    if (r.strip_offsets.empty() && !tiled) {
        c.set(RST_E_BROKEN, "RstTIFF6IFDReader::check_and_modify() - strip_offsets doesn't exist.");
        return false;
    }
    check_photometric(c);
    check_resolution(c);
    check_size(c);
    if (!check_samples(c)) {
        return false;
    }
    check_bit_depth(c);
    check_strip_layout(c);
    check_interchange_format(c);
    if (!check_byte_counts(c)) {
        return false;
    }
    default_ycbcr_subsampling(r);
    return r.status > 0;
}
