// Whole documents of coded pages judged by qpdf, poppler and MuPDF: the
// structure, every JPEG back byte for byte, fax pages rendered bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/pnm.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace fmtlib_test;

namespace {

// Builds complete PDFs from JPEG, fax and mixed pages and lets outside programs judge the result.
// Each document test codes its images with the shared helpers, wraps them as Page values, passes
// them with a FileParams to make_pdf and requires code 0 before it looks at the bytes. The bytes
// then go to a file in dir_, which the tools read; what they extract or render is compared with
// the coded input. dir_ is also where the tools leave their output, so files of one round can
// still lie there in the next.
class Documents : public ::testing::Test {
protected:
    kv::test::TempDir dir_{"kvfmtlib"};
    // Kept apart from dir_, because the thirty-page test requires this folder to be empty once
    // make_pdf has returned.
    kv::test::TempDir work_{"kvfmtwork"};
};

// The images pdfimages -all extracts, in file order.
std::vector<std::vector<uint8_t>> extracted(const std::string& pdf, const std::string& dir) {
    // With -all, pdfimages writes a JPEG stream out as it stands instead of decoding it, which is
    // what makes a byte comparison possible.
    kv::test::ToolResult r = kv::test::run_tool({"pdfimages", "-all", pdf, dir + "/x"});
    EXPECT_TRUE(r.ok()) << r.err;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // The folder also holds the PDF and the coded inputs, so only names that begin with the
        // prefix given to pdfimages count.
        if (e.path().filename().string().rfind("x-", 0) == 0) {
            files.push_back(e.path().string());
        }
    }
    // A directory iterator promises no order. The numbers in the names are padded with zeros, so
    // sorting the names restores file order: x-002 comes before x-010.
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> out;
    for (const std::string& f : files) {
        out.push_back(kv::test::read_bytes(f));
        // Removed once read, since the caller uses the same folder for its next document and would
        // otherwise count these images again.
        std::filesystem::remove(f);
    }
    return out;
}

// The major and minor numbers after `marker` in a tool's version text.
std::pair<int, int> version_after(const std::string& text, const std::string& marker) {
    const size_t at = text.find(marker);
    if (at == std::string::npos) {
        // Version 0.0 lies below every minimum in the table, so a missing marker fails the
        // comparison instead of passing unnoticed.
        return {0, 0};
    }
    int major = 0, minor = 0;
    // Reads just the first two numbers: "11.9.0" gives {11, 9}. A part that is not there stays 0.
    std::sscanf(text.c_str() + at + marker.size(), "%d.%d", &major, &minor);
    return {major, minor};
}

TEST_F(Documents, PeerToolVersions) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "mutool", "openssl");
    struct Case {
        std::vector<std::string> argv;
        const char* marker;
        std::pair<int, int> least;
    };
    const Case cases[] = {
        {{"qpdf", "--version"}, "qpdf version ", {11, 3}},
        {{"pdfinfo", "-v"}, "pdfinfo version ", {22, 12}},
        {{"mutool", "-v"}, "mutool version ", {1, 21}},
        {{"openssl", "version"}, "OpenSSL ", {3, 0}},
    };
    for (const Case& c : cases) {
        kv::test::ToolResult r = kv::test::run_tool(c.argv);
        // Both streams are joined because some of these tools print their version to standard
        // error. Pairs compare the major number first, so 12.0 satisfies a minimum of 11.3
        // although its minor number is lower.
        EXPECT_GE(version_after(r.out + r.err, c.marker), c.least) << c.argv[0] << r.out << r.err;
    }
    // The print is reached only when both imports succeed, so the exact output proves that both
    // modules are there.
    kv::test::ToolResult p =
        kv::test::run_tool({"/usr/bin/python3", "-c", "import pikepdf, img2pdf; print('ok')"});
    EXPECT_EQ(p.out, "ok\n") << p.err;
}

