// The probe over one file of every format, each made by the tools that write
// that format (libtiff's tiffcp, img2pdf, libjpeg's cjpeg, exiftool,
// ImageMagick, netpbm's pnmtorast, Pillow; Python for the EDMICS files and
// the colour-fax segment, which nothing installed writes). Each file is read
// from a file storage standing somewhere inside it, as a caller leaves one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_sunras.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/probe/image_info.h"
#include "imaging/tiff/read_tiff_header.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::run_tool;

// The position each probe starts from, inside every file.
constexpr int kStart = 7;

const char* const kTools[] = {"tiffcp",  "tiffinfo",  "cjpeg",     "exiftool",
                              "convert", "pnmtorast", "pdfimages", "pdfinfo"};

class ImageProbePeers : public codec_test::QuietReports {
protected:
    static void SetUpTestSuite() {
        dir_ = new kv::test::TempDir("probe");
        made_ = make_files();
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string file(const std::string& name) { return dir_->file(name); }

    static bool make_files() {
        for (const char* tool : kTools) {
            if (!kv::test::have_tool(tool)) {
                why_ = std::string(tool) + " is not installed (scripts/setup.sh installs it)";
                return false;
            }
        }
        const kv::test::ToolResult r = run_tool(
            {"bash", KV_SOURCE_DIR "/imaging/probe/tests/make_probe_files.sh", dir_->path()});
        why_ = r.err;
        return r.ok();
    }

    static kv::test::TempDir* dir_;
    static bool made_;
    static std::string why_;
};

kv::test::TempDir* ImageProbePeers::dir_ = nullptr;
bool ImageProbePeers::made_ = false;
std::string ImageProbePeers::why_;

// A file storage over the file, standing at kStart; the probe's answer.
struct Probed {
    FileInputStorage storage;
    std::unique_ptr<RstImageInfo> info;
    int position_after = -1;

    Probed(const std::string& path, int page) {
        EXPECT_TRUE(storage.open(path)) << path;
        storage.seek_from_begin(kStart);
        info.reset(RstImageInfo::create(&storage, page));
        position_after = storage.tell();
    }
};

struct Expected {
    const char* file;
    int32_t code;
    int width, height, samples, bits, form;
    int32_t x_dpi, y_dpi;
    int32_t pages = 0;
};

// Every file at page 1: the format, its raster and its resolution.
TEST_F(ImageProbePeers, EveryFormatByItsCodeHeaderAndResolution) {
    ASSERT_TRUE(made_) << why_;
    const Expected cases[] = {
        {"two.tif", RstImageFormat::TIFF, 61, 43, 3, 8, 0, 300, 300},
        {"three.pdf", RstImageFormat::PDF, 61, 43, 3, 8, RST_ENCODE_JPEG, -1, -1, 3},
        // cjpeg writes a JFIF segment of aspect ratio only: no resolution.
        {"cjpeg.jpg", RstImageFormat::JPEG, 61, 43, 3, 8, RST_ENCODE_JPEG, 0, 0},
        {"jfif150.jpg", RstImageFormat::JPEG, 61, 43, 3, 8, RST_ENCODE_JPEG, 150, 150},
        {"nojfif.jpg", RstImageFormat::JPEG, 61, 43, 3, 8, RST_ENCODE_JPEG, 0, 0},
        {"exif.jpg", RstImageFormat::EXIF, 61, 43, 3, 8, RST_ENCODE_JPEG, 240, 240},
        {"fax.jpg", RstImageFormat::JPEG_FAX, 37, 29, 1, 8, RST_ENCODE_JPEG, 200, 200},
        {"magick.bmp", RstImageFormat::BMP, 61, 43, 3, 8, 0, 300, 300},
        {"magick.gif", RstImageFormat::GIF, 61, 43, 1, 8, RST_ENCODE_GIF_LZW, 0, 0},
        {"magick.cal", RstImageFormat::CALS, 45, 33, 1, 1, RST_ENCODE_MMR, 300, 300},
        {"standard.ras", RstImageFormat::SUNRAS, 61, 43, 3, 8, 0, 0, 0},
        {"rle.ras", RstImageFormat::SUNRAS, 45, 33, 1, 1, RST_ENCODE_SUNRAS, 0, 0},
        {"pillow.png", RstImageFormat::PNG, 23, 17, 3, 8, RST_ENCODE_PNG, 300, 300},
        {"edmics.mmr", RstImageFormat::EDMICS_MMR, 21, 9, 1, 1, RST_ENCODE_MMR, 300, 300},
        {"edmics.rlc", RstImageFormat::EDMICS_RLC, 21, 9, 1, 1, RST_ENCODE_EDMICS_RLC, 300, 300},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.file);
        Probed p(file(c.file), 1);
        ASSERT_TRUE(p.info);
        const RstImageInfo& i = *p.info;
        EXPECT_EQ(i.format().code(), c.code);
        EXPECT_EQ(i.width, c.width);
        EXPECT_EQ(i.height, c.height);
        EXPECT_EQ(i.samples, c.samples);
        EXPECT_EQ(i.bits, c.bits);
        EXPECT_EQ(i.encoding_form, c.form);
        if (c.x_dpi >= 0) {
            EXPECT_EQ(i.x_resolution(), c.x_dpi);
            EXPECT_EQ(i.y_resolution(), c.y_dpi);
        }
        EXPECT_EQ(i.page_count(), c.pages) << "only a PDF counts its pages";
        EXPECT_EQ(i.storage(), &p.storage);
        EXPECT_TRUE(i.private_header());
        EXPECT_EQ(p.position_after, kStart);
    }
    // cjpeg's aspect-ratio density is noted (a warning); nothing fails.
    for (const codec_test::Report& r : reports()) {
        EXPECT_EQ(r.first, RST_NOTE_JFIF) << r.second;
    }
}

