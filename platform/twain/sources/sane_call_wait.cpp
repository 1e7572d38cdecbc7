/*
 * Polls a descriptor in short slices and checks between them how long the backend has been quiet.
 * The quiet time runs from the caller's last byte, not from the start of the wait, so several
 * waits can share one allowance.
 */
#include "platform/twain/sources/sane_call_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/paths/install_paths.h"

namespace kv::twain {

namespace {

// How often a wait looks at the clock and at the application.
constexpr std::chrono::milliseconds kSlice{200};

SaneWaitResult QuietTooLong(SaneClock::time_point lastByte, const SaneWaitLimits& limits,
                            const std::function<bool()>& ending) {
    const auto quiet = SaneClock::now() - lastByte;
    // Tested before the grace, so a wait past both is Stalled.
    if (quiet >= limits.limit)
        return SaneWaitResult::Stalled;
    if (quiet >= limits.grace && ending && ending())
        return SaneWaitResult::Ending;
    return SaneWaitResult::Ready;
}

} // namespace

SaneWaitLimits CurrentSaneWaitLimits() {
    SaneWaitLimits limits;
    if (!kv::paths::in_build_tree())
        return limits;
    if (const char* ms = ::secure_getenv("KV_SANE_CALL_LIMIT_MS")) {
        char* end = nullptr;
        const long long n = std::strtoll(ms, &end, 10);
        // Takes only a whole positive number below the default 90000, so the variable can shorten
        // the limit but not lengthen it.
        if (end != ms && *end == '\0' && n > 0 && n < limits.limit.count())
            limits.limit = std::chrono::milliseconds(n);
    }
    return limits;
}

SaneWaitResult SaneWaitFor(int fd, short events, SaneClock::time_point lastByte,
                           const SaneWaitLimits& limits, const std::function<bool()>& ending) {
    // A reader hears of the other end's close as well.
    if ((events & POLLIN) != 0)
        events |= POLLRDHUP;
    for (;;) {
        if (SaneWaitResult r = QuietTooLong(lastByte, limits, ending); r != SaneWaitResult::Ready)
            return r;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            lastByte + limits.limit - SaneClock::now());
        // With 30 seconds left the slice is 200 ms, with 50 ms left it is 50. The floor of 1
        // matters because poll takes a negative timeout as no timeout.
        const int slice =
            static_cast<int>(std::clamp(left, std::chrono::milliseconds(1), kSlice).count());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, slice);
        // A hang-up outranks readable data, so after Ended there may still be bytes to read.
        if (n > 0)
            return (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0
                       ? SaneWaitResult::Ended
                       : SaneWaitResult::Ready;
        if (n < 0 && errno != EINTR)
            return SaneWaitResult::Ended;
    }
}

} // namespace kv::twain
