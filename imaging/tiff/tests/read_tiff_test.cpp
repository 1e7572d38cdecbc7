// The page readers on hand-made files: strips and their rows, predictors,
// subsampled YCbCr, old-style JPEG, JBIG strips, byte order of 16-bit
// samples, cut files and the pages the reader refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/bilevel/jbig_option.h"
#include "imaging/bilevel/write_jbig.h"
#include "imaging/core/bit_reverse.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/raster_rig.h"
#include "tests/support/tiff_builder.h"

using kv::test::TiffBuilder;
using namespace rst_tiff;

namespace {

// Lays out small TIFF files in memory with TiffBuilder, reads them back and compares the rows with
// bytes worked out by hand, by a model in the test, or by another reader or writer of the library.
// Data goes from hand-made or coded strips through the builder's tags into read_tiff_page(), whose
// result tells apart a header that was made, a reader that was made and the lines that came out.
// Where a failure or a silent refusal is expected, a StatusCapture is set up before the read and
// asked afterwards for codes and texts. The last two tests call RstReadTIFF directly, since they
// need the status switches or the calls on a live reader.
constexpr char kStripsEnd[] =
    "RstReadTilesAndAlignX::read() - the strips end before the page's last row.";
constexpr char kCutShort[] = "RstReadTilesAndAlignX::read() - the strip is cut short.";

// Joins the parts in order; an empty part adds nothing. Callers join more than the page should
// give and then cut the result to the expected number of lines.
std::vector<uint8_t> concat(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(TIFFRead, StripsGiveExactlyThePageRows) {
    // Five rows of 3 gray bytes in strips of two rows: 2, 2, 1; a strip
    // beyond the page holds no row; too few strips end in a failure.
    const std::vector<std::vector<uint8_t>> strips = {
        {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15}, {99, 99, 99}};
    // "strips" is how many of the four strips go into the file, "lines" how many rows must come
    // out. Two strips of two rows give 4 lines, one short of the page's 5.
    struct Case {
        const char* name;
        long strips;
        int lines;
    };
    for (const Case& c :
         {Case{"three strips", 3, 5}, Case{"four strips", 4, 5}, Case{"two strips", 2, 4}}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            TiffBuilder b(big);
            // The arguments run width, height, samples, bits, photometric interpretation,
            // compression, strips, rows per strip. The height stays 5 whatever the number of
            // strips, so the header promises five rows even where the strips hold four.
            b.add_page(3, 5, 1, 8, 1, 1, {strips.begin(), strips.begin() + c.strips}, 2);
            StatusCapture capture;
            ReadTIFFPage page = read_tiff_page(b.bytes(), 1, kRstTIFFLevelLenient);
            ASSERT_TRUE(page.reader_made);
            EXPECT_EQ(page.header.height, 5);
            EXPECT_EQ(page.lines, c.lines);
            std::vector<uint8_t> want = concat(strips);
            // The four strips join to 18 bytes; five lines keep 15 and two strips' worth keeps 12.
            // The bytes of 99 are cut off in both cases, so a reader that let the extra strip
            // through would fail the comparison.
            want.resize(size_t(c.lines) * 3);
            EXPECT_EQ(page.bytes, want);
            // Holds in both directions: the status must appear when rows are missing and must not
            // appear for a complete page, even one with a strip too many.
            EXPECT_EQ(capture.has(RST_E_BROKEN, kStripsEnd), c.lines < 5);
            if (c.lines == 5) {
                // After a complete page one more read has to give 0, a plain end and not an error.
                EXPECT_EQ(page.read_after_last, 0);
            }
        }
    }
}

TEST(TIFFRead, AFileCutInItsLastStripGivesItsWholeLinesThenAFailure) {
    // Uncompressed, PackBits and LZW (a literal code per byte) pages of four
    // rows of 4 bytes, one strip of two rows each, the file cut inside the
    // second strip.
    struct Case {
        const char* name;
        uint16_t compression;
        std::vector<uint8_t> (*code)(const std::vector<uint8_t>& rows);
    };
    auto raw = [](const std::vector<uint8_t>& rows) { return rows; };
    auto packbits = [](const std::vector<uint8_t>& rows) {
        std::vector<uint8_t> c;
        for (size_t i = 0; i < rows.size(); i += 4) {
            // A PackBits control byte n from 0 to 127 announces n + 1 literal bytes, so 3 stands
            // before the four bytes of a row. Each row is coded by itself, which turns a strip of
            // 8 bytes into 10.
            c.push_back(3);
            c.insert(c.end(), rows.begin() + long(i), rows.begin() + long(i) + 4);
        }
        return c;
    };
    auto lzw = [](const std::vector<uint8_t>& rows) {
        // 9-bit codes: clear, every byte as a literal, end; the table grows
        // past no width change for so few codes.
        std::vector<uint16_t> codes{256};
        codes.insert(codes.end(), rows.begin(), rows.end());
        codes.push_back(257);
        std::vector<uint8_t> c;
        uint32_t buffer = 0;
        int bits = 0;
        for (uint16_t code : codes) {
            // Codes are packed from the highest bit down. Fewer than 8 bits remain from the round
            // before, so at most 16 bits of the buffer count and older ones may fall off the top.
            // Clear (256) gives 0x80 and leaves one 0 bit; the literal 1 after it makes ten bits,
            // which give 0x00 and leave the two bits 01.
            buffer = buffer << 9 | code;
            bits += 9;
            while (bits >= 8) {
                c.push_back(uint8_t(buffer >> (bits - 8)));
                bits -= 8;
            }
        }
        // Ten codes of 9 bits are 90 bits: 11 bytes and 2 bits over. Those two go to the top of a
        // twelfth byte, filled up with zeros; without it the end code would lose its tail.
        if (bits) {
            c.push_back(uint8_t(buffer << (8 - bits)));
        }
        return c;
    };
    // The unary plus turns each lambda into the plain function pointer that the field "code"
    // holds, which works only as long as the lambdas capture nothing.
    const Case cases[] = {{"none", 1, +raw}, {"PackBits", 32773, +packbits}, {"LZW", 5, +lzw}};
    const std::vector<uint8_t> first{1, 2, 3, 4, 5, 6, 7, 8}, second{9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> strip1 = c.code(first), strip2 = c.code(second);
        // The second strip goes last, so that cutting the file cuts it: the
        // file is laid out once to learn where it lands.
        auto build = [&](uint32_t second_offset, uint32_t& landed) {
            TiffBuilder b;
            uint32_t o1 = b.append(strip1);
            b.add_ifd(
                {b.longs(kTagImageWidth, {4}), b.longs(kTagImageLength, {4}),
                 b.shorts(kTagBitsPerSample, {8}), b.shorts(kTagCompression, {c.compression}),
                 b.shorts(kTagPhotometricInterpretation, {1}),
                 b.longs(kTagStripOffsets, {o1, second_offset}), b.shorts(kTagSamplesPerPixel, {1}),
                 b.longs(kTagRowsPerStrip, {2}),
                 b.longs(kTagStripByteCounts, {uint32_t(strip1.size()), uint32_t(strip2.size())}),
                 b.rationals(kTagXResolution, {{300, 1}}),
                 b.rationals(kTagYResolution, {{300, 1}})});
            landed = b.append(strip2);
            return b;
        };
        uint32_t second_offset = 0, landed = 0;
        // The first pass writes 0 as the second strip's offset just to learn where that strip
        // lands. The second pass writes the real offset; the value takes the same room in the
        // directory, so nothing moves, and the assertion on "landed" makes sure of it.
        build(0, second_offset);
        TiffBuilder b = build(second_offset, landed);
        ASSERT_EQ(landed, second_offset);
        // Leaves 5 of 8 raw bytes, 7 of 10 PackBits bytes and 9 of 12 LZW bytes. Raw and PackBits
        // then still hold row three and one byte of row four; the 72 LZW bits are the clear code
        // and seven literals, so row four lacks one byte. Each coding must therefore stop after
        // three lines.
        b.truncate(b.size() - 3);

        StatusCapture capture;
        ReadTIFFPage page = read_tiff_page(b.bytes(), 1, kRstTIFFLevelLenient);
        ASSERT_TRUE(page.reader_made);
        // The cut takes three bytes off the last row: the row before is whole.
        EXPECT_EQ(page.lines, 3) << "whole lines only";
        std::vector<uint8_t> want = concat({first, second});
        want.resize(size_t(page.lines) * 4);
        EXPECT_EQ(page.bytes, want);
        // Any code of zero or below counts as the failure. The exact code and text are left open
        // because three different codings run through the same check.
        bool failed = false;
        for (int code : capture.codes) {
            failed = failed || code <= 0;
        }
        EXPECT_TRUE(failed) << "then a failure";
    }
}

TEST(TIFFRead, HorizontalPredictor) {
    struct Case {
        const char* name;
        uint16_t samples;
        uint16_t bits;
        uint32_t width;
        std::vector<uint8_t> stored;
        std::vector<uint8_t> read;
    };
    // Each sample is the stored difference plus the sample one pixel to the left, modulo the
    // sample's range. For RGB that is per channel, 10 + 1 = 11; for gray 250 + 10 = 260 wraps to
    // 4, and 4 + 255 = 259 wraps to 3. With 1 bit the sum is an exclusive or: 0xC0 starts 1, 1, 0
    // and reads 1, 0, 0, while the last bit of 0x01 stays set through the whole next byte.
    const Case cases[] = {
        {"RGB", 3, 8, 2, {10, 20, 30, 1, 1, 1}, {10, 20, 30, 11, 21, 31}},
        {"gray wraps", 1, 8, 4, {250, 10, 0, 255}, {250, 4, 4, 3}},
        {"1 bit 0xC0", 1, 1, 8, {0xC0}, {0x80}},
        {"1 bit 0x80", 1, 1, 8, {0x80}, {0xFF}},
        {"1 bit carries across bytes", 1, 1, 16, {0x01, 0x00}, {0x01, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder b;
        // Compression is 1, so the predictor has to be undone even where no coder runs.
        b.add_page(c.width, 1, c.samples, c.bits, c.samples == 3 ? 2 : 1, 1, {c.stored}, 1,
                   {b.shorts(kTagPredictor, {2})});
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        EXPECT_EQ(page.bytes, c.read);
    }
}

TEST(TIFFRead, UncompressedYCbCrWithSubsampledChroma) {
    // A 4 x 2 page; each data unit holds the luma of its block, then Cb, Cr.
    struct Case {
        // Pixels that share one Cb and Cr pair, across and down.
        uint16_t h, v;
        std::vector<uint8_t> stored;
    };
    // Luma is numbered 1 to 8 in raster order, which makes the regrouping visible: the first 2 x 2
    // unit holds 1, 2 from the upper row and 5, 6 from the lower one, followed by 100, 200.
    const Case cases[] = {
        {2, 1, {1, 2, 100, 200, 3, 4, 101, 201, 5, 6, 102, 202, 7, 8, 103, 203}},
        {2, 2, {1, 2, 5, 6, 100, 200, 3, 4, 7, 8, 101, 201}},
        {4, 1, {1, 2, 3, 4, 100, 200, 5, 6, 7, 8, 101, 201}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + "x" + std::to_string(c.v));
        TiffBuilder b;
        b.add_page(4, 2, 3, 8, 6, 1, {c.stored}, 2, {b.shorts(kTagYCbCrSubSampling, {c.h, c.v})});
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        ASSERT_EQ(page.lines, 2);
        // The model: luma in raster order, every pixel of a block with its
        // unit's chroma.
        std::vector<uint8_t> want;
        const int units_per_row = 4 / c.h;
        const int unit = c.h * c.v + 2;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Finds the pixel's unit, then its place inside it. In the 2 x 2 case x = 3, y = 1
                // gives unit 1, which starts at byte 6, and luma index 1 * 2 + 1 = 3: the value 8
                // with chroma 101, 201.
                int u = (y / c.v) * units_per_row + x / c.h;
                const uint8_t* d = c.stored.data() + u * unit;
                int luma = (y % c.v) * c.h + x % c.h;
                want.insert(want.end(), {d[luma], d[c.h * c.v], d[c.h * c.v + 1]});
            }
        }
        EXPECT_EQ(page.bytes, want);
    }
    // (1, 2) is no sampling the upsampler knows.
    TiffBuilder b;
    // Sixteen bytes are just what (1, 2) needs: four units of two luma and two chroma bytes for
    // the two rows. The refusal therefore can't be put down to a short strip.
    b.add_page(4, 2, 3, 8, 6, 1, {std::vector<uint8_t>(16, 0)}, 2,
               {b.shorts(kTagYCbCrSubSampling, {1, 2})});
    StatusCapture capture;
    ReadTIFFPage page = read_tiff_page(b.bytes());
    EXPECT_EQ(page.lines, 0);
    EXPECT_TRUE(capture.has(RST_E_OPTION, "RstReadAndDecodeTIFFCode::next_link()"));
}

TEST(TIFFRead, SixteenBitSamplesComeLeastSignificantByteFirst) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        TiffBuilder b(big);
        // Both strips store the samples 0x1234 and 0xABCD in their file's own byte order, so one
        // expected result serves both.
        std::vector<uint8_t> strip = big ? std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}
                                         : std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB};
        b.add_page(2, 1, 1, 16, 1, 1, {strip}, 1);
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        EXPECT_EQ(page.header.bits, 16);
        EXPECT_EQ(page.bytes, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
    }
}

