// The rewriting into pixels of the reference image: resolutions, the union
// box, row sizes and size checks, polarity codes, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using namespace pdfread_test;

namespace {

// Draws images on a one-page PDF, has the page rewritten into pixels, and checks the header, the
// object records and rewrite_status. rewrite joins the pieces: the image bodies become objects 5
// and 6, the numbers these resources name, and the content decides which are drawn. Two results
// are kept apart: first_failure covers reading the file, while a refused rewrite shows only in the
// status.
const std::string kResources = "<< /XObject << /Im0 5 0 R /Im1 6 0 R >> >>";

std::string image(const std::string& entries, size_t bytes) {
    // The bytes are zeros, since only their number matters here.
    return stream_body("/Type /XObject /Subtype /Image " + entries, std::string(bytes, '\0'));
}

PageRun
rewrite(const std::string& content, const std::string& im0, size_t bytes0,
        const std::string& im1 = "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
        size_t bytes1 = 1, const std::string& page = "/MediaBox [0 0 612 792]") {
    // Im1 is always in the file, but makes an object only if the content draws it.
    return run_bytes(
        one_page_pdf(content, kResources, {image(im0, bytes0), image(im1, bytes1)}, page), 1, true);
}

TEST(PdfImtRewrite, A200DpiJpegOnALetterPage) {
    const PageRun r = rewrite("q 612 0 0 792 0 0 cm /Im0 Do Q",
                              "/Width 1700 /Height 2200 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                              "/Filter /DCTDecode",
                              100);
    // The page is 8.5 × 11 inches, so 1700 / 8.5 and 2200 / 11 both give 200 dpi. The 100 zero
    // bytes are no JPEG, so success also shows that the data is not decoded.
    ASSERT_EQ(r.first_failure(), 0);
    ASSERT_EQ(r.rewrite_status, 1);
    EXPECT_EQ(r.header[IMT_X_RES], 200u);
    EXPECT_EQ(r.header[IMT_Y_RES], 200u);
    EXPECT_EQ(r.header[IMT_X_DIM], 1700u);
    EXPECT_EQ(r.header[IMT_Y_DIM], 2200u);
    EXPECT_EQ(r.page_width, 1700);
    EXPECT_EQ(r.page_height, 2200);
    const auto& o = r.objects.at(0);
    EXPECT_EQ(as_float(o[IMT_CTM_A]), 1700.0f);
    // Pixel rows count downwards from the top, so the height is negative and F is the image's
    // bottom edge, here 2200.
    EXPECT_LT(as_float(o[IMT_CTM_D]), 0.0f);
    EXPECT_EQ(int32_t(o[IMT_CTM_E]), 0);
    EXPECT_EQ(int32_t(o[IMT_CTM_F]), 2200);
    EXPECT_EQ(o[IMT_COLOR_SPACE], 38u) << "a JPEG in RGB";
    // The stream: 7 header words, one record, the page end.
    ASSERT_EQ(r.stream.size(), size_t(28 + 96 + 8));
    EXPECT_EQ(std::string(r.stream.begin(), r.stream.begin() + 4), ".imt");
    // The low byte of the end marker 0xdeadfeed comes first.
    EXPECT_EQ(r.stream[28 + 96], 0xed);
    EXPECT_EQ(r.stream[28 + 96 + 4], 2) << "objects + 1";
}

TEST(PdfImtRewrite, AMaskIsTheReferenceAndTheBoxIsTheUnion) {
    // A 612 × 792 background at 100 dpi, and a 300 dpi mask of 1 × 1 inch at
    // (72, 72) from the bottom-left.
    const PageRun r = rewrite(
        "q 612 0 0 792 0 0 cm /Im1 Do Q q 72 0 0 72 72 72 cm /Im0 Do Q",
        "/Width 300 /Height 300 /BitsPerComponent 1 /ImageMask true /Decode [1 0]", 38 * 300,
        "/Width 850 /Height 1100 /BitsPerComponent 8 /ColorSpace /DeviceGray", 850 * 1100);
    // Im1 is drawn first and so is object 0. A mask row of 300 bits takes 37.5 bytes, rounded up
    // to 38.
    ASSERT_EQ(r.first_failure(), 0);
    ASSERT_EQ(r.rewrite_status, 1);
    EXPECT_EQ(r.header[IMT_X_RES], 300u) << "the mask's resolution";
    // The whole page at the mask's 300 dpi: 8.5 × 300 = 2550 across and 11 × 300 = 3300 down.
    EXPECT_EQ(r.header[IMT_X_DIM], 2550u);
    EXPECT_EQ(r.header[IMT_Y_DIM], 3300u);
    const auto& back = r.objects.at(0);
    const auto& mask = r.objects.at(1);
    EXPECT_EQ(back[IMT_OBJECT_TYPE], 1u);
    // The background keeps its own row of 850 bytes; its box is scaled, not its pixels.
    EXPECT_EQ(back[IMT_ROW_BYTES], 850u);
    EXPECT_EQ(int32_t(back[IMT_CTM_E]), 0);
    EXPECT_EQ(int32_t(back[IMT_CTM_F]), 3300);
    EXPECT_EQ(mask[IMT_OBJECT_TYPE], 3u);
    EXPECT_EQ(int32_t(mask[IMT_CTM_E]), 300);
    // The mask's lower edge lies one inch above the bottom of the page. Measured from the top that
    // is 3300 - 300 = 3000.
    EXPECT_EQ(int32_t(mask[IMT_CTM_F]), 3300 - 300);
    EXPECT_NEAR(as_float(mask[IMT_CTM_A]), 300.0f, 0.01);
}

TEST(PdfImtRewrite, SizeChecksUseTheSpacesChannelsIn64Bits) {
    const std::string draw = "q 10 0 0 10 0 0 cm /Im0 Do Q";
    // 5 × 3 pixels need 45 bytes with three channels, as in RGB and Lab, and 15 with the one of
    // CalGray. Nine bits fill two bytes, so two bilevel rows need 4. 65536 × 65536 is 2^32, which
    // is 0 in 32 bits; there an empty stream would seem long enough.
    const struct {
        const char* name;
        std::string entries;
        size_t bytes;
        int status;
    } cases[] = {
        {"RGB", "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 45, 1},
        {"RGB short", "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB", 44, -50},
        {"Flate RGB",
         "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /FlateDecode", 20,
         -50},
        {"Lab",
         "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] "
         ">>]",
         45, 1},
        {"CalGray",
         "/Width 5 /Height 3 /BitsPerComponent 8 /ColorSpace [/CalGray << /WhitePoint [0.9505 1 "
         "1.089] /Gamma 2.222 >>]",
         15, 1},
        {"65536 square with no data",
         "/Width 65536 /Height 65536 /BitsPerComponent 8 /ColorSpace /DeviceGray", 0, -50},
        {"bilevel", "/Width 9 /Height 2 /BitsPerComponent 1 /ColorSpace /DeviceGray", 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageRun r = rewrite(draw, c.entries, c.bytes);
        ASSERT_EQ(r.first_failure(), 0);
        EXPECT_EQ(r.rewrite_status, c.status);
    }
}

TEST(PdfImtRewrite, PolarityCodesOfBilevelImages) {
    const std::string g1 = "/Width 8 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray ";
    const PageRun plain = rewrite("10 0 0 10 0 0 cm /Im0 Do", g1, 1);
    EXPECT_EQ(plain.objects.at(0)[IMT_OBJECT_TYPE], 7u);
    EXPECT_EQ(plain.objects.at(0)[IMT_COLOR_SPACE], 2u);
    // Decode is all that differs from the plain image, and it turns the colour space from 2 to 1.
    const PageRun inverted = rewrite("10 0 0 10 0 0 cm /Im0 Do", g1 + "/Decode [1 0]", 1);
    EXPECT_EQ(inverted.objects.at(0)[IMT_OBJECT_TYPE], 7u) << "9 becomes 7";
    EXPECT_EQ(inverted.objects.at(0)[IMT_COLOR_SPACE], 1u);
    // Fax data with K below 0 is Group 4. It gets code 1 without a Decode entry.
    const PageRun g4 = rewrite("10 0 0 10 0 0 cm /Im0 Do",
                               g1 + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 >>", 1);
    EXPECT_EQ(g4.objects.at(0)[IMT_COLOR_SPACE], 1u);
}

TEST(PdfImtRewrite, ImagesTheCanvasCannotBoxAreRefused) {
    const std::string gray = "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray";
    // In order: a quarter turn, a mirrored width, a mirrored height, a width of zero and a slant.
    for (const char* content : {"q 0 10 -10 0 10 0 cm /Im0 Do Q", "q -10 0 0 10 10 0 cm /Im0 Do Q",
                                "q 10 0 0 -10 0 10 cm /Im0 Do Q", "q 0 0 0 10 0 0 cm /Im0 Do Q",
                                "q 1 0.5 0 1 0 0 cm /Im0 Do Q"}) {
        SCOPED_TRACE(content);
        // 2 × 2 grey pixels need 4 bytes, so the size check cannot be what refuses them.
        const PageRun r = rewrite(content, gray, 4);
        ASSERT_EQ(r.first_failure(), 0);
        EXPECT_EQ(r.rewrite_status, -3);
    }
    const PageRun none = rewrite("", gray, 4);
    EXPECT_EQ(none.rewrite_status, -3) << "no image object";
}

TEST(PdfImtRewrite, AThumbnailAloneStaysUnscaled) {
    const std::string thumb = stream_body(
        "/Width 3 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB", std::string(18, '\x40'));
    // The content is empty, and the page reaches the image only through Thumb, object 5.
    const PageRun r = run_bytes(
        one_page_pdf("", "<< >>", {thumb}, "/MediaBox [0 0 612 792] /Thumb 5 0 R"), 1, true);
    ASSERT_EQ(r.first_failure(), 0);
    EXPECT_EQ(r.rewrite_status, 1);
    // With no drawn image to set a resolution the page stays at 600 dpi. The float scale is a
    // little below 600 / 72, so 612 points come to 5099.9998 and are truncated.
    EXPECT_EQ(r.header[IMT_X_DIM], 5099u);
    EXPECT_EQ(r.header[IMT_X_RES], 600u);
    EXPECT_EQ(r.objects.at(0)[IMT_OBJECT_TYPE], 6u);
    // Three pixels of three bytes.
    EXPECT_EQ(r.objects.at(0)[IMT_ROW_BYTES], 9u);
}

} // namespace
