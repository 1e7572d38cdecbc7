/*
 * Converts a palette by treating it as a small raster: a reader over the colormap feeds the colour
 * dispatcher, and a writer collects the result into a new colormap. All of this happens once, in
 * initiate(), and header() then presents the new palette in place of the input's.
 */
#include "imaging/color/transform_colormap_to.h"

#include <memory>
#include <new>

#include "imaging/color/transform_color_to.h"
#include "imaging/color/write_colormap.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/core/write_raw.h"

RstTransformColormapTo* RstTransformColormapTo::create(RstRoot* input, const RstColorType* target,
                                                       const RstLabEncoding* lab) {
    RstInputGuard guard(input);
    if (!input || !RstHeader(*input).has_colormap()) {
        rst_report(RST_E_INVALID, "RstTransformColormapTo::create()");
        return nullptr;
    }
    // The node keeps only the pointer to the encoding and uses it in initiate(), so the encoding
    // must live until then.
    return rst_create_end(new (std::nothrow) RstTransformColormapTo(input, target, lab), guard);
}

bool RstTransformColormapTo::initiate() {
    RstHeader h(*input());
    if (!h.has_colormap()) {
        rst_report(RST_E_NOMEM, "RstTransformColormapTo::initiate()");
        return false;
    }
    RstRoot* reader = RstReadColormap::create(h);
    if (!reader) {
        return false;
    }
    // The reader is ours until a conversion takes it (also when a report
    // throws on the way).
    RstNodePtr reader_owner(reader);
    RstRoot* conv = RstTransformColorTo::create(reader, color_type_, lab_encoding_);
    if (!conv) {
        return false;
    }
    // If the palette already has the target type, conv is the reader itself; releasing here leaves
    // it a single owner.
    reader_owner.release();
    RstNodePtr conv_owner(conv); // ours until the writer takes it
    RstWriteMemory* writer = RstWriteColormap::create(conv, converted_colormap_);
    if (!writer) {
        return false;
    }
    conv_owner.release();
    RstNodePtr writer_owner(writer); // ending it ends the conversion and the reader
    if (!converted_colormap_) {
        rst_report(RST_E_NOMEM, "RstTransformColormapTo::initiate()");
        return false;
    }
    return rst_drive_writer(*writer) == 1;
}

void RstTransformColormapTo::header(RstHeader& header) const {
    // The input fills the header first, as the two fields below must override its values.
    input()->header(header);
    header.colormap = converted_colormap_;
    header.color_type = color_type_;
}
