// The backend host loads the C library's unwinder before any backend thread
// runs: then a thread's end needs nothing of the loader, and a backend that
// cancels its thread as it ends cannot leave the loader's lock held. Shown
// with the lock held by a library that is loading while a thread ends, in a
// process of its own each time, as the unwinder is loaded once a process.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/twain/sources/thread_unwinder.h"
#include "tests/support/child_test.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr const char* kChild = "ThreadUnwinderChild.AThreadEndsWhileALibraryLoads";

void* EndAtOnce(void*) {
    pthread_exit(nullptr);
}

// Prints "ended" when a thread ended while the library loaded, "waited"
// when its end waited for the loader.
TEST(ThreadUnwinderChild, AThreadEndsWhileALibraryLoads) {
    if (!kv::test::running_as_child_test())
        GTEST_SKIP() << "run by ThreadUnwinder's test, in a process of its own";
    if (std::getenv("KV_LOAD_UNWINDER") != nullptr)
        kv::twain::LoadThreadUnwinder();
    int loading[2], go[2];
    ASSERT_EQ(::pipe(loading), 0);
    ASSERT_EQ(::pipe(go), 0);
    const std::string fds = std::to_string(loading[1]) + " " + std::to_string(go[0]);
    kv::test::ScopedEnv env;
    env.set("KV_SLOW_LOAD_FDS", fds);
    void* library = nullptr;
    std::thread loader([&library] { library = ::dlopen(KV_SLOW_LOAD, RTLD_NOW | RTLD_LOCAL); });
    char byte = 0;
    ASSERT_EQ(::read(loading[0], &byte, 1), 1) << "the library never began to load";

    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, EndAtOnce, nullptr), 0);
    timespec until{};
    ::clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 2;
    const bool ended = pthread_timedjoin_np(thread, nullptr, &until) == 0;
    std::printf("%s\n", ended ? "ended" : "waited");

    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    loader.join();
    if (!ended)
        pthread_join(thread, nullptr);
    EXPECT_NE(library, nullptr) << ::dlerror();
}

TEST(ThreadUnwinder, AThreadEndsWithoutTheLoadersLockOnceTheUnwinderIsLoaded) {
    kv::test::ToolOptions primed;
    primed.env.emplace_back("KV_LOAD_UNWINDER", "1");
    const kv::test::ChildTestRun bare = kv::test::run_child_test(kChild);
    const kv::test::ChildTestRun loaded = kv::test::run_child_test(kChild, primed);
    ASSERT_TRUE(bare.passed) << bare.output;
    ASSERT_TRUE(loaded.passed) << loaded.output;
    EXPECT_NE(loaded.output.find("ended\n"), std::string::npos) << loaded.output;
    // What a backend's thread meets without it, where this C library loads
    // the unwinder at a thread's first end.
    if (bare.output.find("waited\n") == std::string::npos)
        std::printf("this C library ends a first thread without its loader's lock\n");
}

} // namespace
