// Content interpretation: the device space's float rules, colours, the
// state stack, text-object tolerance, and which images become which nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdfread/pdf_content.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using namespace pdfread_test;

namespace {

// Object 5 is the first of the extra bodies handed to one_page_pdf, and object 6 the second.
const std::string kImageResources = "<< /XObject << /Im0 5 0 R >> >>";

// The four default bytes are exactly the data of a 2 × 2 image with 8 bits and one component.
std::string image(const std::string& entries, const std::string& data = std::string(4, '\0')) {
    return stream_body("/Type /XObject /Subtype /Image " + entries, data);
}

// Runs a page whose only extra object is the image, reachable from the content as /Im0.
PageRun draw(const std::string& content, const std::string& image_entries,
             const std::string& data = std::string(4, '\0')) {
    return run_bytes(one_page_pdf(content, kImageResources, {image(image_entries, data)}));
}

const std::string kGray2x2 = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray";

// The count is pinned, so adding or dropping an operator has to change this test too.
TEST(PdfContent, TheOperatorTableHolds73Entries) {
    EXPECT_EQ(pdf_operator_count(), 73);
    for (const char* name : {"q", "Q", "cm", "Do", "BT", "b*", "'", "\"", "d0", "BI", "W*"}) {
        EXPECT_NE(pdf_find_operator(name), nullptr) << name;
    }
    EXPECT_EQ(pdf_find_operator("xyz"), nullptr);
}

// At 600 dots per inch, 612 units of 1/72 inch are 612 / 72 × 600 = 5100 pixels and 792 units are
// 6600. The header words hold one less, 5099 and 6599. D is negative and F is the full height
// because rows count downwards in the result, while PDF's y axis points up.
TEST(PdfContent, FullPageImageGeometryFollowsTheFloatRules) {
    const PageRun r = draw("q 612 0 0 792 0 0 cm /Im0 Do Q", kGray2x2);
    ASSERT_EQ(r.first_failure(), 0);
    EXPECT_EQ(r.header[2], 5099u);
    EXPECT_EQ(r.header[3], 6599u);
    EXPECT_EQ(r.header[4], 600u);
    ASSERT_EQ(r.objects.size(), 1u);
    const auto& o = r.objects[0];
    EXPECT_EQ(o[IMT_OBJECT_TYPE], 1u);
    EXPECT_EQ(as_float(o[IMT_CTM_A]), 5100.0f);
    // Not a round -6600: the value pins the rounding of single-precision steps, so computing in
    // double or in another order can fail here.
    EXPECT_EQ(as_float(o[IMT_CTM_D]), -6599.99951f);
    EXPECT_EQ(as_float(o[IMT_CTM_B]), 0.0f);
    // E and F are read as integers, where A, B and D are the bits of floats.
    EXPECT_EQ(int32_t(o[IMT_CTM_E]), 0);
    EXPECT_EQ(int32_t(o[IMT_CTM_F]), 6600);
    EXPECT_EQ(o[IMT_W], 2u);
    EXPECT_EQ(o[IMT_H], 2u);
    EXPECT_EQ(o[IMT_COMPRESSION], 1u);
    EXPECT_EQ(o[IMT_COLOR_SPACE], 16u);
    EXPECT_EQ(o[IMT_NUM_BYTES], 4u);
    ASSERT_EQ(r.end.size(), 2u);
    EXPECT_EQ(r.end[1], 2u);
}

// c0 to c2 are the expected colour bytes; space is the expected colour space word, 16 for one
// component and 32 for three.
struct ColourCase {
    const char* content;
    uint8_t c0, c1, c2;
    uint32_t space;
};

// Components are clamped to 0..1 and scaled to bytes with rounding: 0.5 × 255 = 127.5 gives 128,
// 1.2 gives 255 and -1 gives 0. The number of operands decides the space, not the preceding cs:
// one operand under /DeviceRGB gives 16, three under /DeviceGray give 32. With no colour operator
// the fill is black in space 32.
TEST(PdfContent, FillColoursOfMasksAreClamped) {
    // The Decode array is needed, as a raw mask without it is refused.
    const std::string mask = "/Width 2 /Height 2 /BitsPerComponent 1 /ImageMask true /Decode [1 0]";
    const ColourCase cases[] = {
        {"0 0 1 rg", 0, 0, 255, 32},
        {"", 0, 0, 0, 32},
        {"1.5 g", 255, 255, 255, 16},
        {"-0.2 g", 0, 0, 0, 16},
        {"/DeviceGray cs 1.5 sc", 255, 255, 255, 16},
        {"/DeviceGray cs -0.2 sc", 0, 0, 0, 16},
        {"/DeviceRGB cs 0.5 1.2 -1 scn", 128, 255, 0, 32},
        {"/DeviceRGB cs 0.5 sc", 128, 128, 128, 16},
        {"/DeviceGray cs 1 0 0 sc", 255, 0, 0, 32},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.content);
        // The colour is set before q, so the case also relies on q keeping the current colour. Two
        // pixels of 1 bit fill one byte per row, hence two bytes of data.
        const PageRun r = draw(std::string(c.content) + " q 10 0 0 10 0 0 cm /Im0 Do Q", mask,
                               std::string(2, '\0'));
        ASSERT_EQ(r.first_failure(), 0);
        ASSERT_EQ(r.objects.size(), 1u);
        const auto& o = r.objects[0];
        EXPECT_EQ(o[IMT_OBJECT_TYPE], 3u);
        EXPECT_EQ(o[IMT_SEP0], c.c0);
        EXPECT_EQ(o[IMT_SEP0 + 1], c.c1);
        EXPECT_EQ(o[IMT_SEP0 + 2], c.c2);
        EXPECT_EQ(o[IMT_COLOR_SPACE], c.space);
    }
}

