// The README's real-scanner steps, followed on an installed tree: its
// commands run as they stand and its key-store file is written as it stands,
// with only the install prefix, the scanning user's home and name, and
// scanbd's SANE folder put in for private ones (and without sudo). SANE's test
// scanner stands in for the device; step 6 calls scanbd's action script as
// scanbd calls it.
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/hive_file.h"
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

// The words of a command block as the shell reads them: lines continued by a
// backslash, words split at blanks, single and double quotes taken away.
std::vector<std::string> shell_words(const std::string& block) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (quote == '\'') {
            if (c == '\'')
                quote = 0;
            else
                word += c;
        } else if (c == '\\' && i + 1 < block.size()) {
            if (block[++i] != '\n') {
                word += block[i];
                in_word = true;
            }
        } else if (quote == '"') {
            if (c == '"')
                quote = 0;
            else
                word += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_word)
                words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word)
        words.push_back(word);
    return words;
}

// The command block of the README that begins with `start`, as an argument
// vector for the test: without sudo (and its -u), with the private folders
// and the test's user in place of the README's (`folders` maps /usr/local to
// the install's prefix).
std::vector<std::string> readme_command(const std::vector<std::string>& blocks,
                                        const std::string& start,
                                        const std::map<std::string, std::string>& folders,
                                        const std::string& user, const std::string& group) {
    for (const std::string& b : blocks) {
        if (b.rfind(start, 0) != 0)
            continue;
        std::vector<std::string> words = shell_words(b);
        std::vector<std::string> argv;
        size_t i = 0;
        if (i < words.size() && words[i] == "sudo") {
            ++i;
            if (i + 1 < words.size() && words[i] == "-u")
                i += 2;
        }
        for (; i < words.size(); ++i) {
            std::string w = words[i];
            for (const auto& [from, to] : folders)
                w = replace_all(w, from, to);
            if (w == "saned" && !argv.empty() && argv.back() == "-o")
                w = user;
            if (w == "saned" && !argv.empty() && argv.back() == "-g")
                w = group;
            argv.push_back(w);
        }
        // A program named without a folder: the installed one first, as
        // the README's PATH (with /usr/local/bin) finds it.
        if (!argv.empty() && argv[0].find('/') == std::string::npos &&
            fs::exists(folders.at("/usr/local") + "/bin/" + argv[0]))
            argv[0] = folders.at("/usr/local") + "/bin/" + argv[0];
        return argv;
    }
    return {};
}

// Every value of a hive's file, by key path and value name.
std::map<std::string, kv::registry::Value> hive_values(const std::string& path,
                                                       const std::string& root) {
    kv::registry::Node tree;
    const kv::registry::ParseResult parsed =
        kv::registry::parse_hive(kv::test::read_text(path), root, tree);
    EXPECT_TRUE(parsed.ok) << path << ":" << parsed.line << ": " << parsed.message;
    std::map<std::string, kv::registry::Value> values;
    std::vector<std::pair<std::string, const kv::registry::Node*>> todo = {{"", &tree}};
    while (!todo.empty()) {
        auto [key, node] = todo.back();
        todo.pop_back();
        for (const kv::registry::NamedValue& v : node->values)
            values[kv::registry::fold_name(key) + " : " + kv::registry::fold_name(v.name)] =
                v.value;
        for (const auto& [name, child] : node->children)
            todo.push_back({key + "\\" + child->name, child.get()});
    }
    return values;
}

