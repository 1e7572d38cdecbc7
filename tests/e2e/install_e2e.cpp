// The README's real-scanner steps, followed on an installed tree: the key-store
// files are taken from the README as they stand (only the install prefix and
// the scanning user's home are put in for a private folder), SANE's test
// scanner stands in for the device, and scanbd's action script is called as
// scanbd calls it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;
using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;

namespace {

// The indented blocks of the README's real-scanner section, without their
// indentation.
std::vector<std::string> readme_blocks() {
    std::string text = kv::test::read_text(std::string(KV_SOURCE_DIR) + "/README.md");
    size_t from = text.find("## Using it with a real scanner");
    size_t to = text.find("\n## ", from + 1);
    std::istringstream in(text.substr(from, to == std::string::npos ? to : to - from));
    std::vector<std::string> blocks;
    std::string block;
    const std::string indent(7, ' ');
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(indent, 0) == 0) {
            block += line.substr(indent.size()) + "\n";
        } else if (line.empty() && !block.empty()) {
            block += "\n";
        } else if (!block.empty()) {
            blocks.push_back(block);
            block.clear();
        }
    }
    if (!block.empty()) {
        blocks.push_back(block);
    }
    return blocks;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// The block that starts the key store of `root`, trimmed to one final newline.
std::string store_block(const std::vector<std::string>& blocks, const std::string& root) {
    for (const std::string& b : blocks) {
        if (b.rfind("Windows Registry Editor Version 5.00\n", 0) == 0 &&
            b.find("[" + root + "\\") != std::string::npos) {
            return b.substr(0, b.find_last_not_of('\n') + 1) + "\n";
        }
    }
    return "";
}

// Text with its comment lines dropped and every run of white space one blank.
std::string words_of(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.find_first_not_of(" \t") != std::string::npos &&
            line[line.find_first_not_of(" \t")] == '#')
            continue;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            out += (out.empty() ? "" : " ") + w;
    }
    return out;
}

TEST(PushScanE2E, InstalledProgramsFollowTheReadme) {
    if (!kv::test::have_tool("/usr/bin/scanimage")) {
        GTEST_SKIP() << "scanimage (sane-utils) not installed";
    }
    PushScanSandbox box;
    std::string prefix = box.dir() + "/prefix";
    std::string home = box.dir() + "/home";
    kv::test::ToolResult install = kv::test::install_build_tree(KV_BINARY_DIR, prefix);
    ASSERT_TRUE(install.ok()) << install.out << install.err;
    for (const char* part : {"bin/kestrowe", "bin/kv-sti-event", "bin/kv-scanbd-action.sh",
                             "lib/libkvtwaindsm.so", "lib/kelovekar/twain/kvds_sane.so"}) {
        EXPECT_TRUE(fs::exists(prefix + "/" + part)) << part << " is not installed";
    }

    std::vector<std::string> blocks = readme_blocks();
    // The scanbd actions the README shows are the installed ones.
    std::string actions;
    for (const std::string& b : blocks)
        if (b.rfind("action scan {", 0) == 0)
            actions = b;
    EXPECT_EQ(
        words_of(replace_all(actions, "/usr/local", prefix)),
        words_of(kv::test::read_text(prefix + "/share/kelovekar/scanbd/kelovekar-actions.conf")));
    std::string user = store_block(blocks, "HKEY_CURRENT_USER");
    std::string machine = store_block(blocks, "HKEY_LOCAL_MACHINE");
    ASSERT_NE(user, "") << "the README has no complete user key store";
    ASSERT_NE(machine, "") << "the README has no complete machine key store";
    user = replace_all(replace_all(user, "/usr/local", prefix), "/var/lib/saned", home);
    fs::create_directories(home + "/Scans");
    // Both hives in the sandbox's key-store folder (KV_REGISTRY_DIR), the
    // machine's instead of /etc/kelovekar.
    kv::test::write_text(box.dir() + "/registry/user.reg", user);
    box.UseSaneTestScanner({});
    kv::test::write_text(box.dir() + "/registry/machine.reg", machine);

    box.SetEnv("HOME", home);
    box.SetEnv("SCANBD_DEVICE", "test:0");
    box.SetEnv("SCANBD_ACTION", "bmp");
    RunResult r = box.Run({"/bin/sh", prefix + "/bin/kv-scanbd-action.sh"});
    EXPECT_EQ(r.exit_code, 2) << r.stderr_text;
    EXPECT_TRUE(box.Messages().empty()) << r.stderr_text;

    std::vector<std::string> saved;
    for (const auto& e : fs::directory_iterator(home + "/Scans")) {
        saved.push_back(e.path().filename().string());
    }
    ASSERT_EQ(saved.size(), 1u) << r.stderr_text;
    EXPECT_EQ(saved[0].substr(12), "-001.bmp");
    if (kv::test::have_python_modules({"PIL"})) {
        kv::test::PillowPage page = kv::test::pillow_read(home + "/Scans/" + saved[0]);
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_EQ(page.mode, "RGB") << "the README's settings scan colour";
        EXPECT_EQ(page.x_dpi, 300);
    }
}

} // namespace
