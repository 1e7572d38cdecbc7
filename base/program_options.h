// The command-line conventions every program of the suite keeps: --help
// prints the usage on standard output and --version the suite's version,
// neither doing anything else; a usage error, an unknown option among them,
// is told on standard error and ends the program with 64 (EX_USAGE).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kv {

inline constexpr int kExitUsage = 64;

// The suite's version, such as "1.0.0".
const char* SuiteVersion();

// True for an argument that is an option: "-" and at least one more byte.
bool IsOption(const std::string& arg);

// `usage` (whole lines) on standard output; returns 0.
int PrintHelp(const char* usage);

// "<program> <version>" on standard output; returns 0.
int PrintVersion(const char* program);

// "<program>: <problem>" and then `usage` on standard error; returns
// kExitUsage.
int UsageError(const char* program, const std::string& problem, const char* usage);

// For programs whose only options are --help and --version: the first option
// among args (none after "--") is answered as above and its exit code
// returned. Nothing when args hold no option: the program goes on.
std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const char* program,
                                         const char* usage);

} // namespace kv
