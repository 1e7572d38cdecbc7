// Prepares an MRC canvas for the outputs that take only JPEG images and
// MMR masks (Vmz pages, the converter's MRC PDF pages): every unmasked image
// is re-linked to a gray or YCbCr JPEG of itself, every masked colour gets
// an 8-bit gray or RGB colour and an MMR-coded mask. Objects already in the
// wanted form stay as they are. A canvas with masked images cannot be
// prepared.
#pragma once

#include <cstdint>

#include "imaging/core/color_type.h"
#include "imaging/core/header.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pixel/pixel_color_uint.h"

class RstMRCCanvasModifierForVMZ : public RstMRCCanvas::ObjectVisitor {
public:
    // `quality` is the JPEG quality of the images coded here.
    explicit RstMRCCanvasModifierForVMZ(int32_t quality);

    // Visits every object in canvas order; an answer other than 1 is
    // reported with "RstMRCCanvasModifierForVMZ::modify()", and one below 1
    // stops with false (the objects visited before keep their new form).
    // No canvas or no object: false. Then `header` describes the canvas: its
    // size, 8 bits, the channels of its colour type (gray, or YCbCr once a
    // colour image was met), encoding form 22.
    bool modify(RstMRCCanvas* canvas, RstHeader& header);

    // 1 done, 0 a re-linking failed, -3 an object of another form.
    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedColor& object) override;

    const RstColorType* canvas_color_type() const { return color_type_; }

private:
    int32_t quality_;
    const RstColorType* color_type_;
    RstPixelColorUInt color_;
};
