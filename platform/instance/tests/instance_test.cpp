/*
 * Checks the guard between two processes and the paths built from names. The first test forks a
 * child that holds the lock while the parent looks at it, with pipes to keep the two in step. The
 * second feeds in awkward names and then makes the runtime folder unusable to reach the fallback
 * under /tmp, which is the real one of this user and not a temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/instance/instance.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::instance::SingleInstanceMutex;
constexpr const char* kName = "{0A8C1BC2-E84D-41bf-83F8-D0F6D047B67F}";

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-inst");
        dir_ = temp_->path();
        env_.set("XDG_RUNTIME_DIR", dir_);
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::string dir_;
};

TEST_F(InstanceTest, SecondProcessSeesTheFirst) {
    // The child writes to ready once it has the lock, and blocks on release so that it holds the
    // lock until the parent has looked.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        // Created after the fork, so the lock belongs to the child alone; a descriptor inherited
        // from the parent would share one lock between both.
        SingleInstanceMutex first(kName);
        char c = first.IsValid() && !first.AlreadyExists() ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Skips the destructor of first, so the lock ends because the process does, as it would
        // after a crash.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    {
        SingleInstanceMutex second(kName);
        // Being valid means having the lock file open, not holding the lock.
        EXPECT_TRUE(second.IsValid());
        EXPECT_TRUE(second.AlreadyExists());
        SingleInstanceMutex other("another name");
        EXPECT_FALSE(other.AlreadyExists());
    }
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The child has been waited for, so its descriptors are closed and the lock is free.
    SingleInstanceMutex after(kName);
    EXPECT_FALSE(after.AlreadyExists()); // the lock ended with its process
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        close(fd);
}

TEST_F(InstanceTest, LockFileNamesAndFolders) {
    EXPECT_EQ(kv::instance::LockFilePath(kName),
              dir_ + "/_0A8C1BC2-E84D-41bf-83F8-D0F6D047B67F_.lock");
    // Slashes become '_', which leaves a single file name, and the leading dot gets a '_' in
    // front.
    EXPECT_EQ(kv::instance::LockFilePath("../../etc/x"), dir_ + "/_.._.._etc_x.lock");
    // A runtime folder others may write into is not used.
    chmod(dir_.c_str(), 0777);
    std::string fallback = "/tmp/kelovekar-" + std::to_string(geteuid());
    EXPECT_EQ(kv::instance::LockFilePath("a"), fallback + "/a.lock");
    // An unset variable has to lead to the same fallback as an unusable folder.
    env_.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(kv::instance::LockFilePath("a"), fallback + "/a.lock");
    struct stat st;
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
