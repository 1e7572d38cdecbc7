/*
 * Checks that a kept file is replaced whole or not at all, on a real file system in a fresh
 * temporary folder per case. A writer is created for a target, filled and either committed or left
 * to its destructor; the tests then compare contents, permissions, links and the names in the
 * folder. Hidden names are counted too, because that is where a forgotten temporary file would
 * show. Failures are expected as FileError, with the target or the links untouched.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/paths/replace_file.h"
#include "platform/winerror/winerror.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::paths::ReplacementFile;

// Counts hidden names as well and leaves out just . and .., so a temporary file beside the target
// raises the count by one.
size_t Entries(const std::string& dir) {
    size_t n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    closedir(d);
    return n;
}

// Returns 0 when the file cannot be read by stat, which matches none of the permissions expected
// here. Links are followed.
mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(ReplacementFile, ReplacesOnlyWhenCommitted) {
    kv::test::TempDir dir;
    const std::string target = dir.file("kept.dat");
    kv::test::write_text(target, "old");
    // 0640 differs from the 0600 a temporary file starts with, so finding it after Commit shows
    // that the permissions were carried over.
    chmod(target.c_str(), 0640);
    {
        ReplacementFile f(target);
        f.Write("new, unfinished", 15);
        // The target and the unfinished temporary file; the old contents stay under the target's
        // name until Commit.
        EXPECT_EQ(Entries(dir.path()), 2u);
    } // abandoned
    EXPECT_EQ(kv::test::read_text(target), "old");
    EXPECT_EQ(Entries(dir.path()), 1u);
    {
        ReplacementFile f(target);
        f.Write("new", 3);
        f.Commit();
        // Once released, the descriptor is the caller's to close, and the destructor must leave
        // the committed file in place.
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
    // Wider than 0600 on purpose: private_0600 must narrow the file even though the target was
    // readable by others.
    chmod(real.c_str(), 0644);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    ReplacementFile f(link, ReplacementFile::Mode::private_0600);
    f.Write("secret", 6);
    f.Commit();
    struct stat st;
    // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
    // had taken its place.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(kv::test::read_text(real), "secret");
    EXPECT_EQ(Mode(real), 0600u);
}

// Sorted, because readdir gives names in no set order and the tests compare whole lists.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

using Durability = ReplacementFile::Durability;

// Every way of waiting for the disk replaces the file the name leads to,
// whole, and leaves every link on the way and nothing else beside it.
TEST(ReplacementFile, EveryDurabilityReplacesTheFileBehindItsLinks) {
    // One arrangement of the name t before the write. Function pointers build it anew for each
    // durability, since a commit changes the folder it ran in.
    struct Layout {
        const char* what;
        // Makes the target in dir (the name the writer is given) and returns
        // where the file behind it lies; links lists the names that must
        // stay links.
        std::string (*make)(const kv::test::TempDir& dir);
        std::vector<std::string> links;
        bool had_file;
    } layouts[] = {
        {"a plain file",
         [](const kv::test::TempDir& dir) {
             kv::test::write_text(dir.file("t"), "old");
             return dir.file("t");
         },
         {},
         true},
        {"no file yet", [](const kv::test::TempDir& dir) { return dir.file("t"); }, {}, false},
        {"an absolute link into another folder",
         [](const kv::test::TempDir& dir) {
             mkdir(dir.file("real").c_str(), 0700);
             kv::test::write_text(dir.file("real/store"), "old");
             symlink(dir.file("real/store").c_str(), dir.file("t").c_str());
             return dir.file("real/store");
         },
         {"t"},
         true},
        {"a relative link",
         [](const kv::test::TempDir& dir) {
             mkdir(dir.file("real").c_str(), 0700);
             kv::test::write_text(dir.file("real/store"), "old");
             symlink("real/store", dir.file("t").c_str());
             return dir.file("real/store");
         },
         {"t"},
         true},
        {"a chain of links",
         [](const kv::test::TempDir& dir) {
             mkdir(dir.file("real").c_str(), 0700);
             kv::test::write_text(dir.file("real/store"), "old");
             symlink("store", dir.file("real/hop").c_str());
             symlink("real/hop", dir.file("t").c_str());
             return dir.file("real/store");
         },
         {"t", "real/hop"},
         true},
        {"a link to a file not made yet",
         [](const kv::test::TempDir& dir) {
             mkdir(dir.file("real").c_str(), 0700);
             symlink("real/store", dir.file("t").c_str());
             return dir.file("real/store");
         },
         {"t"},
         false},
    };
    for (Durability durability : {Durability::full, Durability::data, Durability::none}) {
        for (const Layout& l : layouts) {
            SCOPED_TRACE(l.what + std::string(", durability ") +
                         std::to_string(static_cast<int>(durability)));
            kv::test::TempDir dir;
            const std::string real = l.make(dir);
            if (l.had_file)
                chmod(real.c_str(), 0640);
            // Taken after the layout is made and before the writer exists, so a name left over at
            // the end stands out.
            const std::vector<std::string> before = Names(dir.path());
            {
                // 0604 matters just for the layouts without a file. It differs from the 0600 of
                // the temporary file and from 0644, which 0666 gives under a umask of 022, so it
                // shows that new_file_mode was applied as it stands. Where a file existed, its
                // 0640 must win.
                ReplacementFile f(dir.file("t"),
                                  ReplacementFile::Options{ReplacementFile::Mode::like_target,
                                                           mode_t(0604), durability});
                // Compares the last component alone, such as /store, so the check does not depend
                // on how the folder before it is spelled after a relative link.
                EXPECT_EQ(f.target_path().substr(f.target_path().rfind('/')),
                          real.substr(real.rfind('/')));
                f.Write("new", 3);
                f.Commit();
            }
            EXPECT_EQ(kv::test::read_text(dir.file("t")), "new");
            EXPECT_EQ(kv::test::read_text(real), "new");
            EXPECT_EQ(Mode(real), l.had_file ? 0640u : 0604u);
            for (const std::string& link : l.links)
                EXPECT_TRUE(IsLink(dir.file(link))) << link << " is no longer a link";
            std::vector<std::string> after = Names(dir.path());
            // Only a target that was neither a file nor a link adds a name, t. With a dangling
            // link, t was already listed and the new file appears inside real, so the top folder
            // must look the same as before.
            if (!l.had_file && l.links.empty())
                EXPECT_EQ(after, std::vector<std::string>{"t"});
            else
                EXPECT_EQ(after, before) << "something was left beside the target";
            // The temporary file is made beside the real file, so for a linked target it would be
            // left in real, where the listing above does not reach.
            const std::string real_dir = real.substr(0, real.rfind('/'));
            for (const std::string& name : Names(real_dir))
                EXPECT_NE(name[0], '.') << "temporary " << name << " left behind";
        }
    }
}

// A folder under the target's name is never replaced nor moved, however the
// file would have taken its place.
TEST(ReplacementFile, AFolderInTheTargetsPlaceStays) {
    // A plain rename refuses to put a file over a folder, but an exchange of two names would
    // accept one and move the folder away, so Durability::none needs this check as much as the
    // others.
    for (Durability durability : {Durability::full, Durability::data, Durability::none}) {
        SCOPED_TRACE(static_cast<int>(durability));
        kv::test::TempDir dir;
        ASSERT_EQ(mkdir(dir.file("t").c_str(), 0700), 0);
        kv::test::write_text(dir.file("t/inside"), "kept");
        {
            ReplacementFile f(dir.file("t"),
                              ReplacementFile::Options{ReplacementFile::Mode::private_0600,
                                                       std::nullopt, durability});
            f.Write("new", 3);
            EXPECT_THROW(f.Commit(), kv::winerror::FileError);
        }
        // Read after the writer is gone: the failed Commit must leave the folder with its
        // contents, and the destructor must still take the temporary file away.
        EXPECT_EQ(kv::test::read_text(dir.file("t/inside")), "kept");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"t"}) << "the temporary file stayed";
    }
}

// a leads to b and b back to a, so no file can be found to replace. The constructor has to throw,
// and both links must still be there afterwards.
TEST(ReplacementFile, ALoopOfLinksIsAWindowsError) {
    kv::test::TempDir dir;
    ASSERT_EQ(symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(symlink("a", dir.file("b").c_str()), 0);
    try {
        ReplacementFile f(dir.file("a"));
        FAIL() << "created";
    } catch (const kv::winerror::FileError& e) {
        EXPECT_EQ(e.error_number(), ELOOP);
    }
    EXPECT_TRUE(IsLink(dir.file("a")));
    EXPECT_TRUE(IsLink(dir.file("b")));
}

// Only what a writer of that very target leaves (".<name>." and six
// characters) is taken, beside the file its links lead to.
TEST(ReplacementFile, AbandonedTemporariesAndNothingElseAreRemoved) {
    kv::test::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink("real/store", dir.file("t").c_str()), 0);
    // Near misses of the pattern: five and seven characters after .store. instead of six, another
    // file's name, no leading dot, and .store.x.Ab12Cd, which belongs to a target called store.x.
    const std::vector<std::string> kept = {"store",        "store.lock",         ".store.lock",
                                           ".store.Ab12C", ".store.Ab12Cde",     ".other.Ab12Cd",
                                           "store.Ab12Cd", "store.damaged-2024", ".store.x.Ab12Cd"};
    for (const std::string& name : kept)
        kv::test::write_text(dir.file("real/" + name), "x");
    kv::test::write_text(dir.file("real/.store.Ab12Cd"), "abandoned");
    {
        // One the way a writer that dies leaves it.
        ReplacementFile f(dir.file("t"));
        f.Write("half", 4);
        // The nine kept files, the abandoned one written above and the temporary file of f, eleven
        // in all.
        EXPECT_EQ(Names(dir.file("real")).size(), kept.size() + 2);
        // f is still alive and stands in for a writer that died, so its file is taken as well. Its
        // destructor later finds nothing left to remove and must cope with that.
        ReplacementFile::RemoveAbandoned(dir.file("t"));
        std::vector<std::string> want = kept;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Names(dir.file("real")), want);
    }
    EXPECT_TRUE(IsLink(dir.file("t")));
}

// The temporary file is made in the target's folder, so a missing folder already fails in the
// constructor, before anything is written. The number expected is the one for a missing file,
// although it is the folder that is missing.
TEST(ReplacementFile, AMissingFolderIsAWindowsError) {
    try {
        ReplacementFile f("/nonexistent-folder/x.dat");
        FAIL() << "created";
    } catch (const kv::winerror::FileError& e) {
        EXPECT_EQ(e.code(), kv::winerror::ERROR_FILE_NOT_FOUND);
    }
}

} // namespace
