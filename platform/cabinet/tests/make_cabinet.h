// Test helper: cabinets made by gcab, the independent cabinet writer.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace kv::cabinet::test {

inline bool have_gcab() {
    return kv::test::have_tool("gcab");
}

// gcab -c [-z] -n <cab> <files...>; true when it succeeded.
inline bool make_cabinet(const std::string& cab, const std::vector<std::string>& files,
                         bool compress) {
    std::vector<std::string> args = {"gcab", "-c"};
    if (compress)
        args.push_back("-z");
    args.push_back("-n");
    args.push_back(cab);
    args.insert(args.end(), files.begin(), files.end());
    return kv::test::run_tool(args).ok();
}

} // namespace kv::cabinet::test
