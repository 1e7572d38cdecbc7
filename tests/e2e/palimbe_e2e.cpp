// The scan-settings program as a user runs it: its window driven with
// xdotool on the display, the settings it saves used by the next button press.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/pnm.h"
#include "tests/support/private_display.h"
#include "tests/support/run_tool.h"
#include "tests/support/scanimage_page.h"
#include "tests/support/x_desktop.h"

namespace fs = std::filesystem;
using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;
using kv::test::BackgroundProcess;
using kv::test::read_text;
using kv::test::StackingOrder;
using kv::test::Xdo;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTiff = "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}";

// How long a run may take to end: only a hang is that slow, even on a
// machine loaded several times over.
constexpr auto kEnds = 120s;

std::string Palimbe() {
    return std::string(KV_BINARY_DIR) + "/scansettings/palimbe";
}

// Keys one at a time, each sent once the program has handled the one before
// and waits for events again; the first once it waits after showing its
// window, so that its first idle work (the dialog's focus) is done. A list
// that is filled again after a change must not lose the keys meant for the
// next control, and an Esc sent before the dialog took the focus was lost.
void Keys(const BackgroundProcess& program, const std::vector<std::string>& keys) {
    ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(program.pid())) << "the program never waits";
    kv::test::XdoKeys(keys, program.pid());
}

// The settings window of the running program, once it shows.
std::string WaitForWindow() {
    return kv::test::WaitForWindowNamed("^Vantorel$", kEnds);
}

class PalimbeE2E : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys and windows of these tests must meet no other test's.
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
        ASSERT_TRUE(kv::test::have_tool("xdotool")) << "scripts/setup.sh installs xdotool";
    }
    void TearDown() override {
        // The test's programs (its locals) have ended by now.
        display_.reset();
    }
    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::unique_ptr<BackgroundProcess> Start(const PushScanSandbox& box,
                                             const std::string& program = Palimbe()) {
        auto env = box.Env();
        // GTK's own allocations are not the program's leaks.
        if (!std::getenv("LSAN_OPTIONS"))
            env.emplace_back("LSAN_OPTIONS", "suppressions=" KV_SOURCE_DIR
                                             "/scripts/lsan.supp:print_suppressions=0");
        return std::make_unique<BackgroundProcess>(std::vector<std::string>{program}, env,
                                                   box.dir() + "/palimbe.err");
    }
};

