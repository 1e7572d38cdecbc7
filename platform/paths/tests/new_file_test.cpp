// New files that take their name only when complete, on both roads: the
// unnamed file (O_TMPFILE) and the ".part" file of file systems without
// one. Nothing is under a final name before Publish, a taken name is never
// replaced, a folder that went away takes nothing, a killed writer leaves no
// file under a final name, and only its own old ".part" files are removed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths/replace_file.h"
#include "platform/winerror/winerror.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::paths::NewFile;
using kv::winerror::FileError;
namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Put(const NewFile& f, const std::string& text) {
    ASSERT_EQ(::write(f.fd(), text.data(), text.size()), ssize_t(text.size()));
}

// Both roads: unnamed files where the file system has them, and the ".part"
// files the test builds can be asked for.
struct Road {
    const char* name;
    bool part;
};
const Road kRoads[] = {{"unnamed", false}, {"part", true}};

class NewFileRoad : public ::testing::TestWithParam<Road> {
protected:
    void SetUp() override {
        if (GetParam().part)
            env_.set("KV_PATHS_TEST_NO_TMPFILE", "1");
        else
            env_.unset("KV_PATHS_TEST_NO_TMPFILE");
    }
    // What the folder shows while a file named after `hint` is incomplete.
    std::vector<std::string> Pending(const std::string& hint) const {
        return GetParam().part ? std::vector<std::string>{"." + hint + ".part"}
                               : std::vector<std::string>{};
    }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

TEST_P(NewFileRoad, AppearsOnlyWhenPublishedAndNeverOverAnotherFile) {
    kv::test::write_text(dir_.file("taken.tif"), "someone else's");
    {
        NewFile f(dir_.path(), "scan.tif");
        EXPECT_EQ(f.unnamed(), !GetParam().part);
        Put(f, "the whole document");
        std::vector<std::string> want = Pending("scan.tif");
        want.push_back("taken.tif");
        std::sort(want.begin(), want.end());
        EXPECT_EQ(Names(dir_.path()), want);
        EXPECT_TRUE(f.StillInPlace());
        errno = 0;
        EXPECT_FALSE(f.Publish("taken.tif"));
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(kv::test::read_text(dir_.file("taken.tif")), "someone else's");
        EXPECT_TRUE(f.Publish("scan.tif"));
        EXPECT_EQ(f.path(), dir_.file("scan.tif"));
    }
    EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"scan.tif", "taken.tif"}));
    EXPECT_EQ(kv::test::read_text(dir_.file("scan.tif")), "the whole document");
    struct stat st;
    ASSERT_EQ(::stat(dir_.file("scan.tif").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST_P(NewFileRoad, AnUnpublishedFileLeavesNothing) {
    {
        NewFile f(dir_.path(), "page.bmp");
        Put(f, "half a page");
    }
    EXPECT_TRUE(Names(dir_.path()).empty());
    if (GetParam().part) {
        // A leftover of a killed writer keeps its name from a second writer.
        kv::test::write_text(dir_.file(".page.bmp.part"), "left over");
        try {
            NewFile again(dir_.path(), "page.bmp");
            ADD_FAILURE() << "a leftover's name was taken";
        } catch (const FileError& e) {
            EXPECT_EQ(e.error_number(), EEXIST);
        }
        EXPECT_EQ(kv::test::read_text(dir_.file(".page.bmp.part")), "left over");
    }
}

// The user's folder taken away while a document is open: the file cannot
// appear there any more, and nothing is written anywhere else.
TEST_P(NewFileRoad, AFolderThatWentAwayTakesNothing) {
    const struct {
        const char* what;
        void (*change)(const std::string& folder, const std::string& aside);
        // What must hold only what the change itself put there.
        const char* untouched;
    } cases[] = {
        {"removed", [](const std::string& f, const std::string&) { fs::remove_all(f); }, ""},
        {"renamed away", [](const std::string& f, const std::string& a) { fs::rename(f, a); },
         "aside"},
        {"replaced by a file",
         [](const std::string& f, const std::string&) {
             fs::remove_all(f);
             kv::test::write_text(f, "a file");
         },
         ""},
        {"replaced by another folder",
         [](const std::string& f, const std::string&) {
             fs::remove_all(f);
             fs::create_directory(f);
         },
         "scans"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir_.file("scans");
        const std::string aside = dir_.file("aside");
        fs::remove_all(folder);
        fs::remove_all(aside);
        fs::create_directory(folder);
        NewFile f(folder, "doc.pdf");
        Put(f, "two pages");
        c.change(folder, aside);
        EXPECT_FALSE(f.StillInPlace());
        EXPECT_THROW(f.Publish("doc.pdf"), FileError);
        const std::string left = c.untouched[0] ? dir_.file(c.untouched) : "";
        if (!left.empty()) {
            std::vector<std::string> names = Names(left);
            // A renamed folder keeps the ".part" it held, under a name
            // nobody reads; never a final name.
            EXPECT_EQ(names, std::string(c.untouched) == "aside" ? Pending("doc.pdf")
                                                                 : std::vector<std::string>{});
        }
    }
}

// A writer killed before its end, at the worst moment (the document whole
// and unsynced): no file is under a final name, only a ".part" on that road.
TEST_P(NewFileRoad, AKilledWriterLeavesNoFinalName) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        try {
            NewFile f(dir_.path(), "doc.vmz");
            const std::string text(1 << 20, 'v');
            if (::write(f.fd(), text.data(), text.size()) != ssize_t(text.size()))
                ::_exit(3);
            ::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(ready[1]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer never got its file";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names(dir_.path()), Pending("doc.vmz"));
}

INSTANTIATE_TEST_SUITE_P(Roads, NewFileRoad, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& i) { return i.param.name; });

// Only ".<hint>.part" files that the owner calls its own and that have not
// changed for the time given go; everything else stays.
TEST(NewFile, AbandonedPartsOfItsOwnAndNothingElseAreRemoved) {
    kv::test::TempDir dir;
    auto ours = [](const std::string& hint) { return hint.rfind("scan-", 0) == 0; };
    const struct {
        const char* name;
        int age_seconds;
        bool removed;
    } files[] = {
        {".scan-1.tif.part", 120, true}, {".scan-2.pdf.part", 3600, true},
        {".scan-3.tif.part", 5, false},  {".other.tif.part", 120, false},
        {"scan-4.tif.part", 120, false}, {".scan-5.tif", 120, false},
        {"scan-6.tif", 120, false},      {".scan-7.tif.partial", 120, false},
    };
    const time_t now = ::time(nullptr);
    for (const auto& f : files) {
        kv::test::write_text(dir.file(f.name), "x");
        const struct timespec times[2] = {{now - f.age_seconds, 0}, {now - f.age_seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(f.name).c_str(), times, 0), 0);
    }
    ASSERT_EQ(::mkdir(dir.file(".scan-8.tif.part").c_str(), 0700), 0);
    NewFile::RemoveAbandoned(dir.path(), ours, std::chrono::seconds(60));
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir.file(f.name)), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(dir.file(".scan-8.tif.part"))) << "only files go";
}

} // namespace
