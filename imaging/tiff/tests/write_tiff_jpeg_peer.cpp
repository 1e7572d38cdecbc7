// JPEG pages as libtiff, Pillow and libjpeg-turbo's cjpeg see them.
#include "imaging/core/read_raw.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/write_tiff.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/image_compare.h"
#include "tests/support/jpeg_reference.h"
#include "tests/support/libtiff_page.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// GTEST_SKIP() returns from the function it stands in, so this belongs directly in a TEST body,
// ahead of the work that needs the tool. A machine without the tool then reports the test as
// skipped rather than failed.
#define REQUIRE_TOOL(name, package)                                                                \
    if (!kv::test::have_tool(name)) {                                                              \
        GTEST_SKIP() << name << " (" << package << ") not installed";                              \
    }

// Walks the first IFD with the standard library only and prints what a
// reader of the strips depends on: the photometric interpretation, the
// subsampling, the strips, whether every strip is one JPEG stream (SOI at
// its offset, EOI at its end), the SOF sampling bytes of each, and
// JPEGInterchangeFormat when present.
const char* kStripCheck = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
order = '<' if data[:2] == b'II' else '>'
ifd = struct.unpack(order + 'I', data[4:8])[0]
count = struct.unpack(order + 'H', data[ifd:ifd + 2])[0]
sizes = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8}
codes = {1: 'B', 2: 'B', 3: 'H', 4: 'I', 5: 'I'}
tags = {}
for i in range(count):
    e = ifd + 2 + 12 * i
    tag, typ, n = struct.unpack(order + 'HHI', data[e:e + 8])
    if typ not in sizes:
        continue
    size = sizes[typ] * n
    at = e + 8 if size <= 4 else struct.unpack(order + 'I', data[e + 8:e + 12])[0]
    k = n * (2 if typ == 5 else 1)
    tags[tag] = list(struct.unpack(order + codes[typ] * k, data[at:at + size]))
offsets, counts = tags[273], tags[279]
streams = all(data[o:o + 2] == b'\xff\xd8' and data[o + c - 2:o + c] == b'\xff\xd9'
              for o, c in zip(offsets, counts))
sof = set()
for o, c in zip(offsets, counts):
    s = data[o:o + c]
    i = 2
    while i + 4 < len(s) and s[i] == 0xFF:
        length = s[i + 2] << 8 | s[i + 3]
        if s[i + 1] == 0xC0:
            sof.add(' '.join('%02x' % s[i + 11 + 3 * k] for k in range(s[i + 9])))
            break
        i += 2 + length
print('photometric', tags[262][0])
print('subsampling', ' '.join(map(str, tags.get(530, []))))
print('strips', len(offsets))
print('streams', 'yes' if streams else 'no')
print('sof', '|'.join(sorted(sof)))
print('interchange', tags.get(513, [0])[0], tags.get(514, [0])[0], offsets[0])
)";

// Holds the text printed by kStripCheck. has() compares up to the newline, so "strips 1" does not
// match the line "strips 11". The start of the line is not anchored, so pass the whole line with
// its key.
struct StripReport {
    std::string text;
    bool has(const std::string& line) const { return text.find(line + "\n") != std::string::npos; }
};

// Runs kStripCheck on the file at `path`. A failed run is a non-fatal failure here: the caller
// still gets whatever was printed, and its own has() checks then fail as well, with that text in
// the message.
StripReport strip_report(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool({kv::test::python(), "-c", kStripCheck, path});
    EXPECT_TRUE(r.ok()) << r.err;
    return StripReport{r.out};
}

// The stride is width times samples, so this takes pages of one byte per sample with unpadded
// lines: a 2550 pixel RGB page gives 7650 bytes a line.
bool write_jpeg_page(const std::string& path, const Page& page, const RstWriteTIFFOption& option) {
    RstRoot* reader = RstReadRawFromByteArray::create(page.pixels.data(), page.header(),
                                                      page.width * page.samples, false, false);
    return write_tiff_page(path, reader, option);
}

