// One test of this test program run in a process of its own, for what a
// process settles once at its start and a test must set before it: the
// environment a toolkit reads its desktop settings from, an allocator's
// limits, a log switch. The child test skips unless its parent runs it.
#pragma once

#include <string>

#include "tests/support/run_tool.h"

namespace kv::test {

struct ChildTestRun {
    bool passed = false; // it ran, and passed
    std::string output;  // what it wrote, for a failure message
};

// Runs the test named name ("Suite.Test") of this program with options
// (their environment added to ours), telling it that its parent runs it.
ChildTestRun run_child_test(const std::string& name, ToolOptions options = {});

// Whether the running test was started by run_child_test.
bool running_as_child_test();

} // namespace kv::test
