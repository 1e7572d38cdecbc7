/*
 * Builds the field records for TIFF pages, mixed-raster-content pages and their layer stripes. The
 * base constructor checks resolutions and encode type and fills in the common fields, then the
 * derived ones add subfile type and ImageLayer. A refusal shows only as a reported status: the
 * object still exists, partly filled, and a derived body runs on after the base has refused. The
 * two free helpers turn JPEG sampling codes and fractional numbers into TIFF field values.
 */
#include "imaging/tiff/write_tiff_option.h"

#include <cmath>
#include <new>

#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/tiff_codings.h"

using namespace rst_tiff;

namespace {

// Cloning keeps the new option independent of the caller's object; null stays null and means no
// coding option.
RstCountedPtr<RstCodingOption> clone_of(const RstCodingOption* option) {
    return RstCountedPtr<RstCodingOption>(option ? option->clone() : nullptr);
}

bool writable_encode_type(int type) {
    const RstTIFFCoding* coding = rst_tiff_coding_for_encode_type(type);
    return coding && coding->writable;
}

} // namespace

// For an unknown code the outputs are left unassigned, so read them only after true.
bool rst_tiff_sub_sampling(uint32_t sampling, uint16_t& horizontal, uint16_t& vertical) {
    switch (sampling) {
    case 0x11101110:
        horizontal = 1, vertical = 1;
        return true;
    case 0x12201110:
        horizontal = 2, vertical = 1;
        return true;
    case 0x12201220:
        horizontal = 2, vertical = 2;
        return true;
    case 0x14401110:
        horizontal = 4, vertical = 1;
        return true;
    default:
        return false;
    }
}

RstWriteTIFFOption::RstWriteTIFFOption(uint32_t x_dpi, uint32_t y_dpi, int encode_type,
                                       uint32_t rows_per_strip, const RstCodingOption* option) {
    RstCountedPtr<RstCodingOption> clone = clone_of(option);
    if (x_dpi == 0 || y_dpi == 0 || (option && option->kind() != encode_type) ||
        !writable_encode_type(encode_type)) {
        rst_report(RST_E_INVALID, "RstWriteTIFFOption::RstWriteTIFFOption()");
        return;
    }
    x_resolution = RstRational(x_dpi, 1);
    y_resolution = RstRational(y_dpi, 1);
    rows_per_strip_value = rows_per_strip;
    set_encode_type(encode_type);
    encode_option_ = clone;
    // JPEG strips carry their chroma sampling in YCbCrSubSampling; the JPEG
    // writer's option tells which.
    auto* jpeg = dynamic_cast<const RstEncodeJPEGOption*>(option);
    // Runs after set_encode_type() because it reads compression. The pair is set up as 1, 1 and
    // keeps that when the sampling code is unknown; 0x12201220 makes it 2, 2.
    if (compression == kCompressionOJPEG || jpeg) {
        ycbcr_sub_sampling.resize(2, 1);
    }
    uint16_t horizontal, vertical;
    if (jpeg && rst_tiff_sub_sampling(jpeg->sampling, horizontal, vertical)) {
        ycbcr_sub_sampling[0] = horizontal;
        ycbcr_sub_sampling[1] = vertical;
    }
}

RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(int mode, uint32_t x_dpi, uint32_t y_dpi,
                                             uint32_t rows_per_strip, const RstCodingOption* mask,
                                             const RstCodingOption* background,
                                             const RstCodingOption* foreground,
                                             int background_reduction, int foreground_reduction)
    : RstWriteTIFFOption(x_dpi, y_dpi, mask ? mask->kind() : 0, rows_per_strip, mask) {
    this->mode = mode;
    this->background_reduction = background_reduction;
    this->foreground_reduction = foreground_reduction;
    background_option = clone_of(background);
    foreground_option = clone_of(foreground);
    // A null layer option is accepted; one that is given must be JPEG or uncompressed.
    auto layer_ok = [](const RstCodingOption* o) {
        return !o || o->kind() == RST_ENCODE_JPEG || o->kind() == RST_ENCODE_NONE;
    };
    auto reduction_ok = [](int r) { return r == 1 || r == 2 || r == 4 || r == 8; };
    if (!layer_ok(foreground) || !layer_ok(background) || !reduction_ok(background_reduction) ||
        !reduction_ok(foreground_reduction)) {
        rst_report(RST_E_INVALID, "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()");
        return;
    }
    new_subfile_type = kSubfileMRC | kSubfilePage;
    image_layer.resize(2, 0);
    if (image_layer.size() != 2) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()");
        return;
    }
    image_layer[0] = 2;
}

RstWriteTIFFMRCOption::RstWriteTIFFMRCOption(const RstWriteTIFFOption& fields)
    : RstWriteTIFFOption(fields) {
    // The base copy shares the source's coding option; this drops only the copy's reference. The
    // layer options start out null.
    encode_option_.reset();
}

RstWriteTIFFMRCOption rst_default_write_tiff_mrc_option() {
    // Null mask means encode type 0, and 0 rows per strip means a single strip.
    return RstWriteTIFFMRCOption(1, 200, 200, 0, nullptr, nullptr, nullptr, 1, 1);
}

RstWriteTIFFMRCChildOption::RstWriteTIFFMRCChildOption(uint32_t x_dpi, uint32_t y_dpi,
                                                       const RstCodingOption* option)
    : RstWriteTIFFOption(x_dpi, y_dpi, option ? option->kind() : 0, 0, option) {
    new_subfile_type = kSubfileMRC;
    // Both values stay 0 here; the code that numbers the stripes sets layer and stripe index.
    image_layer.resize(2, 0);
    if (image_layer.size() != 2) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFMRCChildOption::RstWriteTIFFMRCChildOption()");
    }
}

RstRational rst_rational_from_double(double x) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(x >= 0.0) || x >= 2147483648.0) {
        rst_report(RST_E_INVALID, "RstRational::RstRational()");
        return RstRational(0, 1);
    }
    uint32_t c = uint32_t(x);
    if (double(c) == x) {
        return RstRational(c, 1);
    }
    uint32_t i = c;
    int f = 1;
    if (i > 1) {
        int exponent = 0;
        // Finds the smallest exponent with 2^exponent >= i: 4 gives 2, 5 gives 3.
        while ((uint64_t(1) << exponent) < i) {
            ++exponent;
        }
        f = exponent + 1; // ceil(log2 i) + 1, exact for powers of two
    }
    // The largest power of two that is sure to keep the numerator within 32 bits. For 2.5, i is 2
    // and f is 2, so 2684354560 / 2^30 reduces to 5/2. Above 2^30 the denominator is 1 and the
    // fraction is cut off.
    uint64_t denominator = uint64_t(1) << (32 - f);
    RstRational r(uint32_t(uint64_t(x * double(denominator))), uint32_t(denominator));
    // Values below 2^-31 truncate to zero and come back as 0/1.
    if (r.numerator == 0) {
        return RstRational(0, 1);
    }
    r.reduce();
    return r;
}
