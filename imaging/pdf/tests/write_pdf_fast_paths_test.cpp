// The colour page's fast paths hold the bytes of the plain chains: the JPEG
// encoder's own RGB conversion in place of the colour transform in front of
// it, and the thumbnail's batched conversion in place of the transform over
// the whole page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/write_code.h"
#include "imaging/geometry/scale_iar.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_stages.h"
#include "tests/support/raster_rig.h"

namespace {

using namespace pdf_test;

// The stride is the raster's own `line_bytes`, because the bytes are copied with the line spacing
// they were laid out in.
pdf_test::Page noise_page(int width, int height, uint32_t seed) {
    kv::test::Raster r = kv::test::make_noise(width, height, 8, 3, seed);
    pdf_test::Page p;
    p.header = RstHeader(width, height, 8, 3, rst_color_type_rgb());
    p.stride = r.line_bytes;
    p.pixels = r.bytes;
    return p;
}

// Takes the node over: the holder lets go of it on return. A caller reads what it needs from the
// node beforehand and does not touch it afterwards.
std::vector<std::vector<uint8_t>> lines_of(RstRoot* node) {
    RstNodePtr held(node);
    return kv::test::drain_lines(node);
}

// Sizes around the eight-line batches and eight-pixel groups.
TEST(WritePdfFastPaths, ThumbnailColourLinesEqualTheColourTransform) {
    // Heights 3 and 9 give a short batch and a batch with one line over, 17 two batches and one;
    // width 13 is one group of eight and five pixels.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {7, 3}, {8, 8}, {13, 8}, {16, 17}, {40, 24}, {1275, 9}, {9, 31}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        const pdf_test::Page page =
            noise_page(s.width, s.height, uint32_t(s.width * 131 + s.height));
        RstRoot* fast = rst_write_pdf_thumbnail_ycbcr(page.reader());
        ASSERT_NE(fast, nullptr);
        // The header is read before lines_of() uses the node up.
        EXPECT_EQ(RstHeader(*fast).color_type, rst_color_type_ycbcr());
        // A second reader over the same page, since the fast chain consumes its own.
        RstRoot* plain = RstTransformColorTo::create(page.reader(), rst_color_type_ycbcr());
        ASSERT_NE(plain, nullptr);
        const auto got = lines_of(fast);
        ASSERT_EQ(got.size(), size_t(s.height));
        EXPECT_EQ(got, lines_of(plain));
    }
}

// Factors around the batches, heights that leave lines over, and the
// largest factor 16-bit sums hold.
TEST(WritePdfFastPaths, ThumbnailRowsEqualTheAreaReductionOfTheTransformedLines) {
    // 257 is the limit because 257 * 255 = 65535 just fits 16 bits. With 600 lines it gives two
    // rows and leaves 86 lines over; 17 lines by 2 give eight rows and leave one.
    const struct {
        int width, height;
        uint32_t factor;
    } cases[] = {{5, 2, 2},    {13, 17, 2},   {40, 24, 3},   {9, 64, 8},
                 {31, 47, 15}, {81, 270, 16}, {3, 600, 257}, {1275, 60, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " by " +
                     std::to_string(c.factor));
        const pdf_test::Page page = noise_page(c.width, c.height, c.factor * 7 + uint32_t(c.width));
        RstRoot* fast = rst_write_pdf_thumbnail_ycbcr_rows(page.reader(), c.factor);
        ASSERT_NE(fast, nullptr);
        RstHeader h(*fast);
        // Lines that do not fill a whole factor give no row: 47 by 15 is 3, not 4.
        EXPECT_EQ(h.height, int(uint32_t(c.height) / c.factor));
        EXPECT_EQ(h.color_type, rst_color_type_ycbcr());
        RstRoot* ycc = RstTransformColorTo::create(page.reader(), rst_color_type_ycbcr());
        RstRoot* plain = RstScaleHeightIAR::create(ycc, c.factor);
        ASSERT_NE(plain, nullptr);
        const auto got = lines_of(fast);
        ASSERT_EQ(got.size(), size_t(h.height));
        EXPECT_EQ(got, lines_of(plain));
    }
    // What the one pass does not take: the plain stages are the caller's.
    const pdf_test::Page gray = gray_page(40, 40);
    // A refusal leaves the reader with the caller, so it is held here and not handed over as in
    // the loop above.
    RstNodePtr reader(gray.reader());
    EXPECT_EQ(rst_write_pdf_thumbnail_ycbcr_rows(reader.get(), 2), nullptr);
    const pdf_test::Page rgb = noise_page(40, 40, 1);
    RstNodePtr rgb_reader(rgb.reader());
    // Factor 1 reduces nothing. Both 258 and 41 exceed the 40 lines of the page, and 258 * 255 =
    // 65790 would also overflow a 16-bit sum.
    EXPECT_EQ(rst_write_pdf_thumbnail_ycbcr_rows(rgb_reader.get(), 1), nullptr);
    EXPECT_EQ(rst_write_pdf_thumbnail_ycbcr_rows(rgb_reader.get(), 258), nullptr);
    EXPECT_EQ(rst_write_pdf_thumbnail_ycbcr_rows(rgb_reader.get(), 41), nullptr);
}

