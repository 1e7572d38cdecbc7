/*
 * Starts the running test binary again with a single test selected, then takes the verdict from
 * its stdout and the peak memory from its stderr.
 */
#include "tests/support/allocation_cap.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "tests/support/run_tool.h"

namespace kv::test {

CappedRun run_capped_child(const std::string& child_test, int cap_mb) {
    CappedRun run;
    // /usr/bin/time runs the program by name: ours, not its own.
    char self[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        run.output = "cannot find this program";
        return run;
    }
    self[n] = '\0';
    ToolOptions options;
    options.env = {{"ASAN_OPTIONS", "detect_leaks=1:allocator_may_return_null=0:"
                                    "max_allocation_size_mb=" +
                                        std::to_string(cap_mb)}};
    const ToolResult r =
        run_tool({"/usr/bin/time", "-f", "peak %M", self, "--gtest_filter=" + child_test}, options);
    run.output = r.out + r.err;
    // A filter that matches no test also exits with 0, hence the check for one passed test.
    run.passed = r.ok() && r.out.find("[  PASSED  ] 1 test") != std::string::npos;
    // The measurement comes after the program's own stderr, so the last match counts.
    const size_t at = r.err.rfind("peak ");
    if (at != std::string::npos) {
        run.peak_rss_kb = std::atol(r.err.c_str() + at + 5);
    }
    return run;
}

} // namespace kv::test
