// A disk that stops taking bytes in the middle of a multi-page document: the
// program reports "Failed to export the file." (4103), and a file is kept only
// when libtiff reads it clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kTiffEvent = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";

TEST(PushScanE2E, ADocumentTheDiskCannotTakeIsReportedAndNeverKeptBroken) {
    REQUIRE_TOOLS("python3");
    PushScanSandbox box;
    std::vector<std::string> script;
    for (int i = 0; i < 3; ++i) {
        script.push_back("page " +
                         box.WriteGrayPage("p" + std::to_string(i) + ".pgm", 400, 400, i));
    }
    script.push_back("pending 2 1 0");
    box.UseScriptedSource(script);
    box.WriteSettings(1, 1, 100, 3, box.scans()); // feeder, gray, 100 dpi, Letter
    // Files may grow to 200 KiB: the first 160 KB page fits, the second does
    // not.
    RunResult r = box.PressWithFileSizeLimit(kTiffEvent, 204800);
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    std::vector<int> shown = box.Messages();
    EXPECT_NE(std::find(shown.begin(), shown.end(), 4103), shown.end()) << r.stderr_text;
    std::vector<std::string> saved = box.SavedFiles();
    ASSERT_LE(saved.size(), 1u);
    if (!saved.empty() && kv::test::have_tool("tiffinfo")) {
        kv::test::ToolResult info =
            kv::test::run_tool({"tiffinfo", "-D", box.scans() + "/" + saved[0]});
        EXPECT_EQ(info.exit_code, 0) << info.err;
        EXPECT_EQ(info.err, "");
    }
}

} // namespace
