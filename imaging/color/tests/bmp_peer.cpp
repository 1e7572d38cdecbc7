// BMP files checked against ImageMagick (convert, identify, compare) and Pillow.
#include "imaging/color/read_bmp_header.h"
#include "imaging/color/reverse_channel.h"
#include "imaging/color/tests/bmp_test_support.h"
#include "imaging/color/write_bmp.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

using kv::test::have_tool;
using kv::test::ToolResult;

std::string slurp(const fs::path& p) {
    return kv::test::read_text(p.string());
}

// A tool's run; `extra_env` entries (NAME=value) are added to its environment.
ToolResult run_tool(const std::vector<std::string>& args,
                    const std::vector<std::string>& extra_env = {}) {
    kv::test::ToolOptions options;
    for (const std::string& e : extra_env) {
        // The split is at the first '=', so a value may contain more of them: A=b=c sets A to b=c.
        // An entry without any would serve as both name and value.
        options.env.emplace_back(e.substr(0, e.find('=')), e.substr(e.find('=') + 1));
    }
    return kv::test::run_tool(args, options);
}

// Fixture that makes a page, writes it with RstWriteBMP and leaves the comparison with the outside
// tools to the tests.
class BmpPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp() also keeps the test body from running, so the bodies can rely on the
        // three tools and on dir_.
        for (const char* tool : {"convert", "identify", "compare"}) {
            if (!have_tool(tool)) {
                GTEST_SKIP() << "ImageMagick's " << tool
                             << " is not installed (package imagemagick)";
            }
        }
        temp_ = std::make_unique<kv::test::TempDir>("bmp_peer");
        dir_ = temp_->path();
    }

    // A w x h RGB page of pseudo-random pixels, as rows and as a PPM file.
    std::vector<std::vector<uint8_t>> page(int w, int h, const fs::path& ppm) {
        // The seed depends on the size alone, so a given width and height gives the same pixels on
        // each run and a failure can be repeated.
        std::mt19937 random(uint32_t(w * 7919 + h));
        std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w) * 3));
        std::ofstream f(ppm, std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (auto& row : rows) {
            // The sum is cut to a byte, so the ramp wraps: at i = 50 with noise 10, 260 is stored
            // as 4.
            for (size_t i = 0; i < row.size(); ++i) {
                // Smooth ramps with noise, so that files compare meaningfully.
                row[i] = uint8_t((i * 5 + random() % 64) & 0xFF);
            }
            f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
        }
        return rows;
    }

    // Writes rows as a BMP file through a buffered file storage.
    void write_file(const RstHeader& h, std::vector<std::vector<uint8_t>> rows, const fs::path& bmp,
                    uint32_t dpi) {
        auto* reader = TestLinesReader::create(h, std::move(rows));
        FILE* file = std::fopen(bmp.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        BufferedFileOutputStorage storage(file);
        RstWrite* writer = RstWriteBMP::create(reader, &storage, dpi, dpi, 0);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(rst_drive_writer(*writer), 1);
        // The writer is ended while its storage still exists. The failure check follows close() so
        // that it also covers bytes that were still buffered.
        writer->end();
        storage.close();
        EXPECT_FALSE(storage.io_failed());
    }

    // Owns the directory that dir_ names; both are set only after the tool check in SetUp() has
    // passed.
    std::unique_ptr<kv::test::TempDir> temp_;
    fs::path dir_;
};

