// Running one test of this program again under a cap on allocations, to show
// that what it does never asks for more memory than the cap: refusals of
// sizes no node can stream, made before anything is allocated.
#pragma once

#include <string>

namespace kv::test {

struct CappedRun {
    bool passed = false;   // the test ran alone and passed
    long peak_rss_kb = -1; // the whole process's peak resident size
    std::string output;    // its stdout and stderr
};

// Runs this test program's `child_test` alone, with every allocation above
// `cap_mb` megabytes fatal (AddressSanitizer's max_allocation_size_mb with
// allocator_may_return_null=0: an attempt ends the run with a report) and
// /usr/bin/time measuring its peak resident size.
CappedRun run_capped_child(const std::string& child_test, int cap_mb);

// False in a ThreadSanitizer build, where neither the cap nor the peak holds:
// its allocator takes no such cap, and its shadow memory, which grows with
// every page the program touches, is part of every resident size.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kCappedRunsHold = false;
#else
inline constexpr bool kCappedRunsHold = true;
#endif

} // namespace kv::test
