// Kestrowe's program entry: the single-instance guard, launch registration
// and one button event through the hidden monitor dialog.
#pragma once

#include <string>
#include <vector>

// The named guard that keeps instances apart.
inline constexpr const char* kPushScanMutexName = "{0A8C1BC2-E84D-41bf-83F8-D0F6D047B67F}";
// Shared with the scan-settings program.
inline constexpr const char* kPushScanWindowClass = "Grelmont Pelvorant M5570 QD";

// Registers the program (its own path) as the launch application for the
// device's events. Failures are silent, as the service's are.
void RegisterPushScanLaunch();

// Handles one event with the dialog and a message loop; returns the exit
// code (2 for every handled event, 0 when the loop could not start).
int RunPushScanEvent(const std::string& device, const std::string& event);

// The whole program: --help and --version answered (0) and any other option
// refused (64) before anything else; then 255 when another instance runs,
// else 0 or 2.
int PushScanMain(const std::vector<std::string>& args);
