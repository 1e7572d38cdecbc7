// The SANE source's backend runs in a host process of its own: what the
// backend's threads do to signal actions and masks never reaches the
// application, the host is out of reach of the signals a terminal sends to
// the application's group, and it is gone once the source is closed.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "source_states_support.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/twain_batch.h"

namespace {

#ifdef KV_FAKE_SANE

struct Child {
    pid_t pid;
    pid_t group;
    std::string name;
};

// This process's children, from /proc, whichever of its threads started
// them.
std::vector<Child> Children() {
    std::vector<Child> out;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid pgrp ...
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > line.size())
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0, group = 0;
        rest >> state >> ppid >> group;
        if (ppid == ::getpid())
            out.push_back({std::stoi(pid), group, line.substr(open + 1, close - open - 1)});
    }
    return out;
}

void OnSignal(int) {}

TEST(SaneHost, TheBackendsThreadsLeaveTheApplicationsSignalsAlone) {
    DSENTRYPROC entry = twain_states::LoadSource("kvds_sane.so");
    ASSERT_NE(entry, nullptr);
    kv::test::TempDir dir("kv-sane-host");
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    env.set("KV_SANE_LIBRARY", KV_FAKE_SANE);
    env.set("KV_FAKE_SANE_SCRIPT", dir.path() + "/backend.script");
    // Every start resets the three signals from a thread of the backend, as
    // SANE's test backend does in its reader thread.
    kv::test::write_text(dir.path() + "/backend.script",
                         "signals\nfeeder\n"
                         "frame format=gray depth=8 width=100 bpl=100 lines=50\n"
                         "frame format=gray depth=8 width=100 bpl=100 lines=50 seed=1\n");

    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction mine {
    }, before[3];
    mine.sa_handler = OnSignal;
    sigemptyset(&mine.sa_mask);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(::sigaction(signals[i], &mine, &before[i]), 0);
    sigset_t blocked, maskBefore;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);

    std::vector<Child> during;
    const kv::test::TwainBatchResult batch = kv::test::RunTwainBatch(
        entry, {{CAP_FEEDERENABLED, TWTY_BOOL, 1}, {ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY}}, 10,
        [&](const uint8_t*, size_t) {
            if (during.empty())
                during = Children();
        });
    const std::vector<Child> after = Children();

    std::vector<struct sigaction> now(3);
    for (int i = 0; i < 3; ++i)
        ::sigaction(signals[i], &before[i], &now[i]);
    sigset_t maskNow;
    pthread_sigmask(SIG_SETMASK, &maskBefore, &maskNow);

    EXPECT_TRUE(batch.opened);
    EXPECT_EQ(batch.pages, 2u);
    EXPECT_TRUE(batch.closed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(now[i].sa_handler, &OnSignal) << "signal " << signals[i];
    EXPECT_EQ(sigismember(&maskNow, SIGHUP), 1);
    EXPECT_EQ(sigismember(&maskNow, SIGTERM), 0);

    // The host ran in a group of its own while the pages came, and is gone
    // with the close.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].name, "kv-sane-host");
    EXPECT_EQ(during[0].group, during[0].pid);
    EXPECT_NE(during[0].group, ::getpgrp());
    EXPECT_TRUE(after.empty()) << after.size() << " children left";
}

#else

TEST(SaneHost, NeedsSane) {
    GTEST_SKIP() << "built without SANE's headers: no SANE source to drive";
}

#endif

} // namespace
