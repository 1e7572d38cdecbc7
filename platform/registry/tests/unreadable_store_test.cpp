// Hive files that are no file the store can read: a FIFO, a link to a device,
// a file far beyond the cap, a folder, one the user may not read. Each read
// and each change answers at once with its code, is reported once with the
// file's path and the reason, and leaves the file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_support.h"
#include "tests/support/unprivileged.h"

namespace kv::registry {
namespace {

using test::TempHives;

struct Unreadable {
    const char* what;
    // Puts the bad file at `path`.
    std::function<void(const std::string& path)> make;
    int32_t code;
    const char* reason;
};

const Unreadable kCases[] = {
    {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, kCantRead,
     "not a regular file"},
    {"link to /dev/zero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }, kCantRead,
     "not a regular file"},
    {"70 MB file",
     [](const std::string& p) {
         // Sparse: its size is what the store must refuse, not its blocks.
         int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, off_t(70) << 20), 0);
         ::close(fd);
     },
     kCantRead, "larger than 64 MB"},
    {"folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); }, kCantRead,
     "not a regular file"},
};

// What the file is, so that a test can tell it was left alone.
std::string Kind(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    if (S_ISLNK(st.st_mode))
        return "link";
    if (S_ISFIFO(st.st_mode))
        return "fifo";
    if (S_ISDIR(st.st_mode))
        return "folder";
    return "file of " + std::to_string(st.st_size);
}

TEST(UnreadableStore, RefusedAtOnceReportedOnceAndLeftAlone) {
    for (const Unreadable& c : kCases) {
        SCOPED_TRACE(c.what);
        TempHives hives;
        const std::string path = hives.user_file();
        c.make(path);
        const std::string before = Kind(path);
        std::vector<std::string> reports;
        ReportSink old = set_report_sink([&](const std::string& m) { reports.push_back(m); });

        Key key;
        EXPECT_EQ(open_key(Hive::current_user, "Software", key), c.code);
        EXPECT_EQ(open_key(Hive::current_user, "Software", key), c.code);
        EXPECT_EQ(create_key(Hive::current_user, "Software\\Kelo Vekar", key), c.code);
        EXPECT_EQ(hive_problem(Hive::current_user), c.reason);
        set_report_sink(std::move(old));

        ASSERT_EQ(reports.size(), 1u) << "one report while the fault lasts";
        EXPECT_NE(reports[0].find(path), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(c.reason), std::string::npos) << reports[0];
        EXPECT_EQ(Kind(path), before);

        // Once the file is a store again, it reads and the problem is gone.
        std::filesystem::remove_all(path);
        EXPECT_EQ(create_key(Hive::current_user, "Software\\Kelo Vekar", key), kSuccess);
        EXPECT_EQ(hive_problem(Hive::current_user), "");
    }
}

TEST(UnreadableStore, AFileTheUserMayNotReadIsNamedAsSuch) {
    TempHives hives;
    Key key;
    ASSERT_EQ(create_key(Hive::current_user, "Software\\Kelo Vekar", key), kSuccess);
    ASSERT_EQ(::chmod(hives.user_file().c_str(), 0), 0);
    // Root reads any file: the user who meets mode 000 is an ordinary one.
    const kv::test::UnprivilegedUser user = kv::test::unprivileged_user();
    ASSERT_EQ(::chown(hives.dir().c_str(), user.uid, user.gid), 0);
    ASSERT_EQ(::chown(hives.user_file().c_str(), user.uid, user.gid), 0);
    EXPECT_EQ(kv::test::run_unprivileged([] {
                  std::string reported;
                  set_report_sink([&](const std::string& m) { reported += m; });
                  Key k;
                  if (int32_t rc = open_key(Hive::current_user, "Software\\Kelo Vekar", k);
                      rc != kAccessDenied)
                      return "open_key gave " + std::to_string(rc);
                  if (hive_problem(Hive::current_user) != "Permission denied")
                      return "problem: " + hive_problem(Hive::current_user);
                  if (reported.find(hive_file_path(Hive::current_user)) == std::string::npos)
                      return "report: " + reported;
                  return std::string();
              }),
              "");
}

} // namespace
} // namespace kv::registry