// The readers' own records come with the answer: the JPEG probes of a file
// without JFIF fall through to the plain stream's header, and the byte-coded
// Sun raster is type 2 as pnmtorast -rle wrote it.
TEST_F(ImageProbePeers, TheReadersRecordsComeWithTheAnswer) {
    ASSERT_TRUE(made_) << why_;
    Probed jfif(file("cjpeg.jpg"), 1), plain(file("nojfif.jpg"), 1);
    ASSERT_TRUE(jfif.info && plain.info);
    EXPECT_TRUE(dynamic_cast<RstReadJFIFHeader*>(jfif.info->private_header()));
    EXPECT_FALSE(dynamic_cast<RstReadJFIFHeader*>(plain.info->private_header()));
    EXPECT_TRUE(dynamic_cast<RstReadJPEGHeader*>(plain.info->private_header()));

    const std::vector<uint8_t> rle = kv::test::read_bytes(file("rle.ras"));
    ASSERT_GE(rle.size(), 32u);
    ASSERT_EQ(rle[23], 2) << "pnmtorast -rle wrote plain lines";
    Probed sun(file("rle.ras"), 1);
    ASSERT_TRUE(sun.info);
    auto* sh = dynamic_cast<RstSunrasHeader*>(sun.info->private_header());
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->type, 2);
    EXPECT_EQ(sun.info->encoding_form, 9);
    EXPECT_EQ(sun.info->x_resolution(), 0);
}