// Measures quality against a moving reference instead of a fixed floor: cjpeg codes the same
// pixels at the same quality and subsampling, and our file may lose at most 0.3 dB more than that,
// whether tiffcp or Pillow reads it. The layout checks come first, so a wrong strip structure
// shows up under its own name and not just as a poor PSNR.
TEST(TIFFWriteJPEGPeer, RGBPageAsYCbCrStripsBesideCjpeg) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    kv::test::TempDir temp;
    Page page = make_page(2550, 3300, 3, 21);
    std::string original = temp.file("page.ppm");
    kv::test::write_pnm(original, page.width, page.height, 3, page.pixels);
    std::string path = temp.file("rgb.tif");
    ASSERT_TRUE(write_jpeg_page(path, page, RstWriteTIFFOption(300, 300, RST_ENCODE_JPEG, 300)));

    // With -D tiffinfo decompresses the image data as well as listing the tags. libtiff sends its
    // warnings and errors to stderr, so the empty stderr asks for more than the exit code does.
    kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.err, "") << "libtiff decodes every strip without a complaint";
    EXPECT_NE(info.out.find("YCbCr"), std::string::npos) << info.out;

    StripReport report = strip_report(path);
    EXPECT_TRUE(report.has("photometric 6")) << report.text;
    EXPECT_TRUE(report.has("subsampling 2 2")) << report.text;
    // The 300 rows asked for become 304, the next multiple of the 16 lines in a 4:2:0 row of
    // blocks. 3300 / 304 is 10.9, hence 11 strips, the last one short.
    EXPECT_TRUE(report.has("strips 11")) << report.text;
    EXPECT_TRUE(report.has("streams yes")) << report.text;
    // One byte per component, horizontal factor in the high half and vertical in the low half:
    // luma 2x2, both chroma 1x1. This has to agree with the "subsampling 2 2" of the TIFF field,
    // since a reader may trust either. The script joins differing strips with '|', so an exact
    // match also means that all strips agree.
    EXPECT_TRUE(report.has("sof 22 11 11")) << report.text;

    std::string error;
    // Quality 75 and 2x2 stand for what the writer uses when no coding option is given. If those
    // defaults change, the reference must change with them, or the 0.3 dB margin compares unlike
    // codings.
    double reference = kv::test::cjpeg_psnr(original, 75, "2x2", temp.path(), &error);
    ASSERT_GT(reference, 0) << error;
    std::string plain = temp.file("plain.tif");
    // tiffcp decodes the strips through libtiff and stores them uncompressed, so the PSNR of
    // `plain` measures libtiff's decoding, while the PSNR of `path` measures Pillow reading the
    // JPEG strips directly.
    kv::test::ToolResult copy = kv::test::run_tool({"tiffcp", "-c", "none", path, plain});
    ASSERT_EQ(copy.exit_code, 0) << copy.err;
    EXPECT_EQ(copy.err, "");
    double through_tiffcp = kv::test::pillow_psnr(original, plain);
    double through_pillow = kv::test::pillow_psnr(original, path);
    EXPECT_GE(through_tiffcp, reference - 0.3) << "cjpeg " << reference;
    EXPECT_GE(through_pillow, reference - 0.3) << "cjpeg " << reference;
}

