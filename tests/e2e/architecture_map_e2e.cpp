// docs/ARCHITECTURE.md against the tree it maps: every CMake target its
// product table names is a target of this configuration, every file it says
// is installed is there after `cmake --install` of this build tree and every
// installed file is in some row, and every folder and file of the checkout it
// names exists. A map that has drifted from the build sends a reader to code
// that is not there, or hides what a package ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_tree_install.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string map_text() {
    return kv::test::read_text(std::string(KV_SOURCE_DIR) + "/docs/ARCHITECTURE.md");
}

// The texts between backticks of a line.
std::vector<std::string> code_spans(const std::string& text) {
    std::vector<std::string> spans;
    for (size_t at = text.find('`'); at != std::string::npos;) {
        const size_t end = text.find('`', at + 1);
        if (end == std::string::npos)
            break;
        spans.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('`', end + 1);
    }
    return spans;
}

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::string cell;
    std::istringstream in(row);
    std::getline(in, cell, '|'); // before the first bar
    while (std::getline(in, cell, '|'))
        out.push_back(cell);
    if (!out.empty() && out.back().find_first_not_of(" \t") == std::string::npos)
        out.pop_back();
    return out;
}

struct ProductRow {
    std::string product;
    std::vector<std::string> targets;
    std::vector<std::string> installed;
};

// The rows of the table of products: its "CMake targets" and "installed"
// columns.
std::vector<ProductRow> product_rows() {
    std::istringstream in(map_text());
    std::vector<ProductRow> rows;
    int targets_at = -1, installed_at = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("|", 0) != 0) {
            if (targets_at >= 0 && !rows.empty())
                break; // the table has ended
            continue;
        }
        const std::vector<std::string> c = cells(line);
        if (targets_at < 0) {
            for (size_t i = 0; i < c.size(); ++i) {
                if (c[i].find("CMake targets") != std::string::npos)
                    targets_at = int(i);
                if (c[i].find("installed") != std::string::npos)
                    installed_at = int(i);
            }
            continue;
        }
        if (line.rfind("|---", 0) == 0 || int(c.size()) <= std::max(targets_at, installed_at))
            continue;
        // An installed file is named by its path; other names in the cell
        // (an install component) are not files.
        std::vector<std::string> installed = code_spans(c[size_t(installed_at)]);
        std::erase_if(installed,
                      [](const std::string& s) { return s.find('/') == std::string::npos; });
        rows.push_back({c[0], code_spans(c[size_t(targets_at)]), installed});
    }
    return rows;
}

std::set<std::string> configured_targets() {
    std::istringstream in(kv::test::read_text(std::string(KV_BINARY_DIR) + "/kv_targets.txt"));
    std::set<std::string> targets;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            targets.insert(line);
    return targets;
}

// A name with a <placeholder> stands for every name the placeholder's
// letters can fill (`rst_<folder>`).
std::regex name_pattern(const std::string& name) {
    std::string re;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') {
            i = name.find('>', i);
            re += "[a-z0-9_]+";
            continue;
        }
        if (std::string(".+*?()[]{}^$|\\").find(name[i]) != std::string::npos)
            re += '\\';
        re += name[i];
    }
    return std::regex(re);
}

} // namespace

TEST(ArchitectureMapE2E, EveryProductRowNamesTargetsOfThisBuild) {
    const std::vector<ProductRow> rows = product_rows();
    ASSERT_GE(rows.size(), 10u) << "the map's product table";
    const std::set<std::string> targets = configured_targets();
    ASSERT_FALSE(targets.empty()) << KV_BINARY_DIR << "/kv_targets.txt";
    for (const ProductRow& row : rows) {
        SCOPED_TRACE(row.product);
        EXPECT_FALSE(row.targets.empty()) << "a row without targets";
        for (const std::string& name : row.targets) {
            const std::regex pattern = name_pattern(name);
            const bool found =
                std::any_of(targets.begin(), targets.end(),
                            [&](const std::string& t) { return std::regex_match(t, pattern); });
            EXPECT_TRUE(found) << "`" << name << "` is no target of this configuration";
        }
    }
}

TEST(ArchitectureMapE2E, TheInstalledFilesAreTheOnesTheRowsName) {
    const std::vector<ProductRow> rows = product_rows();
    ASSERT_GE(rows.size(), 10u) << "the map's product table";
    kv::test::TempDir dir("kv-map");
    const std::string prefix = dir.file("prefix");
    kv::test::ToolOptions options;
    // The install registers the sharing server in the machine's store: the
    // test's own.
    options.env = {{"KV_REGISTRY_DIR", dir.file("registry")}};
    const kv::test::ToolResult install =
        kv::test::install_build_tree(KV_BINARY_DIR, prefix, options);
    ASSERT_TRUE(install.ok()) << install.out << install.err;

    // What each row says it installs, a file or (ending in /) a folder.
    std::vector<std::string> named;
    for (const ProductRow& row : rows) {
        SCOPED_TRACE(row.product);
        for (const std::string& path : row.installed) {
            const fs::path at = fs::path(prefix) / path;
            if (path.back() == '/')
                EXPECT_TRUE(fs::is_directory(at)) << "`" << path << "` is no installed folder";
            else
                EXPECT_TRUE(fs::exists(at)) << "`" << path << "` is not installed";
            named.push_back(path);
        }
    }
    // Every installed file belongs to a row: it is named, or lies in a
    // named folder.
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        if (entry.is_directory())
            continue;
        const std::string path = entry.path().lexically_relative(prefix).string();
        const bool in_a_row = std::any_of(named.begin(), named.end(), [&](const std::string& n) {
            return n == path || (n.back() == '/' && path.rfind(n, 0) == 0);
        });
        EXPECT_TRUE(in_a_row) << "`" << path << "` is installed but in no row of the map";
    }
}

TEST(ArchitectureMapE2E, TheFoldersAndFilesItNamesAreInTheCheckout) {
    const std::string text = map_text();
    // The checkout's top-level folders: a span that starts with one of them
    // is a path of the checkout.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(KV_SOURCE_DIR))
        if (entry.is_directory() && entry.path().filename().string()[0] != '.')
            top.insert(entry.path().filename().string());
    int checked = 0;
    for (const std::string& span : code_spans(text)) {
        const size_t slash = span.find('/');
        if (slash == std::string::npos || !top.count(span.substr(0, slash)) ||
            span.find_first_of("<>*$ ") != std::string::npos || span.rfind("build/", 0) == 0 ||
            span.rfind("test-artifacts/", 0) == 0)
            continue;
        EXPECT_TRUE(fs::exists(fs::path(KV_SOURCE_DIR) / span))
            << "`" << span << "` is not in the checkout";
        ++checked;
    }
    EXPECT_GE(checked, 30) << "the map names the checkout's folders";
}
