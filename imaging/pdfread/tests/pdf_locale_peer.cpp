// Reals read the same under a German LC_NUMERIC, whose decimal separator is
// a comma: the reader never asks the locale.
#include <gtest/gtest.h>

#include "imaging/pdfread/pdf_imt_nodes.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"
#include "tests/support/scoped_locale.h"

using namespace pdfread_test;

namespace {

TEST(PdfReadLocale, RealsIgnoreAGermanLcNumeric) {
    // Reals stand both in the content stream and in the MediaBox, in the odd forms -.25 and 1.-5
    // too, so both places are read under each locale.
    const std::string pdf = one_page_pdf(
        "q 306.5 0 0 -.25 1.-5 0.75 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
        {stream_body("/Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                     "/ColorSpace /DeviceGray",
                     std::string(4, '\0'))},
        "/MediaBox [0.5 0 612.25 792.75]");
    const PageRun in_c = run_bytes(pdf);
    ASSERT_EQ(in_c.first_failure(), 0);
    // The first run has to come before this line to serve as the reference.
    kv::test::GermanNumbers german;
    REQUIRE_LOCALE(german);
    const PageRun in_german = run_bytes(pdf);
    ASSERT_EQ(in_german.first_failure(), 0);
    EXPECT_EQ(in_german.header, in_c.header);
    ASSERT_EQ(in_german.objects.size(), 1u);
    EXPECT_EQ(in_german.objects[0], in_c.objects[0]);
    // Equal runs could share one error, so the value itself is checked: 306.5 gives about 2554.17,
    // while a number cut at the point would give 2550.
    EXPECT_EQ(as_float(in_c.objects[0][IMT_CTM_A]), 306.5f * 8.333333f);
}

} // namespace