TEST(TIFFRead, FillOrderTwoReadsAsItsTwin) {
    const std::vector<uint8_t> rows{0x80, 0x0F, 0x3C, 0xF1};
    std::vector<uint8_t> reversed;
    for (uint8_t v : rows) {
        // The stored bytes become 0x01, 0xF0, 0x3C and 0x8F. The reader must turn them back, and
        // photometric interpretation 0 must not invert them on the way.
        reversed.push_back(rst_bit_reverse_table()[v]);
    }
    TiffBuilder b;
    b.add_page(16, 2, 1, 1, 0, 1, {reversed}, 2, {b.shorts(kTagFillOrder, {2})});
    ReadTIFFPage page = read_tiff_page(b.bytes());
    ASSERT_TRUE(page.reader_made);
    EXPECT_EQ(page.bytes, rows);
}

TEST(TIFFRead, OldStyleJPEGReadsAsItsStream) {
    // The stream's tables and frame in the interchange format, its scan in
    // the strip right after; the page reads as the stream decodes.
    Page page = make_page(24, 16, 3, 7);
    std::vector<uint8_t> jpeg = jfif_bytes(page, 300, 85, RST_JPEG_SAMPLING_422);
    ASSERT_FALSE(jpeg.empty());
    const size_t scan = jpeg_scan_start(jpeg);
    TiffBuilder b;
    uint32_t stream = b.append(jpeg);
    // The stream is in the file once and two pairs of tags divide it: the interchange format
    // covers the bytes before the scan, the strip starts exactly where that ends and runs to the
    // end of the stream. A gap or an overlap would no longer describe the same JPEG.
    b.add_ifd({b.longs(kTagImageWidth, {24}), b.longs(kTagImageLength, {16}),
               b.shorts(kTagBitsPerSample, {8, 8, 8}), b.shorts(kTagCompression, {6}),
               b.shorts(kTagPhotometricInterpretation, {6}),
               b.longs(kTagStripOffsets, {stream + uint32_t(scan)}),
               b.shorts(kTagSamplesPerPixel, {3}), b.longs(kTagRowsPerStrip, {16}),
               b.longs(kTagStripByteCounts, {uint32_t(jpeg.size() - scan)}),
               b.rationals(kTagXResolution, {{300, 1}}), b.rationals(kTagYResolution, {{300, 1}}),
               b.longs(kTagJPEGInterchangeFormat, {stream}),
               b.longs(kTagJPEGInterchangeFormatLength, {uint32_t(scan)})});
    ReadTIFFPage read = read_tiff_page(b.bytes());
    ASSERT_TRUE(read.reader_made);
    EXPECT_EQ(read.lines, 16);
    EXPECT_EQ(read.x_dpi, 300u);

    ByteArrayInputStorage s(jpeg.data(), int(jpeg.size()));
    // The expected pixels come from decoding the same stream and not from "page", because JPEG is
    // lossy and the source would not match byte for byte.
    RstNodePtr decoder(RstReadJPEG::create(&s, nullptr, nullptr));
    ASSERT_TRUE(decoder);
    kv::test::Raster want = kv::test::drain(decoder.get());
    EXPECT_EQ(read.bytes, want.bytes);
}

