// The push-scan program's reading of the scan settings: defaults, the stored
// values, and the fallbacks for values outside their ranges. It never writes.
#pragma once

#include <string>

#include "common/settings/menu_settings.h"

// The program's reading: the loader's active language and its texts for the
// key and value names.
bool LoadSettings(MenuSettings& record, const LocaleProgram& program);

// language: the active language of the language-file loader; names: the key
// and value names as the loader gives them. Always succeeds.
bool LoadSettings(MenuSettings& record, const std::string& language,
                  const MenuSettingsNames& names = {});
