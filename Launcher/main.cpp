/*
 * Answers help and version requests, refuses unknown options, and hands the remaining command
 * lines to LauncherMain, whose result becomes the exit code.
 */
#include <string>
#include <vector>

#include "Launcher/launcher_app.h"
#include "base/program_options.h"

namespace {

const char kUsage[] = "usage: kvlauncher [/s]\n"
                      "       kvlauncher --exit\n"
                      "       kvlauncher --help | --version\n"
                      "Keeps the Pelvorant M5570 QD Launcher in the notification area: its\n"
                      "buttons start the address-book editor and the scan-button program.\n"
                      "  /s         the log-on start: ends at once when the Launcher is not\n"
                      "             to start at log-on\n"
                      "  --exit     ends the running Launcher, which keeps its place\n"
                      "  --help     prints this text\n"
                      "  --version  prints the version\n";

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The first argument that settles the matter wins: an unknown option before "--help" gives the
    // usage error, after it the help text.
    for (const std::string& arg : args) {
        if (arg == "--help")
            return kv::PrintHelp(kUsage);
        if (arg == "--version")
            return kv::PrintVersion("kvlauncher");
        // "--exit" is let through wherever it stands; extra arguments beside it are not refused
        // here.
        if (kv::IsOption(arg) && arg != "--exit")
            return kv::UsageError("kvlauncher", "unknown option " + arg, kUsage);
    }
    return launcher::LauncherMain(args);
}
