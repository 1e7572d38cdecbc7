// The program's watch for SIGTERM, SIGINT and SIGHUP, in a child process:
// the first signal reaches the callback (on the watch's thread) and nothing
// else happens; a second ends the process as the signal does by default; a
// signal the process was started to ignore stays ignored; once the watch is
// gone the signals act as before. The child says each step through a pipe.
#include "pushscan/interrupt_watch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Runs `body` in a child with a pipe to the parent (`out`, its write end)
// and one from it (`in`, its read end).
pid_t Child(int* from_child, int* to_child, void (*body)(int out, int in)) {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(up[0]);
        ::close(down[1]);
        body(up[1], down[0]);
        ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    *from_child = up[0];
    *to_child = down[1];
    return pid;
}

char Next(int fd) {
    // Waiting in poll, not in read: ThreadSanitizer delivers a signal at
    // once only to a thread that waits in a call it knows to block.
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : '?';
}

// How the child ended: its exit code, or 128 + the signal.
int Ended(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The signals as a program started in a terminal has them: a test run
// started in the background (by a shell, nohup or a CI runner) may have
// SIGINT and SIGHUP ignored, which the watch rightly keeps.
void DefaultSignals() {
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::signal(s, SIG_DFL);
}

void Say(int out, char c) {
    ssize_t n = ::write(out, &c, 1);
    (void)n;
}

TEST(InterruptWatch, FirstSignalAsksSecondEnds) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int from = -1, to = -1;
        static int g_signal;
        g_signal = signal;
        const pid_t pid = Child(&from, &to, [](int out, int) {
            DefaultSignals();
            CPushScanInterrupts watch([out](int s) { Say(out, s == g_signal ? 'a' : 'x'); });
            Say(out, 'r');
            for (;;)
                ::pause();
        });
        ASSERT_GT(pid, 0);
        ASSERT_EQ(Next(from), 'r');
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(Next(from), 'a') << "the first signal is asked of the callback";
        ASSERT_EQ(::kill(pid, signal), 0);
        EXPECT_EQ(Ended(pid), 128 + signal) << "the second one ends the process";
        ::close(from);
        ::close(to);
    }
}

TEST(InterruptWatch, IgnoredSignalsStayIgnoredAndTheWatchGivesTheSignalsBack) {
    int from = -1, to = -1;
    const pid_t pid = Child(&from, &to, [](int out, int in) {
        DefaultSignals();
        ::signal(SIGHUP, SIG_IGN); // as nohup starts a program
        {
            CPushScanInterrupts watch([out](int s) { Say(out, s == SIGTERM ? 't' : 'x'); });
            Say(out, 'r');
            Next(in); // the parent's word to drop the watch
        }
        Say(out, 'g');
        for (;;)
            ::pause();
    });
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Next(from), 'r');
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Next(from), 't') << "SIGHUP stayed ignored, SIGTERM was asked";
    Say(to, 'd');
    ASSERT_EQ(Next(from), 'g');
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Ended(pid), 128 + SIGTERM) << "without the watch SIGTERM ends the process";
    ::close(from);
    ::close(to);
}

// The threads of this process, by their ids.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(e.path().filename().string());
    }
    return ids;
}

TEST(InterruptWatch, ItsOwnThreadTakesNoneOfTheSignals) {
    // A signal the kernel hands to the thread waiting in read may wait as
    // long as the read, which only that signal's handler ends.
    const std::set<std::string> before = Threads();
    CPushScanInterrupts watch([](int) {});
    std::vector<std::string> added;
    for (const std::string& id : Threads()) {
        if (!before.count(id)) {
            added.push_back(id);
        }
    }
    ASSERT_FALSE(added.empty()) << "the watch runs a thread of its own";
    for (const std::string& id : added) {
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string line;
        unsigned long long blocked = 0;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0) {
                blocked = std::stoull(line.substr(7), nullptr, 16);
            }
        }
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            EXPECT_TRUE(blocked >> (signal - 1) & 1) << "thread " << id << ", signal " << signal;
        }
    }
    // The program's own threads go on taking them.
    sigset_t mine;
    pthread_sigmask(SIG_BLOCK, nullptr, &mine);
    EXPECT_FALSE(sigismember(&mine, SIGTERM));
}

} // namespace
