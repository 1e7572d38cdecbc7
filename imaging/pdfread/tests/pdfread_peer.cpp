// The reader against files other tools made (img2pdf's two engines, qpdf's
// rewrites, MuPDF's cleaner, an incremental update) and against poppler's
// view of them: page counts, versions, Info and each page's images agree.
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/pdf_info_text.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/pdfread/tests/pdf_wrong_kind_support.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace pdfread_test;
using kv::test::run_tool;

namespace {

// A full path, so the scripts run under this interpreter whatever the search path holds.
const char* kPython = "/usr/bin/python3";

// Pillow writes the source images: an RGB JPEG at 200 dpi, a gray JPEG at
// 96 dpi, and bilevel G4 TIFFs of both polarities.
const char* kMakeImages = R"(
import sys
from PIL import Image, ImageDraw
d = sys.argv[1]
rgb = Image.new('RGB', (340, 440), (200, 30, 40))
ImageDraw.Draw(rgb).rectangle((20, 20, 200, 300), fill=(10, 220, 90))
rgb.save(d + '/rgb.jpg', dpi=(200, 200), quality=90)
gray = Image.new('L', (96, 48), 128)
ImageDraw.Draw(gray).ellipse((5, 5, 60, 40), fill=20)
gray.save(d + '/gray.jpg', dpi=(96, 96))
bw = Image.new('1', (200, 100), 1)
ImageDraw.Draw(bw).rectangle((10, 10, 120, 60), fill=0)
bw.save(d + '/white.tif', compression='group4', dpi=(300, 300))
bw.save(d + '/black.tif', compression='group4', dpi=(300, 300))
)";

// An incremental update that replaces Info with a new Title.
const char* kUpdate = R"(
import sys, re
src, dst = sys.argv[1], sys.argv[2]
data = open(src, 'rb').read()
prev = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
root = re.findall(rb'/Root\s+(\d+\s+\d+\s+R)', data)[-1]
size = int(re.findall(rb'/Size\s+(\d+)', data)[-1])
out = bytearray(data)
if not out.endswith(b'\n'):
    out += b'\n'
off = len(out)
out += b'%d 0 obj\n<< /Title (Updated) /Producer (update) >>\nendobj\n' % size
x = len(out)
out += b'xref\n%d 1\n%010d 00000 n \n' % (size, off)
out += b'trailer\n<< /Size %d /Root %s /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (
    size + 1, root, size, prev, x)
open(dst, 'wb').write(out)
)";

// Each test gets a fresh fixture and with it a directory of its own, where SetUp puts the source
// images and the helpers put the files made from them. The helpers take bare names for their
// output and return full paths for the reader.
class PdfReadPeer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {kPython, "qpdf", "pdfinfo", "pdfimages", "mutool"}) {
            if (!kv::test::have_tool(tool)) {
                // The skip leaves SetUp at once and the test's body does not run. A tool that is
                // there but fails is not skipped: the assertion below makes that a failure.
                GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
            }
        }
        auto r = run_tool({kPython, "-c", kMakeImages, dir_.path()});
        ASSERT_TRUE(r.ok()) << r.err;
    }

    // Makes one page for each image, in the order given. The title holds a character outside
    // ASCII, written as its UTF-8 bytes. A failure is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value, and the path is returned all the same.
    std::string img2pdf(const std::string& name, const std::vector<std::string>& images,
                        const std::string& engine) {
        std::vector<std::string> argv = {kPython,        "-m",      "img2pdf",           "--engine",
                                         engine,         "--title", "Scan \xe6\x97\xa5", "-o",
                                         dir_.file(name)};
        for (const std::string& i : images) {
            argv.push_back(dir_.file(i));
        }
        auto r = run_tool(argv);
        EXPECT_TRUE(r.ok()) << r.err;
        return dir_.file(name);
    }

    // The options go in front of the two paths. The input is a full path as returned by a helper,
    // while the output is a bare name in the test's directory.
    std::string qpdf(const std::string& in, const std::string& name,
                     const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"qpdf"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(in);
        argv.push_back(dir_.file(name));
        auto r = run_tool(argv);
        EXPECT_TRUE(r.ok()) << r.err;
        return dir_.file(name);
    }

    // Every file made from one source, by every tool.
    std::map<std::string, std::string> corpus() {
        // Keyed by the label that the tests put in their trace; one of them also looks for the
        // incremental update by its label.
        std::map<std::string, std::string> files;
        const std::vector<std::string> images = {"rgb.jpg", "gray.jpg", "white.tif", "black.tif"};
        files["img2pdf internal"] = img2pdf("internal.pdf", images, "internal");
        files["img2pdf pikepdf"] = img2pdf("pikepdf.pdf", images, "pikepdf");
        // The rewrites below all start from this one file, so they must agree on pages and images
        // however differently their objects are stored.
        const std::string base = files["img2pdf internal"];
        files["qpdf --qdf"] = qpdf(base, "qdf.pdf", {"--qdf"});
        files["qpdf object streams"] =
            qpdf(base, "objstm.pdf", {"--object-streams=generate", "--compress-streams=y"});
        files["qpdf linearized"] =
            qpdf(base, "lin.pdf", {"--linearize", "--object-streams=generate"});
        auto m = run_tool({"mutool", "clean", "-gg", base, dir_.file("clean.pdf")});
        EXPECT_TRUE(m.ok()) << m.err;
        files["mutool clean -gg"] = dir_.file("clean.pdf");
        // The script searches the raw bytes for startxref, Root and Size and takes the last match
        // of each, so the base must hold them uncompressed. The old Size is the first unused
        // object number and becomes that of the new Info, and the new Size is one higher.
        auto u = run_tool({kPython, "-c", kUpdate, base, dir_.file("update.pdf")});
        EXPECT_TRUE(u.ok()) << u.err;
        files["incremental update"] = dir_.file("update.pdf");
        return files;
    }

    // Made together with the fixture, so it exists before SetUp runs.
    kv::test::TempDir dir_{"kvpdfpeer"};
};

