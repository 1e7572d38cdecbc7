/*
 * Fills TIFF page headers from an RstHeader and options, then checks the derived fields, the
 * directory entries and the refusals. The usual order is rst_header() first, which takes size and
 * color from the page, then validate_attributes() or create_ifd(), which settle the strip layout
 * that the later checks read. Most checks stay on the header object; the test of the global
 * parameters also writes it to a memory storage and compares offsets. The last tests cover the
 * option constructors and the conversion of doubles to rationals. Refusals are recognized by code
 * and text through StatusCapture.
 */
#include "imaging/core/memory_storage.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff_header.h"
#include "imaging/tiff/write_tiff_option.h"

#include <gtest/gtest.h>

namespace {

// Keeps the order of the directory, so comparing the result checks the sorting of the tags as well
// as their presence.
std::vector<uint32_t> tags_of(const RstWriteTIFFHeader& h) {
    std::vector<uint32_t> tags;
    for (const RstWriteTIFFIFDEntry& e : h.directory().entries) {
        tags.push_back(e.tag);
    }
    return tags;
}

// Gives the first entry with the tag, or null. The pointer leads into the header's own directory,
// so it holds only while that directory is unchanged.
const RstWriteTIFFIFDEntry* find(const RstWriteTIFFHeader& h, uint32_t tag) {
    for (const RstWriteTIFFIFDEntry& e : h.directory().entries) {
        if (e.tag == tag) {
            return &e;
        }
    }
    return nullptr;
}

TEST(TIFFWriteHeader, PushScanPageHasExactlyFifteenTags) {
    struct Case {
        const RstColorType* type;
        int samples;
        uint32_t photometric;
    } cases[] = {{rst_color_type_gray(), 1, 1}, {rst_color_type_rgb(), 3, 2}};
    for (const Case& c : cases) {
        // 3300 rows at 300 per strip make exactly 11 strips, so the last one is as large as the
        // first: 2550 * 300 = 765000 bytes for gray, three times that for RGB.
        RstWriteTIFFOption header(300, 300, 0, 300);
        ASSERT_TRUE(header.rst_header(RstHeader(2550, 3300, 8, c.samples, c.type), true));
        ASSERT_TRUE(header.create_ifd());
        EXPECT_EQ(tags_of(header), (std::vector<uint32_t>{254, 256, 257, 258, 259, 262, 266, 273,
                                                          274, 277, 278, 279, 282, 283, 296}));
        EXPECT_EQ(find(header, 258)->count, uint32_t(c.samples));
        // An entry has four bytes for its value. One two-byte sample depth fits; the three of RGB
        // take six bytes and go out of line.
        EXPECT_EQ(find(header, 258)->out_of_line(), c.samples == 3);
        EXPECT_EQ(find(header, 262)->value, c.photometric);
        EXPECT_EQ(find(header, 278)->value, 300u);
        ASSERT_EQ(header.strip_byte_counts.size(), 11u);
        EXPECT_EQ(header.strip_byte_counts[0], 2550u * c.samples * 300);
        EXPECT_EQ(header.strip_byte_counts[10], 2550u * c.samples * 300);
        EXPECT_EQ(find(header, 273)->count, 11u);
    }
}

TEST(TIFFWriteHeader, StripGeometryIsCorrectedWithWarning202) {
    StatusCapture capture;
    // 300 rows per strip on a page of 120 rows are cut down to 120, which leaves one strip of 100
    // * 120 = 12000 bytes. Code 202 is only a warning, so validation still succeeds.
    RstWriteTIFFOption short_page(300, 300, 0, 300);
    short_page.rst_header(RstHeader(100, 120, 8, 1, rst_color_type_gray()), true);
    ASSERT_TRUE(short_page.validate_attributes());
    EXPECT_TRUE(capture.has(
        202, "RstWriteTIFFHeader::validate_strip_attrs() -  rows_per_strip > image_length."));
    EXPECT_EQ(short_page.rows_per_strip_value, 120u);
    EXPECT_EQ(short_page.strip_byte_counts, (std::vector<uint32_t>{12000}));

    capture.clear();
    RstWriteTIFFOption counted(100, 100, 0, 100);
    // These counts add up to 200 rows, not 250, so the list is dropped and the 100 rows per strip
    // take over: strips of 100, 100 and 50 rows, at 10 bytes a row.
    counted.strip_row_counts = {100, 100};
    counted.rst_header(RstHeader(10, 250, 8, 1, rst_color_type_gray()), true);
    ASSERT_TRUE(counted.validate_attributes());
    EXPECT_TRUE(capture.has(202, "RstWriteTIFFHeader::validate_strip_attrs() - strip_row_counts' "
                                 "total != image_length."));
    EXPECT_TRUE(counted.strip_row_counts.empty());
    EXPECT_EQ(counted.strip_byte_counts, (std::vector<uint32_t>{1000, 1000, 500}));
}

TEST(TIFFWriteHeader, UnknownHeightPrecomputesNoByteCounts) {
    RstWriteTIFFOption header(200, 200, 0, 0);
    // Height 0 means not yet known. The length becomes the largest 32-bit value, and the single
    // strip gets a byte count of 0 because its size cannot be computed before the lines arrive.
    header.rst_header(RstHeader(64, 0, 8, 1, rst_color_type_gray()), true);
    EXPECT_EQ(header.image_length, 0xFFFFFFFFu);
    ASSERT_TRUE(header.validate_attributes());
    EXPECT_EQ(header.strip_byte_counts, (std::vector<uint32_t>{0}));
}

TEST(TIFFWriteHeader, PhotometricAndRefusals) {
    struct Case {
        const RstColorType* type;
        int samples;
        uint32_t photometric;
        size_t sub_sampling;
    } cases[] = {{rst_color_type_gray_reverse(), 1, 0, 0}, {rst_color_type_lstar(), 1, 10, 0},
                 {rst_color_type_ycbcr(), 3, 6, 2},        {rst_color_type_itulab(), 3, 10, 2},
                 {rst_color_type_icclab(), 3, 9, 2},       {rst_color_type_cmyk(), 4, 5, 0}};
    // Lstar and ITULab share photometric 10 and differ in their sample count. The three-sample
    // types in this table carry a pair of subsampling factors; the one-sample types and CMYK carry
    // none.
    for (const Case& c : cases) {
        RstWriteTIFFHeader header;
        ASSERT_TRUE(header.rst_header(RstHeader(8, 8, 8, c.samples, c.type), false));
        EXPECT_EQ(header.photometric_interpretation, c.photometric);
        EXPECT_EQ(header.ycbcr_sub_sampling.size(), c.sub_sampling);
    }
    StatusCapture capture;
    RstWriteTIFFHeader hsl;
    EXPECT_FALSE(hsl.rst_header(RstHeader(8, 8, 8, 3, rst_color_type_hsl()), false));
    EXPECT_TRUE(capture.has(-50, "RstWriteTIFFHeader::rst_header() - not supported color type."));

    RstWriteTIFFHeader cmyk;
    // CMYK is a supported color type, as the table shows with four samples. Here the sample count
    // does not match it, which is reported with another code than an unsupported type.
    EXPECT_FALSE(cmyk.rst_header(RstHeader(8, 8, 8, 1, rst_color_type_cmyk()), true));
    EXPECT_TRUE(capture.has(-3, "RstWriteTIFFHeader::rst_header()"));
}

TEST(TIFFWriteHeader, AcceptsByCompression) {
    struct Case {
        uint32_t compression;
        RstHeader h;
        bool accepted;
    } cases[] = {
        {4, RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse()), true},
        {4, RstHeader(8, 8, 8, 1, rst_color_type_gray()), false},
        {4, RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), 15), true},
        {2, RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), 3), false},
        {6, RstHeader(8, 8, 8, 1, rst_color_type_lstar()), false},
        {6, RstHeader(8, 8, 8, 3, rst_color_type_rgb()), true},
        {7, RstHeader(8, 8, 8, 1, rst_color_type_lstar()), true},
        {10, RstHeader(8, 8, 1, 3, rst_color_type_rgb()), true},
        {10, RstHeader(8, 8, 8, 3, rst_color_type_rgb()), false},
        {10, RstHeader(8, 8, 8, 1, rst_color_type_gray()), true},
        {1, RstHeader(8, 8, 8, 1, rst_color_type_cmyk()), false},
    };
    // Acceptance depends on depth, samples and color together: compression 10 takes RGB at 1 bit
    // but not at 8, while it takes 8-bit gray. The last row fails even uncompressed, because CMYK
    // with one sample does not match.
    for (const Case& c : cases) {
        RstWriteTIFFHeader header;
        header.compression = c.compression;
        EXPECT_EQ(header.accepts(c.h), c.accepted) << c.compression;
    }
    RstWriteTIFFHeader mr;
    mr.compression = 3;
    // accepts() also changes the header here: it sets bit 0 of t4_options, TIFF's flag for
    // two-dimensional coding. The second call on the same object shows that the bit is cleared
    // again and not just left over.
    ASSERT_TRUE(mr.accepts(RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), 2), true));
    EXPECT_EQ(mr.t4_options & 1, 1u);
    ASSERT_TRUE(mr.accepts(RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), 1), true));
    EXPECT_EQ(mr.t4_options & 1, 0u);

    // Coded input cut into several strips needs every byte count up front.
    RstWriteTIFFHeader coded;
    coded.compression = 4;
    coded.rows_per_strip_value = 4;
    RstHeader mmr(8, 8, 1, 1, rst_color_type_gray_reverse(), 3);
    EXPECT_FALSE(coded.accepts(mmr));
    // 8 rows at 4 per strip make two strips, so two byte counts are enough for the same page to be
    // accepted.
    coded.strip_byte_counts = {10, 12};
    EXPECT_TRUE(coded.accepts(mmr));
}

