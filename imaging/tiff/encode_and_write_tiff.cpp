#include "imaging/tiff/encode_and_write_tiff.h"

#include <new>

#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/tiff/tiff_codings.h"

using namespace rst_tiff;

namespace {

// The row of a Compression whose strips are coded from lines here, or null.
const RstTIFFCoding* coder_for(uint32_t compression) {
    const RstTIFFCoding* coding = rst_tiff_coding(compression);
    return coding && (coding->make || coding->write) ? coding : nullptr;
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
    RstRoot* source = input;
    bool t43 = option->compression == kCompressionJBIGT43;
    if (coder->bilevel_only && h.color_type && h.color_type->is_gray()) {
        source = RstReverseGray::create(input, rst_color_type_gray_reverse());
    } else if (t43 && h.color_type && h.color_type->is_gray_reverse()) {
        source = RstReverseGray::create(input, rst_color_type_gray());
    } else if (t43 && h.color_type == rst_color_type_gray()) {
        // T.43 carries gray as L*.
        source = RstTransformColorTo::create(input, rst_color_type_lstar());
    }
    if (!source) {
        return nullptr;
    }
    RstHeader adapted(*source);
    RstWriteTIFFOption page(200, 200, 0, 0);
    RstEncodeAndWriteTIFF* made = nullptr;
    if (RstWriteTIFF::page_option(option, adapted, true, page)) {
        RstInputGuard inner(source);
        made =
            rst_create_end(new (std::nothrow) RstEncodeAndWriteTIFF(source, manager, page), inner);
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
    const RstTIFFCoding* coder = coder_for(page_.compression);
    if (!coder) {
        rst_report(RST_E_OPTION, "RstEncodeAndWriteTIFF::create_encoder()");
        return nullptr;
    }
    // On failure the piece goes back to the page writer, which ends it.
    RstInputGuard keep(piece);
    bool reversed = page_.fill_order == kFillOrderLowBitFirst;
    if (coder->write) {
        RstWrite* writer =
            coder->write(piece, strip_output(), coding_option().get(), reversed ? 1 : 0);
        if (writer) {
            keep.disarm();
        }
        return writer;
    }
    RstRoot* encoder = coder->make(piece, page_);
    if (!encoder) {
        return nullptr;
    }
    RstWrite* writer = RstWriteCode::create(encoder, strip_output(), reversed);
    if (!writer) {
        encoder->end();
        return nullptr;
    }
    keep.disarm();
    return writer;
}
