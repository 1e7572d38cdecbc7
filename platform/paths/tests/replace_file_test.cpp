#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/paths/replace_file.h"
#include "platform/winerror/winerror.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::paths::ReplacementFile;

size_t Entries(const std::string& dir) {
    size_t n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
    return n;
}

mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacementFile, ReplacesOnlyWhenCommitted) {
    kv::test::TempDir dir;
    const std::string target = dir.file("kept.dat");
    kv::test::write_text(target, "old");
    chmod(target.c_str(), 0640);
    {
        ReplacementFile f(target);
        f.Write("new, unfinished", 15);
        EXPECT_EQ(Entries(dir.path()), 2u);
    } // abandoned
    EXPECT_EQ(kv::test::read_text(target), "old");
    EXPECT_EQ(Entries(dir.path()), 1u);
    {
        ReplacementFile f(target);
        f.Write("new", 3);
        f.Commit();
        const int fd = f.ReleaseFd();
        EXPECT_GE(fd, 0);
        close(fd);
    }
    EXPECT_EQ(kv::test::read_text(target), "new");
    EXPECT_EQ(Mode(target), 0640u) << "the target's permissions stay";
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(ReplacementFile, PrivateFilesAre0600AndLinksStay) {
    kv::test::TempDir dir;
    const std::string real = dir.file("real.dat"), link = dir.file("link.dat");
    kv::test::write_text(real, "old");
    chmod(real.c_str(), 0644);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ReplacementFile f(link, ReplacementFile::Mode::private_0600);
    f.Write("secret", 6);
    f.Commit();
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(kv::test::read_text(real), "secret");
    EXPECT_EQ(Mode(real), 0600u);
}

TEST(ReplacementFile, AMissingFolderIsAWindowsError) {
    try {
        ReplacementFile f("/nonexistent-folder/x.dat");
        FAIL() << "created";
    } catch (const kv::winerror::FileError& e) {
        EXPECT_EQ(e.code(), kv::winerror::ERROR_FILE_NOT_FOUND);
    }
}

} // namespace
