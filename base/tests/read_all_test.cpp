#include "base/read_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

// A writer that hands its bytes over in pieces, with pauses between them:
// every read comes back short, and the whole still arrives in order.
TEST(ReadAll, ShortReadsAddUpToTheWhole) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    std::string data(100000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + i / 97);
    std::thread writer([&] {
        for (size_t at = 0; at < data.size(); at += 7001) {
            const size_t n = std::min<size_t>(7001, data.size() - at);
            ASSERT_EQ(write(p[1], data.data() + at, n), static_cast<ssize_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::string got(data.size(), '\0');
    EXPECT_TRUE(kv::ReadAll(p[0], got.data(), got.size()));
    writer.join();
    EXPECT_TRUE(got == data);
    close(p[0]);
    close(p[1]);
}

// An end before the count is no success, and says which it was: the other
// end gone (errno 0) or a failed read (its errno).
TEST(ReadAll, EndingEarlyFails) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ASSERT_EQ(write(p[1], "abc", 3), 3);
    close(p[1]);
    char buf[8] = {};
    errno = EINVAL;
    EXPECT_FALSE(kv::ReadAll(p[0], buf, sizeof buf));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(std::string(buf, 3), "abc") << "what came before the end stays";
    close(p[0]);

    const int write_only = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_FALSE(kv::ReadAll(write_only, buf, sizeof buf));
    EXPECT_EQ(errno, EBADF);
    close(write_only);
    EXPECT_TRUE(kv::ReadAll(-1, buf, 0)) << "nothing to read is no failure";
}

} // namespace
