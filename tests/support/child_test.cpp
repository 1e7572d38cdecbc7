/*
 * Starts the running binary again through /proc/self/exe, filtered to one test, and passes that
 * test's name in an environment variable the child compares with its own current test.
 */
#include "tests/support/child_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kv::test {

namespace {
// The variable that names the child test its parent runs.
constexpr char kChildTest[] = "KV_CHILD_TEST";
} // namespace

ChildTestRun run_child_test(const std::string& name, ToolOptions options) {
    options.env.emplace_back(kChildTest, name);
    const ToolResult r = run_tool({"/proc/self/exe", "--gtest_filter=" + name}, options);
    ChildTestRun run;
    run.output = r.out + r.err;
    // A clean exit is not enough, since a filter that matches nothing and a skipped test both exit
    // with 0.
    run.passed = r.ok() && r.out.find("[  PASSED  ] 1 test") != std::string::npos &&
                 r.out.find("[  SKIPPED ]") == std::string::npos;
    return run;
}

bool running_as_child_test() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* name = std::getenv(kChildTest);
    return test != nullptr && name != nullptr &&
           std::string(test->test_suite_name()) + "." + test->name() == name;
}

} // namespace kv::test
