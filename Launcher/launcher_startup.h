// What the Launcher's command line asks for. The log-on start entry runs
// "kvlauncher /s": a command line of exactly that switch (string 57364, any
// case) ends at once while "Startup" is 0. "--exit" asks the running
// Launcher to end (LAUNCHER_MSG_EXIT). Anything else starts the Launcher.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

enum class StartRequest { run, logon, exit };

// args: the arguments after the program name.
StartRequest ParseLauncherCommandLine(const std::vector<std::string>& args);

// True when a start with these arguments ends without a window.
bool EndsAtOnce(const std::vector<std::string>& args, uint32_t startup);

} // namespace launcher
