// The canvas modifier: which objects it re-links and to what, the canvas
// colour type it reports, the objects it refuses, and masks that come back
// bit for bit.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;
using Canvas = RstMRCCanvas;

Canvas::ConstantColor white() {
    return Canvas::ConstantColor({255}, rst_color_type_gray(), 8);
}

// For 1 bit the page is one-sample noise and `samples` is not used. The colour type is only a
// label on the raster, so its channels have to fit the samples asked for.
RstRoot* page(int w, int h, int samples, const RstColorType* type, int bits = 8) {
    Raster r =
        bits == 1 ? kv::test::make_noise(w, h, 1, 1, 7) : kv::test::make_raster_page(w, h, samples);
    r.header.color_type = type;
    return ScriptedLines::create(r, nullptr);
}

Raster mask_bits(int w, int h) {
    return kv::test::make_noise(w, h, 1, 1, 3);
}

// The label alone decides what a 1 means: black for gray reverse, white for gray. The same bits
// under the other label are the inverted mask.
RstRoot* mask(const Raster& bits, const RstColorType* type = rst_color_type_gray_reverse()) {
    Raster r = bits;
    r.header.color_type = type;
    return ScriptedLines::create(r, nullptr);
}

// An image that is JPEG before the modifier sees it, with the sampling the modifier itself uses.
RstRoot* gray_jpeg(int w, int h) {
    const RstEncodeJPEGOption option(75, RST_JPEG_SAMPLING_422);
    return RstEncodeJPEG::create(page(w, h, 1, rst_color_type_gray()), &option);
}

Canvas::ConstantColor color(std::vector<uint8_t> s, const RstColorType* type) {
    return Canvas::ConstantColor(std::move(s), type, 8);
}

// The header is copied out while the node is held, so the result does not depend on the node
// afterwards.
RstHeader header_of(RstRoot* node) {
    RstNodePtr held(node);
    return RstHeader(*node);
}

// Reads a node to its end. Each line keeps the length that read returned, because coded lines
// differ in length and line_bytes is only the size of the buffer. Zero and negative results both
// end the loop, so callers must check the lines they get; a node that cannot be read fails the
// test and gives none.
std::vector<std::vector<uint8_t>> lines_of(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<std::vector<uint8_t>> lines;
    auto* r = held.as<RstRead>();
    EXPECT_NE(r, nullptr);
    if (r) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        for (int n; (n = r->read(line.data())) > 0;) {
            lines.emplace_back(line.begin(), line.begin() + n);
        }
    }
    return lines;
}

