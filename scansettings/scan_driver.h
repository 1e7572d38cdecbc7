// Whether the device's TWAIN data source is installed: the source manager
// is asked for its data sources, and one must carry the device's product
// name (text 6000).
#pragma once

#include "common/locale/locale.h"
#include "platform/twain/twain_window.h"

// 1 when a data source whose product name is text 6000 (ASCII letters
// compared without case) is installed, else 0: also when the source manager
// cannot be loaded or refuses to open. parent is the TWAIN parent window.
int IsScanDriverRegistered(const LocaleProgram& program, kv::twain::Window* parent);