TEST(TIFFWriteHeader, GlobalParametersIFDIsEmptyByDefault) {
    RstWriteTIFFGlobalParameters gp;
    // An IFD without entries still has a two-byte count and a four-byte link, 6 bytes. Each field
    // set below adds one 12-byte entry; the four characters of version_year fit inside theirs, so
    // nothing goes out of line and the total is 42.
    EXPECT_EQ(gp.size(), 6u);
    gp.profile_type = 1;
    gp.version_year = {'1', '9', '9', '8'};
    gp.mode_number = 2;
    EXPECT_EQ(gp.size(), 6u + 36);
}

TEST(TIFFWriteHeader, GlobalParametersIFDFollowsThePageIFD) {
    RstTIFFFXHeader fx;
    auto* gp = new RstTIFFGlobalParameters();
    gp->profile_type = 1;
    fx.set_global_parameters(RstCountedPtr<RstTIFFGlobalParameters>(gp));
    RstWriteTIFFHeader header(fx);
    ASSERT_TRUE(header.global_parameters());
    EXPECT_NE(header.global_parameters(), gp) << "the copy has its own record";
    header.x_resolution = {100, 1};
    header.y_resolution = {100, 1};
    ASSERT_TRUE(header.rst_header(RstHeader(10, 10, 8, 1, rst_color_type_gray()), true));

    MemoryOutputStorage storage;
    char pad[8] = {};
    // These 8 bytes take the room of the file header, so the page IFD starts at offset 8, as in a
    // real file.
    storage.write(pad, 8);
    int written = header.write(storage);
    ASSERT_GT(written, 0);
    uint32_t page_ifd = header.directory().size();
    EXPECT_EQ(header.global_parameters_ifd, 8 + page_ifd);
    // The returned size covers both IFDs, so the strip data begins right behind them. Seen from
    // the global IFD, that is 6 bytes of frame and one 12-byte entry further on.
    EXPECT_EQ(header.strip_offsets[0], 8u + uint32_t(written));
    EXPECT_EQ(header.strip_offsets[0], header.global_parameters_ifd + 6 + 12);
    std::vector<uint8_t> b = storage_bytes(storage);
    EXPECT_EQ(le16(b, header.global_parameters_ifd), 1) << "one entry: ProfileType";
    EXPECT_EQ(le16(b, header.global_parameters_ifd + 2), 401);
}

