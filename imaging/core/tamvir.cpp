/*
 * Builds the instance that stands for a failed codec creation, and translates colour types and
 * encoding forms to the integers the codec records carry. A failed instance has its three function
 * pointers set to the failed_ functions below, so a caller can run the usual begin, line and end
 * on it and meet the status code on the way. The two colour lookups search one shared table in
 * opposite directions.
 */
#include "imaging/core/tamvir.h"

#include <cstdlib>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/header.h"
#include "imaging/core/status.h"

namespace {

int failed_begin(RstInstanceTamvir* instance, void*) {
    return instance ? instance->status : RST_E_INVALID;
}

int failed_line(RstInstanceTamvir* instance, void*) {
    return instance ? instance->status : RST_E_INVALID;
}

// Frees what rst_tamvir_instance_failed took from calloc. The 1 speaks for the release alone; the
// failure was already told by status.
int failed_end(RstInstanceTamvir* instance) {
    if (!instance) {
        return RST_E_INVALID;
    }
    std::free(instance);
    return 1;
}

// Keeps the getter and not its result, so no colour type is requested before a lookup runs.
struct ColorCode {
    const RstColorType* (*type)();
    int code;
};

const ColorCode color_codes[] = {
    {rst_color_type_rgb, 0x08},          {rst_color_type_icclab, 0x25},
    {rst_color_type_itulab, 0x27},       {rst_color_type_ycbcr, 0x28},
    {rst_color_type_lstar, 0x47},        {rst_color_type_gray, 0x48},
    {rst_color_type_gray_reverse, 0x49}, {rst_color_type_cmyk, 0x60},
};

} // namespace

RstInstanceTamvir* rst_tamvir_instance_failed(int code) {
    auto* instance = static_cast<RstInstanceTamvir*>(std::calloc(1, sizeof(RstInstanceTamvir)));
    if (!instance) {
        return nullptr;
    }
    instance->status = code;
    instance->begin = failed_begin;
    instance->line = failed_line;
    instance->end = failed_end;
    return instance;
}

int rst_tamvir_color_code(const RstColorType* type) {
    for (const ColorCode& c : color_codes) {
        // Types are compared by address. A null type matches no entry and ends at
        // RST_TAMVIR_NO_COLOR.
        if (type && type == c.type()) {
            return c.code;
        }
    }
    return RST_TAMVIR_NO_COLOR;
}

const RstColorType* rst_tamvir_color_type(int code) {
    for (const ColorCode& c : color_codes) {
        if (code == c.code) {
            return c.type();
        }
    }
    return rst_color_type_none();
}

int rst_tamvir_compression_flag(const RstHeader& header) {
    switch (header.encoding_form) {
    case RST_ENCODE_NONE:
        return 0;
    case RST_ENCODE_MH:
        return 0x8000;
    case RST_ENCODE_MR:
        return 0x10000;
    case RST_ENCODE_MMR:
        return 0x100;
    case RST_ENCODE_JPEG:
        return 0x20;
    case RST_ENCODE_JBIG_T85:
        return 0x20000;
    case RST_ENCODE_JBIG_T43:
        return 0x40000;
    case RST_ENCODE_SUNRAS:
        return 1;
    case RST_ENCODE_PACKBITS:
        return 0x10;
    case RST_ENCODE_GIF_LZW:
    // Both LZW forms share a flag, so the form cannot be recovered from it.
    case RST_ENCODE_TIFF_LZW:
        return 0x800;
    case RST_ENCODE_PNG:
        return 0x2000;
    case RST_ENCODE_BMP_RLE:
        return header.bits == 4 ? 0x200 : 0x400;
    default:
        // Not 0, which already means RST_ENCODE_NONE.
        return -1;
    }
}
