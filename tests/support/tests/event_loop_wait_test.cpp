#include "tests/support/event_loop_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;

// A child that does `body` until it is killed.
class Child {
public:
    explicit Child(const std::function<void()>& body) {
        pid_ = fork();
        if (pid_ == 0) {
            body();
            _exit(0);
        }
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

void PollForever(int descriptors) {
    int a[2], b[2];
    if (pipe(a) != 0 || pipe(b) != 0)
        _exit(1);
    pollfd fds[2] = {{a[0], POLLIN, 0}, {b[0], POLLIN, 0}};
    for (;;)
        poll(fds, descriptors, -1);
}

TEST(EventLoopWait, OnlyAWaitOnSeveralDescriptorsIsAnEventLoopsWait) {
    struct Case {
        const char* what;
        std::function<void()> body;
        bool waits;
    } cases[] = {
        {"an event loop's poll", [] { PollForever(2); }, true},
        {"a wait for one socket's reply", [] { PollForever(1); }, false},
        {"a sleep",
         [] {
             for (;;)
                 pause();
         },
         false},
        {"work",
         [] {
             volatile unsigned sink = 0;
             for (;;)
                 sink = sink + 1;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child child(c.body);
        ASSERT_GT(child.pid(), 0);
        // Long enough for the child to reach its wait on a loaded machine;
        // a child that never counts is asked again for the whole time.
        EXPECT_EQ(kv::test::WaitUntilWaitingForEvents(child.pid(), c.waits ? 60s : 1s), c.waits);
    }
}

TEST(EventLoopWait, AnEndedProgramEndsTheWait) {
    Child child([] { _exit(0); });
    ASSERT_GT(child.pid(), 0);
    // A wait that missed the end would run into the test's own timeout.
    EXPECT_FALSE(kv::test::WaitUntilWaitingForEvents(child.pid(), std::chrono::hours(1)));
}

} // namespace
