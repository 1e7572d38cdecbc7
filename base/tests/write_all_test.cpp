/*
 * Runs kv::WriteAll against real descriptors instead of a mock. One test gives it descriptors that
 * must refuse the bytes and checks the errno left behind; the other sends 4 MiB through a pipe
 * from a second thread while the reading thread bombards that writer with signals. Signal handling
 * belongs to the whole process, so each test saves the old action and puts it back at the end.
 */
#include "base/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each descriptor that cannot take the bytes gives false and its reason.
TEST(WriteAll, FailuresReportTheirErrno) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0); // EPIPE, not a killed test
    int closed_pipe[2];
    ASSERT_EQ(pipe2(closed_pipe, O_CLOEXEC), 0);
    close(closed_pipe[0]);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct Case {
        const char* what;
        int fd;
        int error;
    } cases[] = {
        {"a full device", full, ENOSPC},
        {"a pipe nobody reads", closed_pipe[1], EPIPE},
        {"a descriptor opened for reading", read_only, EBADF},
        {"no descriptor", -1, EBADF},
    };
    const std::string data(1000, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        EXPECT_FALSE(kv::WriteAll(c.fd, data.data(), data.size()));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_TRUE(kv::WriteAll(-1, data.data(), 0)) << "nothing to write is no failure";
    close(closed_pipe[1]);
    close(full);
    close(read_only);
    sigaction(SIGPIPE, &old, nullptr);
}

// The body can stay empty because running a handler is what interrupts write; an ignored signal
// would be dropped without interrupting it.
void Interrupted(int) {}

// Signals that interrupt a write to a pipe cut it short or fail it with
// EINTR; every byte still arrives once, in order.
TEST(WriteAll, InterruptedAndShortWritesLoseNothing) {
    struct sigaction interrupt {
    }, old{};
    interrupt.sa_handler = Interrupted; // no SA_RESTART: write returns early
    ASSERT_EQ(sigaction(SIGUSR1, &interrupt, &old), 0);
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    // 4 MiB is far more than a Linux pipe holds by default (64 KiB), so the writer has to block
    // and can be interrupted midway.
    std::vector<unsigned char> data(4 << 20);
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern, so swapped
    // 4096-byte blocks show up in the final comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    std::atomic<bool> done{false};
    bool ok = false;
    int error = 0;
    std::thread writer([&] {
        ok = kv::WriteAll(p[1], data.data(), data.size());
        // errno is per thread, so it is copied here, before close can change it.
        error = errno;
        // Closing the write end gives the reader its end of file; without it the loop below would
        // never see read return 0.
        close(p[1]);
        done = true;
    });
    std::vector<unsigned char> got;
    unsigned char buf[4096];
    for (;;) {
        if (!done)
            pthread_kill(writer.native_handle(), SIGUSR1);
        const ssize_t n = read(p[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        ASSERT_GE(n, 0);
        if (n == 0)
            break;
        got.insert(got.end(), buf, buf + n);
    }
    // ok and error are plain variables written by the other thread, so they may be read only after
    // the join.
    writer.join();
    close(p[0]);
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_TRUE(ok) << "errno " << error;
    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

} // namespace
