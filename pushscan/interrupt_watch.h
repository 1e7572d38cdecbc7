// SIGTERM, SIGINT and SIGHUP while a button event runs: the first one asks
// the event to stop at the next page boundary, so that the pages scanned so
// far are kept whole and the program says why it ended; a second one ends
// the program at once, as it would without the watch (files are only named
// when complete, so even then nothing half-written is left under a name). A
// signal the program was started to ignore (nohup's SIGHUP) stays ignored.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class CPushScanInterrupts {
public:
    // `on_interrupt` is called with the signal on a thread of the watch's
    // own, once, when the first of the signals arrives.
    explicit CPushScanInterrupts(std::function<void(int signal)> on_interrupt);
    // Gives the signals back their earlier handling; never throws.
    ~CPushScanInterrupts();

    // True once a signal asked the event to stop. Set by the signal's own
    // handler, on whichever thread took it, before that thread goes on: a
    // transfer loop asks this at every page boundary.
    static bool Requested();
    CPushScanInterrupts(const CPushScanInterrupts&) = delete;
    CPushScanInterrupts& operator=(const CPushScanInterrupts&) = delete;

private:
    std::function<void(int)> on_interrupt_;
    std::thread watcher_;
    bool installed_ = false;
};
