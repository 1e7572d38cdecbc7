// The writer nodes' streams decoded by libjpeg-turbo's djpeg.
#include <gtest/gtest.h>

#include "imaging/core/memory_storage.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"
#include "imaging/jpeg/tests/write_jpeg_support.h"
#include "imaging/jpeg/write_jpeg.h"

using namespace jpegtest;

namespace {

TEST(JPEGWritersPeer, EveryWriterStreamDecodesWithoutWarning) {
    if (!have_tool("djpeg")) {
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) not installed";
    }
    TempDir dir;
    struct Case {
        const char* what;
        int entry; // 0 JFIF writer, 1 JPEG writer, 2 encoder node
        const RstColorType* type;
        int samples;
        uint32_t sampling;
        const RstColorType* write_type;
        int width, height;
    } cases[] = {
        {"jfif rgb 444", 0, rst_color_type_rgb(), 3, RST_JPEG_SAMPLING_444, nullptr, 101, 67},
        {"jfif rgb 420", 0, rst_color_type_rgb(), 3, RST_JPEG_SAMPLING_420, nullptr, 101, 67},
        {"jfif rgb 422", 0, rst_color_type_rgb(), 3, RST_JPEG_SAMPLING_422, nullptr, 64, 16},
        {"jfif rgb 411", 0, rst_color_type_rgb(), 3, RST_JPEG_SAMPLING_411, nullptr, 70, 9},
        {"jfif gray", 0, rst_color_type_gray(), 1, RST_JPEG_SAMPLING_444, nullptr, 50, 50},
        {"jfif reversed gray", 0, rst_color_type_gray_reverse(), 1, RST_JPEG_SAMPLING_444, nullptr,
         50, 50},
        {"jpeg cmyk to ycbcr", 1, rst_color_type_cmyk(), 4, RST_JPEG_SAMPLING_444,
         rst_color_type_ycbcr(), 40, 24},
        {"jpeg itulab", 1, rst_color_type_itulab(), 3, RST_JPEG_SAMPLING_444,
         rst_color_type_itulab(), 40, 24},
        {"encode gray", 2, rst_color_type_gray(), 1, RST_JPEG_SAMPLING_444, nullptr, 100, 10},
        {"encode ycbcr", 2, rst_color_type_ycbcr(), 3, RST_JPEG_SAMPLING_422, nullptr, 100, 10},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = make_page(c.width, c.height, c.samples);
        RstRoot* in = raster(px, RstHeader(c.width, c.height, 8, c.samples, c.type));
        ASSERT_NE(in, nullptr) << c.what;
        std::vector<uint8_t> s;
        RstWriteJPEGOption o(300, 150, 75, c.sampling);
        o.write_color_type = c.write_type;
        if (c.entry == 2) {
            RstEncodeJPEGOption eo(75, c.sampling);
            RstEncodeJPEG* e = RstEncodeJPEG::create(in, &eo);
            ASSERT_NE(e, nullptr) << c.what;
            std::vector<uint8_t> buf(static_cast<size_t>(e->line_bytes()));
            int n;
            while ((n = e->read(buf.data())) > 0) {
                s.insert(s.end(), buf.begin(), buf.begin() + n);
            }
            e->end();
        } else {
            MemoryOutputStorage mem;
            RstRoot* w = c.entry == 0 ? RstWriteJFIF::create(in, &mem, &o, 0)
                                      : RstWriteJPEG::create(in, &mem, &o, 0);
            ASSERT_NE(w, nullptr) << c.what;
            EXPECT_EQ(drive(w), 1) << c.what;
            s = storage_bytes(mem);
        }
        if (c.entry == 0) {
            // The JFIF segment carries the option's resolution.
            EXPECT_EQ(std::vector<uint8_t>(s.begin() + 14, s.begin() + 18),
                      (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0x96}))
                << c.what;
        }
        write_file(dir.file("w.jpg"), s);
        int rc =
            kv::test::run_with_files({"djpeg", "-outfile", dir.file("w.pnm"), dir.file("w.jpg")},
                                     "", "", dir.file("err.txt"));
        std::vector<uint8_t> err = read_file(dir.file("err.txt"));
        EXPECT_EQ(rc, 0) << c.what;
        EXPECT_TRUE(err.empty()) << c.what << ": " << std::string(err.begin(), err.end());
        int w, h, n;
        std::vector<uint8_t> dec = read_pnm(dir.file("w.pnm"), &w, &h, &n);
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
        if (c.type == rst_color_type_rgb() || c.type == rst_color_type_gray()) {
            EXPECT_GT(psnr(px, dec), 25.0) << c.what;
        }
        if (c.type == rst_color_type_gray_reverse()) {
            std::vector<uint8_t> inv(px.size());
            for (size_t i = 0; i < px.size(); ++i) {
                inv[i] = static_cast<uint8_t>(255 - px[i]);
            }
            EXPECT_GT(psnr(inv, dec), 25.0) << c.what;
        }
    }
}

} // namespace
