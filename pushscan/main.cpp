#include <malloc.h>
#include <signal.h>

#include <string>
#include <vector>

#include "pushscan/push_scan_app.h"

int main(int argc, char** argv) {
    // Every page of a batch needs blocks of the same few sizes (the writers'
    // buffers and strips). Kept in the heap, each page reuses the memory of
    // the page before; mapped afresh, each would fault in and clear its whole
    // size again. The page's bitmap is the exception: the TWAIN layer maps it
    // for itself, since a freed page is not found again whole in the heap.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The scanner's backend may talk to it over a socket (a scanner shared
    // on the network): a write to one that closed must be an error the
    // backend reports, not the end of the program and of the pages it holds.
    // The programs this one starts get SIGPIPE back at its default.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return PushScanMain(args);
}