// A T.85 or T.43 stream of the page by the library's writers.
std::vector<uint8_t> jbig_stream(const kv::test::Raster& page, bool t43) {
    MemoryOutputStorage mem;
    RstRoot* reader = kv::test::raster_reader(page);
    RstWrite* writer = nullptr;
    if (t43) {
        RstEncodeJBIGT43Option o = rst_default_jbig_t43_option();
        writer = RstWriteJBIGT43::create(reader, &mem, &o, 0);
    } else {
        RstEncodeJBIGT85Option o = rst_default_jbig_t85_option();
        writer = RstWriteJBIGT85::create(reader, &mem, &o, 0);
    }
    if (rst_run_writer(writer) != 1) {
        // A failed writer run shows as an empty stream, so callers must check for that before they
        // put the result into a strip.
        return {};
    }
    return storage_bytes(mem);
}

TEST(TIFFRead, JBIGStrips) {
    {
        kv::test::Raster bilevel = kv::test::make_noise(37, 21, 1, 1, 5);
        // Has to agree with the photometric interpretation 0 given to add_page below. The width of
        // 37 leaves the last byte of each row partly filled, and the comparison takes in those
        // padding bits too.
        bilevel.header.color_type = rst_color_type_gray_reverse();
        std::vector<uint8_t> t85 = jbig_stream(bilevel, false);
        ASSERT_FALSE(t85.empty());
        TiffBuilder b;
        b.add_page(37, 21, 1, 1, 0, 9, {t85}, 21);
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        EXPECT_EQ(page.bytes, bilevel.bytes);
    }
    {
        kv::test::Raster color = kv::test::make_raster_page(19, 13, 3, 3);
        // Matches photometric interpretation 10 in the page below; compression 10 beside it is
        // T.43. Both JBIG codings are lossless here, hence the exact comparison.
        color.header.color_type = rst_color_type_itulab();
        std::vector<uint8_t> t43 = jbig_stream(color, true);
        ASSERT_FALSE(t43.empty());
        TiffBuilder b;
        b.add_page(19, 13, 3, 8, 10, 10, {t43}, 13);
        ReadTIFFPage page = read_tiff_page(b.bytes());
        ASSERT_TRUE(page.reader_made);
        EXPECT_EQ(page.lines, 13);
        EXPECT_EQ(page.bytes, color.bytes);
    }
}

