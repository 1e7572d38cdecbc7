/*
 * Checks the translation between the fields of a TIFF page record and the library's own terms:
 * header, color type, colormap, coding option and strip layout. Records are filled in memory, with
 * a few fields set and the rest left at their defaults, so the tests also depend on those
 * defaults. Most conversions are run from tables of literal field values, and some are checked in
 * both directions. Where a conversion must report something, a StatusCapture is created before the
 * call and then searched for the code and text.
 */
#include "imaging/bilevel/ccitt_option.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/tiff_header.h"

#include <gtest/gtest.h>

namespace {

// The defaults already describe a page: photometric 0 gives reversed gray, with one bit and one
// sample, and a status of 1 means that nothing went wrong.
TEST(TIFFHeader, EmptyRecordIsOneBitReversedGray) {
    RstTIFFFXHeader record;
    RstHeader h;
    record.rst_header(h);
    EXPECT_EQ(h.width, 0);
    EXPECT_EQ(h.height, 0);
    EXPECT_EQ(h.bits, 1);
    EXPECT_EQ(h.samples, 1);
    EXPECT_EQ(h.encoding_form, 0);
    EXPECT_EQ(h.color_type, rst_color_type_gray_reverse());
    EXPECT_FALSE(h.has_colormap());
    EXPECT_EQ(record.status, 1);
    // 0x4949 is the two letters II, the TIFF mark for little-endian data.
    EXPECT_EQ(record.byte_order, 0x4949);
}

// The photometric value alone does not settle the color type. Value 5 is CMY with three samples
// and CMYK with four, and value 10 with one sample is L* unless a colormap is present, which makes
// it ITULAB. Color types are compared by pointer, so each accessor has to return the same object
// every time.
TEST(TIFFHeader, ColorTypeByPhotometric) {
    struct Case {
        uint32_t photometric;
        uint32_t samples;
        bool colormap;
        const RstColorType* expected;
    } cases[] = {
        {0, 1, false, rst_color_type_gray_reverse()}, {1, 1, false, rst_color_type_gray()},
        {4, 1, false, rst_color_type_gray()},         {2, 3, false, rst_color_type_rgb()},
        {3, 1, true, rst_color_type_rgb()},           {5, 3, false, rst_color_type_cmy()},
        {5, 4, false, rst_color_type_cmyk()},         {6, 3, false, rst_color_type_ycbcr()},
        {8, 1, false, rst_color_type_lstar()},        {9, 3, false, rst_color_type_icclab()},
        {10, 1, false, rst_color_type_lstar()},       {10, 1, true, rst_color_type_itulab()},
        {10, 3, false, rst_color_type_itulab()},
    };
    for (const Case& c : cases) {
        RstTIFFFXHeader record;
        record.photometric_interpretation = c.photometric;
        record.samples_per_pixel = c.samples;
        if (c.colormap) {
            // 768 values are three planes of 256 entries. Zeros will do, since the color type
            // depends on the map being there and not on its contents.
            record.color_map.assign(768, 0);
        }
        EXPECT_EQ(record.rst_color_type(), c.expected) << c.photometric << "/" << c.samples;
    }
    StatusCapture capture;
    RstTIFFFXHeader record;
    // A value without a color type gives a null pointer as well as the report, so callers have to
    // expect null.
    record.photometric_interpretation = 7;
    EXPECT_EQ(record.rst_color_type(), nullptr);
    EXPECT_TRUE(capture.has(-304, "RstReadTIFFHeader::rst_header()"));
}

// The way back is not one to one. Photometric 1 and 4 both read as gray but gray is written as 1,
// and 8 and 10 can both read as L* but L* is written as 10.
TEST(TIFFHeader, PhotometricFromHeaderIsTheInverse) {
    struct Case {
        const RstColorType* type;
        uint32_t expected;
    } cases[] = {
        {rst_color_type_rgb(), 2},          {rst_color_type_cmyk(), 5},
        {rst_color_type_cmy(), 5},          {rst_color_type_ycbcr(), 6},
        {rst_color_type_lstar(), 10},       {rst_color_type_gray(), 1},
        {rst_color_type_gray_reverse(), 0}, {rst_color_type_itulab(), 10},
        {rst_color_type_icclab(), 9},
    };
    for (const Case& c : cases) {
        RstHeader h(1, 1, 8, c.type->channels(), c.type);
        EXPECT_EQ(rst_tiff_photometric(h), c.expected);
    }
    // A colormap takes precedence over the color type: RGB gives 2 without a map and 3 with one.
    RstHeader mapped(1, 1, 8, 1, rst_color_type_rgb());
    mapped.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2));
    EXPECT_EQ(rst_tiff_photometric(mapped), 3u);

    StatusCapture capture;
    // HSL has no photometric value of its own. The call reports -304 and still returns 2, so the
    // return value alone does not reveal the failure.
    RstHeader hsl(1, 1, 8, 3, rst_color_type_hsl());
    EXPECT_EQ(rst_tiff_photometric(hsl), 2u);
    EXPECT_TRUE(capture.has(-304, "RstTIFFHeader::encode_type()"));
}

