// The library's dynamic symbols, as binutils' nm reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"

namespace {

TEST(Exports, OnlyTheFour) {
    REQUIRE_TOOLS("nm");
    auto r = kv::test::run_tool({"nm", "-D", "--defined-only", BRANTHOLM_MODULE});
    ASSERT_TRUE(r.ok()) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // A line such as "0000000000001139 T DllCanUnloadNow" gives the text after its last space,
        // the name; a line without a space is skipped.
        const size_t space = line.rfind(' ');
        if (space != std::string::npos)
            names.push_back(line.substr(space + 1));
    }
    // The expected list is in byte order, so the sort makes nm's own order irrelevant; a missing
    // name fails as surely as an extra one.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                               "DllRegisterServer", "DllUnregisterServer"}));
}

} // namespace
