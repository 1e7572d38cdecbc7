// How long the SANE source waits on its backend. A scanner may need tens of
// seconds before it answers (lamp warm-up, calibration, a sheet being fed),
// so a call counts as failed only once it has gone kSaneCallLimit without an
// answer, and a read once no byte has come for as long: a scanner on the
// network whose link went away without a word, a server that stopped
// answering, or a backend stuck inside itself then ends the batch instead of
// holding the program for ever. Once the application is ending (a signal
// asked it to), a call that has been quiet for kSaneEndingGrace is not
// waited for any longer.
#pragma once

#include <chrono>
#include <functional>

namespace kv::twain {

inline constexpr std::chrono::seconds kSaneCallLimit{90};
inline constexpr std::chrono::seconds kSaneEndingGrace{2};

struct SaneWaitLimits {
    std::chrono::milliseconds limit = kSaneCallLimit;
    std::chrono::milliseconds grace = kSaneEndingGrace;
};

// The limits in force. Only in the build tree, KV_SANE_CALL_LIMIT_MS sets a
// shorter limit, so that tests need not wait the real one.
SaneWaitLimits CurrentSaneWaitLimits();

using SaneClock = std::chrono::steady_clock;

enum class SaneWaitResult {
    Ready,   // something to read
    Ended,   // the descriptor's other end closed or failed: what is left is all there is
    Stalled, // nothing for the limit
    Ending,  // nothing for the grace, and the application is ending
};

// Waits until `fd` is ready for `events` (POLLIN to read, POLLOUT to write)
// or has ended, in slices of a fraction of a second, as long as the scanner
// has not been quiet too long since `lastByte`: past the limit (Stalled), or
// past the grace while `ending` says the application is ending (Ending).
SaneWaitResult SaneWaitFor(int fd, short events, SaneClock::time_point lastByte,
                           const SaneWaitLimits& limits, const std::function<bool()>& ending);

} // namespace kv::twain
