// The document's bytes under a German LC_NUMERIC, whose decimal separator is
// a comma. localedef makes the locale where none is installed.
#include <gtest/gtest.h>

#include <cstdio>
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
    if (!german.active()) {
        GTEST_SKIP() << "no German locale installed, and localedef cannot make one";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50") << "the locale is in effect";
    RstPDFText t;
    t.fixed(595.2, 5, 2).add(' ').fixed(0.8249, 0, 6);
    EXPECT_EQ(t.str(), "595.20 0.824900");
    EXPECT_EQ(pdf_test::golden_document(), in_c) << "every byte as in the C locale";
    EXPECT_EQ(pdf_test::golden_mrc_document(), mrc_in_c) << "mixed-raster contents too";
}

} // namespace