// The operands lie outside on purpose: 150 is cut to 100 and stored as 255, -200 to -128 and
// stored as 0, 300 to 127 and stored as 255. L is thus scaled from 0..100, while a and b are
// shifted by 128.
TEST(PdfContent, LabColoursAreClampedToTheirRanges) {
    const std::string lab = "<< /XObject << /Im0 5 0 R >> /ColorSpace << /L [/Lab << "
                            "/WhitePoint [0.9505 1 1.089] >>] >> >>";
    const std::string mask = "/Width 2 /Height 2 /BitsPerComponent 1 /ImageMask true /Decode [1 0]";
    const PageRun r = run_bytes(one_page_pdf("/L cs 150 -200 300 sc 10 0 0 10 0 0 cm /Im0 Do", lab,
                                             {image(mask, std::string(2, '\0'))}));
    ASSERT_EQ(r.first_failure(), 0);
    const auto& o = r.objects.at(0);
    EXPECT_EQ(o[IMT_SEP0], 255u);     // L 100
    EXPECT_EQ(o[IMT_SEP0 + 1], 0u);   // a -128
    EXPECT_EQ(o[IMT_SEP0 + 2], 255u); // b 127
    EXPECT_EQ(o[IMT_COLOR_SPACE], 36u);
}

TEST(PdfContent, StateStackAndTextObjects) {
    // Nineteen is the deepest nesting that passes; one more q is the failure the next checks
    // expect.
    std::string nineteen;
    for (int i = 0; i < 19; ++i) {
        nineteen += "q ";
    }
    // Levels still open at the end of the content are no error.
    EXPECT_EQ(draw(nineteen, kGray2x2).first_failure(), 0);
    EXPECT_EQ(draw(nineteen + "q", kGray2x2).first_failure(), PDF_E_STACK_FULL);
    EXPECT_EQ(draw("BT " + nineteen + "q ET", kGray2x2).first_failure(), PDF_E_STACK_FULL)
        << "a stack limit ends the page inside a text object too";
    // Restoring with nothing saved is ignored, unlike a missing operand, which fails below.
    EXPECT_EQ(draw("Q Q Q", kGray2x2).first_failure(), 0);

    // Text operators are tolerated between BT and ET and leave no node, so the image drawn
    // afterwards is the only object. The same Tj outside a text object is refused.
    const PageRun text =
        draw("BT /F1 12 Tf (abc) Tj 1 0 0 1 5 5 Tm ET 10 0 0 10 0 0 cm /Im0 Do", kGray2x2);
    EXPECT_EQ(text.first_failure(), 0);
    EXPECT_EQ(text.objects.size(), 1u);
    EXPECT_EQ(draw("(abc) Tj", kGray2x2).first_failure(), PDF_E_UNSUPPORTED);
    EXPECT_EQ(draw("BT (abc) Tj", kGray2x2).first_failure(), 0) << "an open text object";
    EXPECT_EQ(draw("BT frob ET", kGray2x2).first_failure(), PDF_E_SYNTAX)
        << "the grammar is not a handler: unknown operators end the page";
    // Between BX and EX an unknown operator is skipped, the tolerance that BT and ET do not give.
    EXPECT_EQ(draw("BX frob EX", kGray2x2).first_failure(), 0);
    EXPECT_EQ(draw("0 0 m 1 1 l S", kGray2x2).first_failure(), PDF_E_UNSUPPORTED);
    EXPECT_EQ(draw("cm", kGray2x2).first_failure(), PDF_E_STACK_EMPTY);
    // Six operands are present, so the count is right and the string in first place is what fails.
    EXPECT_EQ(draw("(a) 0 0 0 0 0 cm", kGray2x2).first_failure(), PDF_E_KIND);
    EXPECT_EQ(draw("/Tag << /A 1 >> BDC EMC /X MP", kGray2x2).first_failure(), 0);
    // The brackets balance, so the failure comes from the nesting depth alone.
    EXPECT_EQ(draw(std::string(300, '[') + std::string(300, ']'), kGray2x2).first_failure(),
              PDF_E_SYNTAX);
}