TEST_F(PalimbeE2E, SettingsSavedByTheDialogDriveTheNextTiffButtonPress) {
    struct Case {
        const char* what;
        int downs; // from 24-bit colour
        int bits;
    } cases[] = {{"8-bit Grayscale", 1, 8}, {"Black (Line Art)", 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PushScanSandbox box;
        box.UseSaneTestScanner({}, true);
        // The feeder is kept from the store: the scan-source row is hidden.
        box.WriteSettings(1, 0, 300, 0, box.dir());
        const std::string folder = box.dir() + "/new scans";
        fs::create_directories(folder);

        auto palimbe = Start(box);
        std::string window = WaitForWindow();
        ASSERT_FALSE(window.empty()) << read_text(box.dir() + "/palimbe.err");
        Xdo({"windowfocus", "--sync", window});
        // From the image type (focused first): resolution 300 -> 150, paper
        // A4 -> A5, the folder, then back to the image type.
        Keys(*palimbe, {"Tab", "Down", "Down", "Tab", "Down", "Tab", "ctrl+a"});
        Xdo({"type", "--delay", "30", folder});
        std::this_thread::sleep_for(250ms);
        Keys(*palimbe, {"shift+Tab", "shift+Tab", "shift+Tab"});
        Keys(*palimbe, std::vector<std::string>(size_t(c.downs), "Down"));
        Keys(*palimbe, {"Return"});
        ASSERT_EQ(palimbe->wait(kEnds), 1) << read_text(box.dir() + "/palimbe.err");
        EXPECT_TRUE(box.Messages().empty());

        RunResult r = box.Press(kTiff);
        ASSERT_EQ(r.exit_code, 2) << r.stderr_text;
        std::vector<std::string> saved;
        for (const auto& e : fs::directory_iterator(folder))
            saved.push_back(e.path().filename().string());
        ASSERT_EQ(saved.size(), 1u) << r.stderr_text;
        EXPECT_EQ(saved[0].substr(12), "-001.tif");

        // scanimage's A5 page at 150 dpi gives the size.
        kv::test::ScanimagePage a5;
        a5.sane_config_dir = box.dir() + "/sane";
        a5.mode = "Gray";
        a5.dpi = 150;
        a5.width_mm = 148;
        a5.height_mm = 210;
        const std::string pnm = box.dir() + "/a5.pnm";
        ASSERT_TRUE(kv::test::run_scanimage(a5, pnm).ok());
        int width = 0, height = 0, components = 0;
        kv::test::read_pnm(pnm, &width, &height, &components);
        ASSERT_GT(width, 0);

        auto info = kv::test::run_tool({"tiffinfo", folder + "/" + saved[0]});
        ASSERT_TRUE(info.ok()) << info.err;
        const std::string& text = info.out;
        size_t pages = 0;
        for (size_t at = text.find("TIFF Directory"); at != std::string::npos;
             at = text.find("TIFF Directory", at + 1))
            ++pages;
        EXPECT_EQ(pages, 10u) << text;
        std::string size =
            "Image Width: " + std::to_string(width) + " Image Length: " + std::to_string(height);
        EXPECT_NE(text.find(size), std::string::npos) << size << "\n" << text;
        EXPECT_NE(text.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << text;
        EXPECT_EQ(text.find("Bits/Sample: " + std::to_string(c.bits == 8 ? 1 : 8)),
                  std::string::npos);
        EXPECT_NE(text.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << text;
        EXPECT_EQ(text.find("RGB"), std::string::npos) << "gray or bilevel pages only";
    }
}

TEST_F(PalimbeE2E, EscapeEndsWith2AndLeavesTheStore) {
    PushScanSandbox box;
    box.WriteSettings(0, 1, 150, 1, box.dir());
    const std::string before = read_text(box.dir() + "/registry/user.reg");
    auto palimbe = Start(box);
    std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << read_text(box.dir() + "/palimbe.err");
    Xdo({"windowfocus", "--sync", window});
    Keys(*palimbe, {"Down", "Escape"}); // a change, then Esc
    EXPECT_EQ(palimbe->wait(kEnds), 2) << read_text(box.dir() + "/palimbe.err");
    EXPECT_EQ(read_text(box.dir() + "/registry/user.reg"), before);
}

TEST_F(PalimbeE2E, SecondStartEndsAt255AndRaisesTheFirst) {
    PushScanSandbox box;
    box.WriteSettings(0, 0, 300, 0, box.dir());
    auto first = Start(box);
    std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << read_text(box.dir() + "/palimbe.err");
    // Another window over it.
    ASSERT_TRUE(kv::test::have_tool("display")) << "scripts/setup.sh installs imagemagick";
    BackgroundProcess cover(
        {"display", "-geometry", "1280x1024+0+0", "-size", "1280x1024", "xc:gray"});
    const std::string cover_id = kv::test::WaitForWindowNamed("^ImageMagick: ", kEnds);
    ASSERT_FALSE(cover_id.empty()) << "display showed no window";
    auto index = [](const std::vector<std::string>& order, const std::string& id) {
        return std::find(order.begin(), order.end(), id) - order.begin();
    };
    // Stacking lists toplevels; the ids xdotool finds may be their children.
    auto toplevel = [](const std::string& id) {
        auto r = kv::test::run_tool({"xwininfo", "-id", id, "-tree"});
        size_t at = r.out.find("Parent window id: 0x");
        std::string parent = at == std::string::npos
                                 ? ""
                                 : std::to_string(std::stoul(r.out.substr(at + 18), nullptr, 16));
        size_t root = r.out.find("Root window id: 0x");
        std::string root_id =
            root == std::string::npos
                ? ""
                : std::to_string(std::stoul(r.out.substr(root + 16), nullptr, 16));
        return parent == root_id ? id : parent;
    };
    const std::string dialog_top = toplevel(window);
    const std::string cover_top = toplevel(cover_id);
    // The window manager restacks when it gets to it; the deadlines only end
    // a hang.
    auto dialog_above_cover = [&] {
        const auto order = StackingOrder();
        return index(order, dialog_top) > index(order, cover_top);
    };
    ASSERT_TRUE(kv::test::WaitUntil([&] { return !dialog_above_cover(); }, 20s))
        << "the cover is not on top";

    RunResult second = box.Run({Palimbe()});
    EXPECT_EQ(second.exit_code, 255) << second.stderr_text;
    EXPECT_TRUE(kv::test::WaitUntil(dialog_above_cover, 20s)) << "the first came to the front";
    EXPECT_TRUE(first->running());
    Xdo({"windowfocus", "--sync", window});
    Keys(*first, {"Escape"});
    EXPECT_EQ(first->wait(kEnds), 2);
}

TEST_F(PalimbeE2E, MissingDialogResourceEndsWith0) {
    PushScanSandbox box;
    box.WriteSettings(0, 0, 300, 0, box.dir());
    fs::create_directories(box.dir() + "/bin");
    fs::copy_file(Palimbe(), box.dir() + "/bin/palimbe");
    auto palimbe = Start(box, box.dir() + "/bin/palimbe");
    EXPECT_EQ(palimbe->wait(kEnds), 0) << read_text(box.dir() + "/palimbe.err");
}

TEST_F(PalimbeE2E, InstalledProgramFindsItsResourceAndHelpBook) {
    PushScanSandbox box;
    box.WriteSettings(0, 0, 300, 0, box.dir());
    const std::string prefix = box.dir() + "/prefix";
    auto install = kv::test::install_build_tree(KV_BINARY_DIR, prefix);
    ASSERT_TRUE(install.ok()) << install.out << install.err;
    for (const char* part : {"bin/palimbe", "share/kelovekar/palimbe/palimbe.xrc",
                             "share/kelovekar/help/WyrandelENU.htb"})
        EXPECT_TRUE(fs::exists(prefix + "/" + part)) << part << " is not installed";
    auto palimbe = Start(box, prefix + "/bin/palimbe");
    std::string window = WaitForWindow();
    ASSERT_FALSE(window.empty()) << read_text(box.dir() + "/palimbe.err");
    Xdo({"windowfocus", "--sync", window});
    Keys(*palimbe, {"Escape"});
    EXPECT_EQ(palimbe->wait(kEnds), 2) << read_text(box.dir() + "/palimbe.err");
}

} // namespace
