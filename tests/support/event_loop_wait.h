// Whether a program under test has caught up with what it was sent: its
// main thread asleep in its event loop's poll. A toolkit runs its idle work
// (GTK's own bookkeeping after a key, a dialog's deferred focus) only once
// no event is waiting, so a program seen asleep there has handled every
// event that reached it and the idle work they left.
#pragma once

#include <chrono>
#include <sys/types.h>

namespace kv::test {

// True while the process's main thread is blocked in a poll of two or more
// descriptors: an event loop's wait, not Xlib's wait for one reply on the
// display's socket. A zero-timeout poll never blocks, so it never counts.
bool WaitsForEvents(pid_t pid);

// True once the process has gone or is a zombie that will never poll again.
bool Ended(pid_t pid);

// Polls WaitsForEvents until it holds on two looks 50 ms apart; false after
// timeout, or once the process has ended.
bool WaitUntilWaitingForEvents(pid_t pid,
                               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Polls until the signal sent to the process (kill) is pending no more: a
// thread of it has taken it and run its handler. False after timeout, or
// once the process has ended.
bool WaitUntilSignalTaken(pid_t pid, int signal,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace kv::test
