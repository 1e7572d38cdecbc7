/*
 * Hands out one shared descriptor object for each colour type. Each is a function-local static,
 * built on first use and kept until the program ends, so callers may compare the pointers and must
 * not delete them.
 */
#include "imaging/core/color_type.h"

const RstColorType* rst_color_type_none() {
    // The plain base class: every predicate is false and it has 0 channels.
    static const RstColorType type;
    return &type;
}

const RstColorType* rst_color_type_gray() {
    static const RstGrayColorType type;
    return &type;
}

const RstColorType* rst_color_type_gray_reverse() {
    static const RstGrayReverseColorType type;
    return &type;
}

const RstColorType* rst_color_type_lstar() {
    static const RstLstarColorType type;
    return &type;
}

const RstColorType* rst_color_type_rgb() {
    static const RstRGBColorType type;
    return &type;
}

const RstColorType* rst_color_type_cmy() {
    static const RstCMYColorType type;
    return &type;
}

const RstColorType* rst_color_type_cmyk() {
    static const RstCMYKColorType type;
    return &type;
}

const RstColorType* rst_color_type_ycbcr() {
    static const RstYCbCrColorType type;
    return &type;
}

const RstHSLColorType* RstHSLColorType::instance() {
    static const RstHSLColorType type;
    return &type;
}

const RstColorType* rst_color_type_hsl() {
    return RstHSLColorType::instance();
}

const RstColorType* rst_color_type_icclab() {
    static const RstLABColorType type;
    return &type;
}

const RstColorType* rst_color_type_itulab() {
    // A second static of the same class as in rst_color_type_icclab(), so the predicates agree but
    // the addresses differ; merging the two would make them indistinguishable.
    static const RstLABColorType type;
    return &type;
}
