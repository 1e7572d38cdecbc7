// Runs the system's administration tools for the sharing back end: an
// argument vector (never a shell), the program looked up only in the system's
// own folders, a fixed environment (C locale, so that messages read the same
// everywhere), secrets on standard input, and a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace kv::netshare {

struct CommandResult {
    bool started = false;
    int exit_code = -1; // -1 when it did not exit normally (or timed out)
    std::string out;
    std::string err;
    bool ok() const { return started && exit_code == 0; }
};

CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = "",
                          std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The program's path in /usr/sbin, /usr/bin, /sbin or /bin; "" when missing.
std::string system_program(const std::string& name);

} // namespace kv::netshare
