#include "pushscan/interrupt_watch.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = int(sizeof kSignals / sizeof kSignals[0]);

// The handler only writes the signal's number into the pipe, the one thing
// it may safely do; the watcher thread takes it from there.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_seen = 0;
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set in a signal handler");
struct sigaction g_previous[kSignalCount];

void OnSignal(int signal) {
    if (g_seen) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_seen = 1;
    g_requested = true;
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

} // namespace

CPushScanInterrupts::CPushScanInterrupts(std::function<void(int)> on_interrupt)
    : on_interrupt_(std::move(on_interrupt)) {
    if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
        std::perror("kestrowe: no watch for interrupts");
        return;
    }
    g_seen = 0;
    g_requested = false;
    // The watch's thread never takes the signals itself: they go to the
    // program's threads, whose handler wakes it. A signal that lands on a
    // thread waiting in read can be held back until the read returns (as
    // ThreadSanitizer does), and this read returns only for that signal.
    sigset_t watched, before;
    sigemptyset(&watched);
    for (int s : kSignals) {
        sigaddset(&watched, s);
    }
    pthread_sigmask(SIG_BLOCK, &watched, &before);
    watcher_ = std::thread([this] {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t n = ::read(g_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // 0 is the destructor's word to stop.
            if (n != 1 || byte == 0) {
                return;
            }
            on_interrupt_(byte);
        }
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) {
        sigaddset(&action.sa_mask, s);
    }
    // Calls the handler interrupts go on where they were.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < kSignalCount; ++i) {
        ::sigaction(kSignals[i], nullptr, &g_previous[i]);
        // A signal the program was started to ignore (nohup) stays ignored.
        if (g_previous[i].sa_handler != SIG_IGN) {
            ::sigaction(kSignals[i], &action, nullptr);
        }
    }
    installed_ = true;
}

CPushScanInterrupts::~CPushScanInterrupts() {
    if (installed_) {
        for (int i = 0; i < kSignalCount; ++i) {
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        }
    }
    if (watcher_.joinable()) {
        const unsigned char stop = 0;
        ssize_t written = ::write(g_pipe[1], &stop, 1);
        (void)written;
        watcher_.join();
    }
    for (int& fd : g_pipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

bool CPushScanInterrupts::Requested() {
    return g_requested;
}
