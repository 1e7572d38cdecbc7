#include "imaging/tiff/encode_and_write_tiff.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/jpeg_write_checks.h"
#include "imaging/tiff/tiff_codings.h"

using namespace rst_tiff;

namespace {

// The row of a Compression whose strips are coded from lines here, or null.
const RstTIFFCoding* coder_for(uint32_t compression) {
    const RstTIFFCoding* coding = rst_tiff_coding(compression);
    return coding && (coding->make || coding->write) ? coding : nullptr;
}

// The JPEG writer's own refusals of these lines and this option, made before
// the page's IFD is out rather than at its first strip: a page refused there
// would stand in the file without strips. Same codes and texts.
bool jpeg_codable(const RstHeader& h, const RstWriteTIFFOption& option) {
    if (!rst_jpeg_codable_option(
            rst_tiff_jpeg_strip_option(option, option.encode_option().get(), h))) {
        rst_report(RST_E_INVALID, "RstWriteJPEG::create()");
        return false;
    }
    if (!rst_jpeg_codable_header(h)) {
        rst_report(RST_E_HEADER, "RstPushWriteJPEG::create()");
        return false;
    }
    return true;
}

// Every JPEG strip but the last holds whole rows of blocks (8 lines times
// the vertical sampling): a reader that takes the strips' YCbCr as it stands
// (libtiff's raw read) fills whole rows of sampling units, and a strip that
// ends inside one leaves it no room. Rows asked otherwise are rounded up,
// with a warning; a page that fits one strip is left as asked.
void round_jpeg_strip_rows(RstWriteTIFFOption& option, const RstHeader& lines, uint16_t vertical) {
    const uint64_t unit = 8u * uint64_t(vertical);
    const uint64_t rows = option.rows_per_strip_value;
    if (rows == 0 || rows % unit == 0 || !option.strip_row_counts.empty() ||
        (lines.height > 0 && rows >= uint64_t(lines.height))) {
        return;
    }
    uint64_t rounded = (rows + unit - 1) / unit * unit;
    if (lines.height > 0 && rounded > uint64_t(lines.height)) {
        rounded = uint64_t(lines.height);
    }
    option.rows_per_strip_value = uint32_t(std::min<uint64_t>(rounded, UINT32_MAX));
    rst_report(RST_WARN_STRIP_LAYOUT, "RstEncodeAndWriteTIFF::create() - rows_per_strip rounded "
                                      "up to whole rows of JPEG blocks.");
}

// What the fields of a JPEG page say of its strips: RGB lines become YCbCr
// strips, three-component strips carry their chroma sampling in
// YCbCrSubSampling, whatever the caller preset there, and the strips hold
// whole rows of blocks.
void describe_jpeg_strips(const RstHeader& lines, RstWriteTIFFOption& option, RstHeader& fields) {
    if (rst_tiff_jpeg_codes_ycbcr(lines)) {
        fields.color_type = rst_color_type_ycbcr();
    }
    uint16_t horizontal = 1;
    uint16_t vertical = 1;
    if (lines.samples == 3) {
        uint32_t sampling =
            rst_tiff_jpeg_strip_option(option, option.encode_option().get(), lines).sampling;
        rst_tiff_sub_sampling(sampling, horizontal, vertical);
        option.ycbcr_sub_sampling = {horizontal, vertical};
    }
    round_jpeg_strip_rows(option, lines, vertical);
}

} // namespace

bool RstEncodeAndWriteTIFF::codes(uint32_t compression) {
    return coder_for(compression) != nullptr;
}

RstEncodeAndWriteTIFF* RstEncodeAndWriteTIFF::create(RstRoot* input,
                                                     RstWriteTIFFMultiPageManager* manager,
                                                     const RstWriteTIFFOption* option) {
    RstInputGuard guard(input);
    const char* text = "RstEncodeAndWriteTIFF::create()";
    if (!input || !manager || !manager->output() || manager->output()->fail() || !option) {
        rst_report(RST_E_INVALID, text);
        return nullptr;
    }
    if (!RstWriteTIFF::writes(option->compression)) {
        return nullptr;
    }
    const RstTIFFCoding* coder = coder_for(option->compression);
    if (!coder) {
        rst_report(RST_E_INVALID, text);
        return nullptr;
    }
    RstHeader h(*input);
    RstWriteTIFFOption check(*option);
    if ((h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
        (h.encoding_form == RST_ENCODE_RLE_BILEVEL && !coder->bilevel_only) || !check.accepts(h)) {
        rst_report(RST_E_HEADER, text);
        return nullptr;
    }
    bool jpeg = RstTIFFCompression(option->compression).is_jpeg();
    if (jpeg && !jpeg_codable(h, *option)) {
        return nullptr;
    }
    RstRoot* source = input;
    bool t43 = option->compression == kCompressionJBIGT43;
    bool reverse_gray_reverse = t43 || option->compression == kCompressionOJPEG;
    if (coder->bilevel_only && h.color_type && h.color_type->is_gray()) {
        source = RstReverseGray::create(input, rst_color_type_gray_reverse());
    } else if (reverse_gray_reverse && h.color_type && h.color_type->is_gray_reverse()) {
        source = RstReverseGray::create(input, rst_color_type_gray());
    } else if (t43 && h.color_type == rst_color_type_gray()) {
        // T.43 carries gray as L*.
        source = RstTransformColorTo::create(input, rst_color_type_lstar());
    }
    if (!source) {
        return nullptr;
    }
    RstHeader adapted(*source);
    RstHeader fields(adapted);
    RstWriteTIFFOption asked(*option);
    if (jpeg) {
        describe_jpeg_strips(adapted, asked, fields);
    }
    RstWriteTIFFOption page(200, 200, 0, 0);
    RstEncodeAndWriteTIFF* made = nullptr;
    if (RstWriteTIFF::page_option(&asked, fields, true, page)) {
        RstInputGuard inner(source);
        made = rst_create_end(
            new (std::nothrow) RstEncodeAndWriteTIFF(source, manager, page, &fields), inner);
    }
    if (!made) {
        if (source != input) {
            source->end();
        }
        return nullptr;
    }
    guard.disarm();
    return made;
}

RstWrite* RstEncodeAndWriteTIFF::make_part_writer(RstRoot* piece) {
    return create_encoder(piece, strip_output(), page_, coding_option().get());
}

RstWrite* RstEncodeAndWriteTIFF::create_encoder(RstRoot* piece, OutputStorage* strip,
                                                const RstWriteTIFFHeader& page,
                                                const RstCodingOption* option) {
    const RstTIFFCoding* coder = coder_for(page.compression);
    if (!coder) {
        rst_report(RST_E_OPTION, "RstEncodeAndWriteTIFF::create_encoder()");
        return nullptr;
    }
    // On failure the piece goes back to the page writer, which ends it.
    RstInputGuard keep(piece);
    bool reversed = page.fill_order == kFillOrderLowBitFirst;
    if (coder->write) {
        RstWrite* writer = coder->write(piece, strip, page, option, reversed ? 1 : 0);
        if (writer) {
            keep.disarm();
        }
        return writer;
    }
    RstRoot* encoder = coder->make(piece, page);
    if (!encoder) {
        return nullptr;
    }
    RstWrite* writer = RstWriteCode::create(encoder, strip, reversed);
    if (!writer) {
        encoder->end();
        return nullptr;
    }
    keep.disarm();
    return writer;
}