TEST(TIFFWriteOption, Construction) {
    RstWriteTIFFOption option(300, 300, 0, 300);
    EXPECT_EQ(option.x_resolution, RstRational(300, 1));
    EXPECT_EQ(option.y_resolution, RstRational(300, 1));
    EXPECT_EQ(option.rows_per_strip_value, 300u);
    EXPECT_EQ(option.compression, 1u);
    EXPECT_TRUE(option.ycbcr_sub_sampling.empty());
    EXPECT_FALSE(option.encode_option());

    StatusCapture capture;
    struct Bad {
        uint32_t x, y;
        int type;
    } bad[] = {{0, 300, 0},   {300, 0, 0},    {300, 300, 5}, {300, 300, 8},
               {300, 300, 9}, {300, 300, 11}, {300, 300, 12}};
    for (const Bad& b : bad) {
        // Each round expects the same code and text, so without this the report of the first round
        // would satisfy all later ones.
        capture.clear();
        RstWriteTIFFOption refused(b.x, b.y, b.type, 0);
        EXPECT_TRUE(capture.has(-2, "RstWriteTIFFOption::RstWriteTIFFOption()")) << b.type;
        // A refused option still holds a defined compression, 1, the same value an accepted option
        // of type 0 has.
        EXPECT_EQ(refused.compression, 1u);
    }
}