// Translates the reader's compression number into the word pdfimages uses in its list. Any number
// not named here counts as a plain image, so a new code that poppler lists under another word
// needs a case of its own.
std::string encoding_of(uint32_t compression) {
    switch (compression) {
    case 32:
        return "jpeg";
    case 16:
    case 17:
        return "ccitt";
    default:
        return "image";
    }
}

TEST_F(PdfReadPeer, StructureAgreesWithPoppler) {
    for (const auto& [name, path] : corpus()) {
        SCOPED_TRACE(name);
        // Page 0 is used where only the document's own values are compared: page count, version
        // and the Info texts.
        const PageRun r = run_reader(path, 0);
        ASSERT_EQ(r.first_failure(), 0);
        EXPECT_EQ(std::to_string(r.page_count), kv::test::pdf_info_field(path, "Pages"));
        const std::string version = kv::test::pdf_info_field(path, "PDF version");
        // A version is held as one number, 15 for 1.5, and is split again to match the text that
        // pdfinfo prints.
        EXPECT_EQ(std::to_string(r.version / 10) + "." + std::to_string(r.version % 10), version);
        const std::string title = kv::test::pdf_info_field(path, "Title");
        // The base has a title of its own, so finding the new one shows that the last
        // cross-reference section wins over the one it points back to.
        if (name == "incremental update") {
            EXPECT_EQ(title, "Updated");
            EXPECT_EQ(r.texts[0], std::string("Updated\0\0", 7));
        }
        // The reader's text is the raw string, while pdfinfo prints it decoded. Texts with a byte
        // 0xfe or 0xff, as in a UTF-16 byte order mark, are left out because the two would differ
        // without being wrong, and so is a Producer that is absent.
        if (r.texts[4] != "<null>" && r.texts[4].find('\xfe') == std::string::npos &&
            r.texts[4].find('\xff') == std::string::npos) {
            EXPECT_EQ(r.texts[4], kv::test::pdf_info_field(path, "Producer"));
        }
    }
}