// Each case fills a new canvas, because modify changes the objects in place. Afterwards the
// header, the node behind each object and the colours are compared with the case's lists, which
// run parallel to the objects.
TEST(MRCCanvasModifier, ReLinksToJPEGAndMMR) {
    struct Case {
        const char* name;
        std::function<void(Canvas&)> fill;
        const RstColorType* canvas_type;
        // Per object: the encoding form, colour type and samples of the
        // image or mask after modify; the colour for masked colours.
        std::vector<int> forms;
        std::vector<const RstColorType*> types;
        std::vector<std::vector<uint8_t>> colors;
    };
    const Raster bits = mask_bits(40, 20);
    const std::vector<Case> cases = {
        {"gray JPEG and a black colour",
         [&](Canvas& c) {
             // Nothing here has colour, so the canvas stays gray, and the image that is already
             // JPEG is accepted.
             c.objects.push_back(Canvas::UnmaskedImage::create(gray_jpeg(32, 16), {}));
             c.objects.push_back(
                 Canvas::MaskedColor::create(color({0}, rst_color_type_gray()), mask(bits), {}));
         },
         rst_color_type_gray(),
         {RST_ENCODE_JPEG, RST_ENCODE_MMR},
         {rst_color_type_gray(), rst_color_type_gray_reverse()},
         {{}, {0}}},
        {"raw RGB, then red: YCbCr stays",
         [&](Canvas& c) {
             // The RGB image is coded as YCbCr and makes the canvas YCbCr. The red that follows
             // does not turn it into RGB, and red itself keeps its RGB samples.
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(32, 16, 3, rst_color_type_rgb()), {}));
             c.objects.push_back(Canvas::MaskedColor::create(
                 color({255, 0, 0}, rst_color_type_rgb()), mask(bits), {}));
         },
         rst_color_type_ycbcr(),
         {RST_ENCODE_JPEG, RST_ENCODE_MMR},
         {rst_color_type_ycbcr(), rst_color_type_gray_reverse()},
         {{}, {255, 0, 0}}},
        {"raw gray, then red: RGB",
         [&](Canvas& c) {
             // A gray image alone would leave the canvas gray; the three-sample colour raises it
             // to RGB while the image stays a gray JPEG.
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(32, 16, 1, rst_color_type_gray()), {}));
             c.objects.push_back(Canvas::MaskedColor::create(
                 color({255, 0, 0}, rst_color_type_rgb()), mask(bits), {}));
         },
         rst_color_type_rgb(),
         {RST_ENCODE_JPEG, RST_ENCODE_MMR},
         {rst_color_type_gray(), rst_color_type_gray_reverse()},
         {{}, {255, 0, 0}}},
        {"gray reverse image, gray mask, YCbCr colour",
         [&](Canvas& c) {
             // Both polarities are turned round: the image becomes gray and the mask gray reverse.
             // Luma 255 with both chroma values at the neutral 128 is white, so the colour becomes
             // 255, 255, 255. It keeps three samples although it is neutral, and so the canvas is
             // RGB.
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(32, 16, 1, rst_color_type_gray_reverse()), {}));
             c.objects.push_back(
                 Canvas::MaskedColor::create(color({255, 128, 128}, rst_color_type_ycbcr()),
                                             mask(bits, rst_color_type_gray()), {}));
         },
         rst_color_type_rgb(),
         {RST_ENCODE_JPEG, RST_ENCODE_MMR},
         {rst_color_type_gray(), rst_color_type_gray_reverse()},
         {{}, {255, 255, 255}}},
        {"an MH mask stays MH",
         [&](Canvas& c) {
             // A mask already coded as MH in gray reverse is not coded again, so its form after
             // modify is still MH.
             c.objects.push_back(Canvas::MaskedColor::create(color({9}, rst_color_type_gray()),
                                                             RstEncodeMH::create(mask(bits)), {}));
         },
         rst_color_type_gray(),
         {RST_ENCODE_MH},
         {rst_color_type_gray_reverse()},
         {{9}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Canvas> c(Canvas::create(64, 48, white()));
        k.fill(*c);
        RstMRCCanvasModifierForVMZ modifier(75);
        RstHeader h;
        StatusRecorder recorder;
        ASSERT_TRUE(modifier.modify(c.get(), h)) << recorder.last().second;
        // The size is that of the canvas and not of the 32 × 16 images on it.
        EXPECT_EQ(h.width, 64);
        EXPECT_EQ(h.height, 48);
        EXPECT_EQ(h.bits, 8);
        EXPECT_EQ(h.color_type, k.canvas_type);
        EXPECT_EQ(h.samples, k.canvas_type->channels());
        EXPECT_EQ(h.encoding_form, RST_ENCODE_VMZ_MRC);
        EXPECT_EQ(h.sample_format, 0);
        // This has to stop the test on a difference, because the loop below uses one index for the
        // objects and for the case's lists.
        ASSERT_EQ(c->objects.size(), k.forms.size());
        for (size_t i = 0; i < k.forms.size(); ++i) {
            SCOPED_TRACE(i);
            RstHeader o;
            if (auto* image = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[i])) {
                o = header_of(image->image());
            } else if (auto* mc = dynamic_cast<Canvas::MaskedColor*>(c->objects[i])) {
                o = header_of(mc->mask());
                EXPECT_EQ(mc->color().samples, k.colors[i]);
                EXPECT_EQ(mc->color().bits, 8);
                // The number of samples tells the expected type: one is gray, three are RGB. The
                // YCbCr colour must therefore have been converted by now.
                EXPECT_EQ(mc->color().color_type,
                          k.colors[i].size() == 1 ? rst_color_type_gray() : rst_color_type_rgb());
            }
            EXPECT_EQ(o.encoding_form, k.forms[i]);
            EXPECT_EQ(o.color_type, k.types[i]);
        }
    }
}

