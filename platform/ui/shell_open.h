// Opening a file with the desktop's application for it (the shell's "open").
#pragma once

#include <string>

namespace kv::ui {

// Runs "xdg-open <path>" (found through PATH, started with an argument
// vector, no shell). With wait, waits for it and is true when it ended with
// exit code 0; without, true when it started (it is reaped in the background).
// A path beginning with '-' is passed as "./-..." so that it cannot be taken
// for an option.
bool OpenWithDesktop(const std::string& path, bool wait = false);

} // namespace kv::ui