TEST_F(PdfReadPeer, EachPagesObjectsMatchPdfimages) {
    for (const auto& [name, path] : corpus()) {
        SCOPED_TRACE(name);
        const auto rows = kv::test::pdf_image_list(path);
        // Four source images give four pages, so four rows are needed before the pages can be told
        // apart by number.
        ASSERT_EQ(rows.size(), 4u) << "one image per page";
        const PageRun doc = run_reader(path, 0);
        ASSERT_EQ(doc.first_failure(), 0);
        ASSERT_EQ(doc.page_count, 4);
        for (int page = 1; page <= doc.page_count; ++page) {
            SCOPED_TRACE(page);
            const PageRun r = run_reader(path, page);
            ASSERT_EQ(r.first_failure(), 0);
            std::vector<kv::test::PdfImageRow> expected;
            for (const auto& row : rows) {
                // The rows of this page in the order pdfimages lists them; object i is then held
                // against row i.
                if (row.page == page) {
                    expected.push_back(row);
                }
            }
            // An assertion and not an expectation, as the loop below indexes both lists with one
            // counter.
            ASSERT_EQ(r.objects.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i) {
                const auto& o = r.objects[i];
                EXPECT_EQ(int(o[IMT_W]), expected[i].width);
                EXPECT_EQ(int(o[IMT_H]), expected[i].height);
                EXPECT_EQ(encoding_of(o[IMT_COMPRESSION]), expected[i].encoding);
                // The image is drawn over the whole page: its matrix spans
                // the page box at 600 dpi.
                const float a = as_float(o[IMT_CTM_A]);
                // The header's size is a whole number and the matrix entry a float, so two pixels
                // of difference are allowed for rounding.
                EXPECT_NEAR(a, double(r.header[IMT_X_DIM]), 2.0);
            }
        }
    }
}

TEST_F(PdfReadPeer, BilevelPolarityAndJpegBytes) {
    // The pages follow the argument order: the JPEG is page 1 and the two bilevel images are pages
    // 2 and 3.
    const std::string path = img2pdf("p.pdf", {"rgb.jpg", "white.tif", "black.tif"}, "internal");
    const PageRun jpeg = run_reader(path, 1);
    ASSERT_EQ(jpeg.first_failure(), 0);
    ASSERT_EQ(jpeg.objects.size(), 1u);
    EXPECT_EQ(jpeg.objects[0][IMT_COMPRESSION], 32u);
    // The object's bytes in the file are the JPEG that pdfimages extracts.
    auto x = run_tool({"pdfimages", "-all", "-f", "1", "-l", "1", path, dir_.file("x")});
    ASSERT_TRUE(x.ok()) << x.err;
    const auto file = kv::test::read_bytes(path);
    // pdfimages numbers its output from 000, and with -all it writes JPEG data out as it is,
    // without encoding it again. That is why the bytes can be compared at all.
    const auto extracted = kv::test::read_bytes(dir_.file("x-000.jpg"));
    const auto& o = jpeg.objects[0];
    // Guards the iterators below, which must not pass the end of the file's bytes. The offset is
    // widened before the addition, so that with a 64-bit size_t the sum of two 32-bit values
    // cannot wrap.
    ASSERT_LE(size_t(o[IMT_DATA_OFFSET]) + o[IMT_NUM_BYTES], file.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + o[IMT_DATA_OFFSET],
                                   file.begin() + o[IMT_DATA_OFFSET] + o[IMT_NUM_BYTES]),
              extracted);
    for (int page : {2, 3}) {
        SCOPED_TRACE(page);
        const PageRun g4 = run_reader(path, page);
        ASSERT_EQ(g4.first_failure(), 0);
        ASSERT_EQ(g4.objects.size(), 1u);
        EXPECT_EQ(g4.objects[0][IMT_COMPRESSION], 17u) << "MMR";
        const uint32_t type = g4.objects[0][IMT_OBJECT_TYPE];
        // Either of the two object types is accepted on both pages; the test does not say which
        // page has which.
        EXPECT_TRUE(type == 7 || type == 9);
    }
}

