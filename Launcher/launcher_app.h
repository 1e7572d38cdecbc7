// The Launcher's start-up (CLauncherApp): the language library, the log-on
// start switch, one Launcher per user, and the window with its message loop.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// The language library "LauncherRes_<code>.so" for the program at
// program_path (beside it, or in <prefix>/lib/kelovekar), loaded into
// CLauncherResources; the built-in resources serve when none loads.
// Returns true when a library was loaded.
bool LoadLauncherResources(const std::string& program_path);

// The whole program; args are the arguments after the program name.
int LauncherMain(const std::vector<std::string>& args);

} // namespace launcher
