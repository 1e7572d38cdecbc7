// Writers in separate processes: the lock and the rename protocol.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_support.h"

namespace kv::registry {
namespace {

using test::read_text;
using test::TempHives;

// Runs body in a child process; the child's exit code is body's result.
pid_t spawn_child(const std::function<int()>& body) {
    // The child leaves through _exit, so it never returns into the test and runs none of the
    // destructors or exit handlers copied from the parent. An exception in body ends as exit code
    // 1.
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
        }
        _exit(rc);
    }
    return pid;
}

// Gives -1 when the child was ended by a signal or could not be waited for, so that neither can
// pass for an exit code.
int wait_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ConcurrentWriters, TwoProcessesLoseNoValue) {
    TempHives hives;
    constexpr int kCount = 1000;
    Key k;
    ASSERT_EQ(create_key(Hive::current_user, "Software\\Race", k), kSuccess);
    // Codes 2 and 3 tell a failed open from a failed write; 1 is left to exceptions, see
    // spawn_child.
    auto writer = [&](const char* prefix) {
        return spawn_child([=]() {
            Key key;
            if (open_key(Hive::current_user, "Software\\Race", key) != kSuccess)
                return 2;
            for (int i = 0; i < kCount; ++i)
                if (key.set(std::string(prefix) + std::to_string(i), Value::dword(uint32_t(i))) !=
                    kSuccess)
                    return 3;
            return 0;
        });
    };
    // Both children are started before either is waited for; otherwise the writers would run one
    // after the other and never compete.
    pid_t a = writer("a"), b = writer("b");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(wait_exit(a), 0);
    EXPECT_EQ(wait_exit(b), 0);

    std::vector<NamedValue> values;
    ASSERT_EQ(k.values(values), kSuccess);
    // The names are a0 to a999 and b0 to b999, all different, so 2000 values must remain. A writer
    // that replaced the file from a stale read would drop some of the other's and lower the count.
    EXPECT_EQ(values.size(), size_t(2 * kCount));
    for (const char* prefix : {"a", "b"})
        for (int i = 0; i < kCount; ++i)
            ASSERT_EQ(k.query_dword(std::string(prefix) + std::to_string(i)), uint32_t(i))
                << prefix << i;
}

TEST(ConcurrentWriters, WriterKilledBeforeRenameLeavesThePreviousFile) {
    TempHives hives;
    Key k;
    ASSERT_EQ(create_key(Hive::current_user, "Software\\Crash", k), kSuccess);
    ASSERT_EQ(k.set("kept", Value::string("before")), kSuccess);
    std::string before = read_text(hives.user_file());

    std::string marker = hives.dir() + "/paused";
    pid_t child = spawn_child([&]() {
        kv::test::ScopedEnv env;
        // Set in the child only, so the parent's own change further down does not pause. The
        // marker file appears once the writer has reached the point before its rename.
        env.set("KV_REGISTRY_TEST_PAUSE_BEFORE_RENAME", marker);
        Key key;
        open_key(Hive::current_user, "Software\\Crash", key);
        key.set("kept", Value::string("after"));
        return 0;
    });
    ASSERT_GT(child, 0);
    // The limit keeps a writer that never gets there from hanging the test; the assertion after
    // the loop then reports it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the writer never reached the rename";
    // The complete new file is waiting under its temporary name.
    bool temp_seen = false;
    for (const auto& e : std::filesystem::directory_iterator(hives.dir()))
        temp_seen |= e.path().filename().string().rfind(".user.reg.", 0) == 0;
    EXPECT_TRUE(temp_seen);
    // SIGKILL cannot be caught, so the writer gets no chance to clean up. WIFSIGNALED confirms
    // that it died while paused and did not finish normally.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(read_text(hives.user_file()), before);
    EXPECT_EQ(k.query_string("kept"), "before");
    // The lock died with the writer; the next change goes through and tidies up.
    ASSERT_EQ(k.set("next", Value::dword(1)), kSuccess);
    EXPECT_EQ(k.query_string("kept"), "before");
    // The temporary file seen earlier must be gone by now: the change that set "next" has removed
    // what the killed writer left.
    for (const auto& e : std::filesystem::directory_iterator(hives.dir()))
        EXPECT_EQ(e.path().filename().string().rfind(".user.reg.", 0), std::string::npos)
            << e.path();
}

} // namespace
} // namespace kv::registry
