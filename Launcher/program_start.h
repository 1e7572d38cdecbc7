// Starting the programs the Launcher's buttons stand for. Their paths are
// machine-wide, HKLM "Software\Kelo Vekar\Brindlecote\HOLNIX": "VYDNAME"
// (the address-book editor) and "WYRNAME" (the push-scan program), written
// by the installation and read anew at every start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// The path in value (string number of its name); "" when the key or the
// value is missing, is no string, or is longer than 260 UTF-16 units.
std::string ReadProgramPath(uint32_t value_name);

// Starts argv[0] with the argument vector as given (no shell, no search
// path), the Launcher's environment and current folder, and reaps it in the
// background without waiting for it. False (errno set) when it cannot be
// started: an empty vector or path, a missing or non-executable file.
bool StartProgram(const std::vector<std::string>& argv);

// The argument vector of a drop: the target, then every dropped name whole,
// in the drop's order.
std::vector<std::string> DropArgv(const std::string& target, const std::vector<std::string>& files);

} // namespace launcher
