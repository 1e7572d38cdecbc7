/*
 * Runs real listeners and senders against each other inside a temporary runtime folder, mostly
 * within one process and once from a forked child. A recording handler collects commands on the
 * listener's thread while the test waits for them on its own. Raw sockets stand in where the
 * sending functions would not go: an over-long line and a socket file without a listener. The
 * parser is also tested alone with a table of inputs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/instance/instance.h"
#include "platform/instance/instance_channel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::instance::InstanceListener;
using kv::instance::SendInstanceCommand;
constexpr const char* kName = "{85939624-54A7-469b-AA2B-D77843AD065D}";

// got_ is written on the listener's thread and read on the test's, so mutex_ guards it. The tests
// create their listeners as locals, which are joined before these members go away.
class InstanceChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<kv::test::TempDir>("kv-chan");
        // Moves the lock and socket paths into the temporary folder, so that the tests do not meet
        // a program of this user that is really running.
        env_.set("XDG_RUNTIME_DIR", temp_->path());
    }
    // Commands the listener received, waited for up to two seconds.
    std::vector<std::string> WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        // On a timeout whatever has arrived is returned, so a failed comparison shows which
        // commands are missing.
        cv_.wait_for(lock, std::chrono::seconds(2), [&] { return got_.size() >= n; });
        return got_;
    }
    std::function<void(const std::string&)> Recorder() {
        return [this](const std::string& c) {
            std::lock_guard<std::mutex> lock(mutex_);
            got_.push_back(c);
            cv_.notify_all();
        };
    }
    std::unique_ptr<kv::test::TempDir> temp_;
    kv::test::ScopedEnv env_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> got_;
};

TEST_F(InstanceChannelTest, AnotherProcessRaisesTheListener) {
    InstanceListener listener(kName, Recorder());
    ASSERT_TRUE(listener.IsListening());
    std::string folder = kv::instance::InstanceBasePath(kName);
    EXPECT_EQ(listener.SocketPath(), folder + "/socket");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    pid_t child = fork();
    // _exit keeps the child from running the destructors of the copied listener and fixture, which
    // would remove the parent's socket and folder. The exit status carries the result back.
    if (child == 0)
        _exit(SendInstanceCommand(kName, kv::instance::kRaiseCommand) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(SendInstanceCommand(kName, "close"));
    // The wait is needed because the sender gets its "ok" before the handler has recorded the
    // command.
    EXPECT_EQ(WaitFor(2), (std::vector<std::string>{"raise", "close"}));
    // Nothing listens under another name.
    EXPECT_FALSE(SendInstanceCommand("other", "raise"));
}

TEST_F(InstanceChannelTest, BadCommandsAreNeitherSentNorServed) {
    InstanceListener listener(kName, Recorder());
    ASSERT_TRUE(listener.IsListening());
    // These are refused before a connection is made: an empty one, one with a space, one of 33
    // characters and one with a control character.
    for (const std::string& bad :
         {std::string(), std::string("two words"), std::string(33, 'a'), std::string("ra\x01se")})
        EXPECT_FALSE(SendInstanceCommand(kName, bad)) << bad;
    // A raw peer sending an over-long line is dropped without an answer.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, listener.SocketPath().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // There is no line break in these 200 bytes, so the listener stops because it holds more than
    // 32 and not because a line ended.
    std::string flood(200, 'r');
    ASSERT_EQ(write(fd, flood.data(), flood.size()), ssize_t(flood.size()));
    char buf[8];
    // Zero and -1 are both right: the listener closes with part of the flood unread, which can
    // reach this side as a reset connection instead of a plain end.
    EXPECT_LE(read(fd, buf, sizeof buf), 0);
    close(fd);
    EXPECT_TRUE(SendInstanceCommand(kName, "raise"));
    // Shows that the refused commands and the flood left no entry, and that the listener still
    // serves after them.
    EXPECT_EQ(WaitFor(1), (std::vector<std::string>{"raise"}));
}

// A listener that answers: each question gets the answer the program gives
// it, sent back only when it is one short printable word and comes in time.
TEST_F(InstanceChannelTest, QuestionsGetTheListenersAnswer) {
    InstanceListener listener(kName, InstanceListener::Answering{}, [](const std::string& c) {
        if (c == "close-if-saved")
            return std::string("1");
        if (c == "slow") {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return std::string("late");
        }
        if (c == "spaced")
            return std::string("two words");
        return std::string();
    });
    ASSERT_TRUE(listener.IsListening());
    // The order of the two slow rows matters. The listener is still asleep for about 400 ms when
    // the first sender gives up at 200, so the second question waits for that and then for its own
    // 600: about 1000 ms, well within 3000.
    const struct {
        const char* command;
        int timeout_ms;
        const char* answer;
    } cases[] = {
        {"close-if-saved", 2000, "1"},
        {"unknown", 2000, ""}, // a command it does not serve gets no answer
        {"spaced", 2000, ""},  // an answer that is no word is not sent
        {"slow", 200, ""},     // the sender stops waiting
        {"slow", 3000, "late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(kv::instance::AskInstance(kName, c.command, c.timeout_ms), c.answer);
    }
    // Nothing listens under another name.
    EXPECT_EQ(kv::instance::AskInstance("other", "close-if-saved"), "");
}

// The lengths 32 and 33 lie on either side of the limit. The row with the zero byte passes its
// length of 5, because a plain literal would end at "ra" and be accepted.
TEST(InstanceCommand, OneShortPrintableWordBeforeTheLineBreak) {
    struct Case {
        std::string received;
        std::string command;
    } cases[] = {
        {"raise\n", "raise"},
        {"close", "close"},
        {"raise\nclose\n", "raise"},
        {"\n", ""},
        {"two words\n", ""},
        {std::string(33, 'r'), ""},
        {std::string(32, 'r'), std::string(32, 'r')},
        {std::string("ra\0se", 5), ""},
        {"r\xC3\xA9\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kv::instance::ParseInstanceCommand(c.received), c.command) << c.received;
}

TEST_F(InstanceChannelTest, StaleSocketIsReplacedAndRemovedAtTheEnd) {
    std::string path;
    {
        InstanceListener first(kName, Recorder());
        path = first.SocketPath();
    }
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the socket goes with its listener";
    // The folder outlives the listener, so this send gets past the folder check and fails at
    // connect.
    EXPECT_FALSE(SendInstanceCommand(kName, "raise"));
    // A dead instance's socket file left behind.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    // bind creates the socket file and close does not remove it, which is the state a killed
    // instance leaves. The second listener can bind only because Listen unlinks the file first.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
    InstanceListener second(kName, Recorder());
    ASSERT_TRUE(second.IsListening());
    EXPECT_TRUE(SendInstanceCommand(kName, "raise"));
}

TEST_F(InstanceChannelTest, FolderOpenToOthersIsRefused) {
    std::string folder = kv::instance::InstanceBasePath(kName);
    // The folder exists before the listener does, so mkdir in Listen reports EEXIST and the mode
    // found here decides. The sender refuses the same folder on its own.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    InstanceListener listener(kName, Recorder());
    EXPECT_FALSE(listener.IsListening());
    EXPECT_FALSE(SendInstanceCommand(kName, "raise"));
}

} // namespace
