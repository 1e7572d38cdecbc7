// The document's bytes under a German LC_NUMERIC, whose decimal separator is
// a comma. localedef makes the locale where none is installed.
#include <gtest/gtest.h>

#include <string>

#include "imaging/pdf/pdf_text.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "tests/support/scoped_locale.h"

namespace {

TEST(PdfLocale, NumbersIgnoreAGermanLcNumeric) {
    std::string in_c = pdf_test::golden_document();
    std::string mrc_in_c = pdf_test::golden_mrc_document();
    kv::test::GermanNumbers german;
    REQUIRE_LOCALE(german);
    RstPDFText t;
    t.fixed(595.2, 5, 2).add(' ').fixed(0.8249, 0, 6);
    EXPECT_EQ(t.str(), "595.20 0.824900");
    EXPECT_EQ(pdf_test::golden_document(), in_c) << "every byte as in the C locale";
    EXPECT_EQ(pdf_test::golden_mrc_document(), mrc_in_c) << "mixed-raster contents too";
}

} // namespace
