// JPEG pages (Compressions 6 and 7): what the fields say of the strips, each
// strip a stream of its own, and the refusals that must come before the
// page's IFD is written.
#include "imaging/color/transform_color_to.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"

#include <gtest/gtest.h>

#include "tests/support/image_compare.h"

namespace {

// Values of the TIFF PhotometricInterpretation field, compared below with what the header reader
// finds in the written file.
constexpr uint16_t kPhotometricBlackIsZero = 1;
constexpr uint16_t kPhotometricYCbCr = 6;
constexpr uint16_t kPhotometricITULab = 10;

// One page of any header (its lines from `pixels`, or zeros) through the
// manager; the writer's status, or the last status when it was refused.
int write_lines(RstWriteTIFFMultiPageManager* m, const RstHeader& h,
                const std::vector<uint8_t>& pixels, const RstWriteTIFFOption& option) {
    // The stride comes from the bit depth as well as the width and samples, so the 12-bit headers
    // of the refusal test get lines of the right length too.
    int stride = int(rst_raw_line_bytes(h.width, h.bits, h.samples));
    std::vector<uint8_t> zeros;
    const uint8_t* data = pixels.data();
    // An empty `pixels` asks for a page of zeros. The buffer is declared outside this block
    // because the reader is given a pointer to it and the lines are read as late as
    // rst_run_writer().
    if (pixels.empty()) {
        zeros.assign(size_t(stride) * size_t(h.height), 0);
        data = zeros.data();
    }
    RstRoot* reader = RstReadRawFromByteArray::create(data, h, stride, false, false);
    RstWrite* writer = rst_write_tiff_create(reader, m, &option);
    // No writer means the page was refused. The reader was not taken over in that case, so it is
    // ended here before the status is returned; otherwise the writer is run and the reader is not
    // touched again.
    if (!writer) {
        reader->end();
        return rst_status_context()->last_status();
    }
    return rst_run_writer(writer);
}

// A written file taken apart again. The header is parsed from an input storage local to
// write_one(), so the tests read just its parsed fields. `strips` holds copies of the strip bytes
// and stays usable apart from `file`.
struct Written {
    std::vector<uint8_t> file;
    std::unique_ptr<RstReadTIFFHeader> ifd;
    std::vector<std::vector<uint8_t>> strips;
};

Written write_one(const Page& page, const RstWriteTIFFOption& option) {
    Written w;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    EXPECT_EQ(write_lines(m, page.header(), page.pixels, option), 1);
    // The manager is released before the bytes are taken, so that the file is complete when it is
    // read back. A result of 1 is success, as it is for the page writer.
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    w.file = storage_bytes(storage);
    ByteArrayInputStorage in(w.file.data(), int(w.file.size()));
    w.ifd.reset(new RstReadTIFFHeader(&in, 1, true, 2));
    for (size_t i = 0; i < w.ifd->strip_offsets.size() && i < w.ifd->strip_byte_counts.size();
         ++i) {
        uint32_t at = w.ifd->strip_offsets[i];
        uint32_t n = w.ifd->strip_byte_counts[i];
        // The sum is made in 64 bits, because two 32-bit values could wrap: offset 4294967290 plus
        // 10 bytes would come out as 4 and pass. A strip reaching past the end of the file is left
        // out, so the strip counts the tests expect no longer match.
        if (at + uint64_t(n) <= w.file.size()) {
            w.strips.emplace_back(w.file.begin() + at, w.file.begin() + at + n);
        }
    }
    return w;
}

// The component sampling bytes of a JPEG stream's SOF0 (empty without one).
std::vector<uint8_t> sof_sampling(const std::vector<uint8_t>& jpeg) {
    // Starts behind the two SOI bytes and steps from segment to segment. The loop condition keeps
    // the marker and its length field within the stream; a byte other than 0xFF where a marker
    // should be ends the walk with an empty result.
    for (size_t i = 2; i + 4 < jpeg.size();) {
        if (jpeg[i] != 0xFF) {
            return {};
        }
        // The length is big-endian and counts its own two bytes but not the marker, so the next
        // segment starts at i + 2 + length.
        size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (jpeg[i + 1] == 0xC0 && i + 2 + length <= jpeg.size()) {
            std::vector<uint8_t> out;
            // Within the SOF0 segment byte 9 is the number of components, and three bytes follow
            // for each: identifier, sampling, quantization table. The sampling bytes are therefore
            // at 11, 14 and 17 for a colour page, which gives {0x22, 0x11, 0x11} for 4:2:0.
            for (size_t c = 0; c < jpeg[i + 9]; ++c) {
                out.push_back(jpeg[i + 11 + 3 * c]);
            }
            return out;
        }
        i += 2 + length;
    }
    return {};
}

// The lines our reader gave, in the colour of the page that was written
// (our reader delivers the YCbCr the page says).
std::vector<uint8_t> as_page_colour(const ReadTIFFPage& back, const Page& page) {
    RstHeader h = page.header();
    // When the reader already delivers the page's colour, as it does for gray, the bytes go back
    // unconverted.
    if (back.header.color_type == h.color_type) {
        return back.bytes;
    }
    RstRoot* lines = RstReadRawFromByteArray::create(back.bytes.data(), back.header,
                                                     back.line_bytes, false, false);
    RstNodePtr converted(RstTransformColorTo::create(lines, h.color_type));
    std::vector<uint8_t> out(size_t(page.width * page.samples) * size_t(page.height));
    auto* reader = converted.as<RstRead>();
    // Pulls the converted lines one at a time into tightly packed rows. A read that ends early or
    // fails gives an empty result. If the conversion is no line reader, the loop does not run and
    // the buffer stays zero.
    for (int y = 0; reader && y < page.height; ++y) {
        if (reader->read(out.data() + size_t(y) * size_t(page.width * page.samples)) <= 0) {
            return {};
        }
    }
    return out;
}

// Checks the first and last two bytes: SOI (FF D8) and EOI (FF D9). The size test rules out a
// stream made of the two markers alone. What lies between them is left to sof_sampling() and the
// decoding checks.
bool one_stream(const std::vector<uint8_t>& s) {
    return s.size() > 4 && s[0] == 0xFF && s[1] == 0xD8 && s[s.size() - 2] == 0xFF &&
           s.back() == 0xD9;
}

TEST(TIFFWriteJPEG, FieldsSayWhatTheStripsHold) {
    StatusCapture capture;
    Page rgb = make_page(200, 170, 3, 11);
    Page gray = make_page(200, 170, 1, 12);
    RstEncodeJPEGOption fine(90, RST_JPEG_SAMPLING_422);
    struct Case {
        const char* name;
        const Page* page;
        const RstCodingOption* coding;
        uint16_t photometric;
        std::vector<uint16_t> sub_sampling;
        std::vector<uint8_t> sof;
        // RowsPerStrip 50 asked: whole rows of blocks, 16 or 8 lines each.
        uint32_t rows_per_strip;
        // For the 170 lines: strips of 64 give 3, the last with 42 lines; strips of 56 give 4, the
        // last with 2 lines.
        size_t strips;
    } cases[] = {
        {"rgb, no coding option",
         &rgb,
         nullptr,
         kPhotometricYCbCr,
         {2, 2},
         {0x22, 0x11, 0x11},
         64,
         3},
        {"rgb, 4:2:2 at 90", &rgb, &fine, kPhotometricYCbCr, {2, 1}, {0x21, 0x11, 0x11}, 56, 4},
        {"gray", &gray, nullptr, kPhotometricBlackIsZero, {}, {0x11}, 56, 4},
    };
    for (const Case& c : cases) {
        // Forgets the messages of the case before, so the layout warning expected below must come
        // from this page.
        capture.clear();
        RstWriteTIFFOption option(300, 300, RST_ENCODE_JPEG, 50, c.coding);
        Written w = write_one(*c.page, option);
        ASSERT_EQ(w.ifd->status, 1) << c.name;
        EXPECT_EQ(w.ifd->compression, 7u) << c.name;
        EXPECT_EQ(w.ifd->photometric_interpretation, c.photometric) << c.name;
        EXPECT_EQ(w.ifd->ycbcr_sub_sampling, c.sub_sampling) << c.name;
        EXPECT_EQ(w.ifd->rows_per_strip_value, c.rows_per_strip) << c.name;
        EXPECT_TRUE(capture.has(RST_WARN_STRIP_LAYOUT, "RstEncodeAndWriteTIFF::create() - "
                                                       "rows_per_strip rounded up to whole rows "
                                                       "of JPEG blocks."))
            << c.name;
        ASSERT_EQ(w.strips.size(), c.strips) << c.name;
        // Each strip must carry its own SOF0 with the same sampling, the short last one included,
        // since a reader may decode any strip by itself.
        for (const auto& s : w.strips) {
            EXPECT_TRUE(one_stream(s)) << c.name;
            EXPECT_EQ(sof_sampling(s), c.sof) << c.name;
        }
        ReadTIFFPage back = read_tiff_page(w.file);
        ASSERT_EQ(back.lines, 170) << c.name;
        // PSNR only means something in one colour space. The colour pages come back as YCbCr and
        // are converted to RGB before they are compared with the original pixels.
        EXPECT_GE(kv::test::psnr(as_page_colour(back, *c.page), c.page->pixels), 30.0) << c.name;
    }
}

// The bytes of an RGB test page are relabelled as Lab through a separate header, as only the
// fields matter here. The page must keep photometric 10 and not become YCbCr like an RGB page,
// while the default 2 2 subsampling still applies and is recorded.
TEST(TIFFWriteJPEG, LabPagesKeepTheirColour) {
    StatusCapture capture;
    Page page = make_page(64, 48, 3, 13);
    RstHeader h(64, 48, 8, 3, rst_color_type_itulab());
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstWriteTIFFOption option(200, 200, RST_ENCODE_JPEG, 0);
    EXPECT_EQ(write_lines(m, h, page.pixels, option), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> file = storage_bytes(storage);
    ByteArrayInputStorage in(file.data(), int(file.size()));
    RstReadTIFFHeader ifd(&in, 1, true, 2);
    EXPECT_EQ(ifd.photometric_interpretation, kPhotometricITULab);
    EXPECT_EQ(ifd.ycbcr_sub_sampling, (std::vector<uint16_t>{2, 2}));
}

TEST(TIFFWriteJPEG, OldStyleJPEGIsOneStripAtItsInterchangeFormat) {
    StatusCapture capture;
    Page page = make_page(120, 90, 3, 14);
    // Rows per strip 0 asks for the page in one strip; the refusal test shows that Compression 6
    // with 16 rows on a 32-line page is turned down.
    RstWriteTIFFOption option(200, 200, 0, 0);
    option.compression = 6;
    Written w = write_one(page, option);
    // Fatal, because the checks below index the first strip.
    ASSERT_EQ(w.strips.size(), 1u);
    EXPECT_TRUE(one_stream(w.strips[0]));
    EXPECT_EQ(w.ifd->jpeg_interchange_format, w.ifd->strip_offsets[0]);
    EXPECT_EQ(w.ifd->jpeg_interchange_format_length, w.ifd->strip_byte_counts[0]);
    EXPECT_EQ(w.ifd->photometric_interpretation, kPhotometricYCbCr);
}

// Refused pages leave the file as the pages before them left it: nothing of
// a refused page reaches the storage.
TEST(TIFFWriteJPEG, RefusalsComeBeforeAnythingIsWritten) {
    StatusCapture capture;
    // Eight-bit indices reach 256 entries. The palette header has one sample per pixel although
    // its colour type is RGB, so it is the colormap that sets it apart from a gray page.
    auto colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    RstHeader palette(32, 32, 8, 1, rst_color_type_rgb());
    palette.colormap = colormap;
    // `code` is both the returned status and the reported one: -50 where valid_option() rejects
    // the combination of fields, -3 where a create() function cannot take the pixel format. `text`
    // pins down which function refused.
    struct Case {
        const char* name;
        RstHeader header;
        uint32_t compression;
        uint32_t rows_per_strip;
        int code;
        const char* text;
    } cases[] = {
        {"cmyk", RstHeader(32, 32, 8, 4, rst_color_type_cmyk()), 7, 0, -3,
         "RstPushWriteJPEG::create()"},
        {"cmyk, old style", RstHeader(32, 32, 8, 4, rst_color_type_cmyk()), 6, 0, -3,
         "RstPushWriteJPEG::create()"},
        {"12-bit gray", RstHeader(32, 32, 12, 1, rst_color_type_gray()), 7, 0, -3,
         "RstPushWriteJPEG::create()"},
        {"12-bit rgb", RstHeader(32, 32, 12, 3, rst_color_type_rgb()), 7, 0, -3,
         "RstPushWriteJPEG::create()"},
        {"palette", palette, 7, 0, -3, "RstEncodeAndWriteTIFF::create()"},
        {"old style, two strips", RstHeader(32, 32, 8, 3, rst_color_type_rgb()), 6, 16, -50,
         "RstWriteTIFF::valid_option() - not supported multiple strips in JPEG "
         "compression(Compression=6)."},
        {"lzw", RstHeader(32, 32, 8, 3, rst_color_type_rgb()), 5, 0, -50,
         "RstWriteTIFF::valid_option() - not supported compression (LZW)."},
    };
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page first = make_page(40, 30, 3, 15);
    RstWriteTIFFOption jpeg(200, 200, RST_ENCODE_JPEG, 0);
    ASSERT_EQ(write_lines(m, first.header(), first.pixels, jpeg), 1);
    // Size of the file after one good page, with the manager still open. Every refused page below
    // must leave it exactly so.
    int size = storage.size();
    for (const Case& c : cases) {
        capture.clear();
        // The compression is set on the field afterwards, so that values such as 5 (LZW) reach the
        // writer's own validation.
        RstWriteTIFFOption option(200, 200, 0, c.rows_per_strip);
        option.compression = c.compression;
        EXPECT_EQ(write_lines(m, c.header, {}, option), c.code) << c.name;
        EXPECT_TRUE(capture.has(c.code, c.text)) << c.name;
        // A refusal must not be reported as a storage failure as well.
        EXPECT_FALSE(capture.has(RST_E_IO)) << c.name;
        EXPECT_EQ(storage.size(), size) << c.name;
    }
    // Goes through the same manager as the refused pages, which shows that they did not leave it
    // unusable or upset the page chain. It is gray where the first page is RGB, so the sample
    // count tells the two apart when page 2 is read.
    Page last = make_page(40, 30, 1, 16);
    ASSERT_EQ(write_lines(m, last.header(), last.pixels, jpeg), 1);
    EXPECT_EQ(RstWriteMultiPageManager::release(m), 1);
    std::vector<uint8_t> file = storage_bytes(storage);
    EXPECT_EQ(read_tiff_page(file, 1).lines, 30);
    ReadTIFFPage second = read_tiff_page(file, 2);
    EXPECT_EQ(second.lines, 30) << "the page after the refusals follows the first";
    EXPECT_EQ(second.header.samples, 1);
}

} // namespace