// Page 2 is a page of TIFF and PDF files only; past the last page, and for
// every other format, the probe finds nothing and says nothing.
TEST_F(ImageProbePeers, SecondPages) {
    ASSERT_TRUE(made_) << why_;
    {
        Probed tiff(file("two.tif"), 2);
        ASSERT_TRUE(tiff.info);
        EXPECT_EQ(tiff.info->format().code(), RstImageFormat::TIFF);
        EXPECT_EQ(tiff.info->width, 37);
        EXPECT_EQ(tiff.info->height, 29);
        EXPECT_EQ(tiff.info->samples, 1);
        EXPECT_EQ(tiff.info->x_resolution(), 200);
        EXPECT_EQ(tiff.info->y_resolution(), 200);
        EXPECT_TRUE(dynamic_cast<RstReadTIFFHeader*>(tiff.info->private_header()));
        EXPECT_EQ(tiff.position_after, kStart);
        // tiffinfo's second directory is the one the probe describes.
        const kv::test::ToolResult r = run_tool({"tiffinfo", file("two.tif")});
        ASSERT_TRUE(r.ok());
        std::smatch m;
        const std::regex dims("Image Width: (\\d+) Image Length: (\\d+)");
        std::vector<std::pair<int, int>> pages;
        for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), dims);
             it != std::sregex_iterator(); ++it) {
            pages.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
        }
        ASSERT_EQ(pages.size(), 2u) << r.out;
        EXPECT_EQ(pages[1], std::make_pair(tiff.info->width, tiff.info->height));
    }
    {
        Probed pdf(file("three.pdf"), 2);
        ASSERT_TRUE(pdf.info);
        EXPECT_EQ(pdf.info->format().code(), RstImageFormat::PDF);
        EXPECT_EQ(pdf.info->page_count(), 3);
        EXPECT_EQ(pdf.info->width, 37);
        EXPECT_EQ(pdf.info->height, 29);
        EXPECT_EQ(pdf.info->samples, 1);
        EXPECT_EQ(pdf.position_after, kStart);
    }
    for (const char* name :
         {"cjpeg.jpg", "nojfif.jpg", "exif.jpg", "fax.jpg", "magick.bmp", "magick.gif",
          "magick.cal", "standard.ras", "rle.ras", "pillow.png", "edmics.mmr", "edmics.rlc"}) {
        SCOPED_TRACE(name);
        Probed p(file(name), 2);
        EXPECT_FALSE(p.info);
        EXPECT_EQ(p.position_after, kStart);
    }
    Probed past(file("two.tif"), 3);
    EXPECT_FALSE(past.info);
    EXPECT_EQ(past.position_after, kStart);
    for (const codec_test::Report& r : reports()) {
        EXPECT_GT(r.first, 0) << r.second;
    }
}

// A PDF in memory (a caller that holds the document it was handed) is read
// through its storage: every page answers as the file's does, with the page
// count poppler gives, and the storage ends where it stood.
TEST_F(ImageProbePeers, APDFInMemoryAnswersAsItsFileDoes) {
    ASSERT_TRUE(made_) << why_;
    const std::vector<uint8_t> bytes = kv::test::read_bytes(file("three.pdf"));
    ASSERT_FALSE(bytes.empty());
    const std::string pages = kv::test::pdf_info_field(file("three.pdf"), "Pages");
    ASSERT_EQ(pages, "3");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ByteArrayInputStorage memory(bytes.data(), int(bytes.size()));
        memory.seek_from_begin(kStart);
        std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&memory, page));
        EXPECT_EQ(memory.tell(), kStart);
        ASSERT_TRUE(info);
        Probed from_file(file("three.pdf"), page);
        ASSERT_TRUE(from_file.info);
        EXPECT_EQ(info->format().code(), RstImageFormat::PDF);
        EXPECT_EQ(info->page_count(), std::stoi(pages));
        EXPECT_EQ(info->width, from_file.info->width);
        EXPECT_EQ(info->height, from_file.info->height);
        EXPECT_EQ(info->samples, from_file.info->samples);
        EXPECT_EQ(info->encoding_form, from_file.info->encoding_form);
        EXPECT_EQ(info->x_resolution(), from_file.info->x_resolution());
        EXPECT_EQ(info->y_resolution(), from_file.info->y_resolution());
    }
    EXPECT_TRUE(reports().empty()) << reports().front().second;
}

// The PDF's resolution is that of its page's image as poppler sees it.
TEST_F(ImageProbePeers, PDFResolutionIsPopplers) {
    ASSERT_TRUE(made_) << why_;
    const kv::test::ToolResult r = run_tool({"pdfimages", "-list", file("three.pdf")});
    ASSERT_TRUE(r.ok());
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    std::map<int, std::pair<int, int>> ppi;
    const std::regex row("^\\s*(\\d+)\\s+\\d+\\s+image(?:\\s+\\S+){9}\\s+(\\d+)\\s+(\\d+)");
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            ppi[std::stoi(m[1])] = {std::stoi(m[2]), std::stoi(m[3])};
        }
    }
    ASSERT_EQ(ppi.size(), 3u) << r.out;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        Probed p(file("three.pdf"), page);
        ASSERT_TRUE(p.info);
        EXPECT_EQ(p.info->page_count(), 3);
        EXPECT_EQ(p.info->x_resolution(), ppi[page].first);
        EXPECT_EQ(p.info->y_resolution(), ppi[page].second);
    }
}

} // namespace