// The one-component counterpart of the RGB test. The reference is built in two steps here, cjpeg
// with -grayscale and then djpeg_psnr() on its output, so that both sides code a single component.
TEST(TIFFWriteJPEGPeer, GrayPageBesideCjpegGrayscale) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    REQUIRE_TOOL("cjpeg", "libjpeg-turbo-progs");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    kv::test::TempDir temp;
    Page page = make_page(850, 1100, 1, 22);
    std::string original = temp.file("page.pgm");
    kv::test::write_pnm(original, page.width, page.height, 1, page.pixels);
    std::string path = temp.file("gray.tif");
    ASSERT_TRUE(write_jpeg_page(path, page, RstWriteTIFFOption(100, 100, RST_ENCODE_JPEG, 100)));
    kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.err, "");
    StripReport report = strip_report(path);
    EXPECT_TRUE(report.has("photometric 1")) << report.text;
    // With one component a row of blocks is 8 lines, so 100 rows become 104, and 1100 / 104 is
    // 10.6, giving 11 strips.
    EXPECT_TRUE(report.has("strips 11")) << report.text;
    EXPECT_TRUE(report.has("streams yes")) << report.text;

    std::string jpeg = temp.file("cjpeg.jpg");
    kv::test::ToolResult c =
        kv::test::run_tool({"cjpeg", "-quality", "75", "-grayscale", "-outfile", jpeg, original});
    ASSERT_TRUE(c.ok()) << c.err;
    std::string error;
    double reference = kv::test::djpeg_psnr(jpeg, original, temp.file("cjpeg.pgm"), &error);
    ASSERT_GT(reference, 0) << error;
    std::string plain = temp.file("plain.tif");
    ASSERT_EQ(kv::test::run_tool({"tiffcp", "-c", "none", path, plain}).exit_code, 0);
    EXPECT_GE(kv::test::pillow_psnr(original, plain), reference - 0.3) << "cjpeg " << reference;
    EXPECT_GE(kv::test::pillow_psnr(original, path), reference - 0.3) << "cjpeg " << reference;
}

// Uses settings that differ from the defaults in both quality and subsampling, so an option that
// got lost on the way to the strips shows: the fields would say 2 2, and the reference is coded at
// 90 instead of 75.
TEST(TIFFWriteJPEGPeer, CodingOptionSettingsReachTheStrips) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    kv::test::TempDir temp;
    Page page = make_page(600, 400, 3, 23);
    std::string original = temp.file("page.ppm");
    kv::test::write_pnm(original, page.width, page.height, 3, page.pixels);
    RstEncodeJPEGOption coding(90, RST_JPEG_SAMPLING_422);
    std::string path = temp.file("422.tif");
    ASSERT_TRUE(
        write_jpeg_page(path, page, RstWriteTIFFOption(300, 300, RST_ENCODE_JPEG, 64, &coding)));
    kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
    EXPECT_EQ(info.exit_code, 0);
    EXPECT_EQ(info.err, "");
    StripReport report = strip_report(path);
    EXPECT_TRUE(report.has("subsampling 2 1")) << report.text;
    // 4:2:2 halves the chroma horizontally only, so luma is 2x1, the byte 21.
    EXPECT_TRUE(report.has("sof 21 11 11")) << report.text;
    // 64 is already a multiple of the 8 lines in a 4:2:2 row of blocks and stays as it is. 400 /
    // 64 is 6.25, hence 7 strips.
    EXPECT_TRUE(report.has("strips 7")) << report.text;
    std::string error;
    double reference = kv::test::cjpeg_psnr(original, 90, "2x1", temp.path(), &error);
    ASSERT_GT(reference, 0) << error;
    EXPECT_GE(kv::test::pillow_psnr(original, path), reference - 0.3) << "cjpeg " << reference;
}

