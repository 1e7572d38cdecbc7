// Reading what the stand-in program kv_test_record_argv recorded
// (tests/support/record_argv): one entry per start.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

struct RecordedStart {
    std::string cwd;
    std::vector<std::string> argv;
    // The variables named in KV_RECORD_ARGV_ENV, in that order: NAME=value,
    // or NAME alone for one that was not set.
    std::vector<std::string> env;
};

// The starts recorded in file, in order; empty when there is none.
std::vector<RecordedStart> ReadRecordedStarts(const std::string& file);

// The stand-in's path in the build.
std::string RecordArgvProgram();

} // namespace kv::test
