// The format library's documents under a German LC_NUMERIC, whose decimal
// separator is a comma, as a caller that set the process's locale from the
// environment has it. localedef makes the locale where none is installed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "platform/crypto/crypto_services.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/repeatable_crypto.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_locale.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

using namespace fmtlib_test;

namespace {

// The text around the first byte where `a` and `b` differ.
std::string first_difference(const std::string& a, const std::string& b) {
    size_t at = 0;
    // When one text is the beginning of the other, the loop stops at the shorter one's end, and
    // that length is the position reported.
    while (at < a.size() && at < b.size() && a[at] == b[at]) {
        ++at;
    }
    // Shows up to 40 bytes of common text before the difference. The positions are unsigned, so
    // without the test a difference at byte 10 would wrap round to a huge number. The result never
    // exceeds either length, which substr requires.
    const size_t from = at < 40 ? 0 : at - 40;
    return "at " + std::to_string(at) + ": \"" + a.substr(from, 60) + "\" for \"" +
           b.substr(from, 60) + "\"";
}

// Adds page builders and a signing set-up to SignerTest, from which the issuer, the serial and the
// test certificates come. The pages are chosen so that their sizes, places and colours come out as
// fractions, since only numbers with a decimal separator can show the effect of the locale.
class FmtLibLocale : public SignerTest {
protected:
    // An A4 page of one JPEG: the media box and the page's placement.
    Page a4_page() { return fmtlib_test::a4_page(cjpeg_bytes(dir_.path(), 248, 351, 1, 75, 3)); }

    // A mixed page: a colour background and a grey masked image, each with a
    // white point, and a colour and a grey fill through masks.
    Page mrc_page() {
        const auto colour = cjpeg_bytes(dir_.path(), 64, 48, 3, 80, 4);
        const auto grey = cjpeg_bytes(dir_.path(), 64, 48, 1, 80, 5);
        const Fax mask = fax_bytes(dir_.path(), 64, 48, true);
        // At 150 dpi a pixel is 0.48 points, so the page measures 307.20 by 230.40, the media box
        // expected in the AES-128 case.
        ImsBuilder ims(640, 480, 150);
        ImsBuilder::Object background;
        background.w = 64, background.h = 48, background.x_extent = 640, background.y_extent = 480;
        background.white[0] = background.white[1] = background.white[2] = 240;
        background.data = colour;
        ImsBuilder::Object m2;
        m2.type = 2, m2.w = 64, m2.h = 48, m2.x = 101, m2.y = 37, m2.compression = 17;
        m2.color_space = 18, m2.data = mask.coded;
        ImsBuilder::Object masked = background;
        // Gives the line "36.96 0 0 25.44 48.48 187.20 cm" of the MRC case: 77, 53 and 101 pixels
        // times 0.48, and from the bottom 230.40 − (37 + 53) × 0.48 = 187.20.
        masked.x = 101, masked.y = 37, masked.x_extent = 77, masked.y_extent = 53;
        masked.color_space = 18, masked.white[0] = 250, masked.data = grey;
        ImsBuilder::Object colour_fill = m2;
        colour_fill.type = 3, colour_fill.x = 303, colour_fill.y = 299,
        colour_fill.color_space = 39;
        // Read as luminance and two colour differences around 128: red is 76 + 1.402 × 127, about
        // 254.05, and over 255 that is the 0.9963 looked for below. Green comes to 0.0004, and
        // blue falls below zero and is held at 0.
        colour_fill.sep[0] = 76, colour_fill.sep[1] = 85, colour_fill.sep[2] = 255;
        ImsBuilder::Object grey_fill = m2;
        grey_fill.type = 3, grey_fill.x = 17, grey_fill.y = 401;
        // The colour space is still the grey one of m2, so the first value alone counts: 77 / 255
        // = 0.3020.
        grey_fill.sep[0] = 77;
        ims.add(background).add(m2).add(masked).add(colour_fill).add(grey_fill);
        return ims_page(ims.finish());
    }

    // A visible signature: a grey square in a field of the first page.
    void sign(FileParams& p) {
        // Made once for the fixture and kept, as sign is called anew for each document. The 8000
        // zero bytes are 100 × 80 pixels of one component.
        if (appearance_.empty()) {
            appearance_ =
                cjpeg_pixels(dir_.path(), "square", 100, 80, 1, std::vector<uint8_t>(8000, 0), 90);
        }
        p.signature(issuer_, serial_);
        // The signing date goes into the file, so a running clock would break the byte comparison.
        p.time.clock = 1773450907;
        p.time.timezone = 60;
        // In hundredths of a millimetre from the page's top left corner: 1000 is 28.35 points. On
        // A4 the top is 841.89 − 56.69 = 785.20, and 2777 of height, 78.72 points, puts the bottom
        // at 706.48.
        p.sig.rect = {1000, 2000, 5333, 2777};
        p.appea_file = write_file(dir_.path(), "square.jpg", appearance_);
        // The 100 by 80 picture keeps its proportions in a field of 151.17 by 78.72 points. The
        // height is the tighter limit, 78.72 / 80 = 0.984, and half the width left over, about
        // 26.39, centres it; these are the numbers of the expected /Matrix.
        p.appea_image = {int32_t(appearance_.size()), 100, 80, 1, 8, 1, 7};
    }