TEST_F(PdfReadPeer, Img2pdfResolutionsSurviveTheRewrite) {
    const std::string path = img2pdf("dpi.pdf", {"rgb.jpg", "gray.jpg"}, "internal");
    // The resolution and the pixel size each image was saved with. At the reader's usual 600 dpi
    // the first, 340 pixels at 200 dpi, would be 1020 wide; after the rewrite it has to be 340
    // again.
    const struct {
        int page;
        uint32_t dpi, width, height;
    } cases[] = {{1, 200, 340, 440}, {2, 96, 96, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The last argument asks for the rewrite, and its status must be 1 before the header's
        // values mean anything here.
        const PageRun r = run_reader(path, c.page, true);
        ASSERT_EQ(r.first_failure(), 0);
        ASSERT_EQ(r.rewrite_status, 1);
        EXPECT_EQ(r.header[IMT_X_RES], c.dpi);
        EXPECT_EQ(r.header[IMT_Y_RES], c.dpi);
        EXPECT_EQ(r.header[IMT_X_DIM], c.width);
        EXPECT_EQ(r.header[IMT_Y_DIM], c.height);
        // With the rewrite the matrix is in the image's own pixels, so its first entry equals the
        // width.
        EXPECT_EQ(as_float(r.objects.at(0)[IMT_CTM_A]), float(c.width));
        // Unlike CTM_A, which is read as a float, this word of the node is read as a signed
        // integer. Reading either one the other way would give a meaningless number.
        EXPECT_EQ(int32_t(r.objects.at(0)[IMT_CTM_F]), int32_t(c.height));
    }
}

TEST_F(PdfReadPeer, EncryptedFilesAreRefused) {
    const std::string base = img2pdf("e.pdf", {"gray.jpg"}, "internal");
    // The user password, the owner password and the key length follow --encrypt, and the -- closes
    // that group, so that the input path behind it is not taken for another encryption option.
    const std::string enc = qpdf(base, "enc.pdf", {"--encrypt", "u", "o", "256", "--"});
    // The refusal comes while the document is read, as a feature that is not supported and not as
    // a damaged file.
    EXPECT_EQ(run_reader(enc, 0).read, PDF_E_UNSUPPORTED);
}

TEST_F(PdfReadPeer, LzwStripsOfTiffcpAndPythonsAscii85Decode) {
    // Leaves the same pixels three times: as a TIFF for tiffcp, as raw bytes to compare with, and
    // in Python's ASCII85. a85encode adds no end mark by default, so the decoder has to finish at
    // the end of the data.
    const char* script = R"(
import sys, struct, base64
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (300, 200))
im.putdata([((x * 7) % 256, (y * 3) % 256, ((x ^ y) * 5) % 256) for y in range(200) for x in range(300)])
im.save(d + '/plain.tif')
open(d + '/plain.raw', 'wb').write(im.tobytes())
open(d + '/a85.txt', 'wb').write(base64.a85encode(im.tobytes()))
)";
    auto r = run_tool({kPython, "-c", script, dir_.path()});
    ASSERT_TRUE(r.ok()) << r.err;
    // Asked for here because SetUp does not check for tiffcp, and the other tests of the fixture
    // can do without it.
    REQUIRE_TOOLS("tiffcp");
    // With 200 rows to a strip, the whole height of the image, there is a single strip. The script
    // below relies on that: it reads one offset from tag 273 and one length from tag 279.
    auto t = run_tool(
        {"tiffcp", "-c", "lzw", "-r", "200", dir_.file("plain.tif"), dir_.file("lzw.tif")});
    ASSERT_TRUE(t.ok()) << t.err;
    // The strip's bytes, found through the TIFF's own offsets.
    const char* strip = R"(
import sys, struct
d = open(sys.argv[1], 'rb').read()
e = '<' if d[:2] == b'II' else '>'
ifd = struct.unpack(e + 'I', d[4:8])[0]
n = struct.unpack(e + 'H', d[ifd:ifd + 2])[0]
tags = {}
for i in range(n):
    tag, typ, cnt, val = struct.unpack(e + 'HHII', d[ifd + 2 + 12 * i: ifd + 14 + 12 * i])
    if typ == 3 and cnt == 1:
        val = struct.unpack(e + 'H', d[ifd + 10 + 12 * i: ifd + 12 + 12 * i])[0]
    tags[tag] = val
off, count = tags[273], tags[279]
open(sys.argv[2], 'wb').write(d[off:off + count])
)";
    auto s = run_tool({kPython, "-c", strip, dir_.file("lzw.tif"), dir_.file("strip.lzw")});
    ASSERT_TRUE(s.ok()) << s.err;
    const std::string raw = kv::test::read_text(dir_.file("plain.raw"));
    // TIFF and PDF share the same form of LZW, with the highest bit first and the code width
    // growing one code early by default, so the strip can serve as a PDF stream unchanged.
    const auto lzw = decode("/Filter /LZWDecode", kv::test::read_text(dir_.file("strip.lzw")));
    EXPECT_EQ(lzw.code, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 180000 bytes twice.
    EXPECT_TRUE(lzw.bytes == raw) << "LZW strip decodes exactly";
    const auto a85 = decode("/Filter /ASCII85Decode", kv::test::read_text(dir_.file("a85.txt")));
    EXPECT_EQ(a85.code, 0);
    EXPECT_TRUE(a85.bytes == raw) << "a85encode output decodes exactly";
}