// ColorMap holds all reds, then all greens, then all blues, while the colormap interleaves three
// bytes per entry. The plane length is a third of the values: 256 for 768 values and 255 for 767,
// where the last two values are left over and ignored.
TEST(TIFFHeader, ColormapFromColorMapTakesHighBytes) {
    for (size_t values : {size_t(768), size_t(767)}) {
        RstTIFFFXHeader record;
        record.photometric_interpretation = 3;
        record.bits_per_sample = {8};
        record.color_map.resize(values);
        size_t n = values / 3;
        for (size_t i = 0; i < n; ++i) {
            record.color_map[i] = uint16_t(i << 8 | 0x7F);
            record.color_map[n + i] = uint16_t((255 - i) << 8);
            // The low bytes are filled to tell truncation from rounding. For entry 10 the blue
            // value is 5 * 256 + 255 = 1535, whose high byte is 5, while rounding 1535 / 257 would
            // give 6.
            record.color_map[2 * n + i] = uint16_t((i / 2) << 8 | 0xFF);
        }
        RstCountedPtr<RstColormap> map = record.rst_colormap();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->entries(), int(n));
        EXPECT_EQ(map->values()[3 * 10], 10);
        EXPECT_EQ(map->values()[3 * 10 + 1], 245);
        EXPECT_EQ(map->values()[3 * 10 + 2], 5);
        // A second call returns the same object, and rst_header() below hands out that object too.
        EXPECT_EQ(record.rst_colormap().get(), map.get()) << "the first result is kept";
        RstHeader h;
        record.rst_header(h);
        EXPECT_EQ(h.colormap.get(), map.get());
    }
}

// Two bits per sample make planes of 4 entries, so 12 values, with red at 0, green at 4 and blue
// at 8. The map has just two entries, (1, 2, 3) and (255, 0, 128), and the rest of each plane
// stays 0. Multiplying by 257 repeats the byte in both halves: 2 becomes 514 at index 4, and 128
// becomes 32896 at index 9.
TEST(TIFFHeader, ColormapIntoColorMapScalesBy257) {
    RstTIFFFXHeader record;
    record.bits_per_sample = {2};
    uint8_t values[] = {1, 2, 3, 255, 0, 128};
    record.rst_colormap(RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, values)));
    ASSERT_EQ(record.color_map.size(), 12u);
    EXPECT_EQ(record.color_map[0], 257);
    EXPECT_EQ(record.color_map[1], 65535);
    EXPECT_EQ(record.color_map[4], 514);
    EXPECT_EQ(record.color_map[9], 32896);
    EXPECT_EQ(record.color_map[2], 0);

    StatusCapture capture;
    RstTIFFFXHeader empty_bits;
    // Without bits per sample the plane length cannot be worked out, and this is reported as -5.
    empty_bits.bits_per_sample.clear();
    empty_bits.rst_colormap(RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, values)));
    EXPECT_TRUE(capture.has(-5));
    RstTIFFFXHeader four_bit;
    // The map's component depth is 4 here instead of 8. It is refused before color_map is touched,
    // so the record stays without a map.
    four_bit.rst_colormap(RstCountedPtr<RstColormap>(new RstColormap(4, 3, 2)));
    EXPECT_TRUE(capture.has(-50, "RstTIFFHeader::rst_colormap()"));
    EXPECT_TRUE(four_bit.color_map.empty());
}

