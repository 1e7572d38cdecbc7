// Every writable row of the coding table against libtiff: the page writers
// write a page of each Compression (from lines where a coder makes its
// strips, from coded input where the coding is carried as it stands) and
// tiffinfo -D reads the file, names the Compression and decodes the strips;
// where libtiff has the decoder, Pillow's pixels are the page's.
#include <gtest/gtest.h>

#include <map>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/tiff_codings.h"
#include "tests/support/image_compare.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_page.h"

namespace {

using namespace rst_tiff;
using kv::test::Raster;

// What libtiff knows of each Compression: the name tiffinfo gives, whether
// it decodes the strips, and the one message it may give for a good file.
struct Libtiff {
    const char* scheme;
    bool decodes;
    bool lossless;
    const char* may_say;
};

const std::map<uint32_t, Libtiff> kLibtiff = {
    {kCompressionNone, {"None", true, true, nullptr}},
    {kCompressionCCITTRLE, {"CCITT RLE", true, true, nullptr}},
    {kCompressionCCITTT4, {"CCITT Group 3", true, true, nullptr}},
    {kCompressionCCITTT6, {"CCITT Group 4", true, true, nullptr}},
    {kCompressionOJPEG,
     {"Old-style JPEG", true, false, "Deprecated and troublesome old-style JPEG"}},
    {kCompressionJPEG, {"JPEG", true, false, nullptr}},
    {kCompressionJBIGT85, {"9 (0x9)", false, true, "strip decoding is not implemented"}},
    {kCompressionJBIGT43, {"10 (0xa)", false, true, "strip decoding is not implemented"}},
    {kCompressionPackBits, {"PackBits", true, true, nullptr}},
};

Raster bilevel_page() {
    Raster r(1728, 150, 1, 1);
    r.header.color_type = rst_color_type_gray_reverse();
    r.bytes = kv::test::make_bilevel_text_page(1728, 150);
    return r;
}

Raster gray_page() {
    Raster r(301, 97, 8, 1);
    r.header.color_type = rst_color_type_gray();
    r.bytes = kv::test::make_page(301, 97, 1, 11);
    return r;
}

Raster rgb_page() {
    Raster r(301, 97, 8, 3);
    r.header.color_type = rst_color_type_rgb();
    r.bytes = kv::test::make_page(301, 97, 3, 12);
    return r;
}

// Pillow's bytes of a page: "1" packs 1 = white, rows padded with 0.
std::vector<uint8_t> as_pillow(const Raster& r) {
    if (r.header.bits != 1) {
        return r.bytes;
    }
    std::vector<uint8_t> out(r.bytes.size());
    int pad = r.line_bytes * 8 - r.header.width;
    for (int y = 0; y < r.header.height; ++y) {
        for (int i = 0; i < r.line_bytes; ++i) {
            uint8_t b = uint8_t(~r.line(y)[i]);
            if (i == r.line_bytes - 1) {
                b &= uint8_t(0xFF << pad);
            }
            out[size_t(y) * r.line_bytes + i] = b;
        }
    }
    return out;
}

// Coded input of an encode type, as a scanner's codec would deliver it.
RstRoot* coded_input(int encode_type, const Raster& raster) {
    if (encode_type == RST_ENCODE_JPEG) {
        RstEncodeJPEGOption option(90, RST_JPEG_SAMPLING_444);
        option.rgb_conversion = RST_JPEG_RGB_MATRIX12;
        return RstEncodeJPEG::create(kv::test::raster_reader(raster), &option);
    }
    if (encode_type == RST_ENCODE_MH) {
        RstMHOption option(0, 0, 0, 0, 1);
        return RstEncodeMH::create(kv::test::raster_reader(raster), &option);
    }
    return nullptr;
}

struct Case {
    std::string name;
    uint32_t compression;
    uint32_t t4_options;
    const Raster* raster;
    int coded_form; // -1: lines
};

// One case per way a row is written: lines of the first page its coder
// takes (each T.4 variant), and the coded input it carries as it stands.
std::vector<Case> cases_of(const RstTIFFCoding& row, const std::vector<const Raster*>& pages,
                           const Raster& rgb, const Raster& bilevel) {
    std::vector<Case> cases;
    std::string name = row.name;
    bool lines = row.make || row.write || row.compression == kCompressionNone;
    std::vector<uint32_t> variants{0};
    if (row.two_dimensional_type != row.encode_type) {
        variants.push_back(kT4TwoDimensional);
    }
    for (uint32_t t4 : variants) {
        for (const Raster* page : pages) {
            RstWriteTIFFOption probe(200, 200, 0, 0);
            probe.compression = row.compression;
            if (lines && probe.accepts(page->header)) {
                cases.push_back(
                    {name + (t4 ? " 2-D" : "") + " lines", row.compression, t4, page, -1});
                break;
            }
        }
    }
    int form = row.copied_form != RstTIFFCoding::kNoEncodeType ? row.copied_form
               : lines                                         ? RstTIFFCoding::kNoEncodeType
                                                               : row.written_for[0];
    if (form != RstTIFFCoding::kNoEncodeType) {
        cases.push_back(
            {name + " coded", row.compression, 0, form == RST_ENCODE_JPEG ? &rgb : &bilevel, form});
    }
    return cases;
}

TEST(TIFFCodingsPeer, EveryWritableRowWritesAFileLibtiffReads) {
    REQUIRE_TOOLS("tiffinfo");
    bool pillow = kv::test::have_python_modules({"PIL"});
    kv::test::TempDir temp;
    Raster bilevel = bilevel_page(), gray = gray_page(), rgb = rgb_page();
    std::vector<const Raster*> pages{&bilevel, &gray, &rgb};
    size_t written = 0;
    for (const RstTIFFCoding& row : rst_tiff_codings()) {
        if (!row.writable) {
            continue;
        }
        auto known = kLibtiff.find(row.compression);
        ASSERT_NE(known, kLibtiff.end()) << "a row this test does not know: " << row.compression;
        const Libtiff& libtiff = known->second;
        std::vector<Case> cases = cases_of(row, pages, rgb, bilevel);
        EXPECT_FALSE(cases.empty()) << row.compression << " is writable but nothing writes it";
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string path = temp.file("page-" + std::to_string(written++) + ".tif");
            RstRoot* input = c.coded_form < 0 ? kv::test::raster_reader(*c.raster)
                                              : coded_input(c.coded_form, *c.raster);
            ASSERT_TRUE(input) << "no coded input of encode type " << c.coded_form;
            RstWriteTIFFOption option(200, 200, 0, 50);
            option.compression = c.compression;
            option.t4_options = c.t4_options;
            if (c.coded_form >= 0 || c.compression == kCompressionOJPEG) {
                // Coded input is one strip, and so is an old-style JPEG page.
                option.rows_per_strip_value = 0;
            }
            ASSERT_TRUE(write_tiff_page(path, input, option));

            kv::test::ToolResult info = kv::test::run_tool({"tiffinfo", "-D", path});
            // Without a decoder tiffinfo fails on the strips, and says only why.
            EXPECT_EQ(info.ok(), libtiff.decodes) << info.err;
            EXPECT_TRUE(info.started && !info.timed_out);
            EXPECT_NE(info.out.find("Compression Scheme: " + std::string(libtiff.scheme) + "\n"),
                      std::string::npos)
                << info.out;
            std::string size = "Image Width: " + std::to_string(c.raster->header.width) +
                               " Image Length: " + std::to_string(c.raster->header.height);
            EXPECT_NE(info.out.find(size), std::string::npos) << info.out;
            if (!info.err.empty()) {
                ASSERT_TRUE(libtiff.may_say) << info.err;
                for (size_t at = 0; at < info.err.size();) {
                    size_t end = info.err.find('\n', at);
                    std::string line = info.err.substr(at, end - at);
                    EXPECT_NE(line.find(libtiff.may_say), std::string::npos) << line;
                    at = end == std::string::npos ? end : end + 1;
                }
            }
            if (!pillow || !libtiff.decodes) {
                continue;
            }
            if (c.compression == kCompressionOJPEG && c.raster->header.samples == 1) {
                // Pillow takes every old-style JPEG page for YCbCr and so
                // knows no gray one; libtiff above has read it.
                continue;
            }
            kv::test::PillowPage got = kv::test::pillow_read(path);
            ASSERT_TRUE(got.ok) << got.error;
            EXPECT_EQ(got.width, c.raster->header.width);
            EXPECT_EQ(got.height, c.raster->header.height);
            if (libtiff.lossless) {
                EXPECT_TRUE(got.bytes == as_pillow(*c.raster)) << "pixels differ";
            } else {
                ASSERT_EQ(got.mode, c.raster->header.samples == 3 ? "RGB" : "L");
                EXPECT_GT(kv::test::psnr(got.bytes, c.raster->bytes), 30.0);
            }
        }
    }
}

} // namespace
