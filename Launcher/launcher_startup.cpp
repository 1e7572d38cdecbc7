/*
 * Sorts the command line into one of three requests and, from that and the startup number, tells
 * whether the process ends at once.
 */
#include "Launcher/launcher_startup.h"

#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "base/ascii.h"

namespace launcher {

StartRequest ParseLauncherCommandLine(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return StartRequest::run;
    if (args[0] == "--exit")
        return StartRequest::exit;
    // The switch is the built-in one, so a translated string table cannot alter it.
    const std::string logon = CLauncherResources::BuiltinText(IDS_LOGON_SWITCH);
    if (kv::ascii_equal_nocase(args[0], logon))
        return StartRequest::logon;
    return StartRequest::run;
}

bool EndsAtOnce(const std::vector<std::string>& args, uint32_t startup) {
    return ParseLauncherCommandLine(args) == StartRequest::logon && startup == 0;
}

} // namespace launcher