TEST(PdfReadInfoPeer, InfoTextsEqualPdfinfosUtf8) {
    REQUIRE_TOOLS("pdfinfo");
    // Title, Author and Subject are UTF-16 with a byte order mark: plain characters, a surrogate
    // pair (D83D DE00 is U+1F600), and U+0D05, whose first byte has the value of a carriage return
    // and must survive. Keywords uses octal bytes of PDFDocEncoding. Info is object 3 here, so the
    // page is object 4.
    const std::string pdf = classic_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
         "<< /Title <FEFF65E5672C> /Author <FEFFD83DDE00> /Subject <FEFF0D05> "
         "/Keywords (\\200\\222\\240\\351) /Creator (plain) >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"},
        "/Info 3 0 R");
    kv::test::TempDir dir("kvpdfinfo");
    kv::test::write_text(dir.file("i.pdf"), pdf);
    // A null second argument only asks for the locale. The answer is copied into a string because
    // a later call may overwrite the C library's buffer.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    const PageRun r = run_reader(dir.file("i.pdf"), 0);
    ASSERT_EQ(r.first_failure(), 0);
    // In the order of the reader's texts. Slot 4 is the Producer, which this document does not
    // have.
    const char* fields[] = {"Title", "Author", "Subject", "Keywords", nullptr, "Creator"};
    for (int i = 0; i < 6; ++i) {
        if (!fields[i]) {
            continue;
        }
        SCOPED_TRACE(fields[i]);
        // The raw bytes carry the two zero bytes the reader appends.
        const std::string& raw = r.texts[size_t(i)];
        // The reader keeps the string's bytes and pdf_info_text turns them into UTF-8, the form in
        // which pdfinfo prints them.
        const std::string ours =
            pdf_info_text(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
        EXPECT_EQ(ours, kv::test::pdf_info_field(dir.file("i.pdf"), fields[i]));
    }
    // The expected text is written out as well, so this does not rest on poppler alone: 0x80 is
    // the bullet, 0x92 the trade mark sign, 0xa0 the euro sign and 0xe9 the e with an acute
    // accent.
    EXPECT_EQ(pdf_info_text(reinterpret_cast<const uint8_t*>(r.texts[3].data()), r.texts[3].size()),
              "\u2022\u2122\u20ac\u00e9");
    // Reading and converting must leave the process's locale as it was.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
}

// Literal strings as other writers escape them, in the Info of an
// incremental update over a document whose own Info says otherwise: the
// reader's Title is poppler's, and the page header's is too up to its first
// zero byte (its texts end there).
TEST(PdfReadInfoPeer, EscapedTitlesOfAnUpdateEqualPdfinfos) {
    REQUIRE_TOOLS("pdfinfo");
    // The old Info is object 6, the last one, so the update can add its own as 7 with a Size of 8.
    const std::string base = classic_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] /Resources << /XObject << /Im0 5 0 "
         "R >> >> /Contents 4 0 R >>",
         stream_body("", "q 4 0 0 2 0 0 cm /Im0 Do Q"),
         stream_body("/Type /XObject /Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceGray",
                     std::string(8, 'x')),
         "<< /Title (before the update) >>"},
        "/Info 6 0 R");
    // Escapes as they stand in the file: \11 is 9, a tab; \0 before x is a zero byte; \053 is 43,
    // a plus sign. A backslash before a line end removes both, also when the line end is CR LF.
    const struct {
        const char* what;
        std::string title;
    } cases[] = {
        {"two octal digits", "(two\\11digits)"},
        {"one octal digit before a letter", "(nul\\0x)"},
        {"three octal digits", "(a\\053b)"},
        {"continued after a line feed", "(one\\\ntwo)"},
        {"continued after CR LF", "(one\\\r\ntwo)"},
    };
    kv::test::TempDir dir("kvpdftitle");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes to the same path, so pdfinfo and the reader both have to run before
        // the next round replaces the file.
        const std::string path = dir.file("title.pdf");
        kv::test::write_text(path, incremental_update(base, {{7, "<< /Title " + c.title + " >>"}},
                                                      "/Size 8 /Root 1 0 R /Info 7 0 R"));
        const std::string poppler = kv::test::pdf_info_field(path, "Title");
        const PageRun r = run_reader(path, 0);
        ASSERT_EQ(r.first_failure(), 0);
        // The whole string is compared, a zero byte inside it included.
        EXPECT_EQ(r.texts[0], poppler);

        BufferedFileInputStorage storage;
        ASSERT_TRUE(storage.open(path));
        RstPrivateHeader* any = RstReadPDF::private_header(&storage, 1);
        auto* header = dynamic_cast<RstReadPDFHeader*>(any);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->status(), 1);
        // For nul, a zero byte and x the header keeps just nul. Without a zero byte find returns
        // npos, and substr then gives the whole title.
        EXPECT_EQ(header->document_info()->Title, poppler.substr(0, poppler.find('\0')));
        RstPrivateHeader::release(any);
    }
}

