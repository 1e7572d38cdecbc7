// What the shared helpers guarantee a test that fails half-way, and that the
// tests use them: a variable set for a test is gone when the test stops at a
// failing assertion, and no test changes the environment, makes a scratch
// folder or runs a command in a way that skips them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProbe = "KV_TEST_RULES_PROBE";

// A test body that sets the probe variable, then stops at a failing
// assertion before it reaches its own clean-up.
void raw_set_then_fail() {
    ::setenv(kProbe, "left over", 1);
    ASSERT_TRUE(false) << "stopped half-way";
    ::unsetenv(kProbe);
}

void scoped_set_then_fail() {
    kv::test::ScopedEnv env;
    env.set(kProbe, "left over");
    ASSERT_TRUE(false) << "stopped half-way";
}

TEST(EnvSupport, AFailingAssertionLeavesNoVariableBehind) {
    struct Case {
        const char* how;
        void (*body)();
        bool left_set;
    } cases[] = {
        {"setenv ... unsetenv", raw_set_then_fail, true},
        {"ScopedEnv", scoped_set_then_fail, false},
    };
    for (const Case& c : cases) {
        ::unsetenv(kProbe);
        // EXPECT_FATAL_FAILURE sees no local variable but a static one.
        static void (*body)() = nullptr;
        body = c.body;
        EXPECT_FATAL_FAILURE(body(), "stopped half-way");
        EXPECT_EQ(std::getenv(kProbe) != nullptr, c.left_set) << c.how;
    }
    ::unsetenv(kProbe);
}

// The source files of tests and benchmarks below the source tree: every file
// in a tests/, fuzz/ or bench/ folder.
std::vector<fs::path> test_sources() {
    std::vector<fs::path> files;
    const fs::path top = KV_SOURCE_DIR;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.front() == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) {
            continue;
        }
        const std::string rel = fs::relative(it->path(), top).generic_string();
        if (std::regex_search(rel, std::regex("(^|/)(tests|fuzz|bench)/"))) {
            files.push_back(rel);
        }
    }
    return files;
}

TEST(TestSources, UseTheSharedHelpers) {
    struct Rule {
        const char* what;
        std::vector<std::string> names; // a line without any of them is not searched
        std::regex call;
        std::regex exempt; // paths (from the top of the tree) the rule does not cover
    } rules[] = {
        // The fuzz targets set their environment for the whole run, on purpose.
        {"change the environment only through kv::test::ScopedEnv",
         {"setenv", "putenv", "clearenv"},
         std::regex(R"(\b(setenv|unsetenv|putenv|clearenv)\s*\()"),
         std::regex(R"(^tests/support/(scoped_env\.cpp|tests/)|/fuzz/)")},
        {"make scratch folders only through kv::test::TempDir",
         {"mkdtemp", "mkstemp", "tmpnam", "tempnam"},
         std::regex(R"(\b(mkdtemp|mkstemp|tmpnam|tempnam)\s*\()"),
         std::regex(R"(^tests/support/(temp_dir\.cpp|tests/))")},
        {"run programs only through kv::test::run_tool (an argument vector, no shell)",
         {"system", "popen"},
         std::regex(R"((^|[=(,!;{]|return)\s*(std::|::)?(system|popen)\s*\()"),
         std::regex(R"(^$)")},
    };
    const std::vector<fs::path> files = test_sources();
    ASSERT_GT(files.size(), 100u) << "the walk found too few test sources: " << KV_SOURCE_DIR;
    for (const Rule& rule : rules) {
        std::string offenders;
        for (const fs::path& rel : files) {
            if (std::regex_search(rel.generic_string(), rule.exempt)) {
                continue;
            }
            std::ifstream in(fs::path(KV_SOURCE_DIR) / rel);
            int number = 0;
            for (std::string line; std::getline(in, line);) {
                ++number;
                const std::string code = line.substr(0, line.find("//"));
                bool named = false;
                for (const std::string& n : rule.names) {
                    named = named || code.find(n) != std::string::npos;
                }
                if (named && std::regex_search(code, rule.call)) {
                    offenders +=
                        "\n  " + rel.generic_string() + ":" + std::to_string(number) + ": " + line;
                }
            }
        }
        EXPECT_TRUE(offenders.empty()) << "tests " << rule.what << ":" << offenders;
    }
}

} // namespace
