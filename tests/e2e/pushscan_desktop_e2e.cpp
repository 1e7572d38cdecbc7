// Which user interface a button press loads: a button daemon (no display)
// never maps wxWidgets' GUI library or GTK, whose loading takes longer than
// the rest of a short run; on a desktop they come with the desktop module and
// the program's messages are desktop messages. The dynamic loader's own
// report (LD_DEBUG=files) names every library the processes load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/private_display.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";

// True when the loader reports loading a file whose name starts with
// `library` (by its name for a needed library, by its path for a module).
bool Loaded(const RunResult& r, const std::string& library) {
    std::istringstream in(r.stderr_text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("file=");
        if (at == std::string::npos)
            continue;
        std::string file = line.substr(at + 5, line.find_first_of(" \t", at) - at - 5);
        file = file.substr(file.rfind('/') + 1);
        if (file.rfind(library, 0) == 0)
            return true;
    }
    return false;
}

void SetUpPage(PushScanSandbox& box, const std::string& folder) {
    box.UseSaneTestScanner({"test-picture \"Color pattern\""});
    box.WriteSettings(0, 0, 75, 3, folder); // glass, colour, 75 dpi, Letter
    box.SetEnv("LD_DEBUG", "files");
}

TEST(PushScanDesktopE2E, ButtonDaemonSavesItsPageWithoutLoadingAGuiLibrary) {
    PushScanSandbox box;
    SetUpPage(box, box.scans());
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.SavedFiles().size(), 1u);
    EXPECT_TRUE(Loaded(r, "libwx_baseu")) << "the report names no library: LD_DEBUG unread?";
    for (const char* gui : {"libwx_gtk3u_core", "libgtk-3", "libgdk-3", "kvuidesktop"}) {
        EXPECT_FALSE(Loaded(r, gui)) << gui << " loaded without a display";
    }
}

class PushScanOnADesktop : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
    }
    void SetUpDesktop(PushScanSandbox& box, const std::string& folder) {
        SetUpPage(box, folder);
        box.SetEnv("DISPLAY", display_->display());
        // GTK's own allocations are not the program's leaks.
        if (!std::getenv("LSAN_OPTIONS"))
            box.SetEnv("LSAN_OPTIONS",
                       "suppressions=" KV_SOURCE_DIR "/scripts/lsan.supp:print_suppressions=0");
    }
    std::unique_ptr<kv::test::PrivateDisplay> display_;
};

TEST_F(PushScanOnADesktop, PageIsSavedWithTheDesktopModuleLoaded) {
    PushScanSandbox box;
    SetUpDesktop(box, box.scans());
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.SavedFiles().size(), 1u);
    EXPECT_TRUE(Loaded(r, "kvuidesktop"));
    EXPECT_TRUE(Loaded(r, "libgtk-3"));
    EXPECT_TRUE(box.Messages().empty());
}

TEST_F(PushScanOnADesktop, MessagesAreDesktopMessages) {
    // A missing output folder ends the event with its message, which a
    // desktop session also keeps on standard error.
    PushScanSandbox box;
    SetUpDesktop(box, box.dir() + "/nowhere");
    RunResult r = box.Press(kBmp);
    ASSERT_EQ(r.exit_code, 2);
    EXPECT_EQ(box.Messages(), std::vector<int>{4100});
    EXPECT_NE(r.stderr_text.find("kestrowe: message 4100:"), std::string::npos) << r.stderr_text;
    EXPECT_TRUE(Loaded(r, "kvuidesktop"));
}

} // namespace
