/*
 * Answers the standard options and reports usage errors, handing back exit codes rather than
 * ending the process. AnswerStandardOptions walks the arguments and passes the first option to one
 * of the printing functions, whose result the caller gets.
 */
#include "base/program_options.h"

#include <cstdio>

#ifndef KV_VERSION
#error "KV_VERSION must give the suite's version"
#endif

namespace kv {

const char* SuiteVersion() {
    return KV_VERSION;
}

bool IsOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

int PrintHelp(const char* usage) {
    std::fputs(usage, stdout);
    std::fflush(stdout);
    return 0;
}

int PrintVersion(const char* program) {
    std::printf("%s %s\n", program, SuiteVersion());
    std::fflush(stdout);
    return 0;
}

int UsageError(const char* program, const std::string& problem, const char* usage) {
    std::fprintf(stderr, "%s: %s\n%s", program, problem.c_str(), usage);
    return kExitUsage;
}

std::optional<int> AnswerStandardOptions(const std::vector<std::string>& args, const char* program,
                                         const char* usage) {
    for (const std::string& arg : args) {
        // Must come before the IsOption test, which also accepts "--" and would have it reported
        // as unknown.
        if (arg == "--")
            break;
        if (!IsOption(arg))
            continue;
        if (arg == "--help")
            return PrintHelp(usage);
        if (arg == "--version")
            return PrintVersion(program);
        // The first option decides: "--bad --help" returns 64 and never reaches the help.
        return UsageError(program, "unknown option " + arg, usage);
    }
    return std::nullopt;
}

} // namespace kv
