/*
 * Builds the node chains that code an image as JPEG. RstWriteJPEG::create() may filter the chroma
 * planes, then converts the colour if the encoder cannot, and joins the image to a push writer
 * through a bridge. RstWriteJFIF::create() settles the colour type as gray or YCbCr and hands over
 * to it. RstEncodeJPEG converts nothing itself: it checks that the lines can be coded and runs the
 * same push writer into its code memory.
 */
#include "imaging/jpeg/write_jpeg.h"

#include <new>

#include "imaging/color/select_channel.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/push_pull_bridge.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/merge_8bit_planes.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_write_checks.h"
#include "imaging/jpeg/push_write_jpeg.h"
#include "imaging/pixel/convolution_filter.h"

namespace {

// A null input gives false, because dynamic_cast of a null pointer is null; RstWriteJFIF::create()
// relies on this when it calls here before its null test.
bool is_coded(RstRoot* input) {
    return dynamic_cast<RstCodedDataReader*>(input) != nullptr;
}

bool conversion_needed(const RstColorType* image, const RstColorType* target) {
    // Types are compared by address. An image without a colour type still counts as needing
    // conversion when a real target is set.
    if (!target || target == rst_color_type_none() || target == image) {
        return false;
    }
    // The encoder itself turns RGB into YCbCr.
    return !(image && image->is_rgb() && target->is_ycbcr());
}

// The colour type the encoder will code the image in.
const RstColorType* coded_color_type(const RstColorType* image, const RstColorType* target) {
    // RGB with a YCbCr target needs no conversion node, yet it is coded as YCbCr, so the target is
    // returned for it as well.
    if (conversion_needed(image, target)) {
        return target;
    }
    return image && image->is_rgb() && target && target->is_ycbcr() ? target : image;
}

// The low-pass filter of the chroma planes before they are sub-sampled:
// planes 1 and 2 of the YCbCr or Lab image that is coded (an image in
// another colour type is converted to it first), plane 0 as it is. Images
// coded without chroma planes are returned unchanged. Null after a report.
RstRoot* chroma_prefilter(RstRoot* image, const RstWriteJPEGOption& o) {
    RstHeader h(*image);
    const RstColorType* coded = coded_color_type(h.color_type, o.write_color_type);
    bool known = o.sampling == RST_JPEG_SAMPLING_420 || o.sampling == RST_JPEG_SAMPLING_422 ||
                 o.sampling == RST_JPEG_SAMPLING_411;
    if (!known || !coded || !(coded->is_ycbcr() || coded->is_lab()) || h.samples != 3 ||
        h.bits != 8) {
        return image;
    }
    RstRoot* source = image;
    // This covers RGB going to YCbCr too: the encoder would convert it by itself, but the filter
    // needs the chroma planes before that point.
    if (coded != h.color_type) {
        source = RstTransformColorTo::create(image, coded);
        if (!source) {
            return nullptr;
        }
    }
    // The line weighs its pixels 1:2:1 and sums to 4096; the cross gives the centre about twice
    // the weight of its four neighbours, leaves out the corners and sums to 4 * 682 + 1365 = 4093.
    static const int32_t line3[] = {1024, 2048, 1024};
    static const int32_t cross[] = {0, 682, 0, 682, 1365, 682, 0, 682, 0};
    RstKernel kernel;
    // 4:2:0 also drops chroma lines, so its kernel reaches one row up and down; the other two
    // codes reduce chroma across the line only.
    if (o.sampling == RST_JPEG_SAMPLING_420) {
        kernel.set(3, 3, 1, 1, cross);
    } else {
        kernel.set(3, 1, 1, 0, line3);
    }
    // The 3x3 kernel reads a line ahead of plane 0: the readers run up to
    // two lines apart, which the last eight lines kept cover.
    auto* split = static_cast<RstDivide*>(RstDivide::create(source, 2, 8));
    if (!split) {
        return nullptr;
    }
    std::vector<RstRoot*> planes;
    for (int i = 0; i < 3; ++i) {
        RstRoot* reader = split->create_reader();
        RstRoot* plane =
            reader ? RstSelectChannel::create(reader, i, rst_color_type_gray()) : nullptr;
        if (plane && i > 0) {
            plane = RstConvolutionFilter::create(plane, kernel, false);
        }
        // The planes finished so far have not reached the merge yet, so they are ended here along
        // with the splitter.
        if (!plane) {
            for (RstRoot* p : planes) {
                p->end();
            }
            split->end();
            return nullptr;
        }
        planes.push_back(plane);
    }
    split->end(); // the readers keep it
    RstRoot* merged = RstMerge8bitPlanes::create(&planes, coded);
    if (!merged) {
        for (RstRoot* p : planes) {
            p->end();
        }
    }
    return merged;
}

} // namespace

