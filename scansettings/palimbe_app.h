// Palimbe's program entry: the single-instance guard, the raise socket and
// the settings dialog with its message loop.
#pragma once

#include <string>
#include <vector>

#include "common/locale/locale.h"

// The named guard that keeps a second Palimbe out.
inline constexpr const char* kPalimbeMutexName = "{85939624-54A7-469b-AA2B-D77843AD065D}";

// The program's loader identity: its own path and string table.
LocaleProgram PalimbeLocaleProgram();

// Exit code of a start without a display to show the dialog on.
inline constexpr int kPalimbeNoDisplay = 69;

// Creates and shows the dialog and runs the message loop; returns the code
// that ended the loop (1 saved, 2 cancelled or closed), kPalimbeNoDisplay
// (after saying so) when the display cannot be opened, or 0 when the dialog
// could not be created (no resource).
int RunPalimbe(const LocaleProgram& program);

// The whole program: --help and --version answered (0) and any other option
// refused (64); then 255 when another instance runs (which is asked to come
// to the front); without a display (no DISPLAY or WAYLAND_DISPLAY) a message
// and kPalimbeNoDisplay; else what RunPalimbe returns. Arguments that are not
// options are ignored.
int PalimbeMain(const std::vector<std::string>& args = {});