TEST_F(Documents, EveryFilePassesThePeers) {
    REQUIRE_TOOLS("qpdf", "cjpeg", "convert", "pdfimages", "pdftoppm", "mutool");
    const auto gray = cjpeg_bytes(dir_.path(), 640, 480, 1, 75, 2);
    const auto color = cjpeg_bytes(dir_.path(), 800, 600, 3, 75, 3);
    const auto small = cjpeg_bytes(dir_.path(), 64, 48, 3, 80, 4);
    const Fax mh = fax_bytes(dir_.path(), 1728, 400, false);
    const Fax mmr = fax_bytes(dir_.path(), 1728, 400, true);
    // A mixed page: a background image, a masked image and a masked colour.
    const Fax mask = fax_bytes(dir_.path(), 64, 48, true);
    ImsBuilder ims(640, 480);
    ImsBuilder::Object background;
    // The extent is ten times the image's own size in each direction, so the 64 by 48 JPEG covers
    // the whole 640 by 480 page.
    background.w = 64, background.h = 48, background.x_extent = 640, background.y_extent = 480;
    background.data = small;
    // The mask comes right before the image it masks in the order of the add calls below, and has
    // the same place and size.
    ImsBuilder::Object m2;
    m2.type = 2, m2.w = 64, m2.h = 48, m2.x = 100, m2.y = 100, m2.compression = 17;
    m2.color_space = 18, m2.data = mask.coded;
    // The copy keeps the background's JPEG, which is why the mixed case expects the same JPEG
    // twice.
    ImsBuilder::Object masked = background;
    masked.x = 100, masked.y = 100, masked.x_extent = 64, masked.y_extent = 48;
    // Carries its own mask data, copied from m2, and takes its colour from sep instead of from an
    // image.
    ImsBuilder::Object colour = m2;
    colour.type = 3, colour.x = 300, colour.y = 300, colour.color_space = 39;
    colour.sep[0] = 76, colour.sep[1] = 85, colour.sep[2] = 255;
    ims.add(background).add(m2).add(masked).add(colour);
    // Uncompressed rows go as hexadecimal digits.
    ImsBuilder hex_ims(64, 48);
    ImsBuilder::Object rows;
    // Three bytes a pixel: 64 pixels make the 192 bytes of a row.
    rows.w = 64, rows.h = 48, rows.row_bytes = 192, rows.compression = 1;
    rows.data = kv::test::make_page(64, 48, 3, 6);
    struct Case {
        const char* name;
        Page page;
        // Pointers to the vectors above, in the order the images stand in the file. Empty means
        // that no JPEG is looked for.
        std::vector<const std::vector<uint8_t>*> jpegs;
        const Fax* fax;
        // The size the page must have when rendered at ppi, to the nearest pixel. 640 pixels at
        // 100 dpi make 460.8 at 72, so 461; the mixed page at 300 dpi makes 153.6 by 115.2, so 154
        // by 115.
        int width, height, ppi;
    };
    const Case cases[] = {
        {"grey JPEG", jpeg_page(gray, 640, 480, 1, 100), {&gray}, nullptr, 461, 346, 72},
        {"colour JPEG, declared size",
         jpeg_page(color, 800, 600, 3, 150, true),
         {&color},
         nullptr,
         384,
         288,
         72},
        {"MH", fax_page(mh, 1728, 400, false, 72), {}, &mh, 1728, 400, 72},
        {"MMR", fax_page(mmr, 1728, 400, true, 72), {}, &mmr, 1728, 400, 72},
        {"mixed IMS page", ims_page(ims.finish(), 72), {&small, &small}, nullptr, 154, 115, 72},
        {"uncompressed rows", ims_page(hex_ims.add(rows).finish()), {}, nullptr, 64, 48, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParams params;
        Result r = make_pdf({c.page}, params, work_.path());
        ASSERT_EQ(r.code, 0u) << r.failed_call;
        const std::string path = write_file(dir_.path(), "doc.pdf", r.pdf);
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
        EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
        EXPECT_EQ(kv::test::pdf_render_check(path, c.ppi, {{c.width, c.height}}), "");
        if (!c.jpegs.empty()) {
            std::vector<std::vector<uint8_t>> images = extracted(path, dir_.path());
            // The masks come out too (as CCITT files); the JPEGs in order.
            std::vector<std::vector<uint8_t>> jpegs;
            for (auto& i : images) {
                // FF D8 is the marker that begins every JPEG; the size test keeps the two reads
                // within the data.
                if (i.size() > 2 && i[0] == 0xFF && i[1] == 0xD8) {
                    jpegs.push_back(i);
                }
            }
            // Has to stop the test on a mismatch, as the loop below indexes both lists with one
            // counter.
            ASSERT_EQ(jpegs.size(), c.jpegs.size());
            for (size_t i = 0; i < jpegs.size(); ++i) {
                EXPECT_TRUE(jpegs[i] == *c.jpegs[i]) << "image " << i;
            }
        }
        if (c.fax) {
            // pdftoppm blends edge pixels of a 1-bit image even at one
            // device pixel a fax pixel (grey 130 where the page is black), so
            // poppler's bits are those its decoder gives pdfimages; MuPDF's
            // mono rendering at 72 dpi is taken as it is.
            kv::test::ToolResult t = kv::test::run_tool({"pdfimages", path, dir_.file("bits")});
            ASSERT_TRUE(t.ok()) << t.err;
            kv::test::Pnm decoded;
            ASSERT_TRUE(
                kv::test::parse_pnm(kv::test::read_bytes(dir_.file("bits-000.pbm")), decoded));
            // Pixels alone do not tell the shape, since 1728 by 400 and 864 by 800 hold equally
            // many, so the width is checked as well.
            EXPECT_EQ(decoded.width, 1728);
            EXPECT_TRUE(decoded.pixels == c.fax->rows) << "poppler";
            // The page was made at 72 dpi, so -r 72 gives one device pixel for each fax pixel and
            // nothing is scaled.
            kv::test::ToolResult m = kv::test::run_tool(
                {"mutool", "draw", "-q", "-r", "72", "-c", "mono", "-o", dir_.file("m.pbm"), path});
            ASSERT_TRUE(m.ok()) << m.err;
            kv::test::Pnm pbm;
            ASSERT_TRUE(kv::test::parse_pnm(kv::test::read_bytes(dir_.file("m.pbm")), pbm));
            EXPECT_TRUE(pbm.pixels == c.fax->rows) << "MuPDF";
        }
    }
}

TEST_F(Documents, ThirtyPagesOf258ImagesSpillTheirOffsets) {
    REQUIRE_TOOLS("qpdf", "cjpeg");
    const auto tiny = cjpeg_bytes(dir_.path(), 16, 16, 3, 75, 5);
    ImsBuilder ims(2480, 3508);
    for (int i = 0; i < 258; ++i) {
        ImsBuilder::Object o;
        // Twenty images a row, 120 apart. The last, i = 257, lands in column 17 of row 12 at
        // (2040, 1440), so the whole grid lies on the page.
        o.w = 16, o.h = 16, o.x = (i % 20) * 120, o.y = (i / 20) * 120, o.x_extent = 100;
        o.y_extent = 100, o.data = tiny;
        ims.add(o);
    }
    std::vector<Page> pages(30, ims_page(ims.finish()));
    FileParams params;
    Result r = make_pdf(pages, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    // The count includes the free entry of object 0. The images alone take 30 × 258 = 7740 of the
    // 7837 entries, which leaves 96 objects for the pages and the file itself.
    EXPECT_NE(pdf.find("xref\n0 7837\n"), std::string::npos);
    const std::string path = write_file(dir_.path(), "many.pdf", r.pdf);
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");
    EXPECT_EQ(kv::test::pdf_info_field(path, "Pages"), "30");
    // The temporary files are gone.
    EXPECT_TRUE(std::filesystem::is_empty(work_.path()));
}

TEST_F(Documents, CreatorComesBackExactly) {
    REQUIRE_TOOLS("pdfinfo", "qpdf");
    // Brackets and the backslash have a meaning of their own in a PDF literal string, and the last
    // six bytes before the closing bracket are two characters of three UTF-8 bytes each. A plain
    // copy into the file would not bring all of them back.
    const std::string creator = "a(b\\c \xE6\x97\xA5\xE6\x9C\xAC)";
    for (bool encrypted : {false, true}) {
        FileParams params;
        params.creator = creator;
        if (encrypted) {
            params.password(3, "user", "owner");
        }
        // A hundred equal bytes are no JPEG, but pdfinfo is asked only for the document's
        // information and does not decode the image.
        Result r = make_pdf({jpeg_page(std::vector<uint8_t>(100, 7), 10, 10, 3, 72)}, params,
                            work_.path());
        ASSERT_EQ(r.code, 0u) << r.failed_call;
        const std::string path = write_file(dir_.path(), "creator.pdf", r.pdf);
        kv::test::ToolResult info =
            encrypted ? kv::test::run_tool({"pdfinfo", "-enc", "UTF-8", "-upw", "user", path})
                      : kv::test::run_tool({"pdfinfo", "-enc", "UTF-8", path});
        ASSERT_TRUE(info.ok()) << info.err;
        for (const char* field : {"Creator:", "Producer:"}) {
            const size_t at = info.out.find(field);
            ASSERT_NE(at, std::string::npos) << info.out;
            // pdfinfo pads the field name with spaces to line up its columns, so the value runs
            // from the first other character to the end of the line.
            const size_t start = info.out.find_first_not_of(' ', at + std::strlen(field));
            EXPECT_EQ(info.out.substr(start, info.out.find('\n', at) - start), creator)
                << encrypted << " " << field;
        }
    }
}

} // namespace
