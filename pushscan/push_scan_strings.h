// Kestrowe's built-in English strings: the texts used when no language file
// overrides them.
#pragma once

#include "common/locale/string_table.h"

extern const StringTable kPushScanStrings;
