// A button press under Debian's own scanbd, in the foreground over SANE's
// test backend. scanbd runs with a SANE folder of its own, as its service
// file gives it one, and starts the action script with nothing of its own
// environment; the script, configured for that folder as an installer
// configures it, must reach the scanner through it. The folder's test.conf
// has a picture of its own, so the saved page tells which folder it came
// from. scanbd's package is unpacked rather than installed (its install
// starts the daemon); a preload makes one of the test backend's options read
// as a pressed and then released button.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "pushscan_support.h"
#include "tests/support/background_process.h"
#include "tests/support/debian_package.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/sane_peer_env.h"
#include "tests/support/scanimage_page.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::e2e::PushScanSandbox;

namespace {

// The test.conf lines of scanbd's folder beside SANE's defaults.
constexpr const char* kScanbdsPicture = "test-picture \"Grid\"";

void WriteTestBackendFolder(const std::string& dir, const std::string& picture) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    kv::test::write_text(dir + "/dll.conf", "test\n");
    kv::test::write_text(dir + "/test.conf",
                         "number_of_devices 1\ngeometry_max 400.0\n" + picture + "\n");
}

TEST(PushScanScanbdE2E, PressUnderDebiansScanbdScansThroughScanbdsSaneFolder) {
    REQUIRE_TOOLS("/usr/bin/scanimage", "apt-get", "dpkg-deb");
    if (!kv::test::have_python_modules({"PIL", "numpy"}))
        GTEST_SKIP() << "Pillow and numpy are not installed (scripts/setup.sh installs them)";
    std::string why;
    const std::string scanbd_package =
        kv::test::unpacked_debian_package("scanbd", KV_DEBIAN_PACKAGE_CACHE, &why);
    if (scanbd_package.empty())
        GTEST_SKIP() << "Debian's scanbd cannot be fetched here: " << why;
    const std::string scanbd = scanbd_package + "/usr/sbin/scanbd";
    ASSERT_TRUE(fs::exists(scanbd)) << scanbd;

    PushScanSandbox box;
    // The scanning user: this test's, with the sandbox as its home, where
    // the key store lies when nothing names another (scanbd passes on no
    // KV_REGISTRY_DIR).
    box.WriteSettings(0, 1, 75, kv::e2e::kPaperA5, box.scans()); // glass, gray, 75 dpi, A5
    fs::create_directories(box.dir() + "/.config/kelovekar");
    fs::copy_file(box.dir() + "/registry/user.reg", box.dir() + "/.config/kelovekar/user.reg");
    const std::string sane = KV_SCANBD_TEST_SANE_DIR;
    WriteTestBackendFolder(sane, kScanbdsPicture);

    const struct passwd* pw = ::getpwuid(::geteuid());
    const struct group* gr = ::getgrgid(::getegid());
    ASSERT_TRUE(pw && gr);
    const std::string conf = box.dir() + "/scanbd.conf";
    std::ofstream(conf) << "global {\n"
                        << "  debug = true\n"
                        << "  debug-level = 7\n"
                        << "  user = \"" << pw->pw_name << "\"\n"
                        << "  group = \"" << gr->gr_name << "\"\n"
                        << "  saned = \"/usr/sbin/saned\"\n"
                        << "  scriptdir = \"" << box.dir() << "\"\n"
                        << "  timeout = 100\n"
                        << "  pidfile = \"" << box.dir() << "/scanbd.pid\"\n"
                        << "  environment {\n"
                        << "    device = \"SCANBD_DEVICE\"\n"
                        << "    action = \"SCANBD_ACTION\"\n"
                        << "  }\n"
                        << "  action bmp {\n"
                        << "    filter = \"^hand-scanner$\"\n"
                        << "    numerical-trigger {\n"
                        << "      from-value = 1\n"
                        << "      to-value = 0\n"
                        << "    }\n"
                        << "    desc = \"Scan to BMP\"\n"
                        << "    script = \"" << KV_SCANBD_TEST_SCRIPT << "\"\n"
                        << "  }\n"
                        << "}\n";

    // scanbd as its service starts it, with its SANE folder; the script
    // finds the dispatcher on scanbd's PATH (scanbd cuts its variables at
    // 255 characters, so PATH stays short).
    const std::string log = box.dir() + "/scanbd.log";
    std::string preload;
    for (const auto& [name, value] : kv::test::sane_peer_env())
        if (name == "LD_PRELOAD")
            preload = value + ":";
    preload += kv::test::pressed_button_preload();
    const std::string path = fs::path(box.dispatcher()).parent_path().string() + ":/usr/bin:/bin";
    ASSERT_LT(path.size(), 200u) << "scanbd would cut PATH short";
    {
        kv::test::BackgroundProcess daemon({scanbd, "-f", "-c", conf},
                                           {{"SANE_CONFIG_DIR", sane},
                                            {"HOME", box.dir()},
                                            {"PATH", path},
                                            {"LD_PRELOAD", preload},
                                            {"KV_PRESSED_BUTTON_OPTION", "hand-scanner"},
                                            {"ASAN_OPTIONS", "detect_leaks=0"}},
                                           log, log);
        ASSERT_TRUE(daemon.started());
        // The press has ended when scanbd reports its script's end; the
        // deadline only ends a hang.
        const std::regex ended("child .* (exited with status|signaled with signal): ([0-9]+)");
        std::smatch m;
        std::string said;
        for (auto deadline = std::chrono::steady_clock::now() + 180s;
             std::chrono::steady_clock::now() < deadline && daemon.running();) {
            said = kv::test::read_text(log);
            if (std::regex_search(said, m, ended))
                break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(m.empty()) << "scanbd ran no script to its end:\n" << said;
        EXPECT_EQ(m[1].str() + " " + m[2].str(), "exited with status 2")
            << "the push-scan program handled the event\n"
            << said;
        EXPECT_NE(said.find("SCANBD_ACTION=bmp"), std::string::npos) << said;
    }

    // One page, the one scanbd's folder gives.
    const std::vector<std::string> saved = box.SavedFiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].substr(12), "-001.bmp");
    const std::string scanbds_page = box.dir() + "/scanbds.pnm";
    kv::test::ToolResult r =
        kv::test::run_scanimage(kv::e2e::A5Page(sane, "Flatbed", "Gray", 75), scanbds_page);
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_EQ(kv::test::pillow_psnr(box.scans() + "/" + saved[0], scanbds_page), 99)
        << "the page is scanbd's test.conf's";
    // Which another folder's test scanner would not have given.
    const std::string other = box.dir() + "/other-sane";
    WriteTestBackendFolder(other, "");
    const std::string others_page = box.dir() + "/other.pnm";
    r = kv::test::run_scanimage(kv::e2e::A5Page(other, "Flatbed", "Gray", 75), others_page);
    ASSERT_TRUE(r.ok()) << r.err;
    EXPECT_LT(kv::test::pillow_psnr(scanbds_page, others_page), 99);
}

} // namespace
