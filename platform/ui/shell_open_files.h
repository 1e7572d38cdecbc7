// Opening several files at once with the desktop's application for them.
#pragma once

#include <string>
#include <vector>

namespace kv::ui {

// Runs "xdg-open <first> <second> ..." once, every path a separate argument
// (PATH lookup, argument vector, no shell); paths beginning with '-' become
// "./-..." so that none is taken for an option. With wait, waits at most
// `wait_ms` for it and is true when it ended with exit code 0 (or is still
// running then); without, true when it started.
bool OpenFilesWithDesktop(const std::vector<std::string>& paths, bool wait, int wait_ms = 2000);

} // namespace kv::ui
