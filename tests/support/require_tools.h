// Skips the running test when one of the named tools is missing, naming it.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

#define REQUIRE_TOOLS(...)                                                                         \
    for (const char* tool : {__VA_ARGS__}) {                                                       \
        if (!kv::test::have_tool(tool)) {                                                          \
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";            \
        }                                                                                          \
    }