// The JPEG of an RGB image, converted inside the encoder, is byte for byte
// the JPEG of the colour dispatcher's YCbCr lines: every size of MCU edge,
// every pixel of a page with flat areas, edges and noise.
TEST(MRCCanvasModifier, RgbImagesKeepTheBytesOfTheColourTransform) {
    // Quality and sampling must equal those of the modifier, or the bytes would differ for a
    // reason other than the colour conversion.
    const RstEncodeJPEGOption option(75, RST_JPEG_SAMPLING_422);
    // At 4:2:2 an MCU covers 16 × 8 pixels. 64 × 48 fills whole MCUs, 17 × 9 goes one pixel over
    // in both directions, 1 × 1 is nearly all padding, and 203 × 61 leaves 11 columns and 5 rows
    // over.
    for (const auto& [w, h] :
         std::vector<std::pair<int, int>>{{1, 1}, {17, 9}, {64, 48}, {203, 61}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::unique_ptr<Canvas> c(Canvas::create(w, h, white()));
        c->objects.push_back(
            Canvas::UnmaskedImage::create(page(w, h, 3, rst_color_type_rgb()), {}));
        RstMRCCanvasModifierForVMZ modifier(75);
        RstHeader canvas;
        ASSERT_TRUE(modifier.modify(c.get(), canvas));
        auto* image = dynamic_cast<Canvas::UnmaskedImage*>(c->objects[0]);
        ASSERT_NE(image, nullptr);
        // The reference takes the long way: the same page is first turned into YCbCr lines by the
        // colour transform and then coded.
        RstRoot* ycc = RstTransformColorTo::create(page(w, h, 3, rst_color_type_rgb()),
                                                   rst_color_type_ycbcr());
        const auto want = lines_of(RstEncodeJPEG::create(ycc, &option));
        // Two empty results would compare equal, so the reference must have lines before the
        // comparison means anything.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(lines_of(image->image()), want);
    }
}

// Each polarity is tried with a raw mask and with a run-length one, and all of them must decode to
// the same picture.
TEST(MRCCanvasModifier, MasksComeBackBitForBit) {
    const Raster bits = mask_bits(203, 61);
    for (const RstColorType* type : {rst_color_type_gray_reverse(), rst_color_type_gray()}) {
        std::unique_ptr<Canvas> c(Canvas::create(300, 100, white()));
        c->objects.push_back(
            Canvas::MaskedColor::create(color({0}, rst_color_type_gray()), mask(bits, type), {}));
        // A run-length mask too.
        c->objects.push_back(Canvas::MaskedColor::create(
            color({0}, rst_color_type_gray()), RstEncodeRLE::create(mask(bits, type)), {}));
        RstMRCCanvasModifierForVMZ modifier(75);
        RstHeader h;
        ASSERT_TRUE(modifier.modify(c.get(), h));
        for (Canvas::MRCObject* o : c->objects) {
            auto* mc = dynamic_cast<Canvas::MaskedColor*>(o);
            ASSERT_NE(mc, nullptr);
            // The MMR decoder gives run lengths, and the RLE decoder turns those into packed lines
            // that can be set beside the raster.
            const auto lines = lines_of(RstDecodeRLE::create(RstDecodeMMR::create(mc->mask())));
            ASSERT_EQ(lines.size(), size_t(bits.header.height));
            for (int y = 0; y < bits.header.height; ++y) {
                std::vector<uint8_t> want(bits.line(y), bits.line(y) + bits.line_bytes);
                // The coded mask is gray reverse, so a mask given as gray comes back with each bit
                // inverted, and the expected line is inverted to match.
                if (type == rst_color_type_gray()) {
                    for (uint8_t& b : want) {
                        b = uint8_t(~b);
                    }
                    // 203 % 8 is 3, so the shift by 5 gives 0xE0, which keeps the three used bits
                    // and clears the padding that the inversion set. The width must not be a
                    // multiple of 8 here: a shift by 8 would clear the whole last byte.
                    want.back() &= uint8_t(0xFF << (8 - bits.header.width % 8));
                }
                std::vector<uint8_t> got = lines[size_t(y)];
                // The decoder's padding is cleared in both cases, so for gray reverse the raster's
                // own padding must be zero for the lines to match.
                got.back() &= uint8_t(0xFF << (8 - bits.header.width % 8));
                ASSERT_EQ(got, want) << "line " << y;
            }
        }
    }
}

// Each case must make modify return false with exactly one header error under its own name. Most
// cases differ from an accepted object in a single property, so that this property is what causes
// the refusal.
TEST(MRCCanvasModifier, RefusedCanvases) {
    const Raster bits = mask_bits(16, 8);
    struct Case {
        const char* name;
        std::function<void(Canvas&)> fill;
        size_t reports;
    };
    const std::vector<Case> cases = {
        {"a masked image",
         [&](Canvas& c) {
             // The gray image and the gray reverse mask are each accepted in other objects; it is
             // their combination in a masked image that is refused.
             c.objects.push_back(Canvas::MaskedImage::create(page(16, 8, 1, rst_color_type_gray()),
                                                             mask(bits), {}));
         },
         1},
        {"a 1-bit image",
         [&](Canvas& c) {
             // Gray is accepted at 8 bits, so only the depth is at fault here.
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(16, 8, 1, rst_color_type_gray(), 1), {}));
         },
         1},
        {"a Lab colour",
         [&](Canvas& c) {
             c.objects.push_back(Canvas::MaskedColor::create(
                 color({50, 128, 128}, rst_color_type_itulab()), mask(bits), {}));
         },
         1},
        {"a CMYK image",
         [&](Canvas& c) {
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(16, 8, 4, rst_color_type_cmyk()), {}));
         },
         1},
        {"an RGB JPEG is no YCbCr one",
         [&](Canvas& c) {
             // Raw RGB is accepted because the encoder converts it on the way in. This image is
             // already coded with RGB samples, so that conversion can no longer happen.
             Raster r = kv::test::make_raster_page(16, 8, 3);
             r.header.color_type = rst_color_type_rgb();
             const RstEncodeJPEGOption option(75, RST_JPEG_SAMPLING_444);
             RstRoot* coded = RstEncodeJPEG::create(ScriptedLines::create(r, nullptr), &option);
             c.objects.push_back(Canvas::UnmaskedImage::create(coded, {}));
         },
         1},
        {"a gray MMR mask is not taken as it stands",
         [&](Canvas& c) {
             // A raw gray mask is inverted before it is coded, but this one is already MMR with 1
             // as white. The single byte of data only fills the node, as the refusal is a header
             // error.
             c.objects.push_back(Canvas::MaskedColor::create(
                 color({0}, rst_color_type_gray()),
                 ScriptedLines::create(
                     RstHeader(16, 8, 1, 1, rst_color_type_gray(), RST_ENCODE_MMR), {{0}}, nullptr),
                 {}));
         },
         1},
        {"the first refusal stops the visits",
         [&](Canvas& c) {
             // Both objects would be refused alone, so one report instead of two shows that the
             // second was not visited.
             c.objects.push_back(Canvas::MaskedImage::create(page(16, 8, 1, rst_color_type_gray()),
                                                             mask(bits), {}));
             c.objects.push_back(
                 Canvas::UnmaskedImage::create(page(16, 8, 4, rst_color_type_cmyk()), {}));
         },
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Canvas> c(Canvas::create(64, 48, white()));
        k.fill(*c);
        // An object that could not be built would be null, and the refusal would then say nothing
        // about the property under test.
        ASSERT_NE(c->objects.back(), nullptr);
        // A new recorder for each case, so that the exact comparison below covers one canvas only.
        StatusRecorder recorder;
        RstMRCCanvasModifierForVMZ modifier(75);
        RstHeader h;
        EXPECT_FALSE(modifier.modify(c.get(), h));
        EXPECT_EQ(recorder.reports(),
                  (std::vector<std::pair<int, std::string>>(
                      k.reports, {RST_E_HEADER, "RstMRCCanvasModifierForVMZ::modify()"})));
    }
    RstMRCCanvasModifierForVMZ modifier(75);
    RstHeader h;
    // A null canvas and a canvas without objects are refused as well; here only the return value
    // is checked.
    EXPECT_FALSE(modifier.modify(nullptr, h));
    std::unique_ptr<Canvas> empty(Canvas::create(64, 48, white()));
    EXPECT_FALSE(modifier.modify(empty.get(), h));
}

} // namespace