TEST(TIFFRead, RefusedLayoutsStillGiveTheirHeader) {
    // "extra" is a function and not a list because entries are made by the builder of the file
    // they go into. An entry for a tag that add_page also fills from its arguments, such as
    // Compression, has to win over that one for the case to test anything.
    struct Case {
        const char* name;
        std::vector<TiffBuilder::Entry> (*extra)(TiffBuilder& b);
        uint16_t samples;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"separate planes",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagPlanarConfiguration, {2})};
         },
         3, RST_E_OPTION,
         "RstReadTIFFOneIFD::create() - separate sample planes are not supported."},
        {"floating-point predictor",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagPredictor, {3})};
         },
         1, RST_E_OPTION, "RstReadTIFFOneIFD::create() - this predictor is not supported."},
        {"signed samples",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagSampleFormat, {2})};
         },
         1, RST_E_OPTION,
         "RstReadTIFFOneIFD::create() - signed or floating-point samples are not supported."},
        {"floating-point samples",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagSampleFormat, {3, 3, 3})};
         },
         3, RST_E_OPTION,
         "RstReadTIFFOneIFD::create() - signed or floating-point samples are not supported."},
        {"tiles",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{
                 b.longs(kTagTileWidth, {16}), b.longs(kTagTileLength, {16}),
                 b.longs(kTagTileOffsets, {8}), b.longs(kTagTileByteCounts, {256})};
         },
         1, RST_E_OPTION, "RstTIFF6Header::tile_specs() - tiling is not supported"},
        {"deflate",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagCompression, {8})};
         },
         1, RST_E_TILE_HEADER, "RstReadAndDecodeTIFFCode::create()"},
        {"unequal depths",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagBitsPerSample, {5, 6, 5})};
         },
         3, RST_E_TIFF_HEADER, "RstReadTIFFOneIFD::create()"},
        {"lines above 2^31 - 1 bytes",
         [](TiffBuilder& b) {
             // 200000000 pixels of three 32-bit samples are 2400000000 bytes a line, above
             // 2147483647, although the width by itself still fits a signed 32-bit number.
             return std::vector<TiffBuilder::Entry>{b.longs(kTagImageWidth, {200000000}),
                                                    b.shorts(kTagBitsPerSample, {32, 32, 32})};
         },
         3, RST_E_HEADER, "RstReadTIFFOneIFD::create()"},
        {"gray LZW page of three samples",
         [](TiffBuilder& b) {
             return std::vector<TiffBuilder::Entry>{b.shorts(kTagCompression, {5}),
                                                    b.shorts(kTagPhotometricInterpretation, {1})};
         },
         3, -203, "RstReadAndDecodeTIFFCode::create()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder b;
        // The strip holds a full 16 x 16 page of 8-bit samples, so for the untouched layout the
        // data is complete and the refusal comes from the extra tags.
        b.add_page(16, 16, c.samples, 8, c.samples == 3 ? 2 : 1, 1,
                   {std::vector<uint8_t>(size_t(256) * c.samples, 7)}, 16, c.extra(b));
        StatusCapture capture;
        ReadTIFFPage page = read_tiff_page(b.bytes());
        // Header and reader are made in two steps: the header with its resolution must be there
        // although making the reader fails with the case's code and text.
        EXPECT_TRUE(page.header_made) << "the probe still gives the header";
        EXPECT_EQ(page.x_dpi, 300u);
        EXPECT_FALSE(page.reader_made);
        EXPECT_TRUE(capture.has(c.code, c.text));
    }
}