// A code of 0 means one node of the given type is expected; for refusals type is not looked at.
struct ImageCase {
    const char* name;
    std::string entries;
    int code;
    uint32_t type = 0;
    std::string filter_data = std::string(4, '\0');
};

// Each case carries the same four zero bytes, so the outcome depends on the image's entries alone,
// including those that name a filter.
TEST(PdfContent, ImagesBecomeNodesOrRefusals) {
    // Eight pixels of 1 bit make one byte per row, so four rows match the four bytes of data.
    const std::string g1 = "/Width 8 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray ";
    const std::string m1 = "/Width 8 /Height 4 /BitsPerComponent 1 /ImageMask true ";
    // For bilevel images an inverting Decode changes the type from 7 to 9, and BlackIs1 together
    // with it cancels out to 7. Masks pass in a single polarity: raw data needs Decode [1 0],
    // CCITT data must have neither that nor BlackIs1. Calibrated spaces pass when close to a
    // supported one, as the CalRGB case with sRGB's numbers does, while gamma 1.8 is refused.
    const ImageCase cases[] = {
        {"gray", kGray2x2, 0, 1},
        {"bilevel", g1, 0, 7},
        {"bilevel inverted", g1 + "/Decode [1 0]", 0, 9},
        {"bilevel CCITT BlackIs1",
         g1 + "/Decode [1 0] /Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 true >>", 0,
         7},
        {"bilevel CCITT", g1 + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", 0, 7},
        {"bilevel with a bad Decode", g1 + "/Decode [0 0.5]", PDF_E_KIND},
        {"mask of 1 bits", m1 + "/Decode [1 0]", 0, 3},
        {"plain raw mask", m1, PDF_E_UNSUPPORTED},
        {"CCITT mask", m1 + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", 0, 3},
        {"CCITT mask inverted",
         m1 + "/Decode [1 0] /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", PDF_E_UNSUPPORTED},
        {"CCITT mask BlackIs1",
         m1 + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /BlackIs1 true >>", PDF_E_UNSUPPORTED},
        {"mask of 8 bits", "/Width 2 /Height 2 /BitsPerComponent 8 /ImageMask true", PDF_E_KIND},
        {"mask with a colour space", m1 + "/Decode [1 0] /ColorSpace /DeviceGray", PDF_E_KIND},
        {"SMask", kGray2x2 + " /SMask 6 0 R", PDF_E_UNSUPPORTED},
        {"Mask array", kGray2x2 + " /Mask [0 10]", PDF_E_UNSUPPORTED},
        {"Mask stream", kGray2x2 + " /Mask 6 0 R", PDF_E_UNSUPPORTED},
        {"4 bits", "/Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray",
         PDF_E_UNSUPPORTED},
        {"no colour space", "/Width 2 /Height 2 /BitsPerComponent 8", PDF_E_MISSING},
        {"Indexed",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 1 "
         "<000000ffffff>]",
         PDF_E_SYNTAX},
        {"CMYK array", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/DeviceCMYK]",
         PDF_E_UNSUPPORTED},
        {"JBIG2", g1 + "/Filter /JBIG2Decode", PDF_E_UNSUPPORTED},
        {"ICC with an alternate",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased << /N 3 /Alternate "
         "/DeviceGray >>]",
         0, 1},
        {"ICC of four channels",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased << /N 4 >>]",
         PDF_E_UNSUPPORTED},
        {"CalRGB of sRGB",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/CalRGB << /WhitePoint [0.9505 1 "
         "1.089] /Gamma [2.222 2.222 2.222] /Matrix [0.4124 0.2126 0.0193 0.3576 0.71519 0.1192 "
         "0.1805 0.0722 0.9505] >>]",
         0, 1},
        {"CalGray of gamma 1.8",
         "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 "
         "1.089] /Gamma 1.8 >>]",
         PDF_E_UNSUPPORTED},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The second body is object 6, there so that the /SMask and /Mask references lead to a
        // real stream and the refusal is about the entry itself.
        const PageRun r =
            run_bytes(one_page_pdf("q 10 0 0 10 0 0 cm /Im0 Do Q", kImageResources,
                                   {image(c.entries, c.filter_data), stream_body("", "x")}));
        EXPECT_EQ(r.first_failure(), c.code);
        if (c.code == 0) {
            ASSERT_EQ(r.objects.size(), 1u);
            EXPECT_EQ(r.objects[0][IMT_OBJECT_TYPE], c.type);
        }
    }
}

// A form is refused at Do even though its content is empty. A thumbnail is found through the
// page's /Thumb entry and becomes a node without any drawing operator.
TEST(PdfContent, FormsAndThumbnails) {
    const PageRun form =
        run_bytes(one_page_pdf("/Im0 Do", kImageResources,
                               {stream_body("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "")}));
    EXPECT_EQ(form.first_failure(), PDF_E_UNSUPPORTED);

    // Three by two pixels of one byte each make the six bytes.
    const std::string thumb = stream_body(
        "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string(6, '\x80'));
    const PageRun t = run_bytes(one_page_pdf("/DeviceGray cs 10 0 0 10 0 0 cm", "<< >>", {thumb},
                                             "/MediaBox [0 0 612 792] /Thumb 5 0 R"));
    ASSERT_EQ(t.first_failure(), 0);
    ASSERT_EQ(t.objects.size(), 1u);
    EXPECT_EQ(t.objects[0][IMT_OBJECT_TYPE], 6u);
    EXPECT_EQ(t.objects[0][IMT_W], 3u);
    // The content does set a matrix with cm, so a zero here shows that the thumbnail does not pick
    // it up.
    EXPECT_EQ(t.objects[0][IMT_CTM_A], 0u) << "a thumbnail has no matrix";
    EXPECT_EQ(t.objects[0][IMT_COLOR_SPACE], 16u);
    // A /Thumb that is a plain dictionary instead of a stream fails the page, even one that draws
    // nothing.
    EXPECT_EQ(run_bytes(one_page_pdf("", "<< >>", {thumb}, "/MediaBox [0 0 1 1] /Thumb << >>"))
                  .first_failure(),
              PDF_E_KIND);
}

} // namespace
