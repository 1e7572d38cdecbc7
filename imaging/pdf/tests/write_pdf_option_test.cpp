/*
 * Checks how the page and document options store what they are given, through constructors, setter
 * and copy, without writing a PDF.
 */
#include <gtest/gtest.h>

#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/write_pdf_option.h"

namespace {

TEST(WritePdfOption, RotationIsReducedBelow360) {
    RstWritePDFOption o(4, 300, true, 75, 3, 450);
    EXPECT_EQ(o.rotation, 450u) << "the constructor keeps the value";
    // Whole turns are dropped: 450 - 360 leaves 90, 720 leaves 0, and 359 stays as it is.
    const std::pair<uint32_t, uint32_t> cases[] = {{450, 90}, {720, 0}, {359, 359}, {90, 90}};
    for (auto [given, stored] : cases) {
        o.set_rotation(given);
        EXPECT_EQ(o.rotation, stored) << given;
    }
}

TEST(WritePdfOption, ConstructorsPlaceTheFields) {
    RstWritePDFOption o(4, 300, true, 60, 3, 90);
    EXPECT_EQ(o.encode_type, 4);
    EXPECT_EQ(o.resolution, 300);
    EXPECT_TRUE(o.thumbnail);
    EXPECT_EQ(o.quality, 60);
    EXPECT_EQ(o.divide_mode, 3);
    EXPECT_EQ(o.left + o.top + o.media_width + o.media_height, 0);
    RstWritePDFKuqOption k(150, true, 180);
    // This constructor takes no JPEG settings, so these three are its defaults.
    EXPECT_EQ(k.jpeg.divisor, 2);
    EXPECT_EQ(k.jpeg.quality, 75);
    EXPECT_EQ(k.jpeg.sampling, RST_JPEG_SAMPLING_422);
}

TEST(WritePdfOption, KuqCopyKeepsTheSourceParameters) {
    RstWritePDFKuqOption source(300, true, 90);
    // The JPEG values differ from the constructor's 2, 75 and 4:2:2, so a copy that merely built a
    // fresh option would be caught.
    source.media_width = 21000;
    source.jpeg.divisor = 3;
    source.jpeg.quality = 50;
    source.jpeg.sampling = RST_JPEG_SAMPLING_444;
    RstWritePDFKuqOption copy(source);
    EXPECT_EQ(copy.resolution, 300);
    EXPECT_EQ(copy.media_width, 21000);
    EXPECT_EQ(copy.rotation, 90u);
    EXPECT_EQ(copy.jpeg.divisor, 3);
    EXPECT_EQ(copy.jpeg.quality, 50);
    EXPECT_EQ(copy.jpeg.sampling, RST_JPEG_SAMPLING_444);
}

TEST(PdfInfo, DefaultsAndSigningSwitch) {
    RstPDFInfo plain;
    EXPECT_EQ(plain.version, 130);
    EXPECT_FALSE(plain.signature.enabled);
    EXPECT_TRUE(plain.fit_window);
    EXPECT_TRUE(plain.creation_date.empty());
    EXPECT_EQ(plain.signature.work_directory, ".");
    EXPECT_EQ(plain.signature.words[0], 1);
    EXPECT_EQ(plain.signature.words[2], 1);

    // Being given a source is what turns signing on in RstPDFInfo, whatever the source's own
    // switch says; the other fields are taken over as they are.
    RstWritePDFSigOption source; // its own switch is off
    source.words[5] = 9;
    source.work_directory = "/tmp/w";
    RstPDFInfo signed_info(&source);
    EXPECT_TRUE(signed_info.signature.enabled);
    EXPECT_EQ(signed_info.signature.words[5], 9);
    EXPECT_EQ(signed_info.signature.work_directory, "/tmp/w");
}

} // namespace