// Covers Compression 6, where the whole page is one JPEG stream that JPEGInterchangeFormat also
// points to. Quality is held to a fixed floor of 30 dB here, with no cjpeg reference.
TEST(TIFFWriteJPEGPeer, OldStyleJPEGReadsWithTiff2rgbaAndPillow) {
    REQUIRE_TOOL("tiff2rgba", "libtiff-tools");
    ASSERT_TRUE(kv::test::have_python_modules({"PIL", "numpy"}));
    kv::test::TempDir temp;
    Page page = make_page(320, 240, 3, 24);
    std::string original = temp.file("page.ppm");
    kv::test::write_pnm(original, page.width, page.height, 3, page.pixels);
    std::string path = temp.file("ojpeg.tif");
    // The compression is set on the field after construction, and the 0 rows per strip puts the
    // whole page in one strip, which this compression requires.
    RstWriteTIFFOption option(200, 200, 0, 0);
    option.compression = 6;
    ASSERT_TRUE(write_jpeg_page(path, page, option));
    StripReport report = strip_report(path);
    EXPECT_TRUE(report.has("strips 1")) << report.text;
    EXPECT_TRUE(report.has("streams yes")) << report.text;
    // JPEGInterchangeFormat is the strip's offset.
    std::string interchange = report.text.substr(report.text.find("interchange "));
    // 12 is the length of "interchange " with its space. The starting values differ on purpose of
    // the check: if the first number cannot be parsed, format is 0 while offset stays 1, so the
    // comparison below fails instead of passing on two equal defaults. A file without the tag
    // prints 0 for the format and fails too.
    std::istringstream fields(interchange.substr(12));
    uint32_t format = 0, length = 0, offset = 1;
    fields >> format >> length >> offset;
    EXPECT_EQ(format, offset) << report.text;
    EXPECT_GT(length, 0u);

    std::string rgba = temp.file("rgba.tif");
    kv::test::ToolResult r = kv::test::run_tool({"tiff2rgba", path, rgba});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_GE(kv::test::pillow_psnr(original, rgba), 30.0);
    EXPECT_GE(kv::test::pillow_psnr(original, path), 30.0);
}

// Every strip layout a caller may ask of a JPEG page decodes in libtiff
// without a complaint: its raw YCbCr read takes a strip in whole rows of
// sampling units, so a strip boundary inside a JPEG row of blocks breaks it.
// The rows per strip the file gives are whole JPEG rows, except the last
// strip's.
TEST(TIFFWriteJPEGPeer, EveryStripLayoutDecodesInLibtiff) {
    REQUIRE_TOOL("tiffinfo", "libtiff-tools");
    // `block_rows` is 8 times the vertical sampling factor of luma: 16 for 4:2:0, and 8 for 4:2:2
    // and 4:4:4, which keep full vertical resolution. Gray stays at 8 even with the 4:2:0 option,
    // as a single component has no chroma to subsample.
    struct Layout {
        const char* name;
        int samples;
        uint32_t sampling;
        uint32_t block_rows; // the lines of one row of JPEG blocks
    };
    const Layout layouts[] = {{"4:2:0", 3, RST_JPEG_SAMPLING_420, 16},
                              {"4:2:2", 3, RST_JPEG_SAMPLING_422, 8},
                              {"4:4:4", 3, RST_JPEG_SAMPLING_444, 8},
                              {"gray", 1, RST_JPEG_SAMPLING_420, 8}};
    kv::test::TempDir temp;
    for (const Layout& l : layouts) {
        // A height that leaves a short last strip for every layout.
        Page page = make_page(45, 333, l.samples, 25);
        // The values fall below, on and just beside the block heights. For 4:2:0 they become 16,
        // 16, 16, 16 and 304; for the 8-line layouts 8, 8, 16, 16 and 304. Of the 333 lines, 13
        // are left over by strips of 16 and 5 by strips of 8.
        for (uint32_t rows : {1u, 8u, 15u, 16u, 300u}) {
            SCOPED_TRACE(std::string(l.name) + ", RowsPerStrip " + std::to_string(rows));
            RstEncodeJPEGOption coding(75, l.sampling);
            std::string path = temp.file("strips.tif");
            ASSERT_TRUE(write_jpeg_page(
                path, page, RstWriteTIFFOption(300, 300, RST_ENCODE_JPEG, rows, &coding)));
            kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
            EXPECT_EQ(info.exit_code, 0);
            EXPECT_EQ(info.err, "");
            kv::test::LibtiffPage lib = kv::test::libtiff_page(path, 0, false);
            ASSERT_TRUE(lib.ok) << lib.error;
            // These three checks together allow a single value, the request rounded up to the next
            // multiple of block_rows. For 15 rows in 4:2:2 that is 16: a multiple of 8, not below
            // 15 and below 23.
            EXPECT_EQ(lib.rows_per_strip % l.block_rows, 0u) << lib.rows_per_strip;
            EXPECT_GE(lib.rows_per_strip, rows);
            EXPECT_LT(lib.rows_per_strip, rows + l.block_rows);
        }
    }
}

} // namespace
