// The checks of the signed documents' page writers and the status tables of
// their document manager, without a document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/memory_storage.h"
#include "imaging/pdf/pdf_signer.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_fmt.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "imaging/pdf/write_pdf_mrc.h"
#include "imaging/pdf/write_pdf_mrc_fmt.h"
#include "tests/support/imaging/quiet_reports.h"

namespace {

using codec_test::Report;

// Fixture for the tests that expect a refusal: the reports a call makes are collected in
// reports(), so a test can compare the newest one with the status and function name it expects.
class PdfFmtChecks : public codec_test::QuietReports {
protected:
    // With nothing reported this answers Report{1, ""}, where 1 stands for success in the tables
    // below. A refusal that stays silent then fails the comparison instead of reading back() of an
    // empty list.
    Report last() { return reports().empty() ? Report{1, ""} : reports().back(); }
};

// Each row hands one header and one option to the static verify_condition(). Neighbouring rows
// change little, so that a failure points at the depth, colour type, encoding, size or option
// value that decides it.
TEST_F(PdfFmtChecks, PageConditions) {
    const RstColorType* gray = rst_color_type_gray();
    const RstColorType* reverse = rst_color_type_gray_reverse();
    const RstColorType* ycbcr = rst_color_type_ycbcr();
    const RstColorType* rgb = rst_color_type_rgb();
    RstHeader palette(300, 200, 8, 1, gray);
    // The colormap goes in before the header is copied for palette_jpeg, so the two palette
    // headers differ only in encoding_form.
    palette.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    RstHeader palette_jpeg = palette;
    palette_jpeg.encoding_form = RST_ENCODE_JPEG;
    // The first argument is the kind the case names speak of, the second the resolution and the
    // last the rotation. From `jpeg` on, each option changes a single value of `jpeg`, so a row
    // using one of them tests that value.
    const RstWritePDFOption raw(0, 300, false, 75, 0, 0);
    const RstWritePDFOption mh(1, 300, false, 75, 0, 0);
    const RstWritePDFOption mmr(3, 300, false, 75, 0, 0);
    const RstWritePDFOption jpeg(4, 300, false, 75, 0, 0);
    // The page size rows use 100 dpi to keep the sums plain: 3 pixels are 0.03 inch and refused, 4
    // pixels are 0.04 inch and accepted, and 20000 lines are 200 inches and refused.
    const RstWritePDFOption jpeg100(4, 100, false, 75, 0, 0);
    const RstWritePDFOption tilted(4, 300, false, 75, 0, 45);
    const RstWritePDFOption turned(4, 300, false, 75, 0, 270);
    const RstWritePDFOption zero(4, 0, false, 75, 0, 0);
    struct Case {
        const char* name;
        RstHeader header;
        const RstWritePDFOption* option;
        // 1 means the page is accepted; any other value is the code the report must carry.
        int status;
    } cases[] = {
        {"1-bit raw, kind 0", RstHeader(800, 600, 1, 1, gray), &raw, RST_E_INVALID},
        {"1-bit raw, kind 3", RstHeader(800, 600, 1, 1, gray), &mmr, 1},
        {"1-bit reversed, kind 1", RstHeader(800, 600, 1, 1, reverse), &mh, 1},
        {"1-bit, kind 4", RstHeader(800, 600, 1, 1, gray), &jpeg, RST_E_INVALID},
        {"MH data in reversed gray", RstHeader(800, 600, 1, 1, reverse, RST_ENCODE_MH), &mh, 1},
        {"MMR data in gray", RstHeader(800, 600, 1, 1, gray, RST_ENCODE_MMR), &mmr, RST_E_HEADER},
        {"gray raw", RstHeader(800, 600, 8, 1, gray), &jpeg, 1},
        {"gray, kind 3", RstHeader(800, 600, 8, 1, gray), &mmr, RST_E_INVALID},
        {"gray JPEG data", RstHeader(800, 600, 8, 1, gray, RST_ENCODE_JPEG), &jpeg, 1},
        {"palette raw", palette, &jpeg, 1},
        {"palette JPEG data", palette_jpeg, &jpeg, RST_E_HEADER},
        {"RGB raw", RstHeader(800, 600, 8, 3, rgb), &jpeg, 1},
        {"YCbCr JPEG data", RstHeader(800, 600, 8, 3, ycbcr, RST_ENCODE_JPEG), &jpeg, 1},
        {"RGB JPEG data", RstHeader(800, 600, 8, 3, rgb, RST_ENCODE_JPEG), &jpeg, RST_E_HEADER},
        {"CMYK raw", RstHeader(800, 600, 8, 4, rst_color_type_cmyk()), &jpeg, RST_E_HEADER},
        {"10300 wide", RstHeader(10300, 600, 8, 3, rgb), &jpeg, 1},
        {"10301 wide", RstHeader(10301, 600, 8, 3, rgb), &jpeg, RST_E_HEADER},
        {"32768 high", RstHeader(600, 32768, 8, 3, rgb), &jpeg, RST_E_HEADER},
        {"3 pixels at 100 dpi", RstHeader(3, 600, 8, 3, rgb), &jpeg100, RST_E_HEADER},
        {"4 pixels at 100 dpi", RstHeader(4, 600, 8, 3, rgb), &jpeg100, 1},
        {"200 inches", RstHeader(600, 20000, 8, 3, rgb), &jpeg100, RST_E_HEADER},
        {"rotation 45", RstHeader(800, 600, 8, 3, rgb), &tilted, RST_E_INVALID},
        {"rotation 270", RstHeader(800, 600, 8, 3, rgb), &turned, 1},
        {"resolution 0", RstHeader(800, 600, 8, 3, rgb), &zero, RST_E_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows in a row often expect the same code, as the three from "10301 wide" on do. Without
        // the clearing, a refusal that reported nothing would match the report of the row before.
        reports().clear();
        const bool ok = RstWritePDFFmt::verify_condition(c.header, *c.option);
        EXPECT_EQ(ok, c.status == 1);
        if (c.status != 1) {
            EXPECT_EQ(last(), Report(c.status, "RstWritePDFFmt::verify_condition()"));
        }
    }
}

// A manager from RstWritePDFManager::create() is no signing manager, and both page writers must
// answer null for it and report RST_E_INVALID under their own names.
TEST_F(PdfFmtChecks, WritersNeedTheSigningManager) {
    MemoryOutputStorage storage;
    RstWritePDFManager* plain = RstWritePDFManager::create(&storage, nullptr, false);
    ASSERT_NE(plain, nullptr);
    pdf_test::Page page = pdf_test::gray_page(200, 100);
    RstRoot* reader = page.reader();
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    EXPECT_EQ(RstWritePDFFmt::create(reader, plain, &jpeg), nullptr);
    EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFFmt::create()"));
    // The refused create() made no writer to take the reader over, so the test ends it itself.
    reader->end();

    const RstWritePDFKuqOption kuq(200, false, 0);
    EXPECT_EQ(RstWritePDFMRCFmt::create(nullptr, plain, &kuq), nullptr);
    EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFMRCFmt::create()"));
    // The canvas is a real one this time, which leaves the plain manager as the ground for the
    // refusal.
    EXPECT_EQ(RstWritePDFMRCFmt::create(
                  RstMRCCanvas::create(
                      100, 100, RstMRCCanvas::ConstantColor({255}, rst_color_type_gray(), 8)),
                  plain, &kuq),
              nullptr);
    EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFMRCFmt::create()"));
    RstWriteMultiPageManager::release(plain);

    // These options need no page and no manager: verify_condition() looks at the option alone. A
    // quarter turn passes, while 45 degrees and a resolution of 0 are refused.
    struct Case {
        const char* name;
        RstWritePDFKuqOption option;
        bool ok;
    } cases[] = {
        {"rotation 90", RstWritePDFKuqOption(200, false, 90), true},
        {"rotation 45", RstWritePDFKuqOption(200, false, 45), false},
        {"resolution 0", RstWritePDFKuqOption(0, false, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports().clear();
        EXPECT_EQ(RstWritePDFMRCFmt::verify_condition(c.option), c.ok);
        if (!c.ok) {
            EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFMRCFmt::verify_condition()"));
        }
    }
}

// Each call leaves out one of the two arguments and gives the other. The information is required
// here, unlike in RstWritePDFManager::create(), which the test above calls with null.
TEST_F(PdfFmtChecks, ManagerRefusals) {
    RstPDFInfo info;
    EXPECT_EQ(RstWritePDFFmtManager::create(nullptr, &info), nullptr);
    EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFFmtManager::create()"));
    MemoryOutputStorage storage;
    EXPECT_EQ(RstWritePDFFmtManager::create(&storage, nullptr), nullptr);
    EXPECT_EQ(last(), Report(RST_E_INVALID, "RstWritePDFFmtManager::create()"));
}

// A program that does not link the signing path has no signer: a document
// that asks for a signature is refused at each entry point, never written
// unsigned.
TEST_F(PdfFmtChecks, WithoutTheSigningPathASignedDocumentIsRefused) {
    // The signer is shared by the whole program, so it is kept here to be put back at the end. The
    // assertion comes before the signer is taken away, so stopping at it changes nothing for other
    // tests.
    const RstPDFSigner* installed = rst_pdf_signer("installed");
    ASSERT_NE(installed, nullptr) << "this program links the signing path";
    rst_set_pdf_signer(nullptr);
    // A default-made signature option is enough: the information asks for a signature by being
    // given one.
    RstWritePDFSigOption sig;
    const RstPDFInfo info(&sig);
    MemoryOutputStorage storage;
    EXPECT_EQ(RstWritePDFManager::create(&storage, &info, false), nullptr);
    EXPECT_EQ(last(), Report(RST_E_UNSUPPORTED, "RstWritePDFManager::create()"));
    // The refusal has to come before the first byte goes out, so the storage is still empty.
    EXPECT_EQ(storage.size(), 0);
    // The page writers, over a manager whose information asks for one.
    struct SignedInfoManager : RstWritePDFManager {
        // create() has just refused this information, so the manager is built through its
        // constructor instead. That lets the calls below reach the page writers' own refusal.
        SignedInfoManager(OutputStorage* s, const RstPDFInfo* i) : RstWritePDFManager(s, i) {}
    } manager(&storage, &info);
    pdf_test::Page page = pdf_test::gray_page(200, 100);
    RstRoot* reader = page.reader();
    const RstWritePDFOption jpeg(4, 100, false, 75, 0, 0);
    EXPECT_EQ(RstWritePDF::create(reader, &manager, &jpeg), nullptr);
    EXPECT_EQ(last(), Report(RST_E_UNSUPPORTED, "RstWritePDF::create()"));
    reader->end();
    const RstWritePDFKuqOption kuq(200, false, 0);
    EXPECT_EQ(RstWritePDFMRC::create(
                  RstMRCCanvas::create(
                      100, 100, RstMRCCanvas::ConstantColor({255}, rst_color_type_gray(), 8)),
                  &manager, nullptr, &kuq),
              nullptr);
    EXPECT_EQ(last(), Report(RST_E_UNSUPPORTED, "RstWritePDFMRC::create"));
    // The checks since the signer was taken away are all EXPECTs, which do not leave the function
    // on failure. An ASSERT among them could skip this line and leave later tests without a
    // signer.
    rst_set_pdf_signer(installed);
}

// Both functions are static and map a number to a status, so no fixture is needed. Success is 1,
// not 0: certificate result 0 gives 1, while an unlisted result such as 99 gives 0.
TEST(PdfFmtStatus, CertificateResultsAndConverterResults) {
    struct Case {
        int32_t result;
        int status;
    } certificates[] = {{0, 1},    {1, 0},     {2, -2},    {3, -1}, {4, -400},
                        {6, -402}, {10, -406}, {13, -409}, {14, 0}, {99, 0}};
    for (const Case& c : certificates) {
        EXPECT_EQ(RstWritePDFFmtManager::verify_status(c.result), c.status) << c.result;
    }
    // Results 2 and 16 count as success too, so a result other than 0 is not by itself a failure.
    // The last row shows that the low byte does not decide alone: 0x10008110 ends like 0x10001010,
    // yet gives 0 and not -11.
    struct Converter {
        uint32_t result;
        int status;
    } converter[] = {{0, 1},
                     {2, 1},
                     {16, 1},
                     {0x10002001, -1},
                     {0x10001002, -2},
                     {0x10001040, -3},
                     {0x10001001, -5},
                     {0x10001004, -5},
                     {0x10001008, -5},
                     {0x10001080, -5},
                     {0x10001010, -11},
                     {0x10001020, -15},
                     {0x10001100, -17},
                     {0x10008110, 0}};
    for (const Converter& c : converter) {
        // std::hex makes a failure print the result in the notation of the table.
        EXPECT_EQ(RstWritePDFFmtManager::status_of(c.result), c.status) << std::hex << c.result;
    }
}

} // namespace
