// The pixel operations' creates refuse a missing input, a node that delivers
// no lines and their own bad arguments with -2 and their own texts.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/pixel/average_filter.h"
#include "imaging/pixel/convert_bits_1_to_8.h"
#include "imaging/pixel/convert_bits_24_to_8.h"
#include "imaging/pixel/convert_bits_32_to_1_threshold.h"
#include "imaging/pixel/convert_bits_8_to_1_threshold.h"
#include "imaging/pixel/convolution_filter.h"
#include "imaging/pixel/histogram.h"
#include "imaging/pixel/pixel_binary_operation.h"
#include "imaging/pixel/pixel_binary_operation_rle.h"
#include "imaging/pixel/pixel_line_operations.h"
#include "imaging/pixel/reduce_tone_256_to_2_threshold.h"
#include "imaging/pixel/sobel_filter.h"
#include "tests/support/create_refusals.h"

namespace {

// A create over two inputs, both the one given, and over that one alone.
template <RstRoot* (*Create)(const std::vector<RstRoot*>&)> RstRoot* over_two(RstRoot* in) {
    // One node stands in for both inputs. This suits refusals only: a create that succeeded would
    // hold the same input twice.
    return Create({in, in});
}
template <RstRoot* (*Create)(const std::vector<RstRoot*>&)> RstRoot* over_one(RstRoot* in) {
    // A single input is the bad argument of a two-input create: the node may be fine, but the list
    // is too short.
    return Create({in});
}
// The create is a template argument, so each instance is a plain function from one node to one
// node, the same shape as the lambdas in the table below.
template <RstRoot* (*Create)(const std::vector<RstRoot*>&, int32_t, int32_t)>
RstRoot* over_two_at(RstRoot* in) {
    // Offset 0 places the input exactly over itself, so the position cannot be what causes the
    // refusal.
    return Create({in, in}, 0, 0);
}
template <RstRoot* (*Create)(const std::vector<RstRoot*>&, int32_t, int32_t)>
RstRoot* over_one_at(RstRoot* in) {
    return Create({in}, 0, 0);
}

// Each table row holds the exact status text of a create and a call with usable arguments, for
// trying it on bad inputs. Where a create has arguments of its own to get wrong, a second call
// passes a bad one. A new operation needs one row, with its text spelled as the create reports it.
TEST(PixelCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    // The coefficients add up to 8192 - 8 x 512 = 4096, a valid kernel, so in the first call only
    // the input can be at fault. The empty kernel below is the bad argument for the second call.
    RstKernel sharpen;
    const int32_t c[9] = {-512, -512, -512, -512, 8192, -512, -512, -512, -512};
    sharpen.set(3, 3, 1, 1, c);
    const RstKernel empty;
    // A centred 3x3 window with its anchor inside, so the average filter has no reason of its own
    // to refuse.
    RstFilterWindow window;
    window.width = window.height = 3;
    window.anchor_x = window.anchor_y = 1;
    // This vector, like the kernels, the window and the commands, is captured by reference, so it
    // must outlive every call made from the table. The histogram's second call passes a null
    // pointer in its place.
    std::vector<RstHistogramData> histograms;
    RstPixelAndCommand pixel_and;
    RstPixelOpaqueCommand opaque;
    kv::test::expect_refusals({
        {"RstAverageFilter::create()",
         [&](RstRoot* in) { return RstAverageFilter::create(in, window, nullptr); }},
        {"RstConvolutionFilter::create()",
         [&](RstRoot* in) { return RstConvolutionFilter::create(in, sharpen); },
         [&](RstRoot* in) { return RstConvolutionFilter::create(in, empty); }},
        {"RstSobelFilter3x3::create()",
         [](RstRoot* in) { return RstSobelFilter3x3::create(in, 1); }},
        {"RstSobelFilter3x3Horizontal::create()",
         [](RstRoot* in) { return RstSobelFilter3x3Horizontal::create(in); }},
        {"RstSobelFilter3x3Vertical::create()",
         [](RstRoot* in) { return RstSobelFilter3x3Vertical::create(in); }},
        {"RstConvertBits1To8::create()",
         [](RstRoot* in) { return RstConvertBits1To8::create(in, 0, 255); }},
        {"RstConvertBits24To8::create()",
         [](RstRoot* in) { return RstConvertBits24To8::create(in, 50, 10, 0, 255); }},
        {"RstConvertBits32To1Threshold::create()",
         [](RstRoot* in) {
             // The threshold and the colour type stay fixed and no second call follows, so this
             // row varies nothing but the input.
             return RstConvertBits32To1Threshold::create(in, 1, rst_color_type_gray());
         }},
        {"RstConvertBits32To1ThresholdRLE::create()",
         [](RstRoot* in) {
             // Takes the same arguments as the row above, but the run-length class must report
             // under its own name.
             return RstConvertBits32To1ThresholdRLE::create(in, 1, rst_color_type_gray());
         }},
        {"RstConvertBits8To1Threshold::create()",
         [](RstRoot* in) { return RstConvertBits8To1Threshold::create(in, 128); },
         [](RstRoot* in) { return RstConvertBits8To1Threshold::create(in, 255); }},
        {"RstHistogram::create()",
         [&](RstRoot* in) { return RstHistogram::create(in, &histograms); },
         [](RstRoot* in) { return RstHistogram::create(in, nullptr); }},
        {"RstReduceTone256To2Threshold::create()",
         [](RstRoot* in) { return RstReduceTone256To2Threshold::create(in, 128, 0, 255); }},
        {"RstReduceTone256To2ThresholdByHist::create()",
         [](RstRoot* in) { return RstReduceTone256To2ThresholdByHist::create(in); }},
        {"RstPixelBinaryOperation::create()",
         [&](RstRoot* in) { return RstPixelBinaryOperation::create(in, in, &pixel_and, 0, 0); },
         [](RstRoot* in) { return RstPixelBinaryOperation::create(in, in, nullptr, 0, 0); }},
        {"RstPixelAndCommand::create()",
         [&](RstRoot* in) { return pixel_and.create(in, in, 0, 0); }},
        {"RstPixelOpaqueCommand::create()",
         [&](RstRoot* in) { return opaque.create(in, in, 0, 0); }},
        {"RstPixelAnd::create()", over_two_at<RstPixelAnd::create>,
         over_one_at<RstPixelAnd::create>},
        {"RstPaste::create()", over_two_at<RstPaste::create>, over_one_at<RstPaste::create>},
        {"RstPixelSub::create()", over_two_at<RstPixelSub::create>,
         over_one_at<RstPixelSub::create>},
        {"RstPixelOrN::create()", over_two_at<RstPixelOrN::create>,
         over_one_at<RstPixelOrN::create>},
        {"RstPixelAndSameSize::create()", over_two<RstPixelAndSameSize::create>,
         over_one<RstPixelAndSameSize::create>},
        {"RstPixelSubSameSize::create()", over_two<RstPixelSubSameSize::create>,
         over_one<RstPixelSubSameSize::create>},
        {"RstPixelAndSameSizeRLE1::create()", over_two<RstPixelAndSameSizeRLE1::create>,
         over_one<RstPixelAndSameSizeRLE1::create>},
        {"RstPixelOrSameSizeRLE1::create()", over_two<RstPixelOrSameSizeRLE1::create>,
         over_one<RstPixelOrSameSizeRLE1::create>},
        {"RstPixelAndSameSizeRLEN32_RLE1::create()",
         over_two<RstPixelAndSameSizeRLEN32_RLE1::create>,
         over_one<RstPixelAndSameSizeRLEN32_RLE1::create>},
    });
}

} // namespace
