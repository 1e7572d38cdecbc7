#include "imaging/tiff/encode_and_write_tiff.h"

#include <new>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/bilevel/write_jbig.h"
#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/packbits.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"

namespace {

// Vertical resolution in dots per inch, as MR's K needs it.
int y_dpi(const RstWriteTIFFHeader& page) {
    const RstRational& r = page.y_resolution;
    if (r.denominator == 0) {
        return 200;
    }
    double v = double(r.numerator) / double(r.denominator);
    if (page.resolution_unit == 2) {
        return int(v + 0.5);
    }
    if (page.resolution_unit == 3) {
        return int(v * 2.54 + 0.5);
    }
    return 200;
}

using EncoderMaker = RstRoot* (*)(RstRoot* piece, const RstWriteTIFFHeader& page);

RstRoot* make_mh_c2(RstRoot* piece, const RstWriteTIFFHeader&) {
    RstMHOption option(0, 0, 0, 0, 1);
    return RstEncodeMH::create(piece, &option);
}

RstRoot* make_t4(RstRoot* piece, const RstWriteTIFFHeader& page) {
    int align = (page.t4_options & 4) ? 1 : 0;
    if (page.t4_options & 1) {
        RstMROption option(1, 0, 0, align, y_dpi(page) <= 100 ? 2 : 4);
        return RstEncodeMR::create(piece, &option);
    }
    RstMHOption option(1, 0, 1, 0, align);
    return RstEncodeMH::create(piece, &option);
}

RstRoot* make_t6(RstRoot* piece, const RstWriteTIFFHeader&) {
    RstMMROption option(1, 0, 0);
    return RstEncodeMMR::create(piece, &option);
}

RstRoot* make_packbits(RstRoot* piece, const RstWriteTIFFHeader&) {
    return RstPackBits::create(piece);
}

// Coders that write their strip themselves (the JBIG writers) rather than
// deliver code lines for RstWriteCode.
using WriterMaker = RstWrite* (*)(RstRoot* piece, OutputStorage* strip,
                                  const RstCodingOption* option, int bit_reverse);

RstWrite* write_t85(RstRoot* piece, OutputStorage* strip, const RstCodingOption* option,
                    int bit_reverse) {
    auto* o = dynamic_cast<const RstEncodeJBIGT85Option*>(option);
    RstEncodeJBIGT85Option fallback = rst_default_jbig_t85_option();
    return RstWriteJBIGT85::create(piece, strip, o ? o : &fallback, bit_reverse);
}

RstWrite* write_t43(RstRoot* piece, OutputStorage* strip, const RstCodingOption* option,
                    int bit_reverse) {
    auto* o = dynamic_cast<const RstEncodeJBIGT43Option*>(option);
    RstEncodeJBIGT43Option fallback = rst_default_jbig_t43_option();
    return RstWriteJBIGT43::create(piece, strip, o ? o : &fallback, bit_reverse);
}

struct Coder {
    uint32_t compression;
    EncoderMaker make;
    bool bilevel; // takes 1-bit input only (reversed gray)
    WriterMaker write = nullptr;
};

const Coder kCoders[] = {
    {2, make_mh_c2, true},
    {3, make_t4, true},
    {4, make_t6, true},
    {9, nullptr, false, write_t85},
    {10, nullptr, false, write_t43},
    {32773, make_packbits, false},
};

const Coder* coder_for(uint32_t compression) {
    for (const Coder& c : kCoders) {
        if (c.compression == compression) {
            return &c;
        }
    }
    return nullptr;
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
    if (!input || !manager || !manager->output() || manager->output()->fail() || !option ||
        option->compression == 1 || !coder_for(option->compression)) {
        rst_report(RST_E_INVALID, text);
        return nullptr;
    }
    const Coder* coder = coder_for(option->compression);
    RstHeader h(*input);
    RstWriteTIFFOption check(*option);
    if ((h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
        (h.encoding_form == RST_ENCODE_RLE_BILEVEL && !coder->bilevel) || !check.accepts(h)) {
        rst_report(RST_E_HEADER, text);
        return nullptr;
    }
    RstRoot* source = input;
    if (coder->bilevel && h.color_type && h.color_type->is_gray()) {
        source = RstReverseGray::create(input, rst_color_type_gray_reverse());
    } else if (option->compression == 10 && h.color_type && h.color_type->is_gray_reverse()) {
        source = RstReverseGray::create(input, rst_color_type_gray());
    } else if (option->compression == 10 && h.color_type == rst_color_type_gray()) {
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
    const Coder* coder = coder_for(page_.compression);
    if (!coder) {
        rst_report(RST_E_OPTION, "RstEncodeAndWriteTIFF::create_encoder()");
        return nullptr;
    }
    // On failure the piece goes back to the page writer, which ends it.
    RstInputGuard keep(piece);
    if (coder->write) {
        RstWrite* writer = coder->write(piece, strip_output(), coding_option().get(),
                                        page_.fill_order == 2 ? 1 : 0);
        if (writer) {
            keep.disarm();
        }
        return writer;
    }
    RstRoot* encoder = coder->make(piece, page_);
    if (!encoder) {
        return nullptr;
    }
    RstWrite* writer = RstWriteCode::create(encoder, strip_output(), page_.fill_order == 2);
    if (!writer) {
        encoder->end();
        return nullptr;
    }
    keep.disarm();
    return writer;
}
