// Palimbe's program entry: the single-instance guard, the raise socket and
// the settings dialog with its message loop.
#pragma once

#include <string>

#include "common/locale/locale.h"

// The named guard that keeps a second Palimbe out.
inline constexpr const char* kPalimbeMutexName = "{85939624-54A7-469b-AA2B-D77843AD065D}";

// The program's loader identity: its own path and string table.
LocaleProgram PalimbeLocaleProgram();

// Creates and shows the dialog and runs the message loop; returns the code
// that ended the loop (1 saved, 2 cancelled or closed), or 0 when the dialog
// could not be created (no display, no resource).
int RunPalimbe(const LocaleProgram& program);

// The whole program: 255 when another instance runs (which is asked to come
// to the front), else what RunPalimbe returns.
int PalimbeMain();