TEST(TIFFHeader, UnequalBitsReportedOncePerValue) {
    StatusCapture capture;
    RstTIFFFXHeader record;
    // One value differs from the first, so -303 is expected once. The header is still filled in,
    // with the depth taken from the first value.
    record.bits_per_sample = {8, 8, 16};
    record.samples_per_pixel = 3;
    record.photometric_interpretation = 2;
    RstHeader h;
    record.rst_header(h);
    EXPECT_EQ(capture.count(-303), 1);
    EXPECT_EQ(h.bits, 8);
    EXPECT_EQ(h.color_type, rst_color_type_rgb());
}

// Bit 0 of t4 changes the result for Compression 3, which gives 2 with it and 1 without. Different
// compressions can share a type: 2 and 3 both give 1, and 6 and 7 both give 4.
TEST(TIFFHeader, EncodeTypeFromCompression) {
    struct Case {
        uint32_t compression;
        uint32_t t4;
        int expected;
    } cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 1, 2}, {3, 0, 1},  {4, 0, 3},     {5, 0, 12},
                 {6, 0, 4}, {7, 0, 4}, {9, 0, 6}, {10, 0, 7}, {32773, 0, 10}};
    for (const Case& c : cases) {
        RstTIFFFXHeader record;
        record.compression = c.compression;
        record.t4_options = c.t4;
        EXPECT_EQ(record.encode_type(), c.expected) << c.compression;
    }
    StatusCapture capture;
    RstTIFFFXHeader record;
    // An unknown compression yields -1, which is not an encode type, so it can be told from the 0
    // of an uncompressed page.
    record.compression = 8;
    EXPECT_EQ(record.encode_type(), -1);
    EXPECT_TRUE(capture.has(14, "RstTIFFHeader::encode_type() - unknown compression"));
}

// Where several compressions read as one type, one of them is chosen for writing: type 1 is stored
// as 3 and not 2, and type 4 as 7 and not 6.
TEST(TIFFHeader, SetEncodeType) {
    struct Case {
        int type;
        uint32_t compression;
        uint32_t t4_bit0;
    } cases[] = {{0, 1, 0}, {1, 3, 0},  {2, 3, 1},      {3, 4, 0},  {4, 7, 0},
                 {6, 9, 0}, {7, 10, 0}, {10, 32773, 0}, {11, 5, 0}, {12, 5, 0}};
    for (const Case& c : cases) {
        RstTIFFFXHeader record;
        // Type 1 starts with the bit set, to prove that it gets cleared. The others start from 0,
        // so type 2 has to set it.
        record.t4_options = c.type == 1 ? 1 : 0;
        record.set_encode_type(c.type);
        EXPECT_EQ(record.compression, c.compression) << c.type;
        EXPECT_EQ(record.t4_options & 1, c.t4_bit0) << c.type;
    }
    StatusCapture capture;
    RstTIFFFXHeader record;
    // A type that cannot be stored is reported and the earlier compression is kept.
    record.compression = 4;
    record.set_encode_type(5);
    EXPECT_TRUE(capture.has(-2, "RstWriteRasterOptionTIFF"));
    EXPECT_EQ(record.compression, 4u);
}