    kv::test::TempDir dir_{"kvfmtlocale"};
    kv::test::TempDir work_{"kvfmtwork"};
    std::vector<uint8_t> appearance_;
};

TEST_F(FmtLibLocale, EveryDocumentIsTheBytesOfTheCLocale) {
    REQUIRE_TOOLS("cjpeg", "convert");
    struct Case {
        const char* name;
        // Functions instead of finished values, so that each build of a case starts from fresh
        // settings and pages.
        std::function<void(FileParams&)> set_up;
        std::function<Page()> page;
        // Numbers of the document that show each path is taken.
        std::vector<const char*> marks;
    };
    // The A4 numbers follow from 30 dpi: 248 × 2.4 = 595.20 and 351 × 2.4 = 842.40. The image is
    // 0.51 points taller than the page, and the offset of −0.51 lets that run off the bottom, so
    // the top edges meet.
    const Case cases[] = {
        {"plain page",
         [](FileParams&) {},
         [&] { return a4_page(); },
         {"/MediaBox [ 0.00 0.00 595.28 841.89 ]\n",
          "q\n1.00 0 0 1.00 0.00 -0.51 cm\nq\n595.20 0 0 842.40 0.00 0.00 cm\n"}},
        {"MRC page",
         [](FileParams&) {},
         [&] { return mrc_page(); },
         {"/CalRGB << /WhitePoint [ 240.0000 240.0000 240.0000 ] >>\n",
          "/CalGray << /WhitePoint [ 240.0000 240.0000 240.0000 ] >>\n",
          "0.9963 0.0004 0.0000 rg\n", "0.3020 g\n", "36.96 0 0 25.44 48.48 187.20 cm\n"}},
        {"signed, visible",
         [&](FileParams& p) { sign(p); },
         [&] { return a4_page(); },
         {"/Rect [ 28.35 706.48 179.52 785.20 ]\n", "/BBox [ 0.00 0.00 151.17 78.72 ]\n",
          "/Matrix [ 0.983976 0.000000 0.000000 0.983976 26.387008 0.000000 ]\n"}},
        {"RC4 40-bit",
         [](FileParams& p) { p.password(1, "u", "o"); },
         [&] { return a4_page(); },
         {"/R 2\n", "/MediaBox [ 0.00 0.00 595.28 841.89 ]\n"}},
        {"RC4 128-bit, signed",
         [&](FileParams& p) {
             p.password(2, "u", "o");
             sign(p);
         },
         [&] { return mrc_page(); },
         {"/R 4\n", "/Rect [ 28.35 94.99 179.52 173.71 ]\n"}},
        {"AES-128",
         [](FileParams& p) { p.password(3, "", "o"); },
         [&] { return mrc_page(); },
         {"/CFM /AESV2>>", "/MediaBox [ 0.00 0.00 307.20 230.40 ]\n"}},
        {"public key",
         [&](FileParams& p) {
             p.public_key(3, {pki_.der("leaf_good"), pki_.der("leaf_rsa3072")});
         },
         [&] { return a4_page(); },
         {"/Filter /Adobe.PubSec\n", "/MediaBox [ 0.00 0.00 595.28 841.89 ]\n"}},
    };
    kv::test::RepeatableCryptoBackend crypto;
    // Declared after the backend it installs, so it is destroyed first and the backend outlives
    // its use.
    kv::crypto::ScopedCryptoBackend installed(crypto);
    auto document = [&](const Case& c) {
        FileParams params;
        c.set_up(params);
        // Encryption and signing draw on random bytes. Starting the backend again before each
        // build gives every document the same ones, without which no two encrypted files would
        // match.
        crypto.restart();
        Result r = make_pdf({c.page(), c.page()}, params, work_.path());
        EXPECT_EQ(r.code, 0u) << c.name << ": " << r.failed_call;
        return text_of(r.pdf);
    };
    std::vector<std::string> in_c;
    for (const Case& c : cases) {
        in_c.push_back(document(c));
        // A second build in the same locale must agree first; otherwise a difference found later
        // could not be put down to the locale.
        ASSERT_TRUE(document(c) == in_c.back()) << c.name << ": the same bytes every time";
        // Looked for only in the C documents. The German ones must equal these byte for byte, so
        // they hold the same marks.
        for (const char* mark : c.marks) {
            EXPECT_NE(in_c.back().find(mark), std::string::npos) << c.name << ": " << mark;
        }
    }
    // Comes after the loop that fills in_c, because those documents have to be made while the
    // decimal separator is still a point.
    kv::test::GermanNumbers german;
    REQUIRE_LOCALE(german);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string pdf = document(cases[i]);
        EXPECT_TRUE(pdf == in_c[i]) << cases[i].name << ": every byte as in the C locale, but "
                                    << first_difference(pdf, in_c[i]);
    }
}

TEST_F(FmtLibLocale, SignedDocumentsPassQpdfAndPdfsig) {
    REQUIRE_TOOLS("qpdf", "pdfsig", "cjpeg", "convert");
    kv::test::GermanNumbers german;
    REQUIRE_LOCALE(german);
    // Encrypted with an owner password only: both tools open it unasked.
    for (bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "AES-128" : "plain");
        FileParams params;
        sign(params);
        if (encrypted) {
            params.password(3, "", "the owner");
        }
        // The order of the pages matters: the signature field lies on the first page, and the
        // rectangle is measured on A4.
        Result r = make_pdf({a4_page(), mrc_page()}, params, work_.path());
        ASSERT_EQ(r.code, 0u) << r.failed_call;
        const std::string path = write_file(dir_.path(), "signed.pdf", r.pdf);
        EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
        kv::test::ToolResult sig = kv::test::run_tool({"pdfsig", "-nocert", path});
        // The signature covers ranges of the file's bytes, so numbers written with a comma or a
        // shifted offset in the range would show here.
        EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out << sig.err;
    }
}

} // namespace