RstRoot* RstWriteJPEG::create(RstRoot* input, OutputStorage* storage,
                              const RstWriteJPEGOption* option, int bit_reverse) {
    const char* where = "RstWriteJPEG::create()";
    RstInputGuard guard(input);
    if (!input || !storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (is_coded(input)) {
        rst_report(RST_E_UNSUPPORTED, where);
        return nullptr;
    }
    // Works on a copy, so the caller's option stays as it was; null selects the defaults.
    RstWriteJPEGOption o = option ? *option : rst_jpeg_default_write_option();
    // Refused before any conversion node is made for it.
    if (!rst_jpeg_codable_option(o)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstRoot* image = input;
    if (o.chroma_filter == 2 && o.sampling != RST_JPEG_SAMPLING_444) {
        image = chroma_prefilter(input, o);
        if (!image) {
            return nullptr;
        }
    }
    // Read from the filtered image and not from the input, since the filter may already have
    // changed the colour type.
    RstHeader header(*image);
    if (conversion_needed(header.color_type, o.write_color_type)) {
        RstRoot* converted = RstTransformColorTo::create(image, o.write_color_type);
        if (!converted) {
            if (image != input) {
                image->end();
            }
            return nullptr;
        }
        image = converted;
        // The push writer is set up from this header, so it has to describe the converted lines.
        image->header(header);
    }
    RstPushWriteJPEG* writer = RstPushWriteJPEG::create(storage, &header, &o, bit_reverse);
    RstRoot* bridge = writer ? RstPushPullWriteBridge::create(image, writer, storage) : nullptr;
    if (!bridge) {
        // Reached when either creation failed; writer is null if it was the first.
        rst_end_push_writer(writer);
        if (image != input) {
            image->end();
        }
        return nullptr;
    }
    return rst_create_end(bridge, guard);
}

RstRoot* RstWriteJFIF::create(RstRoot* input, OutputStorage* storage,
                              const RstWriteJPEGOption* option, int bit_reverse) {
    const char* where = "RstWriteJFIF::create()";
    RstInputGuard guard(input);
    if (is_coded(input)) {
        rst_report(RST_E_UNSUPPORTED, where);
        return nullptr;
    }
    if (!input || !storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstWriteJPEGOption o = rst_jpeg_default_write_option();
    if (option) {
        // Copies the shared base part and the fields named below. Whatever else the caller set is
        // left at its default, and write_color_type is replaced further down.
        o.RstJPEGOption::operator=(*option);
        o.quality = option->quality;
        o.sampling = option->sampling;
        o.chroma_filter = option->chroma_filter;
        o.x_resolution = option->x_resolution;
        o.y_resolution = option->y_resolution;
    }
    RstHeader header(*input);
    const RstColorType* c = header.color_type;
    // Reversed gray is coded as plain gray, which makes RstWriteJPEG::create() add a conversion.
    // An image that is not gray, or has no colour type, goes to YCbCr; for RGB the encoder does
    // that step itself.
    o.write_color_type = c && (c->is_gray() || c->is_gray_reverse()) ? rst_color_type_gray()
                                                                     : rst_color_type_ycbcr();
    RstRoot* writer = RstWriteJPEG::create(input, storage, &o, bit_reverse);
    if (writer) {
        guard.disarm();
    }
    return writer;
}

RstEncodeJPEG* RstEncodeJPEG::create(RstRoot* input, const RstEncodeJPEGOption* option) {
    const char* where = "RstEncodeJPEG::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (!rst_jpeg_codable_header(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstEncodeJPEGOption o = option ? *option : rst_jpeg_default_encode_option();
    if (!rst_jpeg_codable_option(o)) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstEncodeJPEG(input, o), guard);
}

void RstEncodeJPEG::header(RstHeader& header) const {
    input()->header(header);
    header.encoding_form = RST_ENCODE_JPEG;
    // The encoder turns RGB into YCbCr under this option, so a reader of the stream must be told
    // the colour type of the coded data and not that of the input lines.
    if (option_.rgb_conversion == RST_JPEG_RGB_MATRIX12 && header.samples == 3 &&
        header.color_type && header.color_type->is_rgb()) {
        header.color_type = rst_color_type_ycbcr();
    }
}

RstPushWrite* RstEncodeJPEG::create_push_writer() {
    RstWriteJPEGOption o(option_);
    o.application_segment = 0;
    // Takes the input's header and not this node's own, which already says RST_ENCODE_JPEG and
    // perhaps YCbCr, while the writer is fed the raw input lines.
    RstHeader h(*input());
    int before = code_memory().tell();
    RstPushWriteJPEG* w = RstPushWriteJPEG::create(&code_memory(), &h, &o, 0);
    // Creating the writer can already put bytes into the code memory. Their number is kept for
    // chunk_size(), which sees 0 until this has run.
    head_bytes_ = w ? code_memory().tell() - before : 0;
    return w;
}

int RstEncodeJPEG::chunk_size() {
    int line = input_reader() ? input_reader()->line_bytes() : 0;
    // The larger of 16 input lines and the head: with a 600-byte head, 30-byte lines give 600 and
    // 300-byte lines give 4800.
    return 16 * line > head_bytes_ ? 16 * line : head_bytes_;
}
