/*
 * Compares the PDF text that RstPDFObject and the cross-reference and kid tables put into memory
 * with literal strings, whole or by fragment. Tests set object numbers, resolution and media
 * fields first and then call the writers, because the output takes its references and sizes from
 * those fields. Refused input and full storage are checked through the code of the thrown
 * RstStatus. Where a test needs several independent outputs, it makes a fresh storage and object
 * beside the fixture's.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/core/memory_storage.h"
#include "imaging/pdf/pdf_object.h"
#include "imaging/pdf/pdf_xref_table.h"
#include "imaging/pdf/tests/pdf_test_support.h"

namespace {

using pdf_test::storage_bytes;

struct ObjectFixture : ::testing::Test {
    MemoryOutputStorage storage;
    // Takes the address of storage, so it has to stay declared after it: members are built in this
    // order and destroyed in reverse.
    RstPDFObject out{&storage};
    std::string text() { return storage_bytes(storage); }
};

// Points are pixels * 72 / resolution: 2480 * 72 / 300 = 595.20 and 3508 * 72 / 300 = 841.92. With
// no media size set, the MediaBox is the image's own size and both offsets are 0.00.
TEST_F(ObjectFixture, PageAndContentsAt300ppiWithoutMedia) {
    out.resolution = 300;
    out.numbers.page = 4;
    out.numbers.contents = 5;
    out.numbers.contents_length = 6;
    out.numbers.resources = 7;
    ASSERT_TRUE(out.write_page(3, 2480, 3508, 0));
    ASSERT_TRUE(out.write_image_contents(2480, 3508));
    EXPECT_EQ(text(), "4 0 obj\n<<\n/Type /Page /Parent 3 0 R\n/Resources 7 0 R\n"
                      "/Contents 5 0 R\n/MediaBox [0 0 595.20 841.92]\n>>\nendobj\n"
                      "5 0 obj\n<</Length 6 0 R\n>>\nstream\n"
                      "\nq 595.20 0 0 841.92 0.00 0.00 cm /Imb Do Q\nendstream\nendobj\n");
    // The 43 bytes run from the line feed before q up to Q; the line feed ahead of endstream is
    // not counted.
    EXPECT_EQ(out.stream_end() - out.stream_start(), 43);
}

// Media sizes and offsets are hundredths of a millimetre, cut to whole pixels before they become
// points: 21000 / 2540 * 200 = 1653.5 is kept as 1653, and 1653 * 72 / 200 = 595.08. Rounding only
// at the end would give 595.28.
TEST_F(ObjectFixture, MediaSizeRotationThumbnailAndPlacement) {
    out.resolution = 200;
    out.media_width = 21000;
    out.media_height = 29700;
    out.left = 1000;
    out.top = 2000;
    // Filled by position, so the order of the fields matters: the seventh number, 8, comes back as
    // /Thumb 8 0 R.
    out.numbers = {4, 7, 5, 6, 10, 11, 8, 9, 0};
    ASSERT_TRUE(out.write_page(3, 1700, 2200, 90));
    ASSERT_TRUE(out.write_image_contents(1700, 2200));
    std::string t = text();
    EXPECT_NE(t.find("/MediaBox [0 0 595.08 841.68]\n/Rotate 90\n/Thumb 8 0 R\n>>"),
              std::string::npos);
    // left 1000 = 78 px = 28.08 pt; d = 2338 - 2200 = 138, y = 138 - 157 = -19 px.
    EXPECT_NE(t.find("q 612.00 0 0 792.00 28.08 -6.84 cm /Imb Do Q"), std::string::npos) << t;
}

// Pairs a compression form, resolution and colour type with the exact dictionary text. The
// resolution shows only in the form 2 rows, where /K is 2 at 200 and 4 at 300.
struct FilterCase {
    int form;
    int resolution;
    const RstColorType* type;
    const char* entries;
};

TEST_F(ObjectFixture, ImageDictionaryFilters) {
    const FilterCase cases[] = {
        {0, 200, rst_color_type_gray(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n"},
        {0, 200, rst_color_type_gray_reverse(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n/BlackIs1 true\n"},
        {1, 200, rst_color_type_gray(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 0\n/Columns 2480>>\n"},
        {2, 200, rst_color_type_gray(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 2 /Columns 2480>>\n"},
        {2, 300, rst_color_type_gray(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K 4 /Columns 2480>>\n"},
        {3, 300, rst_color_type_gray(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n"
         "/Filter /CCITTFaxDecode /DecodeParms <<\n/K -1 /Columns 2480>>\n"},
        {4, 300, rst_color_type_rgb(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n/Filter /DCTDecode\n"},
        {11, 300, rst_color_type_rgb(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n/Filter /LZWDecode\n"},
        {13, 300, rst_color_type_rgb(),
         "/Width 2480 /Height 16 /BitsPerComponent 1 /Length 9 0 R\n/Filter /FlateDecode\n"},
    };
    for (const FilterCase& c : cases) {
        MemoryOutputStorage s;
        RstPDFObject o(&s);
        o.resolution = c.resolution;
        // Depth 1 and one channel serve for the RGB rows too, which is why /BitsPerComponent stays
        // 1 even beside /DCTDecode. The 9 passed below is the number of the length object, not a
        // byte count.
        RstHeader h(2480, 16, 1, 1, c.type, c.form);
        ASSERT_TRUE(pdf_image::output_object(o, h, 9));
        EXPECT_EQ(storage_bytes(s), c.entries) << c.form;
    }
    // Form 9 must be refused by a throw; had the call returned normally, status_of would give 1.
    RstHeader odd(10, 10, 1, 1, rst_color_type_gray(), 9);
    EXPECT_EQ(pdf_test::status_of([&] { pdf_image::output_object(out, odd, 9); }), RST_E_INVALID);
}

// YCbCr is declared as DeviceRGB because a PDF reader's DCT decoder turns such data into RGB. The
// two Lab types share a white point and differ in their a and b ranges.
TEST_F(ObjectFixture, ColourSpaces) {
    struct Case {
        const RstColorType* type;
        const char* line;
    } cases[] = {
        {rst_color_type_gray(), "/ColorSpace /DeviceGray\n"},
        {rst_color_type_gray_reverse(), "/ColorSpace /DeviceGray\n"},
        {rst_color_type_rgb(), "/ColorSpace /DeviceRGB\n"},
        {rst_color_type_ycbcr(), "/ColorSpace /DeviceRGB\n"},
        {rst_color_type_cmyk(), "/ColorSpace /DeviceCMYK\n"},
        {rst_color_type_icclab(), "/ColorSpace [ /Lab << /WhitePoint [0.964200 1.000000 0.824900]"
                                  " /Range [-128 127 -128 127] >> ]\n"},
        {rst_color_type_itulab(), "/ColorSpace [ /Lab << /WhitePoint [0.964200 1.000000 0.824900]"
                                  " /Range [-85 85 -75 125] >> ]\n"},
    };
    for (const Case& c : cases) {
        MemoryOutputStorage s;
        RstPDFObject o(&s);
        // The header says three channels even for gray and CMYK, so the expected line depends on
        // the colour type alone.
        ASSERT_TRUE(o.write_color_space(RstHeader(8, 8, 8, 3, c.type)));
        EXPECT_EQ(storage_bytes(s), c.line);
    }
    // A colormap turns the base space into an indexed one. PDF wants the highest index, not the
    // count, so 256 entries give 255; the palette number has to be set before the call to give 12
    // 0 R.
    RstHeader indexed(8, 8, 8, 1, rst_color_type_rgb());
    indexed.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    out.numbers.palette = 12;
    ASSERT_TRUE(out.write_color_space(indexed));
    EXPECT_EQ(text(), "/ColorSpace [/Indexed /DeviceRGB 255 12 0 R\n]\n");
}

TEST_F(ObjectFixture, PaletteIsThreeBytesPerEntry) {
    // A 4-bit gray map of 16 entries and a 16-bit RGB map both become 8-bit RGB.
    const uint8_t gray4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // Two entries share a byte, high half first, so entry k holds the value k. Scaling 0..15 to
    // 0..255 multiplies by 17: entry 10 becomes 170, written three times for R, G and B, and 16 *
    // 3 gives the 48 bytes.
    RstColormap gray(4, 1, 16, gray4);
    out.numbers.palette = 12;
    ASSERT_TRUE(out.write_palette(gray));
    std::string t = text();
    std::string head = "12 0 obj\n<<\n /Length 48\n>>\nstream\n";
    ASSERT_EQ(t.substr(0, head.size()), head);
    std::string data = t.substr(head.size(), 48);
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 3; ++j) {
            // The cast matters where char is signed: entries from 8 up (136 and more) would
            // otherwise compare as negative.
            EXPECT_EQ(uint8_t(data[size_t(k * 3 + j)]), k * 17) << k;
        }
    }
    EXPECT_EQ(t.substr(head.size() + 48), "\nendstream\nendobj\n");

    const uint8_t wide[12] = {0x00, 0x10, 0x00, 0x20, 0x00, 0x30,
                              0x00, 0xF0, 0x00, 0xE0, 0x00, 0xD0};
    // Of each 16-bit sample the second byte is kept: the pair 00 10 comes out as 10. Two entries
    // of three samples make /Length 6.
    RstColormap rgb16(16, 3, 2, wide);
    MemoryOutputStorage s;
    RstPDFObject o(&s);
    o.numbers.palette = 13;
    ASSERT_TRUE(o.write_palette(rgb16));
    std::string u = storage_bytes(s);
    // None of the expected bytes is zero, which would end this literal early and weaken the
    // search.
    EXPECT_NE(u.find("/Length 6\n>>\nstream\n\x10\x20\x30\xF0\xE0\xD0\nendstream"),
              std::string::npos);
}

// The length object holds the distance between stream start and end, 5 for "12345", so it can be
// written only after end_stream().
TEST_F(ObjectFixture, LengthObjectsAndShortWrites) {
    ASSERT_TRUE(out.begin_stream());
    ASSERT_TRUE(out.write_storage("12345", false));
    ASSERT_TRUE(out.end_stream());
    ASSERT_TRUE(out.write_object_len(6));
    EXPECT_EQ(text(), "stream\n12345\nendstream\n6 0 obj\n5\nendobj\n");

    pdf_test::FullStorage full(10);
    RstPDFObject o(&full);
    // Eleven bytes meet room for ten: the first ten are stored, then the short count raises
    // RST_E_IO.
    EXPECT_EQ(pdf_test::status_of([&] { o.write_storage("0123456789A", true); }), RST_E_IO);
    EXPECT_EQ(full.size(), 10) << "the line feed is not written after a short write";
}

// Entries go in as offset, number, generation and kind, in the order 1, 4, 0, 2, and come out
// sorted by number. Each line is 10 + 1 + 5 + 1 + 1 characters plus a space and a line feed, the
// fixed 20 bytes that let a reader seek to an entry.
TEST(PdfXrefTable, SortedTwentyByteEntries) {
    pdf_xref_table table;
    table.add(15, 1, 0, 'n');
    table.add(123456, 4, 0, 'n');
    table.add(0, 0, 65535, 'f');
    table.add(999, 2, 0, 'n');
    // Replaces the offset 15 of object 1; a number that was not added, such as 5, gives false.
    EXPECT_TRUE(table.set_offset(1, 77));
    EXPECT_FALSE(table.set_offset(5, 1));
    MemoryOutputStorage s;
    ASSERT_TRUE(table.output(&s));
    EXPECT_EQ(storage_bytes(s), "0000000000 65535 f \n"
                                "0000000077 00000 n \n"
                                "0000000999 00000 n \n"
                                "0000123456 00000 n \n");
    pdf_kid_table kids;
    kids.add(4, 0);
    kids.add(12, 0);
    MemoryOutputStorage k;
    ASSERT_TRUE(kids.output(&k));
    EXPECT_EQ(storage_bytes(k), "4 0 R 12 0 R ");

    // Thirty bytes hold one and a half of the four entries, so the output runs short and must
    // throw.
    pdf_test::FullStorage full(30);
    EXPECT_EQ(pdf_test::status_of([&] { table.output(&full); }), RST_E_IO);
}

} // namespace
