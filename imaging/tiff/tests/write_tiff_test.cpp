/*
 * Checks the plain TIFF page writer byte by byte in memory, together with the options and inputs
 * it refuses. Most tests create a manager on a memory storage, send pages through write_page() and
 * release the manager, which finishes the chain, before they read the bytes back. The offsets
 * follow from the layout: an 8-byte header, then for each page its directory, the values that do
 * not fit into it, and the strips.
 */
#include "imaging/core/create.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"

#include <gtest/gtest.h>

namespace {

// Writes one page through the manager; the writer's status (1 when written).
int write_page(RstWriteTIFFMultiPageManager* manager, const Page& page,
               const RstWriteTIFFOption* option, int rows = -1) {
    // With rows at 0 or above, the raw reader gets a header of that height while the writer is
    // told the full one, so the input runs dry in the middle of the page.
    RstHeader h = page.header();
    int stride = page.width * page.samples;
    RstHeader delivered = h;
    if (rows >= 0) {
        delivered.height = rows; // a raster that comes short of its height
    }
    RstRoot* reader =
        RstReadRawFromByteArray::create(page.pixels.data(), delivered, stride, false, false);
    if (rows >= 0) {
        // Claim the full height while delivering fewer rows.
        struct Liar : RstProcess {
            RstHeader h;
            Liar(RstRoot* in, RstHeader h) : RstProcess(in), h(h) {}
            void header(RstHeader& out) const override { out = h; }
            // Rows and their status pass through unchanged; header() is the one place where the
            // truth is bent.
            int read(uint8_t* line) override { return input_reader()->read(line); }
            void reset() override { input_reader()->reset(); }
            int line_bytes() const override { return input_reader()->line_bytes(); }
        };
        RstInputGuard guard(reader);
        reader = rst_create_end(new Liar(reader, h), guard);
    }
    RstWrite* writer = rst_write_tiff_create(reader, manager, option);
    // No writer means that the reader was not taken over, so it is ended here and the recorded
    // status stands for the result.
    if (!writer) {
        reader->end();
        return rst_status_context()->last_status();
    }
    // The status is kept before end(), after which the writer must not be used.
    int status = rst_drive_writer(*writer);
    writer->end();
    return status;
}

TEST(TIFFWrite, WorkedFileOfTwoGrayPages) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    ASSERT_TRUE(m);
    Page one = make_page(100, 250, 1, 1), two = make_page(100, 250, 1, 2);
    RstWriteTIFFOption option(100, 100, 0, 100);
    EXPECT_EQ(write_page(m, one, &option), 1);
    EXPECT_EQ(write_page(m, two, &option), 1);
    RstWriteMultiPageManager::release(m);

    std::vector<uint8_t> b = storage_bytes(storage);
    ASSERT_EQ(b.size(), 50460u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8),
              (std::vector<uint8_t>{0x49, 0x49, 0x2A, 0, 8, 0, 0, 0}));
    EXPECT_EQ(le16(b, 8), 15);
    // The first directory is at 8: 2 bytes of count and 15 entries of 12 put the next-directory
    // field at 190. Behind it come three strip offsets from 194, three byte counts from 206 and
    // two resolutions from 218, so pixels start at 234.
    EXPECT_EQ(le32(b, 190), 25234u);
    EXPECT_EQ(le32(b, 194), 234u);
    EXPECT_EQ(le32(b, 198), 10234u);
    EXPECT_EQ(le32(b, 202), 20234u);
    EXPECT_EQ(le32(b, 206), 10000u);
    EXPECT_EQ(le32(b, 214), 5000u);
    EXPECT_EQ(le32(b, 218), 100u);
    EXPECT_EQ(le32(b, 222), 1u);
    EXPECT_EQ(le16(b, 25234), 15);
    // The same fields 25226 bytes further on, the length of page 1: 190 becomes 25416, and 0 there
    // ends the chain.
    EXPECT_EQ(le32(b, 25416), 0u);
    EXPECT_EQ(le32(b, 25420), 25460u);
    EXPECT_EQ(le32(b, 25428), 45460u);
    EXPECT_TRUE(std::equal(one.pixels.begin(), one.pixels.end(), b.begin() + 234));
    EXPECT_TRUE(std::equal(two.pixels.begin(), two.pixels.end(), b.begin() + 25460));
    // The entry of 296 ResolutionUnit: SHORT 2 left-justified.
    EXPECT_EQ(le16(b, 10 + 14 * 12), 296);
    EXPECT_EQ(le32(b, 10 + 14 * 12 + 8), 2u);
}

