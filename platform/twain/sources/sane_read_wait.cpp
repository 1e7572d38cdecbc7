/*
 * Decides when a silent scanner has been waited on long enough, measured on a steady clock from
 * its last byte. SaneQuietTooLong holds that decision; SaneWaitForData asks it between short
 * polls, the watchdog's thread between short sleeps. The watchdog's flags are guarded by one
 * mutex, and one condition variable serves both directions: callers wake the thread, and the
 * thread answers Arm and Disarm.
 */
#include "platform/twain/sources/sane_read_wait.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/paths/install_paths.h"

namespace kv::twain {

namespace {

// How often a wait looks at the clock and at the application.
constexpr std::chrono::milliseconds kSlice{200};

} // namespace

SaneWaitLimits CurrentSaneWaitLimits() {
    SaneWaitLimits limits;
    if (!kv::paths::in_build_tree())
        return limits;
    if (const char* ms = ::secure_getenv("KV_SANE_READ_LIMIT_MS")) {
        char* end = nullptr;
        const long long n = std::strtoll(ms, &end, 10);
        // Takes only a whole positive number below the default: "500" gives 500 ms, while "500ms",
        // "0" and "90000" change nothing.
        if (end != ms && *end == '\0' && n > 0 && n < limits.limit.count())
            limits.limit = std::chrono::milliseconds(n);
    }
    return limits;
}

SaneWaitResult SaneQuietTooLong(SaneClock::time_point lastByte, const SaneWaitLimits& limits,
                                const std::function<bool()>& ending) {
    const auto quiet = SaneClock::now() - lastByte;
    // Tested before the grace, so at 90 s the answer is Stalled even when the application is
    // ending.
    if (quiet >= limits.limit)
        return SaneWaitResult::Stalled;
    if (quiet >= limits.grace && ending && ending())
        return SaneWaitResult::Ending;
    return SaneWaitResult::Ready;
}

SaneWaitResult SaneWaitForData(int fd, SaneClock::time_point lastByte, const SaneWaitLimits& limits,
                               const std::function<bool()>& ending) {
    for (;;) {
        if (SaneWaitResult r = SaneQuietTooLong(lastByte, limits, ending);
            r != SaneWaitResult::Ready)
            return r;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            lastByte + limits.limit - SaneClock::now());
        // Never below 1 ms: a negative timeout would make poll wait without end. With 350 ms left
        // it waits 200, then about 150.
        const int slice =
            static_cast<int>(std::clamp(left, std::chrono::milliseconds(1), kSlice).count());
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        const int n = ::poll(&p, 1, slice);
        if (n > 0)
            return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0
                       ? SaneWaitResult::Ended
                       : SaneWaitResult::Ready;
        // A timeout or an interrupting signal goes round again, which asks `ending` anew once the
        // grace has passed.
        if (n < 0 && errno != EINTR)
            return SaneWaitResult::Ended;
    }
}

SaneReadWatchdog::SaneReadWatchdog(std::function<void()> cancel, std::function<bool()> ending,
                                   SaneWaitLimits limits)
    : cancel_(std::move(cancel)), ending_(std::move(ending)), limits_(limits) {}

SaneReadWatchdog::~SaneReadWatchdog() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

long SaneReadWatchdog::Arm() {
    std::unique_lock<std::mutex> hold(mutex_);
    lastByte_ = SaneClock::now().time_since_epoch().count();
    armed_ = true;
    fired_ = false;
    // The new thread blocks on the mutex until the wait below releases it, then sets tid_; later
    // calls find it set.
    if (!thread_.joinable())
        thread_ = std::thread([this] { Run(); });
    wake_.notify_all();
    wake_.wait(hold, [this] { return tid_ != 0; });
    return tid_;
}

void SaneReadWatchdog::Byte() {
    lastByte_ = SaneClock::now().time_since_epoch().count();
}

bool SaneReadWatchdog::Disarm() {
    std::unique_lock<std::mutex> hold(mutex_);
    // Without this wait a late cancel could hit the next scan.
    wake_.wait(hold, [this] { return !cancelling_; });
    armed_ = false;
    return fired_;
}

void SaneReadWatchdog::Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    tid_ = static_cast<long>(::syscall(SYS_gettid));
    wake_.notify_all();
    while (!stop_) {
        if (!armed_ || fired_) {
            wake_.wait(hold);
            continue;
        }
        wake_.wait_for(hold, kSlice);
        // The sleep released the mutex, so the flags may have changed.
        if (stop_ || !armed_ || fired_)
            continue;
        const SaneClock::time_point last{SaneClock::duration(lastByte_.load())};
        // `ending_` runs with the mutex held, so it must not call Arm or Disarm.
        if (SaneQuietTooLong(last, limits_, ending_) == SaneWaitResult::Ready)
            continue;
        // Both flags are set before unlocking, so a Disarm arriving during the cancel waits for it
        // and returns true.
        fired_ = true;
        cancelling_ = true;
        // Outside the lock: the blocked read returns once the cancel has
        // reached the backend, and Disarm waits for this call to return.
        hold.unlock();
        cancel_();
        hold.lock();
        cancelling_ = false;
        wake_.notify_all();
    }
}

} // namespace kv::twain
