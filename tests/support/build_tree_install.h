// Installing the tests' own build tree (`cmake --install`) for a test's
// prefix. The install writes generated files into the build tree as it goes,
// so two tests installing at once garble each other's: they take turns.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace kv::test {

// Runs `cmake --install build_tree --prefix prefix` with `more` arguments
// (a --component) under a lock that every such install takes.
ToolResult install_build_tree(const std::string& build_tree, const std::string& prefix,
                              const ToolOptions& options = {},
                              const std::vector<std::string>& more = {});

} // namespace kv::test
