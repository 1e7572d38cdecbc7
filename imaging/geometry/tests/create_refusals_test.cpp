// The geometry creates refuse a missing input, a node that delivers no lines
// and their own bad arguments with -2 and their own texts.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/geometry/align_x.h"
#include "imaging/geometry/clip.h"
#include "imaging/geometry/clip_rle.h"
#include "imaging/geometry/divide.h"
#include "imaging/geometry/rotate90_rle.h"
#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_height_0d.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/geometry/scale_li.h"
#include "imaging/geometry/scale_pp.h"
#include "imaging/geometry/scale_rle_nn.h"
#include "imaging/geometry/scale_width_nn.h"
#include "tests/support/create_refusals.h"

namespace {

using kv::test::CreateRefusal;

// A create over a list of two inputs, both the one given.
template <RstRoot* (*Create)(const std::vector<RstRoot*>*)> RstRoot* over_two(RstRoot* in) {
    // Two entries are needed because a list of one is a special case: RstAlignX::create returns a
    // lone input as it is, as its own test shows. Using the same pointer twice also rules out a
    // mismatch between the inputs, so what is refused is the input itself. A null input gives a
    // list of two nulls, which is a different case from an empty list or from a null list pointer.
    const std::vector<RstRoot*> inputs{in, in};
    // The create gets the address of a local list that is gone once this function returns, so the
    // list may be used only during the call. Create is a template argument and not a parameter,
    // which leaves a plain function from one input to one node. That is the same shape as the
    // lambdas in the table below, so the list creates can stand in it beside the others.
    return Create(&inputs);
}

// Each row holds the text a create must report, a call with usable arguments and, for many
// creates, a second call with one bad argument. The first call has to be refused because of its
// input alone, so its numbers must stay acceptable: RstClipHeight is asked for 2 rows from row 1.
// The second call changes one size to zero, as in 0 rows from row 1, and so tests the argument.
// Rows without a second call, such as those of RstClip and RstDivide, test only the input.
TEST(GeometryCreateRefusals, EveryCreateOverLinesRefusesWhatDeliversNone) {
    // The creates take different arguments, so each lambda fixes everything but the input and
    // captures nothing. The text names the class whose create is called: RstAlignX1bits must
    // report its own name and not that of RstAlignX, which shows that every class checks its input
    // itself when it is called directly. A new create over lines gets a row of its own here. Where
    // a create takes two sizes, one zero is enough for the second call: RstScaleNN gets height 0
    // and RstScaleRLENN width 0, each beside a usable other size.
    kv::test::expect_refusals({
        {"RstAlignX::create()", over_two<RstAlignX::create>},
        {"RstAlignX1bits::create()", over_two<RstAlignX1bits::create>},
        {"RstAlignX8bits::create()", over_two<RstAlignX8bits::create>},
        {"RstAlignXRLE::create()", over_two<RstAlignXRLE::create>},
        {"RstClip::create()", [](RstRoot* in) { return RstClip::create(in, 0, 0, 4, 2); }},
        {"RstClipHeight::create()", [](RstRoot* in) { return RstClipHeight::create(in, 1, 2); },
         [](RstRoot* in) { return RstClipHeight::create(in, 1, 0); }},
        {"RstClipWidth::create()", [](RstRoot* in) { return RstClipWidth::create(in, 1, 4); },
         [](RstRoot* in) { return RstClipWidth::create(in, 1, 0); }},
        {"RstClipWidthBS::create()", [](RstRoot* in) { return RstClipWidthBS::create(in, 1, 4); },
         [](RstRoot* in) { return RstClipWidthBS::create(in, 1, 0); }},
        {"RstClipWidthIS::create()", [](RstRoot* in) { return RstClipWidthIS::create(in, 1, 4); },
         [](RstRoot* in) { return RstClipWidthIS::create(in, 1, 0); }},
        {"RstClipWidthRLE::create()", [](RstRoot* in) { return RstClipWidthRLE::create(in, 1, 4); },
         [](RstRoot* in) { return RstClipWidthRLE::create(in, 1, 0); }},
        {"RstClipHeightRLE::create()",
         [](RstRoot* in) { return RstClipHeightRLE::create(in, 1, 2); }},
        {"RstClipHeightRLEN::create()",
         [](RstRoot* in) { return RstClipHeightRLEN::create(in, 1, 2); }},
        {"RstDivide::create()", [](RstRoot* in) { return RstDivide::create(in, 0, 2); }},
        {"RstDivideNoBuffer::create()", [](RstRoot* in) { return RstDivideNoBuffer::create(in); }},
        {"RstDivideOneBuffer::create()",
         [](RstRoot* in) { return RstDivideOneBuffer::create(in); }},
        {"RstDivideNBuffer::create()", [](RstRoot* in) { return RstDivideNBuffer::create(in, 2); },
         [](RstRoot* in) { return RstDivideNBuffer::create(in, 0); }},
        {"RstDivideFullBuffer::create()",
         [](RstRoot* in) { return RstDivideFullBuffer::create(in); }},
        {"RstDividePageBuffer::create()",
         [](RstRoot* in) { return RstDividePageBuffer::create(in); }},
        {"RstMirrorXRLE::create()", [](RstRoot* in) { return RstMirrorXRLE::create(in); }},
        {"RstScaleNN::create()", [](RstRoot* in) { return RstScaleNN::create(in, 4, 2); },
         [](RstRoot* in) { return RstScaleNN::create(in, 4, 0); }},
        {"RstScaleRLENN::create()", [](RstRoot* in) { return RstScaleRLENN::create(in, 4, 2); },
         [](RstRoot* in) { return RstScaleRLENN::create(in, 0, 2); }},
        {"RstScaleLI::create()", [](RstRoot* in) { return RstScaleLI::create(in, 4, 2); },
         [](RstRoot* in) { return RstScaleLI::create(in, 0, 2); }},
        {"RstScalePP::create()", [](RstRoot* in) { return RstScalePP::create(in, 4, 2); },
         [](RstRoot* in) { return RstScalePP::create(in, 4, 0); }},
        {"RstScaleHeight0D::create()",
         [](RstRoot* in) { return RstScaleHeight0D::create(in, 2, 0); },
         [](RstRoot* in) { return RstScaleHeight0D::create(in, 0, 0); }},
        {"RstScaleHeight0DE::create()",
         [](RstRoot* in) { return RstScaleHeight0DE::create(in, 6, 0); },
         [](RstRoot* in) { return RstScaleHeight0DE::create(in, 0, 0); }},
        {"RstScaleHeight0DR::create()",
         [](RstRoot* in) { return RstScaleHeight0DR::create(in, 2, 0); },
         [](RstRoot* in) { return RstScaleHeight0DR::create(in, 0, 0); }},
        {"RstScaleWidthIAR::create()", [](RstRoot* in) { return RstScaleWidthIAR::create(in, 2); },
         [](RstRoot* in) { return RstScaleWidthIAR::create(in, 0); }},
        {"RstScaleWidthIAR8::create()",
         [](RstRoot* in) { return RstScaleWidthIAR8::create(in, 2); },
         [](RstRoot* in) { return RstScaleWidthIAR8::create(in, 0); }},
        {"RstScaleHeightIAR::create()",
         [](RstRoot* in) { return RstScaleHeightIAR::create(in, 2); },
         [](RstRoot* in) { return RstScaleHeightIAR::create(in, 0); }},
        {"RstScaleWidthLI::create()", [](RstRoot* in) { return RstScaleWidthLI::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthLI::create(in, 0); }},
        {"RstScaleWidthLI8::create()", [](RstRoot* in) { return RstScaleWidthLI8::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthLI8::create(in, 0); }},
        {"RstScaleHeightLI::create()", [](RstRoot* in) { return RstScaleHeightLI::create(in, 2); },
         [](RstRoot* in) { return RstScaleHeightLI::create(in, 0); }},
        {"RstScaleWidthPP::create()", [](RstRoot* in) { return RstScaleWidthPP::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthPP::create(in, 0); }},
        {"RstScaleWidthPPE8::create()",
         [](RstRoot* in) { return RstScaleWidthPPE8::create(in, 12); },
         [](RstRoot* in) { return RstScaleWidthPPE8::create(in, 0); }},
        {"RstScaleWidthPPR8::create()",
         [](RstRoot* in) { return RstScaleWidthPPR8::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthPPR8::create(in, 0); }},
        {"RstScaleHeightPP::create()", [](RstRoot* in) { return RstScaleHeightPP::create(in, 2); },
         [](RstRoot* in) { return RstScaleHeightPP::create(in, 0); }},
        {"RstScaleHeightPPE::create()",
         [](RstRoot* in) { return RstScaleHeightPPE::create(in, 6); },
         [](RstRoot* in) { return RstScaleHeightPPE::create(in, 0); }},
        {"RstScaleHeightPPR::create()",
         [](RstRoot* in) { return RstScaleHeightPPR::create(in, 2); },
         [](RstRoot* in) { return RstScaleHeightPPR::create(in, 0); }},
        {"RstScaleWidthNN::create()", [](RstRoot* in) { return RstScaleWidthNN::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthNN::create(in, 0); }},
        {"RstScaleWidthNN8::create()", [](RstRoot* in) { return RstScaleWidthNN8::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthNN8::create(in, 0); }},
        {"RstScaleWidthRLENN::create()",
         [](RstRoot* in) { return RstScaleWidthRLENN::create(in, 4); },
         [](RstRoot* in) { return RstScaleWidthRLENN::create(in, 0); }},
        {"RstScaleHeightRLENN::create()",
         [](RstRoot* in) { return RstScaleHeightRLENN::create(in, 2); },
         [](RstRoot* in) { return RstScaleHeightRLENN::create(in, 0); }},
    });
}

} // namespace
