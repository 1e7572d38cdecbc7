// The scan-settings writer reports every failed write, so that a store that
// takes the key but not its values never counts as saved.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "common/settings/menu_settings.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

MenuSettings Record(const std::string& folder) {
    MenuSettings r{};
    r.ScanType = 1;
    r.ColorMode = 3;
    r.Resolution = 150;
    r.PaperSize = 1;
    std::strncpy(r.OutputFolder, folder.c_str(), sizeof r.OutputFolder - 1);
    r.OpenApplication = 1;
    return r;
}

TEST(MenuSettingsWrite, FiveNumbersThenTheFolder) {
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    MenuSettings r = Record("/srv/scans");
    ASSERT_TRUE(WriteMenuSettings(r));
    std::string hive = kv::test::read_text(dir.file("user.reg"));
    EXPECT_NE(hive.find("\"Scan type\"=dword:00000001\n\"Color mode\"=dword:00000003\n"
                        "\"Resolution\"=dword:00000096\n\"Paper size\"=dword:00000001\n"
                        "\"Open application\"=dword:00000001\n\"Output folder\"=\"/srv/scans\"\n"),
              std::string::npos)
        << hive;
}

TEST(MenuSettingsWrite, StoreThatStopsTakingBytesIsAFailure) {
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    MenuSettings first = Record("/a");
    ASSERT_TRUE(WriteMenuSettings(first));
    const std::string before = kv::test::read_text(dir.file("user.reg"));
    // A child whose files may not grow past the store's present size: the key
    // opens, the longer folder value cannot be written.
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{before.size(), before.size()};
        setrlimit(RLIMIT_FSIZE, &lim);
        MenuSettings r = Record("/a/much/longer/folder/than/before/" + std::string(100, 'x'));
        _exit(WriteMenuSettings(r) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as saved";
    EXPECT_EQ(kv::test::read_text(dir.file("user.reg")), before) << "the store is intact";
}

} // namespace