TEST(WritePdfFastPaths, ThumbnailColourLinesSkipAndStartOver) {
    const pdf_test::Page page = noise_page(21, 19, 7);
    RstNodePtr plain(RstTransformColorTo::create(page.reader(), rst_color_type_ycbcr()));
    const auto all = kv::test::drain_lines(plain.get());
    RstNodePtr fast(rst_write_pdf_thumbnail_ycbcr(page.reader()));
    auto* reader = dynamic_cast<RstRead*>(fast.get());
    ASSERT_NE(reader, nullptr);
    std::vector<uint8_t> line(21 * 3);
    ASSERT_EQ(reader->read(line.data()), 63);
    EXPECT_EQ(line, all[0]);
    EXPECT_EQ(reader->skip(9), 9u);
    ASSERT_EQ(reader->read(line.data()), 63);
    EXPECT_EQ(line, all[10]);
    reader->reset();
    ASSERT_EQ(reader->read(line.data()), 63);
    EXPECT_EQ(line, all[0]);
    // After the reset and one read, 18 of the 19 lines are left: skip() returns the number it
    // really passed, and the read after it finds the end.
    EXPECT_EQ(reader->skip(100), 18u);
    EXPECT_EQ(reader->read(line.data()), 0);
}

// A stream's bytes appear whole between "stream\n" and "\nendstream".
bool has_stream(const std::string& pdf, const std::string& bytes) {
    return pdf.find("stream\n" + bytes + "\nendstream") != std::string::npos;
}

// Runs an encoder to its end into a storage of its own, giving the bytes that has_stream() looks
// for in the document. The writer is ended while `out` still exists.
std::string coded(RstRoot* encoder) {
    MemoryOutputStorage out;
    RstWrite* writer = RstWriteCode::create(encoder, &out, false);
    while (writer->write() != 0) {
    }
    writer->end();
    return storage_bytes(out);
}

// The page and its thumbnail as the plain chains code them: the whole page
// through the colour transform first.
TEST(WritePdfFastPaths, ColourPageAndThumbnailAreThoseOfTheTransformedPage) {
    for (const pdf_test::Page& page :
         {noise_page(203, 130, 3), rgb_page(200, 120), noise_page(64, 48, 11),
          noise_page(320, 450, 5), rgb_page(1275, 1650)}) {
        SCOPED_TRACE(std::to_string(page.header.width));
        MemoryOutputStorage storage;
        // The 60 has to agree with the encoder option below, otherwise the expected page stream
        // differs from the written one.
        const RstWritePDFOption option(RST_ENCODE_JPEG, 200, true, 60, 3, 0);
        ASSERT_EQ(write_document(&storage, {page}, {option}), 1);
        const std::string pdf = storage_bytes(storage);

        RstEncodeJPEGOption jpeg(60, RST_JPEG_SAMPLING_422);
        RstRoot* ycc = RstTransformColorTo::create(page.reader(), rst_color_type_ycbcr());
        EXPECT_TRUE(has_stream(pdf, coded(RstEncodeJPEG::create(ycc, &jpeg))));

        // The first transform was used up by coded(), so the thumbnail starts from a new reader.
        ycc = RstTransformColorTo::create(page.reader(), rst_color_type_ycbcr());
        const RstPDFThumbnailPlan plan =
            rst_pdf_thumbnail_plan(uint32_t(page.header.width), uint32_t(page.header.height));
        RstRoot* small = rst_write_pdf_thumbnail_geometry(ycc, plan, 0);
        ASSERT_NE(small, nullptr);
        // The thumbnail is expected with the encoder's default settings, not with the page's
        // quality of 60.
        EXPECT_TRUE(has_stream(pdf, coded(RstEncodeJPEG::create(small, nullptr))));
    }
}

} // namespace
