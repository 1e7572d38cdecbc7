/*
 * Checks what OpenWithDesktop hands to xdg-open and what it reports back. The fixture puts its own
 * folder first in PATH, where FakeTool writes a script that records its arguments and exits with a
 * chosen code; Args reads the record. When told to wait, the call reports failure for a nonzero
 * exit code; otherwise the record may come after the return.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/ui/shell_open.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// A stand-in xdg-open first in PATH that records its arguments.
class ShellOpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-open");
        dir_ = temp_->path();
        const char* path = getenv("PATH");
        env_.set("PATH", dir_ + ":" + (path ? path : ""));
    }
    void FakeTool(int exit_code) {
        std::string tool = dir_ + "/xdg-open";
        // The record is written under another name and then moved into place, so a test polling
        // for args never reads half of it.
        std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                            << dir_ << "/args.tmp'\nmv '" << dir_ << "/args.tmp' '" << dir_
                            << "/args'\nexit " << exit_code << "\n";
        chmod(tool.c_str(), 0755);
    }
    std::string Args() {
        std::ifstream in(dir_ + "/args");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::string dir_;
};

TEST_F(ShellOpenTest, ArgumentsPassUnchangedWithoutAShell) {
    FakeTool(0);
    struct Case {
        const char* path;
        const char* seen;
    } cases[] = {
        {"/home/u/Scans/1215043012-001.pdf", "/home/u/Scans/1215043012-001.pdf\n"},
        {"/tmp/a b; touch x $(id) `id`.jpg", "/tmp/a b; touch x $(id) `id`.jpg\n"},
        {"-n.tif", "./-n.tif\n"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(kv::ui::OpenWithDesktop(c.path, true)) << c.path;
        EXPECT_EQ(Args(), c.seen);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/x"));

    // The record of the last case must go, or the loop below would end at once on old arguments.
    std::filesystem::remove(dir_ + "/args");
    EXPECT_TRUE(kv::ui::OpenWithDesktop("/no/wait.bmp", false));
    // Waits at most about five seconds, 500 times 10 ms.
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_ + "/args"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Args(), "/no/wait.bmp\n");
}

TEST_F(ShellOpenTest, FailuresAreReported) {
    FakeTool(4);
    EXPECT_FALSE(kv::ui::OpenWithDesktop("/x.pdf", true));
    EXPECT_FALSE(kv::ui::OpenWithDesktop("", true));
    // With the system folders out of PATH and the script removed, no xdg-open can be found, not
    // even an installed one.
    env_.set("PATH", dir_);
    std::filesystem::remove(dir_ + "/xdg-open");
    EXPECT_FALSE(kv::ui::OpenWithDesktop("/x.pdf", true));
}

} // namespace
