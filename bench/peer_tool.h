// The scratch folders of the benchmarks and the start of a timed program,
// from the shared test support.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::bench {

// A new private folder that lives (and is removed) with the program.
inline std::string temp_dir(const std::string& prefix) {
    static std::vector<std::unique_ptr<kv::test::TempDir>> folders;
    folders.push_back(std::make_unique<kv::test::TempDir>(prefix));
    return folders.back()->path();
}

// A new private folder on a tmpfs (/dev/shm) where there is one, else in the
// temporary folder: writers timed there measure the program, not the disk.
inline std::string tmpfs_dir(const std::string& prefix) {
    struct stat st {};
    if (::stat("/dev/shm", &st) != 0 || !S_ISDIR(st.st_mode)) {
        return temp_dir(prefix);
    }
    kv::test::ScopedEnv env;
    env.set("TMPDIR", "/dev/shm");
    return temp_dir(prefix);
}

// A program timed as a user runs it: our environment as it stands, without
// the peer-tool defaults of the tests (glibc's heap tunables change how a
// program that takes whole pages maps its memory).
inline kv::test::ToolResult run_program(const std::vector<std::string>& argv) {
    kv::test::ToolOptions o;
    o.tool_defaults = false;
    return kv::test::run_tool(argv, o);
}

} // namespace kv::bench