TEST_F(BmpPeer, RgbAt300DpiIsByteIdenticalToImageMagick) {
    // BMP rows are padded to a multiple of four bytes. These widths take 111, 120 and 3 bytes a
    // row, so the pad is 1, 0 and 1 byte.
    for (int w : {37, 40, 1}) {
        const fs::path ppm = dir_ / "page.ppm", ref = dir_ / "ref.bmp", ours = dir_ / "ours.bmp";
        auto rows = page(w, 23, ppm);
        // The BMP3: prefix selects the variant with the 40-byte info header. The density has to
        // match the 300 passed to write_file(), since the resolution fields are part of the byte
        // comparison.
        ToolResult made = run_tool({"convert", ppm.string(), "-density", "300", "-units",
                                    "PixelsPerInch", "BMP3:" + ref.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        write_file(RstHeader(w, 23, 8, 3, rst_color_type_rgb()), rows, ours, 300);
        EXPECT_EQ(slurp(ours), slurp(ref)) << "width " << w;
    }
}

// A page held as the push-scan program holds it (bottom-up BGR rows, read
// through a swap the writer cancels) goes out from memory in one write; the
// file is still ImageMagick's, pad bytes included.
TEST_F(BmpPeer, DibHeldInMemoryIsByteIdenticalToImageMagick) {
    for (int w : {37, 40, 1}) {
        const fs::path ppm = dir_ / "page.ppm", ref = dir_ / "ref.bmp", ours = dir_ / "ours.bmp";
        // The stride rounds the row up to a multiple of four: 111 becomes 112, 120 stays, and 3
        // becomes 4.
        const int h = 23, stride = (w * 3 + 3) / 4 * 4;
        auto rows = page(w, h, ppm);
        // The buffer starts as zeros and the loop leaves the pad bytes alone, so they stay zero;
        // they count in the comparison with the reference.
        std::vector<uint8_t> dib(size_t(stride) * h, 0);
        for (int y = 0; y < h; ++y) {
            // The first page row goes into the last stride, so y = 0 lands at 22 * stride and y =
            // 22 at the start of the buffer.
            uint8_t* to = dib.data() + size_t(h - 1 - y) * stride;
            for (int x = 0; x < w; ++x) {
                // Red and blue change places here, so the page row's byte 2 becomes byte 0 in
                // memory.
                to[3 * x] = rows[size_t(y)][3 * x + 2];
                to[3 * x + 1] = rows[size_t(y)][3 * x + 1];
                to[3 * x + 2] = rows[size_t(y)][3 * x];
            }
        }
        ToolResult made = run_tool({"convert", ppm.string(), "-density", "300", "-units",
                                    "PixelsPerInch", "BMP3:" + ref.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        RstHeader header(w, h, 8, 3, rst_color_type_rgb());
        RstRoot* raw = RstReadRawFromByteArray::create(dib.data(), header, stride, true, false);
        // The swap makes the BGR memory read as the RGB that `header` announces.
        RstRoot* reader = RstReverseChannel3UInt8::create(raw);
        ASSERT_NE(reader, nullptr);
        FILE* file = std::fopen(ours.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        BufferedFileOutputStorage storage(file);
        RstWrite* writer = RstWriteBMP::create(reader, &storage, 300, 300, 0);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(rst_drive_writer(*writer), 1);
        writer->end();
        storage.close();
        EXPECT_FALSE(storage.io_failed());
        EXPECT_EQ(slurp(ours), slurp(ref)) << "width " << w;
    }
}

TEST_F(BmpPeer, FullPageHasNoDifferingPixelAndPillowReads300Dpi) {
    const fs::path ppm = dir_ / "page.ppm", bmp = dir_ / "page.bmp";
    // A row takes 5100 * 3 = 15300 bytes, already a multiple of four, so the pixel data comes to
    // 15300 * 6600 = 100980000 bytes.
    auto rows = page(5100, 6600, ppm);
    write_file(RstHeader(5100, 6600, 8, 3, rst_color_type_rgb()), std::move(rows), bmp, 300);
    // The distribution's policy caps ImageMagick below two pages of this
    // size; a policy of the test's own raises the caps for this run only.
    const fs::path policy_dir = dir_ / "policy";
    fs::create_directory(policy_dir);
    // The stream is a temporary that closes at the end of this statement, so the policy is
    // completely on disk before compare starts.
    std::ofstream(policy_dir / "policy.xml")
        << "<policymap>\n"
           "  <policy domain=\"resource\" name=\"memory\" value=\"2GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"map\" value=\"4GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"disk\" value=\"8GiB\"/>\n"
           "</policymap>\n";
    // The AE metric counts differing pixels and compare prints the count on its error stream,
    // while null: discards the difference image. The exit code is 0 only when the images match.
    ToolResult cmp = run_tool({"compare", "-metric", "AE", ppm.string(), bmp.string(), "null:"},
                              {"MAGICK_CONFIGURE_PATH=" + policy_dir.string()});
    EXPECT_EQ(cmp.exit_code, 0) << cmp.err;
    // Only the text up to the first space or newline is the count; whatever follows it is ignored.
    EXPECT_EQ(cmp.err.substr(0, cmp.err.find_first_of(" \n")), "0") << cmp.err;

    // The pixel comparison has already run by now. Without Pillow the test is reported as skipped,
    // but a failure above still counts.
    if (!kv::test::have_python_modules({"PIL"})) {
        GTEST_SKIP() << "Pillow is not installed (package python3-pil)";
    }
    // The file stores whole pixels per metre, so 300 dpi becomes 11811, which reads back as
    // 299.9994; hence the rounding in the script.
    ToolResult py =
        run_tool({"/usr/bin/python3", "-c",
                  "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                  "print(im.size[0], im.size[1], im.mode, *[round(d) for d in im.info['dpi']])",
                  bmp.string()});
    EXPECT_EQ(py.out, "5100 6600 RGB 300 300\n") << py.err;
}

TEST_F(BmpPeer, HeaderReaderAgreesWithIdentify) {
    const fs::path ppm = dir_ / "small.ppm";
    // Only the PPM file is needed here, so the returned rows are dropped.
    page(13, 7, ppm);
    // The rows cover three header sizes, 12, 40 and 124 bytes, and palette files both run-length
    // coded and raw.
    struct Row {
        std::vector<std::string> options;
        std::string format;
        uint32_t info_size;
        int bits, form;
    } rows[] = {
        {{}, "BMP3:", 40, 8, RST_FORM_RAW},
        {{}, "BMP2:", 12, 8, RST_FORM_RAW},
        {{}, "BMP:", 124, 8, RST_FORM_RAW},
        {{"-colors", "16", "-compress", "RLE"}, "BMP3:", 40, 8, RST_ENCODE_BMP_RLE},
        {{"-colors", "7"}, "BMP3:", 40, 8, RST_FORM_RAW},
    };
    for (const Row& r : rows) {
        const fs::path bmp = dir_ / "peer.bmp";
        std::vector<std::string> args = {"convert", ppm.string(), "-density",
                                         "200",     "-units",     "PixelsPerInch"};
        // The options go between the input and the output name, because convert applies its
        // operations to images already read.
        args.insert(args.end(), r.options.begin(), r.options.end());
        args.push_back(r.format + bmp.string());
        ToolResult made = run_tool(args);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        // The format asks for width, height, the two resolutions, the compression name and the
        // number of distinct colours, in the order in which the stream below extracts them.
        ToolResult id = run_tool({"identify", "-format", "%w %h %x %y %C %k", bmp.string()});
        ASSERT_EQ(id.exit_code, 0) << id.err;
        int w = 0, h = 0, colors = 0;
        double x = 0, y = 0;
        std::string compression;
        std::istringstream(id.out) >> w >> h >> x >> y >> compression >> colors;

        std::string bytes = slurp(bmp);
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        // The caller owns the record, and the header it refers to below lives inside it.
        std::unique_ptr<RstReadBMPHeader> record(RstReadBMP::private_header(&storage));
        ASSERT_NE(record, nullptr) << r.format;
        RstHeader& header = record->rst_header();
        EXPECT_EQ(header.width, w) << r.format;
        EXPECT_EQ(header.height, h) << r.format;
        EXPECT_EQ(record->biSize, r.info_size) << r.format;
        EXPECT_EQ(record->core_header != 0, r.info_size == 12) << r.format;
        EXPECT_EQ(header.encoding_form, r.form) << r.format << " " << compression;
        EXPECT_EQ(compression == "RLE", r.form == RST_ENCODE_BMP_RLE) << compression;
        // The 12-byte header has no resolution fields. For the others 200 dpi is stored as 7874
        // pixels per metre, which is 78.74 per centimetre.
        if (r.info_size != 12) {
            // identify answers in pixels per centimetre.
            EXPECT_NEAR(record->biXPelsPerMeter / 100.0, x, 0.01) << r.format;
            EXPECT_NEAR(record->biYPelsPerMeter / 100.0, y, 0.01) << r.format;
        }
        // A page without a palette is 8 bits times 3 samples, or 24; a palette page has one
        // sample, so its bits are the index depth.
        EXPECT_EQ(header.bits * header.samples, record->biBitCount) << r.format;
        if (record->biBitCount <= 8) {
            ASSERT_TRUE(header.has_colormap());
            // identify counts the colours present in the pixels, while the palette may also hold
            // entries that no pixel uses, so it can only be as large or larger.
            EXPECT_GE(header.colormap->entries(), colors) << r.format;
        }
        // Reading the header must leave the storage at the first row. Without a palette a BMP3
        // file gets there after 14 + 40 = 54 bytes.
        EXPECT_EQ(uint32_t(storage.tell()), record->bfOffBits) << "the palette ends at the rows";
    }
}

} // namespace