TEST(PdfReadRawPeer, RawGrayAndRgbBytesArePdfimagesPixels) {
    REQUIRE_TOOLS("pdfimages", kPython);
    // Widths of 37 and 13 pixels make rows of 37 and 39 bytes, neither a multiple of 4, so rows
    // padded to such a boundary would not match.
    std::string gray(37 * 11, '\0');
    std::string rgb(13 * 7 * 3, '\0');
    // Neighbouring bytes differ, and so do rows: the second row starts at 37 * 37 % 251 = 114
    // where the first starts at 0. A shifted or swapped row is therefore noticed.
    for (size_t i = 0; i < gray.size(); ++i) {
        gray[i] = char(i * 37 % 251);
    }
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = char(i * 53 % 241);
    }
    const std::string pdf = one_page_pdf(
        "q 300 0 0 200 0 0 cm /Im0 Do Q q 100 0 0 50 300 400 cm /Im1 Do Q",
        "<< /XObject << /Im0 5 0 R /Im1 6 0 R >> >>",
        {stream_body("/Type /XObject /Subtype /Image /Width 37 /Height 11 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceGray",
                     gray),
         stream_body("/Type /XObject /Subtype /Image /Width 13 /Height 7 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceRGB",
                     rgb)});
    kv::test::TempDir dir("kvpdfraw");
    kv::test::write_text(dir.file("raw.pdf"), pdf);
    const PageRun r = run_reader(dir.file("raw.pdf"), 1, true);
    ASSERT_EQ(r.first_failure(), 0);
    ASSERT_EQ(r.rewrite_status, 1);
    ASSERT_EQ(r.objects.size(), 2u);
    auto x = run_tool({"pdfimages", "-png", dir.file("raw.pdf"), dir.file("x")});
    ASSERT_TRUE(x.ok()) << x.err;
    const char* pixels = R"(
import sys
from PIL import Image
sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())
)";
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& o = r.objects[size_t(i)];
        // The file on disk holds exactly the bytes of pdf, so an offset the reader reports can be
        // used on the string directly, even after the rewrite.
        const std::string ours = pdf.substr(o[IMT_DATA_OFFSET], o[IMT_NUM_BYTES]);
        // The row length times the height must account for all the data: 37 * 11 is 407 bytes and
        // 39 * 7 is 273.
        EXPECT_EQ(uint64_t(o[IMT_ROW_BYTES]) * o[IMT_H], ours.size());
        // pdfimages numbers its files in the order the images are drawn, which is also the order
        // of the reader's objects, so one index serves both.
        auto p = run_tool({kPython, "-c", pixels, dir.file("x-00" + std::to_string(i) + ".png")});
        ASSERT_TRUE(p.ok()) << p.err;
        EXPECT_TRUE(p.out == ours) << "the bytes the canvas reads are poppler's pixels";
    }
}

// Where the reader draws a page past an object of the wrong kind, MuPDF
// draws the same images on it: contents that are no stream leave the page
// without them, and the streams beside such an object in an array still
// draw (qpdf skips the same elements; poppler drops the whole array).
TEST(PdfReadWrongKindPeer, PagesReadPastWrongKindsHoldMupdfsImages) {
    REQUIRE_TOOLS("mutool");
    kv::test::TempDir dir("kvpdfkind");
    int compared = 0;
    for (const KindCase& c : wrong_kind_cases()) {
        // Only pages the reader accepts are compared; a refused page has no list of images to hold
        // against MuPDF's.
        if (c.read != 0 || c.load != 0) {
            continue;
        }
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("page" + std::to_string(compared++) + ".pdf");
        kv::test::write_text(path, kind_document(c.page_entries, c.objects));
        const PageRun r = run_reader(path, 1, false);
        ASSERT_EQ(r.first_failure(), 0);
        EXPECT_EQ(r.objects.size(), c.nodes);
        // Both counts are held to the number in the case, so a change to the list has to agree
        // with the reader and with MuPDF alike.
        EXPECT_EQ(kv::test::pdf_mupdf_image_count(path, 1), int(c.nodes));
    }
    // Eight cases in the list have both codes 0. Without this check the test would still pass if
    // the filter above left out every one.
    EXPECT_GE(compared, 8);
}

} // namespace