TEST(PushScanE2E, InstalledProgramsFollowTheReadme) {
    if (!kv::test::have_tool("/usr/bin/scanimage")) {
        GTEST_SKIP() << "scanimage (sane-utils) not installed";
    }
    PushScanSandbox box;
    std::string prefix = box.dir() + "/prefix";
    std::string home = box.dir() + "/home";
    const std::string store = box.dir() + "/registry";
    // The install writes the machine's store (the folder-sharing server's
    // registration, the Launcher's program paths): the sandbox's here.
    kv::test::ToolOptions in_the_box;
    in_the_box.env = {{"KV_REGISTRY_DIR", store}};
    kv::test::ToolResult install = kv::test::install_build_tree(KV_BINARY_DIR, prefix, in_the_box);
    ASSERT_TRUE(install.ok()) << install.out << install.err;
    for (const char* part :
         {"bin/kestrowe", "bin/kv-sti-event", "bin/kv-scanbd-action.sh", "bin/kv-reg",
          "lib/libkvtwaindsm.so", "lib/kelovekar/twain/kvds_sane.so"}) {
        EXPECT_TRUE(fs::exists(prefix + "/" + part)) << part << " is not installed";
    }
    const auto installed = hive_values(store + "/machine.reg", "HKEY_LOCAL_MACHINE");
    EXPECT_GE(installed.size(), 10u) << "the install wrote the machine's store";

    const struct passwd* pw = ::getpwuid(::getuid());
    const struct group* gr = ::getgrgid(::getgid());
    ASSERT_TRUE(pw && gr);
    const std::map<std::string, std::string> folders = {
        {"/usr/local", prefix}, {"/var/lib/saned", home}, {"/etc/scanbd", box.dir() + "/sane"}};
    std::vector<std::string> blocks = readme_blocks();
    // The scanbd actions the README shows are the installed ones.
    std::string actions;
    for (const std::string& b : blocks)
        if (b.rfind("action scan {", 0) == 0)
            actions = b;
    EXPECT_EQ(
        words_of(replace_all(actions, "/usr/local", prefix)),
        words_of(kv::test::read_text(prefix + "/share/kelovekar/scanbd/kelovekar-actions.conf")));

    // The folders of the scanning user (step 2).
    box.SetEnv("PATH", prefix + "/bin:/usr/bin:/bin");
    std::vector<std::string> folders_step =
        readme_command(blocks, "sudo install -d", folders, pw->pw_name, gr->gr_name);
    ASSERT_FALSE(folders_step.empty()) << "the README has no step that makes the user's folders";
    RunResult r = box.Run(folders_step);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    ASSERT_TRUE(fs::is_directory(home + "/Scans"));

    // The user's store, complete (step 3), in the sandbox's key-store folder.
    std::string user = store_block(blocks, "HKEY_CURRENT_USER");
    ASSERT_NE(user, "") << "the README has no complete user key store";
    user = replace_all(replace_all(user, "/usr/local", prefix), "/var/lib/saned", home);
    kv::test::write_text(store + "/user.reg", user);

    // The device's value added to the machine's store (step 4): everything
    // the install wrote stays.
    const std::string as_installed = kv::test::read_text(store + "/machine.reg");
    box.UseSaneTestScanner({}); // its SANE folder; the machine's store stays the install's
    kv::test::write_text(store + "/machine.reg", as_installed);
    std::vector<std::string> device_step =
        readme_command(blocks, "sudo kv-reg set", folders, pw->pw_name, gr->gr_name);
    ASSERT_FALSE(device_step.empty()) << "the README has no command for the device's value";
    r = box.Run(device_step);
    ASSERT_EQ(r.exit_code, 0) << r.stderr_text;
    auto now = hive_values(store + "/machine.reg", "HKEY_LOCAL_MACHINE");
    for (const auto& [where, value] : installed) {
        auto it = now.find(where);
        EXPECT_TRUE(it != now.end() && it->second == value) << where << " is gone or changed";
    }
    const auto device =
        now.find(kv::registry::fold_name("\\Software\\Kelo Vekar\\TWAIN\\SANE Source : Device"));
    ASSERT_NE(device, now.end());
    EXPECT_EQ(device->second.as_string(), "test:0");
    EXPECT_EQ(now.size(), installed.size() + 1);

    // A press as scanbd makes it, by hand (step 6). The sandbox's SANE folder
    // stands in for scanbd's through SANE_CONFIG_DIR, which the script keeps.
    box.SetEnv("HOME", home);
    std::vector<std::string> press =
        readme_command(blocks, "sudo -u saned env", folders, pw->pw_name, gr->gr_name);
    ASSERT_FALSE(press.empty()) << "the README has no press by hand";
    r = box.Run(press);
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
