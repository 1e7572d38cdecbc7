// Whole documents of coded pages judged by qpdf, poppler and MuPDF.
#include <gtest/gtest.h>

#include <regex>

#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace fmtlib_test;

namespace {

class Documents : public ::testing::Test {
protected:
    kv::test::TempDir dir_{"kvfmtlib"};
    kv::test::TempDir work_{"kvfmtwork"};
};

TEST_F(Documents, OneJpegPage) {
    REQUIRE_TOOLS("qpdf", "cjpeg");
    const auto jpeg = cjpeg_bytes(dir_.path(), 400, 300, 3);
    FileParams params;
    Result r = make_pdf({jpeg_page(jpeg, 400, 300, 3)}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string path = write_file(dir_.path(), "one.pdf", r.pdf);
    EXPECT_EQ(kv::test::pdf_qpdf_check(path), "");
}

} // namespace