TEST(TIFFWriteOption, MRCOptions) {
    StatusCapture capture;
    RstWriteTIFFMRCOption bad(0, 200, 200, 0, nullptr, nullptr, nullptr, 3, 1);
    EXPECT_TRUE(capture.has(-2, "RstWriteTIFFMRCOption::RstWriteTIFFMRCOption()"));
    capture.clear();
    // Differs from the refused call only in the eighth argument, 8 instead of 3.
    RstWriteTIFFMRCOption good(0, 200, 200, 0, nullptr, nullptr, nullptr, 8, 1);
    EXPECT_TRUE(capture.codes.empty());
    // 18 is 16 + 2. The child option below has 16 alone; the 2 is TIFF's bit for one page of a
    // multi-page document.
    EXPECT_EQ(good.new_subfile_type, 18u);
    EXPECT_EQ(good.image_layer, (std::vector<uint32_t>{2, 0}));
    EXPECT_TRUE(good.is_mrc_page());

    RstWriteTIFFMRCOption fallback = rst_default_write_tiff_mrc_option();
    EXPECT_EQ(fallback.mode, 1);
    EXPECT_EQ(fallback.x_resolution, RstRational(200, 1));

    RstWriteTIFFMRCChildOption child(100, 100, nullptr);
    EXPECT_EQ(child.new_subfile_type, 16u);
    EXPECT_EQ(child.image_layer.size(), 2u);
}

TEST(TIFFRational, FromDouble) {
    struct Case {
        double x;
        RstRational r;
    } cases[] = {{0.5, {1, 2}}, {150.0, {150, 1}}, {0.75, {3, 4}},           {1.0, {1, 1}},
                 {0.0, {0, 1}}, {2.25, {9, 4}},    {4294967.5, {8589935, 2}}};
    for (const Case& c : cases) {
        EXPECT_EQ(rst_rational_from_double(c.x), c.r) << c.x;
    }
    StatusCapture capture;
    // 2147483648 is 2 to the 31st and is already refused, although an unsigned 32-bit numerator
    // could hold it. Refused values, negative ones included, come back as 0/1 with a report.
    for (double x : {2147483648.0, 3000000000.5, 1e20, -1.0}) {
        capture.clear();
        EXPECT_EQ(rst_rational_from_double(x), RstRational(0, 1)) << x;
        EXPECT_TRUE(capture.has(-2, "RstRational::RstRational()")) << x;
    }
}

} // namespace
