/*
 * Exercises the status context that the whole process shares, then the mutex of a handle. A report
 * stores its code as the last status and passes it to the messager. Codes above zero are warnings
 * and simply return; zero and negative codes also go to the observer, and the one installed by
 * default throws RstStatus. Because the context outlives each test, whatever a test installs or
 * switches off must be put back before it ends.
 */
#include "imaging/core/status.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace {

// Makes failure reports return instead of throw for the scope of a test.
class ReturningObserver : public RstObserver {
public:
    // The value returned here becomes the result of the report, so a failure comes back to the
    // caller as its own code.
    int notify(void*, int* code, const std::string& text) override {
        last_code = *code;
        last_text = text;
        return *code;
    }
    int last_code = 1;
    std::string last_text;
};

class RecordingMessager : public RstMessager {
public:
    void message(void*, int* code, const std::string& text) override {
        codes.push_back(*code);
        texts.push_back(text);
    }
    std::vector<int> codes;
    std::vector<std::string> texts;
};

TEST(StatusChannel, WarningIsStoredAndReturnedWithoutThrowing) {
    RstStatusContext* context = rst_status_context();
    ASSERT_NE(context, nullptr);
    int code = 3;
    int answer = 0;
    EXPECT_NO_THROW(answer = context->report(nullptr, &code, "RstReadRaw::read() - can't read."));
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(context->last_status(), 3);
}

TEST(StatusChannel, ZeroAndNegativeCodesThrowWithTheirCode) {
    // Zero is included because it marks the boundary: it counts as a failure, not as a success or
    // a warning.
    for (int code : {0, -1, -11, -304}) {
        try {
            rst_report(code, "RstWriteTIFF::create()");
            FAIL() << "report(" << code << ") returned";
        } catch (const RstStatus& status) {
            EXPECT_EQ(status.code(), code);
        }
        // The code is stored before the throw, so it can still be read once the exception has been
        // caught.
        EXPECT_EQ(rst_status_context()->last_status(), code);
    }
}

TEST(StatusChannel, ExchangeReturnsThePreviousCodeWithoutNotifying) {
    RstStatusContext* context = rst_status_context();
    // The result is ignored because it depends on earlier tests; the call only sets a known
    // starting code.
    context->exchange_status(-11);
    EXPECT_EQ(context->exchange_status(-2), -11);
    EXPECT_EQ(context->last_status(), -2);
}

TEST(StatusChannel, InstalledObserverAndMessagerSeeEveryReport) {
    RstStatusContext* context = rst_status_context();
    auto* observer = new ReturningObserver;
    auto* messager = new RecordingMessager;
    RstObserver* old_observer = context->replace_observer(observer);
    RstMessager* old_messager = context->replace_messager(messager);

    EXPECT_EQ(rst_report(-2, "RstWriteCode::create()"), -2);
    EXPECT_EQ(rst_report(14, "RstTIFFHeader::encode_type() - unknown compression"), 14);
    EXPECT_EQ(observer->last_code, -2) << "warnings never reach the observer";
    EXPECT_EQ(observer->last_text, "RstWriteCode::create()");
    EXPECT_EQ(messager->codes, (std::vector<int>{-2, 14}));

    // Each replace call returns the object installed above, which is deleted here, and puts the
    // old one back. The throw below proves that the default observer is active again.
    delete context->replace_observer(old_observer);
    delete context->replace_messager(old_messager);
    EXPECT_THROW(rst_report(-2, "x"), RstStatus);
}

TEST(StatusChannel, StatusSwitchesStartOn) {
    RstStatusContext* context = rst_status_context();
    for (int i = 0; i < RST_STATUS_SWITCH_COUNT; ++i) {
        EXPECT_TRUE(context->status_switch(i)) << i;
    }
    context->set_status_switch(2, false);
    EXPECT_FALSE(context->status_switch(2));
    // Switched on again since later users of the context would otherwise find it off.
    context->set_status_switch(2, true);
    EXPECT_FALSE(context->status_switch(RST_STATUS_SWITCH_COUNT)) << "out of range is off";
}

TEST(StatusChannel, VersionText) {
    EXPECT_STREQ(rst_library_version(), "3.7.2.1(with static runtime-lib)-kovl");
}

TEST(StatusChannelThreads, ConcurrentFirstUseYieldsOneContext) {
    // The context may already exist in this process; what matters is that
    // sixteen racing callers agree, and that reports race without tearing.
    std::vector<RstStatusContext*> seen(16);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        // The index is captured by value because the loop changes it. Each thread writes its own
        // element, so the vector needs no lock, and the positive codes return instead of throwing;
        // an exception leaving a thread would end the process.
        threads.emplace_back([&, i] {
            seen[i] = rst_status_context();
            int code = 200 + i;
            seen[i]->report(nullptr, &code, "thread");
            seen[i]->exchange_status(100 + i);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    std::set<RstStatusContext*> distinct(seen.begin(), seen.end());
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_NE(*distinct.begin(), nullptr);
}

TEST(RstHandleThreads, SameThreadTakesTheMutexTwice) {
    RstHandle handle;
    handle.create_mutex();
    std::atomic<bool> other_got_it{false};
    std::thread other;
    handle.lock();
    {
        // The takes balance only if the guard releases at the end of its scope without locking
        // itself: lock gives 1, the second lock 2, the inner guard brings it back to 1 and the
        // outer one to 0.
        RstMutexLock outer(handle);
        handle.lock(); // a second take on the holding thread must not deadlock
        { RstMutexLock inner(handle); }
        other = std::thread([&] {
            handle.lock();
            other_got_it = true;
            handle.unlock();
        });
        // Gives the other thread time to reach its lock. A slow start cannot fail the check, since
        // the flag is set only after the mutex is free.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(other_got_it) << "the mutex is still held once";
    }
    // The join must come after the outer guard's scope, or both threads would wait for each other.
    other.join();
    EXPECT_TRUE(other_got_it);
}

} // namespace
