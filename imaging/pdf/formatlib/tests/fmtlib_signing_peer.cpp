// Signed files of the format library judged by pdfsig, qpdf and MuPDF: the
// signature, its byte range and date, the field's rectangle and appearance.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <thread>

#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "platform/crypto/crypto_control.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

using namespace fmtlib_test;

namespace {

// The text of the object that holds `marker`.
std::string object_with(const std::string& pdf, const std::string& marker) {
    // Only the first place that holds the marker counts. A missing marker gives an empty string,
    // so callers that check for absent text must first check that the object was found.
    const size_t at = pdf.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    // Searching backwards from the marker finds the object's header, and the newline before that
    // header marks where the object number starts. The 7 is the length of "endobj" with its
    // newline, so the closing line is part of the result.
    const size_t start = pdf.rfind(" 0 obj\n", at);
    const size_t line = pdf.rfind('\n', start);
    return pdf.substr(line + 1, pdf.find("endobj\n", at) + 7 - line - 1);
}

// Returns the four numbers of the first /ByteRange in file order: offset and length of the first
// part, then offset and length of the second. The result is empty when nothing matches, so tests
// assert a size of 4 before they index it.
std::vector<long long> byte_range(const std::string& pdf) {
    std::smatch m;
    std::regex re("/ByteRange \\[(\\d+) (\\d+) (\\d+) (\\d+)\\]");
    if (!std::regex_search(pdf, m, re)) {
        return {};
    }
    return {std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]), std::stoll(m[4])};
}