TEST(TIFFWrite, RGBPagesPutStripsAt240) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page one = make_page(100, 250, 3, 3), two = make_page(100, 250, 3, 4);
    RstWriteTIFFOption option(100, 100, 0, 100);
    EXPECT_EQ(write_page(m, one, &option), 1);
    EXPECT_EQ(write_page(m, two, &option), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    // The three BitsPerSample values fill 194 to 199, so the offsets start at 200 and the pixels
    // at 240.
    EXPECT_EQ(le32(b, 200), 240u);
    EXPECT_EQ(le32(b, 204), 30240u);
    EXPECT_EQ(le32(b, 208), 60240u);
    EXPECT_EQ(le32(b, 8 + 2 + 15 * 12), 240u + 75000) << "second IFD right behind page 1";
    // Each page is 232 bytes of directory and values plus 75000 of pixels; with the header the
    // file has 150472 bytes.
    EXPECT_EQ(b.size(), 2 * (240u - 8 + 75000) + 8);
}

TEST(TIFFWrite, PageWithoutOptionIsOneStripAt200Dpi) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page page = make_page(33, 7, 1, 9);
    EXPECT_EQ(write_page(m, page, nullptr), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    // 15 entries, StripOffsets and StripByteCounts in line, rationals out of line.
    ASSERT_EQ(le16(b, 8), 15);
    EXPECT_EQ(le32(b, 10 + 7 * 12 + 4), 1u) << "one strip";
    // A single offset and byte count fit into their entries, so the resolutions follow the
    // directory directly at 194 and 202, and the strip starts at 210.
    EXPECT_EQ(le32(b, 194), 200u);
    EXPECT_EQ(b.size(), 210u + 33 * 7);
}

TEST(TIFFWrite, OddPageEndGetsAPaddingByte) {
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page odd = make_page(3, 3, 1, 1);
    EXPECT_EQ(write_page(m, odd, nullptr), 1);
    EXPECT_EQ(write_page(m, odd, nullptr), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    uint32_t second = le32(b, 190);
    // 186 directory bytes and 16 of resolutions make 202. With 9 pixels the page ends at 219, and
    // one zero byte brings the second directory to 220.
    EXPECT_EQ(second, 8u + 202 + 9 + 1);
    EXPECT_EQ(b[second - 1], 0);
}

TEST(TIFFWrite, ShortRasterFailsThePageAndLeavesItOutOfTheChain) {
    StatusCapture capture;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page page = make_page(100, 250, 1, 1);
    RstWriteTIFFOption option(100, 100, 0, 100);
    EXPECT_EQ(write_page(m, page, &option), 1);
    // 180 of 250 rows: the first strip is complete and the second breaks off after 80 rows, so the
    // failure comes after pixel data has been stored.
    EXPECT_EQ(write_page(m, page, &option, 180), RST_E_IO);
    EXPECT_TRUE(capture.has(-11));
    EXPECT_EQ(write_page(m, page, &option), 1);
    RstWriteMultiPageManager::release(m);
    std::vector<uint8_t> b = storage_bytes(storage);
    uint32_t second = le32(b, 190);
    ASSERT_NE(second, 0u);
    // The page that came short is skipped: page 1 links the third page, whose
    // strips are whole.
    EXPECT_EQ(le32(b, second + 186), second + 226);
    EXPECT_EQ(le32(b, second + 182), 0u) << "the third page ends the chain";
    // The rows of the failed page stay behind as unused bytes; the link passes over them.
    EXPECT_GT(second, 25234u + 18000u) << "behind the rows the short page did write";
    EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), b.begin() + second + 226));
}

