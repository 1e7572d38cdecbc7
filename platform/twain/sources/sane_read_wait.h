// How long the SANE source waits on a scanner that sends nothing. A scanner
// may need tens of seconds before its first line (lamp warm-up, calibration,
// a sheet being fed), so a read counts as failed only once no byte has come
// for kSaneReadLimit: a scanner on the network whose link went away without
// a word, or a backend that stopped answering, ends the batch then instead of
// holding the program for ever. Once the application is ending (a signal
// asked it to), a scanner that has been quiet for kSaneEndingGrace is not
// waited for any longer.
//
// Backends that give a select descriptor are waited on through it, with the
// backend in non-blocking mode, so the source never sits inside a call the
// backend may not return from. For the others a watchdog thread cancels the
// scan asynchronously, as sane_cancel allows, which ends the blocked read.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kv::twain {

inline constexpr std::chrono::seconds kSaneReadLimit{90};
inline constexpr std::chrono::seconds kSaneEndingGrace{2};

struct SaneWaitLimits {
    std::chrono::milliseconds limit = kSaneReadLimit;
    std::chrono::milliseconds grace = kSaneEndingGrace;
};

// The limits in force. Only in the build tree, KV_SANE_READ_LIMIT_MS sets a
// shorter limit, so that tests need not wait the real one.
SaneWaitLimits CurrentSaneWaitLimits();

using SaneClock = std::chrono::steady_clock;

enum class SaneWaitResult {
    Ready,   // something to read
    Ended,   // the descriptor's other end closed or failed: what is left is all there is
    Stalled, // nothing for the limit
    Ending,  // nothing for the grace, and the application is ending
};

// Whether the scanner has been quiet too long since `lastByte`: past the
// limit, or past the grace while `ending` says the application is ending.
SaneWaitResult SaneQuietTooLong(SaneClock::time_point lastByte, const SaneWaitLimits& limits,
                                const std::function<bool()>& ending);

// Waits until `fd` has something to read or has ended, asking
// SaneQuietTooLong in slices of a fraction of a second.
SaneWaitResult SaneWaitForData(int fd, SaneClock::time_point lastByte, const SaneWaitLimits& limits,
                               const std::function<bool()>& ending);

// For a backend whose reads block: while armed, a thread of its own asks
// SaneQuietTooLong in slices and, when it is, calls `cancel` once and stays
// fired until disarmed. The thread runs from the first Arm to destruction,
// so that it is one of the threads the process had before a scan starts.
class SaneReadWatchdog {
public:
    SaneReadWatchdog(std::function<void()> cancel, std::function<bool()> ending,
                     SaneWaitLimits limits);
    ~SaneReadWatchdog();
    SaneReadWatchdog(const SaneReadWatchdog&) = delete;
    SaneReadWatchdog& operator=(const SaneReadWatchdog&) = delete;

    // Starts watching a frame begun now. Returns the thread's task id.
    long Arm();
    // A byte came.
    void Byte();
    // Stops watching; waits for a cancel in progress to return. True when
    // the watchdog had cancelled the scan.
    bool Disarm();

private:
    void Run();

    std::function<void()> cancel_;
    std::function<bool()> ending_;
    SaneWaitLimits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool armed_ = false;
    bool fired_ = false;
    bool cancelling_ = false;
    bool stop_ = false;
    long tid_ = 0;
    std::atomic<SaneClock::rep> lastByte_{0};
    std::thread thread_;
};

} // namespace kv::twain