// For two-dimensional Compression 3 the K factor follows the vertical resolution in dots per inch:
// 98 gives 2 and 99 gives 4. The unit and the denominator both count, as 200 per centimeter gives
// 4 and 196/2 is 98 and gives 2.
TEST(TIFFHeader, DecoderOptionsFollowCompressionAndResolution) {
    struct Case {
        uint32_t compression;
        uint32_t t4;
        RstRational y;
        uint32_t unit;
        int kind;
        int k;
    } cases[] = {
        {3, 1, {98, 1}, 2, 2, 2},  {3, 1, {99, 1}, 2, 2, 4}, {3, 1, {200, 1}, 3, 2, 4},
        {3, 7, {196, 2}, 2, 2, 2}, {3, 0, {98, 1}, 2, 1, 0}, {2, 0, {98, 1}, 2, 1, 0},
        {4, 0, {98, 1}, 2, 3, 0},
    };
    for (const Case& c : cases) {
        RstTIFFFXHeader record;
        record.compression = c.compression;
        record.t4_options = c.t4;
        record.y_resolution = c.y;
        record.resolution_unit = c.unit;
        RstCountedPtr<RstCodingOption> option = record.coding_option();
        ASSERT_TRUE(option);
        EXPECT_EQ(option->kind(), c.kind);
        if (auto* mr = dynamic_cast<RstMROption*>(option.get())) {
            EXPECT_EQ(mr->k, c.k) << c.y.numerator;
            // Bits 1 and 2 of t4 become two separate flags. The row with t4 = 7 expects both to be
            // 1, and those with t4 = 1 expect 0.
            EXPECT_EQ(mr->uncompressed_mode, (c.t4 >> 1) & 1);
            EXPECT_EQ(mr->byte_align, (c.t4 >> 2) & 1);
        }
    }
    RstTIFFFXHeader mh2;
    mh2.compression = 2;
    auto* mh = dynamic_cast<RstMHOption*>(mh2.coding_option().get());
    ASSERT_TRUE(mh);
    // Compression 2 has no end-of-line or end codes, and each row starts on a byte boundary, so
    // the decoder has to align instead of searching for codes.
    EXPECT_EQ(mh->end_code, 0);
    EXPECT_EQ(mh->eol, 0);
    EXPECT_EQ(mh->byte_align, 1);

    RstTIFFFXHeader none;
    EXPECT_FALSE(none.coding_option());

    // With old-style JPEG and separate strips, the decoder is told how many lines each strip has,
    // here 16 of the 64.
    RstTIFFFXHeader old_jpeg;
    old_jpeg.compression = 6;
    old_jpeg.photometric_interpretation = 6;
    old_jpeg.samples_per_pixel = 3;
    old_jpeg.image_length = 64;
    old_jpeg.rows_per_strip_value = 16;
    old_jpeg.jpeg_separate_strips = true;
    auto* jpeg = dynamic_cast<RstJPEGOption*>(old_jpeg.coding_option().get());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->strip_lines, 16);
    EXPECT_EQ(jpeg->color_type, rst_color_type_ycbcr());
    // The same record is changed to Compression 7, so the option has to follow the new value.
    // strip_lines drops to 0 although jpeg_separate_strips is still true.
    old_jpeg.compression = 7;
    jpeg = dynamic_cast<RstJPEGOption*>(old_jpeg.coding_option().get());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->strip_lines, 0);
}

TEST(TIFFHeader, ResolutionInDotsPerInch) {
    struct Case {
        RstRational r;
        uint32_t unit;
        uint32_t dpi;
    } cases[] = {{{80, 1}, 3, 203},  {{80, 1}, 1, 0},  {{300, 1}, 2, 300},
                 {{601, 2}, 2, 301}, {{300, 0}, 2, 0}, {{0, 1}, 2, 0}};
    for (const Case& c : cases) {
        RstTIFFFXHeader record;
        record.x_resolution = c.r;
        record.y_resolution = c.r;
        record.resolution_unit = c.unit;
        EXPECT_EQ(record.x_dpi(), c.dpi);
        EXPECT_EQ(record.y_dpi(), c.dpi);
    }
}

// 350 rows at 100 per strip make three full strips and a last one of 50, so the strip count rounds
// up.
TEST(TIFFHeader, StripRowsAndCounts) {
    RstTIFFFXHeader record;
    record.image_width = 10;
    record.image_length = 350;
    record.rows_per_strip_value = 100;
    record.strip_offsets = {1, 2, 3, 4};
    std::vector<uint32_t> rows;
    ASSERT_TRUE(record.strip_rows(rows));
    EXPECT_EQ(rows, (std::vector<uint32_t>{100, 100, 100, 50}));
    EXPECT_EQ(record.strips_per_image(), 4u);

    // Explicit row counts override the division: three counts mean three strips, although 350 rows
    // and the four offsets would say four.
    record.strip_row_counts = {10, 20, 30};
    EXPECT_EQ(record.strips_per_image(), 3u);

    // Without RowsPerStrip the whole image is one strip, and rows_per_strip() returns the image
    // length.
    RstTIFFFXHeader whole;
    whole.image_length = 77;
    EXPECT_EQ(whole.strips_per_image(), 1u);
    EXPECT_EQ(whole.rows_per_strip(), 77u);
    // Dividing this placeholder length by 10 would give about 429 million strips, so it is treated
    // as one strip.
    whole.image_length = 0xFFFFFFFF;
    whole.rows_per_strip_value = 10;
    EXPECT_EQ(whole.strips_per_image(), 1u) << "the length is not known yet";
}

