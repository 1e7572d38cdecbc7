// The document's bytes under a German LC_NUMERIC, whose decimal separator is
// a comma. localedef makes the locale where none is installed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "imaging/pdf/pdf_text.h"
#include "imaging/pdf/tests/mrc_page_support.h"
#include "imaging/pdf/tests/pdf_test_support.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Switches LC_NUMERIC to a German locale for the test's lifetime: an
// installed one, else one built by localedef into a private folder.
class GermanNumbers {
public:
    GermanNumbers() {
        old_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_NUMERIC, name)) {
                active_ = true;
                return;
            }
        }
        if (!kv::test::have_tool("localedef")) {
            return;
        }
        dir_ = std::make_unique<kv::test::TempDir>("kvlocale");
        kv::test::ToolResult r = kv::test::run_tool(
            {"localedef", "-i", "de_DE", "-f", "UTF-8", dir_->file("de_DE.UTF-8")});
        if (!r.ok()) {
            return;
        }
        env_.set("LOCPATH", dir_->path());
        active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~GermanNumbers() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    bool active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
    std::unique_ptr<kv::test::TempDir> dir_;
    kv::test::ScopedEnv env_;
};

TEST(PdfLocale, NumbersIgnoreAGermanLcNumeric) {
    std::string in_c = pdf_test::golden_document();
    std::string mrc_in_c = pdf_test::golden_mrc_document();
    GermanNumbers german;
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
