/*
 * Checks where the per-user folders, the temporary folder and the running program's own paths are
 * found. The fixture points HOME at a fresh folder and clears three XDG variables, so the defaults
 * can be compared as fixed paths below dir_. Each test then sets a variable or writes a file and
 * asks again, which means a change of environment has to show in the next call within the same
 * process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/paths/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// HOME and the XDG variables pointed at a private folder for one test.
class PathsTest : public ::testing::Test {
protected:
    // The XDG variables are cleared because values inherited from the session would win over the
    // defaults below HOME.
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-paths");
        dir_ = temp_->path();
        env_.set("HOME", dir_);
        env_.unset("XDG_CONFIG_HOME");
        env_.unset("XDG_DATA_HOME");
        env_.unset("XDG_STATE_HOME");
    }
    void write_user_dirs(const std::string& text) {
        std::filesystem::create_directories(dir_ + "/.config");
        std::ofstream(dir_ + "/.config/user-dirs.dirs") << text;
    }
    // Members are destroyed in reverse order, so env_ goes while the folder HOME was pointed at
    // still exists.
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::string dir_;
};

// The cases share one folder and each rewrites the same user-dirs.dirs, so the null case, which
// means no file, has to come first.
TEST_F(PathsTest, DocumentsFolderFromUserDirs) {
    struct Case {
        const char* file;
        std::string expected;
    } cases[] = {
        {nullptr, "/Documents"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         "/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/srv/docs\"\n", "@/srv/docs"},
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", "/Documents"},
        {"XDG_DOCUMENTS_DIRX=\"/nope\"\n", "/Documents"},
    };
    for (const auto& c : cases) {
        if (c.file)
            write_user_dirs(c.file);
        // A leading @ marks a path expected as written: @/srv/docs stands for /srv/docs, while
        // /Dokumente stands for dir_ + /Dokumente.
        std::string want = c.expected[0] == '@' ? c.expected.substr(1) : dir_ + c.expected;
        EXPECT_EQ(kv::paths::documents_folder(), want) << (c.file ? c.file : "no file");
    }
    // XDG_CONFIG_HOME moves the file.
    std::filesystem::create_directories(dir_ + "/cfg");
    std::ofstream(dir_ + "/cfg/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n";
    // The file below .config still holds the last case, which gives /Documents, so Elsewhere can
    // only come from the new place.
    env_.set("XDG_CONFIG_HOME", dir_ + "/cfg");
    EXPECT_EQ(kv::paths::documents_folder(), dir_ + "/Elsewhere");
}

TEST_F(PathsTest, DataConfigAndTempFolders) {
    EXPECT_EQ(kv::paths::app_data_folder(), dir_ + "/.local/share/kelovekar");
    EXPECT_EQ(kv::paths::config_folder(), dir_ + "/.config/kelovekar");
    env_.set("XDG_DATA_HOME", "/d");
    EXPECT_EQ(kv::paths::app_data_folder(), "/d/kelovekar");
    env_.set("TMPDIR", dir_);
    EXPECT_EQ(kv::paths::temp_folder(), dir_);
    env_.set("TMPDIR", dir_ + "/missing");
    EXPECT_EQ(kv::paths::temp_folder(), "/tmp");

    // Back to a folder that exists, so the private folder is made inside the fixture's own and not
    // in /tmp.
    env_.set("TMPDIR", dir_);
    std::string priv = kv::paths::make_private_temp_folder("kv-test-");
    ASSERT_FALSE(priv.empty());
    EXPECT_EQ(priv.rfind(dir_ + "/kv-test-", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(priv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, ProgramPathIsThisTest) {
    std::string p = kv::paths::program_path();
    EXPECT_EQ(std::filesystem::path(p).filename(), "platform_paths_tests");
    EXPECT_EQ(kv::paths::program_folder(), std::filesystem::path(p).parent_path().string());
}

TEST_F(PathsTest, StateFolderAndPrivateFolders) {
    EXPECT_EQ(kv::paths::state_folder(), dir_ + "/.local/state/kelovekar");
    env_.set("XDG_STATE_HOME", "relative"); // not absolute: ignored
    EXPECT_EQ(kv::paths::state_folder(), dir_ + "/.local/state/kelovekar");

    const std::string deep = dir_ + "/a/b/c";
    ASSERT_TRUE(kv::paths::make_private_folders(deep));
    // Each level made on the way must be 0700, not just the last one.
    for (const std::string& p : {dir_ + "/a", dir_ + "/a/b", deep}) {
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    EXPECT_TRUE(kv::paths::make_private_folders(deep)); // already there
    // A plain file in the middle of the path cannot hold a folder, so the call must report
    // failure.
    std::ofstream(dir_ + "/file") << "x";
    EXPECT_FALSE(kv::paths::make_private_folders(dir_ + "/file/sub"));
}

TEST_F(PathsTest, ModulePathOfThisProgram) {
    // A static variable lies in this program's own image, so its address leads back to the
    // program; a local one would lie on the stack, which belongs to no module.
    static int here = 0;
    EXPECT_EQ(kv::paths::module_path(&here), kv::paths::program_path());
    EXPECT_EQ(kv::paths::module_folder(&here), kv::paths::program_folder());
}

} // namespace