// Each spec joins the offset and byte count at the same index with the row count of that strip.
// The last strip has 250 - 2 * 100 = 50 rows.
TEST(TIFFHeader, TileSpecs) {
    RstTIFFFXHeader record;
    record.image_width = 64;
    record.image_length = 250;
    record.rows_per_strip_value = 100;
    record.strip_offsets = {8, 100, 200};
    record.strip_byte_counts = {92, 100, 50};
    RstCountedPtr<RstTileSpecArray> specs = record.tile_specs();
    ASSERT_TRUE(specs);
    ASSERT_EQ(specs->size(), 3u);
    EXPECT_EQ((*specs)[2].byte_count, 50u);
    EXPECT_EQ((*specs)[2].rows, 50u);
    EXPECT_EQ((*specs)[2].offset, 200u);
    EXPECT_EQ((*specs)[2].width, 64u);
    EXPECT_EQ(record.tile_specs().get(), specs.get());

    // An old-style JPEG page without strip offsets falls back to its interchange format, which
    // becomes a single spec covering all 9 rows.
    RstTIFFFXHeader jpeg;
    jpeg.compression = 6;
    jpeg.image_width = 5;
    jpeg.image_length = 9;
    jpeg.jpeg_interchange_format = 300;
    jpeg.jpeg_interchange_format_length = 1234;
    specs = jpeg.tile_specs();
    ASSERT_EQ(specs->size(), 1u);
    EXPECT_EQ((*specs)[0].offset, 300u);
    EXPECT_EQ((*specs)[0].byte_count, 1234u);
    EXPECT_EQ((*specs)[0].rows, 9u);

    StatusCapture capture;
    RstTIFFFXHeader tiled;
    // Setting a tile width is enough to be refused. The result is null, so callers must test it
    // before use.
    tiled.tile_width = 256;
    EXPECT_FALSE(tiled.tile_specs());
    EXPECT_TRUE(capture.has(-50, "RstTIFF6Header::tile_specs() - tiling is not supported"));
}

TEST(TIFFHeader, LayerTests) {
    RstTIFFFXHeader record;
    record.image_layer = {1, 0};
    EXPECT_TRUE(record.is_layer_one());
    EXPECT_TRUE(record.is_mrc_layer());
    record.image_layer = {2, 0};
    // 18 is 16 + 2. With the layer unchanged, 2 alone is not enough below, so bit 4 is what marks
    // the MRC page.
    record.new_subfile_type = 18;
    EXPECT_TRUE(record.is_mrc_page());
    record.new_subfile_type = 2;
    EXPECT_FALSE(record.is_mrc_page());
    record.image_layer = {3, 1};
    EXPECT_TRUE(record.is_layer_three());
    // The compression stays 9 while the layer is removed, so a plain page depends on having no
    // image_layer.
    record.compression = 9;
    EXPECT_FALSE(record.is_plain_t85());
    record.image_layer.clear();
    EXPECT_TRUE(record.is_plain_t85());
}

TEST(TIFFHeader, EqualityNeedsGlobalParametersOnBothSides) {
    RstTIFF6Header a, b;
    EXPECT_TRUE(a == b);
    b.strip_offsets = {99};
    EXPECT_TRUE(a == b) << "offsets are not compared";
    b.artist = "x";
    EXPECT_TRUE(a != b);

    RstTIFFFXHeader fa, fb;
    // Both records are freshly made and alike, yet they compare unequal. Two TIFF-FX records
    // without global parameters can therefore not be matched with ==.
    EXPECT_FALSE(fa == fb) << "a record without global parameters equals no TIFF-FX record";
    EXPECT_EQ(rst_rational_gcd(12, 18), 6u);
    // A zero on either side returns the other number, so a fraction with a zero numerator reduces
    // without dividing by zero.
    EXPECT_EQ(rst_rational_gcd(0, 7), 7u);
    EXPECT_EQ(rst_rational_gcd(1, 0), 1u);
}

} // namespace
