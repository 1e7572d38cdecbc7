// Kestrowe's command line: launch registration, or one button event.
#pragma once

#include <string>
#include <vector>

enum class PushScanMode {
    RegisterLaunch, // no argument or one argument
    HandleEvent,    // both the device and the event were given
    Nothing,        // event mode with a missing value: end at once with 0
};

struct PushScanCommandLine {
    PushScanMode mode = PushScanMode::RegisterLaunch;
    std::string device; // after "/StiDevice:"
    std::string event;  // after "/StiEvent:"
};

// Arguments without the program name. Prefixes compare without regard to case;
// the first occurrence of each on the command line wins.
PushScanCommandLine ParsePushScanCommandLine(const std::vector<std::string>& args);