TEST(TIFFRead, SwitchesAndNonTIFFRefuseSilently) {
    TiffBuilder plain;
    plain.add_page(4, 1, 1, 8, 1, 1, {{1, 2, 3, 4}}, 1);
    TiffBuilder mrc;
    // These two tags are what sets this page apart from the plain one. With switch 3 off it is
    // refused, while the plain page must still be read.
    mrc.add_page(4, 1, 1, 8, 1, 1, {{1, 2, 3, 4}}, 1,
                 {mrc.longs(kTagNewSubfileType, {16}), mrc.longs(kTagImageLayer, {2, 0})});
    const std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t page;
        int switch_off; // -1 none
        bool made;
    };
    const Case cases[] = {
        {"TIFF reading off", plain.bytes(), 1, 0, false},
        {"MRC pages off", mrc.bytes(), 1, 3, false},
        {"MRC pages off, a plain page", plain.bytes(), 1, 3, true},
        {"not TIFF", jpeg, 1, -1, false},
        {"page 2 of 1", plain.bytes(), 2, -1, false},
    };
    RstStatusContext* context = rst_status_context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.switch_off >= 0) {
            // The switch lives in the shared status context and outlasts this case. It is turned
            // on again right after the header call and before the checks, so a failed check can't
            // leave it off for later cases or tests.
            context->set_status_switch(c.switch_off, false);
        }
        StatusCapture capture;
        ByteArrayInputStorage s(c.file.data(), int(c.file.size()));
        std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&s, c.page));
        if (c.switch_off >= 0) {
            context->set_status_switch(c.switch_off, true);
        }
        EXPECT_EQ(h != nullptr, c.made);
        // The message is evaluated only when the check fails, that is when something was captured,
        // so front() is not asked of an empty list on the good path.
        EXPECT_TRUE(capture.codes.empty()) << capture.texts.front();
    }
}

