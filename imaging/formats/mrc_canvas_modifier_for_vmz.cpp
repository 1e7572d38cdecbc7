/*
 * Brings a canvas's images and masks into coded form by building a chain of converter nodes on
 * each one and linking the chain's end back into the object. `modify` drives the visits, and their
 * answers decide whether the walk goes on. The visits share `color_type_`: it starts as gray,
 * colour objects raise it, and `modify` puts it into the header after the last object. A holder
 * releases a node only once the next node or the object has taken it, so an early return still
 * owns the rest.
 */
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"

#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"

namespace {

// A null type counts as not gray, so an object without a colour type ends in the -3 refusal.
bool gray_type(const RstColorType* t) {
    return t && (t->is_gray() || t->is_gray_reverse());
}
} // namespace

RstMRCCanvasModifierForVMZ::RstMRCCanvasModifierForVMZ(int32_t quality)
    : quality_(quality), color_type_(rst_color_type_gray()), color_(rst_color_type_gray(), 8, {0}) {
}

bool RstMRCCanvasModifierForVMZ::modify(RstMRCCanvas* canvas, RstHeader& header) {
    if (!canvas || canvas->objects.empty()) {
        return false;
    }
    for (RstMRCCanvas::MRCObject* object : canvas->objects) {
        // Only 1 passes silently. A higher answer is reported and the walk goes on; 0 or a
        // negative one ends it and leaves `header` untouched.
        const int answer = object->accept(*this);
        if (answer == 1) {
            continue;
        }
        rst_report(answer, "RstMRCCanvasModifierForVMZ::modify()");
        if (answer < 1) {
            return false;
        }
    }
    header = RstHeader(canvas->width, canvas->height, 8, color_type_->channels(), color_type_,
                       RST_ENCODE_VMZ_MRC);
    return true;
}

RstVisitStatus RstMRCCanvasModifierForVMZ::visit(RstMRCCanvas::UnmaskedImage& object) {
    RstNodePtr image(object.image());
    if (!image) {
        return RST_E_HEADER;
    }
    const RstHeader h(*image.get());
    if (h.bits != 8) {
        return RST_E_HEADER;
    }
    RstEncodeJPEGOption option(quality_, RST_JPEG_SAMPLING_422);
    const RstColorType* target = nullptr;
    if (h.samples == 1) {
        if (h.encoding_form == RST_ENCODE_JPEG && h.color_type == rst_color_type_gray()) {
            return 1;
        }
        if (h.encoding_form != RST_FORM_RAW || !gray_type(h.color_type)) {
            return RST_E_HEADER;
        }
        target = rst_color_type_gray();
    } else if (h.samples == 3) {
        // Set before the early return below, so that an image already coded as YCbCr JPEG also
        // turns the canvas to colour.
        color_type_ = rst_color_type_ycbcr();
        if (h.encoding_form == RST_ENCODE_JPEG && h.color_type == rst_color_type_ycbcr()) {
            return 1;
        }
        if (h.encoding_form != RST_FORM_RAW ||
            !(h.color_type == rst_color_type_rgb() || h.color_type == rst_color_type_ycbcr())) {
            return RST_E_HEADER;
        }
        target = rst_color_type_ycbcr();
        if (h.color_type == rst_color_type_rgb()) {
            // The encoder converts RGB by the colour transform's own matrix
            // in its MCU gather: the same samples as a conversion node gives,
            // without a pass over the page of its own.
            option.rgb_conversion = RST_JPEG_RGB_MATRIX12;
            target = rst_color_type_rgb();
        }
    } else {
        return RST_E_HEADER;
    }
    RstRoot* converted = RstTransformColorTo::create(image.get(), target);
    if (!converted) {
        return 0;
    }
    image.release();
    RstNodePtr chain(converted);
    RstRoot* coded = RstEncodeJPEG::create(converted, &option);
    if (!coded) {
        return 0;
    }
    chain.release();
    chain.reset(coded);
    if (!object.link_image(coded)) {
        return 0;
    }
    chain.release(); // the object's now
    return 1;
}

RstVisitStatus RstMRCCanvasModifierForVMZ::visit(RstMRCCanvas::MaskedImage&) {
    return RST_E_HEADER;
}

RstVisitStatus RstMRCCanvasModifierForVMZ::visit(RstMRCCanvas::MaskedColor& object) {
    const RstMRCCanvas::ConstantColor& c = object.color();
    const RstColorType* type = c.color_type;
    const RstColorType* target = nullptr;
    if (gray_type(type)) {
        target = rst_color_type_gray();
    } else if (type == rst_color_type_rgb() || type == rst_color_type_ycbcr()) {
        target = rst_color_type_rgb();
        // Only a gray canvas is raised to RGB. YCbCr from an earlier image stays, and a later
        // colour image replaces RGB, so a canvas with both ends as YCbCr in either order.
        if (color_type_->channels() == 1) {
            color_type_ = rst_color_type_rgb();
        }
    } else {
        return RST_E_HEADER;
    }
    color_.set(type, 8, c.samples);
    const std::vector<uint8_t> samples = color_.transform_to(target);
    // A failed conversion is noticed by the number of samples: one is expected for gray, three for
    // RGB.
    if (samples.size() != size_t(target->channels())) {
        return 0;
    }
    object.set_color(RstMRCCanvas::ConstantColor(samples, target, 8));

    RstNodePtr mask(object.mask());
    if (!mask) {
        return RST_E_HEADER;
    }
    const RstHeader h(*mask.get());
    if (h.bits != 1 || h.samples != 1) {
        return RST_E_HEADER;
    }
    const int form = h.encoding_form;
    // MH masks are kept as well as MMR ones, but only with 0 as white. A coded mask in plain gray
    // is refused below, where only raw and run-length masks go on.
    if ((form == RST_ENCODE_MH || form == RST_ENCODE_MMR) &&
        h.color_type == rst_color_type_gray_reverse()) {
        return 1;
    }
    if ((form != RST_FORM_RAW && form != RST_ENCODE_RLE_BILEVEL) || !gray_type(h.color_type)) {
        return RST_E_HEADER;
    }
    // The MMR encoder is given masks in which 0 is white, so a plain gray one is reversed first:
    // its white 1 becomes 0.
    if (h.color_type != rst_color_type_gray_reverse()) {
        RstRoot* reversed = RstReverseGray::create(mask.get(), rst_color_type_gray_reverse());
        if (!reversed) {
            return 0;
        }
        // The reversing node now reads from the old mask node; without this release, `reset` would
        // delete that node under it.
        mask.release();
        mask.reset(reversed);
    }
    RstRoot* coded = RstEncodeMMR::create(mask.get());
    if (!coded) {
        return 0;
    }
    mask.release();
    RstNodePtr chain(coded);
    if (!object.link_mask(coded)) {
        return 0;
    }
    chain.release(); // the object's now
    return 1;
}