class Signing : public SignerTest {
protected:
    // The clock and a zero offset are fixed here so that tests can compare whole date strings.
    // SetUp of the base class has filled issuer_ and serial_ by the time a test body calls this.
    FileParams signed_params(int32_t page = 1) {
        FileParams p;
        p.signature(issuer_, serial_, page);
        p.time.clock = clock_;
        p.time.timezone = 0;
        return p;
    }
    // The white JPEG is made at the first call and kept for the rest of the test, so cjpeg runs
    // once per test. This method hides the free function of the same name, which is why the call
    // below has to name its namespace.
    Page a4_page() {
        if (page_jpeg_.empty()) {
            page_jpeg_ = cjpeg_pixels(dir_.path(), "white", 248, 351, 1,
                                      std::vector<uint8_t>(size_t(248) * 351, 255));
        }
        return fmtlib_test::a4_page(page_jpeg_);
    }
    // With -nocert pdfsig judges the signature itself and skips validating the certificate. Both
    // output streams are joined and the exit code is not looked at, so callers must search the
    // text.
    std::string pdfsig(const std::string& path, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {"pdfsig", "-nocert"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(path);
        kv::test::ToolOptions o;
        // pdfsig prints the signing time in local time, so without a fixed zone the expected text
        // would depend on the machine.
        o.env = {{"TZ", "UTC"}};
        kv::test::ToolResult r = kv::test::run_tool(argv, o);
        return r.out + r.err;
    }

    // Tool inputs and finished files go to dir_, while work_ is handed to the library as its work
    // folder, which keeps the two sets of files apart.
    kv::test::TempDir dir_{"kvfmtsig"};
    kv::test::TempDir work_{"kvfmtwork"};
    std::vector<uint8_t> page_jpeg_;
    const int32_t clock_ = 1773450907; // 2026-03-14 01:15:07 UTC
};

TEST_F(Signing, PdfsigFindsTheSignatureValid) {
    REQUIRE_TOOLS("pdfsig", "qpdf", "cjpeg");
    FileParams params = signed_params();
    Result r = make_pdf({a4_page(), a4_page()}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
    const std::string path = write_file(dir_.path(), "signed.pdf", r.pdf);
    const std::string out = pdfsig(path);
    EXPECT_NE(out.find("Signature is Valid."), std::string::npos) << out;
    EXPECT_NE(out.find("Signing Time: Mar 14 2026 01:15:07"), std::string::npos) << out;
    EXPECT_NE(out.find("adbe.pkcs7.sha1"), std::string::npos) << out;
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
    EXPECT_EQ(kv::test::pdf_xref_offsets_check(path), "");

    // The byte range leaves out exactly the hexadecimal value.
    std::vector<long long> range = byte_range(pdf);
    ASSERT_EQ(range.size(), 4u);
    // The first part runs from 0 up to the opening bracket, so its length is also that bracket's
    // offset. The second part starts right after the closing bracket and must reach the last byte
    // of the file.
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(pdf[size_t(range[1])], '<');
    EXPECT_EQ(pdf[size_t(range[2]) - 1], '>');
    EXPECT_EQ(range[2] + range[3], (long long)pdf.size());
    // The entry takes 57 bytes including its newline, and the dictionary must close directly after
    // it.
    const std::string line = pdf.substr(pdf.find("/ByteRange"), 57);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(pdf.substr(pdf.find("/ByteRange") + 57, 3), ">>\n")
        << "no padding without encryption";
    EXPECT_NE(pdf.find("/M(D:20260314011507+00'00')"), std::string::npos);

    // Without an appearance the widget has no /AP and no /DA.
    const std::string widget = object_with(pdf, "/Subtype /Widget");
    // An empty string would pass the two checks for absent keys without proving anything.
    ASSERT_FALSE(widget.empty());
    EXPECT_EQ(widget.find("/AP"), std::string::npos) << widget;
    EXPECT_EQ(widget.find("/DA"), std::string::npos) << widget;
    EXPECT_NE(widget.find("/Rect [ 0.00 841.89 0.00 841.89 ]\n"), std::string::npos)
        << "no rectangle given: an empty one at the top-left";
}

TEST_F(Signing, ReservedRoomDatesAndRectangle) {
    REQUIRE_TOOLS("pdfsig", "cjpeg");
    // 4096 reserved bytes become 8192 hexadecimal digits, and the two angle brackets make the gap
    // 8194. The object stays in scope while both files are made.
    kv::crypto::StateEncodedLength reserve(4096);
    FileParams params = signed_params();
    // The offset is in minutes: 540 is nine hours, which turns 01:15:07 into 10:15:07 on the same
    // day.
    params.time.timezone = 540;
    // Left, top, width and height in hundredths of a millimetre, measured from the top-left. 10 mm
    // is 28.35 points and 50 mm more ends at 170.08; 20 mm below 841.89 is 785.20, and 20 mm of
    // height ends at 728.50.
    params.sig.rect = {1000, 2000, 5000, 2000};
    Result r = make_pdf({a4_page()}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    std::vector<long long> range = byte_range(pdf);
    ASSERT_EQ(range.size(), 4u);
    EXPECT_EQ(range[2], range[1] + 8194);
    const std::string value = pdf.substr(size_t(range[1]) + 1, 8192);
    EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(value.substr(8190), "00") << "a shorter signature ends in zero digits";
    EXPECT_NE(pdf.find("/M(D:20260314101507+09'00')"), std::string::npos);
    EXPECT_NE(pdf.find("/Rect [ 28.35 728.50 170.08 785.20 ]\n"), std::string::npos);
    const std::string path = write_file(dir_.path(), "reserved.pdf", r.pdf);
    EXPECT_NE(pdfsig(path).find("Signature is Valid."), std::string::npos) << pdfsig(path);

    // Five hours back from 01:15:07 crosses midnight, so the date must change to the 13th as well.
    params.time.timezone = -300;
    r = make_pdf({a4_page()}, params, work_.path());
    ASSERT_EQ(r.code, 0u);
    EXPECT_NE(text_of(r.pdf).find("/M(D:20260313201507-05'00')"), std::string::npos);
}

TEST_F(Signing, AGreySquareAppearanceIsPaintedCentred) {
    REQUIRE_TOOLS("pdfsig", "mutool", "cjpeg");
    const auto square =
        cjpeg_pixels(dir_.path(), "square", 100, 100, 1, std::vector<uint8_t>(10000, 0), 90);
    const std::string file = write_file(dir_.path(), "square.jpg", square);
    FileParams params = signed_params();
    params.sig.rect = {1000, 2000, 5000, 2000};
    params.appea_file = file;
    // The figures agree with what jpeg_page sets for a grey JPEG: one component, 8 bits, colour
    // space 1 and compression 7.
    params.appea_image = {int32_t(square.size()), 100, 100, 1, 8, 1, 7};
    Result r = make_pdf({a4_page()}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    const std::string n2 = object_with(pdf, "/Name /FRM");
    EXPECT_NE(n2.find("/ProcSet [ /PDF /ImageB ]\n"), std::string::npos) << n2;
    // The field is 141.73 by 56.69 points, so the height limits the scale: 56.69 / 100 pixels is
    // 0.566929. The width left over is 85.04 points, and half of it, 42.52, is the shift that
    // centres the square.
    EXPECT_NE(n2.find("/Matrix [ 0.566929 0.000000 0.000000 0.566929 42.519685 0.000000 ]\n"),
              std::string::npos)
        << n2;
    EXPECT_NE(n2.find("/BBox [ 0.00 0.00 100.00 100.00 ]\n"), std::string::npos);
    const std::string widget = object_with(pdf, "/Subtype /Widget");
    EXPECT_NE(widget.find("/AP<<\n/N "), std::string::npos) << widget;
    EXPECT_NE(widget.find("/DA(/Helv 0 Tf 0 g )"), std::string::npos);
    const std::string path = write_file(dir_.path(), "appearance.pdf", r.pdf);
    EXPECT_NE(pdfsig(path).find("Signature is Valid."), std::string::npos);
    EXPECT_EQ(kv::test::pdf_render_check(path, 72, {{595, 842}}), "");

    // MuPDF paints the square at the field's centre: x 70.87 to 127.56 and
    // y 56.69 to 113.39 points from the top.
    kv::test::ToolResult m = kv::test::run_tool(
        {"mutool", "draw", "-q", "-r", "144", "-c", "gray", "-o", dir_.file("page.pgm"), path});
    ASSERT_TRUE(m.ok()) << m.err;
    // The script splits off the three header lines of the PGM and takes the box around all pixels
    // darker than 128. Adding 1 to each maximum gives the outer edge. With no dark pixel min()
    // raises an error, and the ok() check fails.
    kv::test::ToolResult box =
        kv::test::run_tool({"/usr/bin/python3", "-c",
                            "import numpy as np, sys\n"
                            "d = open(sys.argv[1], 'rb').read()\n"
                            "parts = d.split(b'\\n', 3)\n"
                            "w, h = map(int, parts[1].split())\n"
                            "a = np.frombuffer(parts[3], np.uint8)[:w * h].reshape(h, w)\n"
                            "ys, xs = np.nonzero(a < 128)\n"
                            "print(xs.min(), xs.max() + 1, ys.min(), ys.max() + 1)\n",
                            dir_.file("page.pgm")});
    ASSERT_TRUE(box.ok()) << box.err;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(box.out.c_str(), "%d %d %d %d", &x0, &x1, &y0, &y1), 4) << box.out;
    // At 144 dpi one point is two pixels, hence the factor 2. The tolerance of two pixels leaves
    // room for smoothing and JPEG noise at the edges.
    EXPECT_NEAR(x0, 70.87 * 2, 2);
    EXPECT_NEAR(x1, 127.56 * 2, 2);
    EXPECT_NEAR(y0, 56.69 * 2, 2);
    EXPECT_NEAR(y1, 113.39 * 2, 2);
}

TEST_F(Signing, TwoTasksSignAtOnceInOneWorkFolder) {
    REQUIRE_TOOLS("pdfsig", "cjpeg");
    // Made before the threads start, because the method fills a cached member and runs cjpeg on a
    // fixed file name.
    const Page page = a4_page();
    Result results[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // Each thread has its own parameters, task number and result slot, so the test needs no
        // lock; only the work folder is shared.
        threads.emplace_back([&, t] {
            FileParams params = signed_params();
            params.creator = "task " + std::to_string(t);
            params.password(3, "u", "o");
            results[t] = make_pdf({page, page}, params, work_.path(), 10, t + 1);
        });
    }
    // Both threads are joined before the first assertion, since a failed ASSERT returns at once
    // and destroying a joinable thread ends the process.
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < 2; ++t) {
        ASSERT_EQ(results[t].code, 0u) << t << " " << results[t].failed_call;
        const std::string path = write_file(dir_.path(), "task.pdf", results[t].pdf);
        const std::string out = pdfsig(path, {"-upw", "u"});
        EXPECT_NE(out.find("Signature is Valid."), std::string::npos) << t << out;
    }
}

TEST_F(Signing, RefusedRequests) {
    struct Case {
        const char* name;
        int32_t page;
        uint8_t type;
        uint8_t timestamp;
        uint32_t code;
        const char* line;
    };
    // Two pages are supplied, so page 3 lies past the end of this document, while 101 is refused
    // against the maximum. The last two rows keep a valid page and change only one type each.
    const Case cases[] = {
        {"signature page beyond the pages", 3, 1, 0, FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfMakerFileAnnot() Page error(sig.pageNum = 3).\n"},
        {"page beyond the maximum", 101, 1, 0, FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfMakerSetSigParam() Page error(sig_param->Page = 101).\n"},
        {"certification", 1, 2, 0, FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfSigSetParam(type_of_signature) sorry... MDP is not implemented.\n"},
        {"time stamp", 1, 1, 1, FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfSigSetParam(type_of_timestamp) sorry... TimeStamp is not implemented.\n"},
    };
    for (const Case& c : cases) {
        FileParams params = signed_params(c.page);
        params.sig.type_of_signature = c.type;
        params.sig.type_of_timestamp = c.timestamp;
        // Only one capture of stderr can be open at a time, so each round has to collect its text
        // before the next begins.
        testing::internal::CaptureStderr();
        // Fifty filler bytes stand for each page, as these cases check only the code and the
        // message, never a finished PDF. That is why the test requires no tools.
        Result r = make_pdf({jpeg_page(std::vector<uint8_t>(50, 1), 10, 10, 3, 72),
                             jpeg_page(std::vector<uint8_t>(50, 2), 10, 10, 3, 72)},
                            params, work_.path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(r.code, c.code) << c.name << std::hex << " " << r.code;
        EXPECT_NE(err.find(std::string("<$FMTL_PDF$>") + c.line), std::string::npos)
            << c.name << ": " << err;
    }
    // Signing needs a work folder for the file's tail.
    FileParams params = signed_params();
    testing::internal::CaptureStderr();
    Result r = make_pdf({jpeg_page(std::vector<uint8_t>(50, 1), 10, 10, 3, 72)}, params, "");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, FMTLIB_PDF_ERR_OUTPUT);
}

} // namespace