TEST(TIFFWrite, DispatchRefusals) {
    StatusCapture capture;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page page = make_page(8, 8, 1, 1);
    struct Case {
        uint32_t compression;
        int code;
    } cases[] = {{5, -50}, {4, -3}, {8, -50}};
    // 5 is LZW and 8 is Deflate, refused with -50. 4 is T.6, a bilevel coding, and gets -3 on this
    // page of 8-bit gray.
    for (const Case& c : cases) {
        capture.clear();
        RstWriteTIFFOption option(200, 200, 0, 0);
        // Set on the field after construction, so the value is judged when the writer is created.
        option.compression = c.compression;
        EXPECT_EQ(write_page(m, page, &option), c.code) << c.compression;
    }
    RstWriteTIFFOption mrc(200, 200, 0, 0);
    mrc.new_subfile_type = 18;
    mrc.image_layer = {2, 0};
    // A gray page cannot be split into layers.
    EXPECT_EQ(write_page(m, page, &mrc), -3);
    EXPECT_TRUE(capture.has(-3, "RstWriteTIFFMRC::create()."));
    // One manager serves all the refusals, so this also shows that none of them wrote the file
    // header.
    EXPECT_EQ(storage.size(), 0) << "nothing is written for a refused page";

    RstRoot* reader =
        RstReadRawFromByteArray::create(page.pixels.data(), page.header(), 8, false, false);
    EXPECT_FALSE(rst_write_tiff_create(reader, nullptr, nullptr));
    EXPECT_TRUE(capture.has(-2, "RstWriteTIFF::create()"));
    // Still owned here, since no writer was created to take it.
    reader->end();
    RstWriteMultiPageManager::release(m);
}

TEST(TIFFWrite, EncodingPagesGoThroughTheirCoder) {
    StatusCapture capture;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    Page page = make_page(8, 8, 1, 1);
    RstWriteTIFFOption option(200, 200, RST_ENCODE_PACKBITS, 0);
    EXPECT_EQ(write_page(m, page, &option), 1);
    RstWriteMultiPageManager::release(m);
    // 32 bytes is a loose bound on purpose, as the coded size depends on the pixels.
    EXPECT_GT(storage.size(), 8 * 8 / 2) << "a PackBits page was written";
}

TEST(TIFFWrite, ValidOption) {
    // Subsampling counts for YCbCr alone: {2, 2} on uncompressed data gives -50 there but passes
    // for RGB, and a single value gives -2. JPEG passes as compression 7, not as the old-style 6.
    struct Case {
        uint32_t compression;
        uint32_t rows_per_strip;
        std::vector<uint16_t> sub_sampling;
        const RstColorType* type;
        int code;
    } cases[] = {
        {7, 4, {}, rst_color_type_rgb(), 1},         {6, 4, {}, rst_color_type_rgb(), -50},
        {1, 0, {2, 2}, rst_color_type_ycbcr(), -50}, {1, 0, {2, 2}, rst_color_type_rgb(), 1},
        {1, 0, {2}, rst_color_type_ycbcr(), -2},     {5, 0, {}, rst_color_type_rgb(), -50},
        {8, 0, {}, rst_color_type_rgb(), -50},
    };
    for (const Case& c : cases) {
        RstWriteTIFFOption option(200, 200, 0, c.rows_per_strip);
        option.compression = c.compression;
        option.ycbcr_sub_sampling = c.sub_sampling;
        option.rst_header(RstHeader(8, 8, 8, 3, c.type), false);
        // Assigned again because rst_header() works on the option in between; the check has to see
        // the case's own value.
        option.ycbcr_sub_sampling = c.sub_sampling;
        // No case expects 0, so a check that left the code unset would fail.
        int code = 0;
        std::string text;
        RstWriteTIFF::valid_option(option, code, text);
        EXPECT_EQ(code, c.code) << c.compression << " " << text;
    }
}

TEST(TIFFWrite, RunLengthInputWithoutCCITTIsRefused) {
    StatusCapture capture;
    MemoryOutputStorage storage;
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    struct Runs : RstRead {
        void header(RstHeader& h) const override {
            h = RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
        }
        // The refusal rests on the encode type in the header, so no row has to be delivered.
        int read(uint8_t*) override { return 0; }
        void reset() override {}
    };
    RstNodePtr holder(new Runs);
    RstRoot* runs = rst_create_end(holder);
    RstWriteTIFFOption option(200, 200, 0, 0);
    EXPECT_FALSE(rst_write_tiff_create(runs, m, &option));
    EXPECT_TRUE(capture.has(-3, "RstWriteTIFF::create() - link's encode type is invalid."));
    runs->end();
    RstWriteMultiPageManager::release(m);
}

} // namespace