TEST(TIFFRead, ResetStartsThePageAgain) {
    TiffBuilder b;
    // Each row is a strip of its own: control byte 1 and two literals. Moving between rows
    // therefore also means moving between strips.
    b.add_page(2, 3, 1, 8, 1, 32773, {{1, 10, 11}, {1, 20, 21}, {1, 30, 31}}, 1);
    ByteArrayInputStorage s(b.bytes().data(), int(b.size()));
    std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&s, 1));
    ASSERT_TRUE(h);
    // The storage and the header are declared before the node and so are destroyed after it.
    RstNodePtr node(RstReadTIFF::create(&s, h.get()));
    auto* r = node.as<RstRead>();
    ASSERT_TRUE(r);
    uint8_t line[2];
    ASSERT_EQ(r->read(line), 2);
    // Passes over the row 20, 21, so the next read must give 30 from the third strip.
    ASSERT_EQ(r->skip(1), 1u);
    ASSERT_EQ(r->read(line), 2);
    EXPECT_EQ(line[0], 30);
    // Called with the last row already read: the reader has to go back to the first strip and
    // decode it afresh, giving 10, 11 again.
    r->reset();
    ASSERT_EQ(r->read(line), 2);
    EXPECT_EQ(line[0], 10);
    EXPECT_EQ(line[1], 11);
}

} // namespace
