#include "common/settings/scan_settings.h"

bool LoadSettings(MenuSettings& record, const std::string& language,
                  const MenuSettingsNames& names) {
    SetMenuSettingsDefaults(record, language);
    if (!ReadMenuSettings(record, names))
        return true;
    ClampMenuSettings(record);
    // Any resolution the settings program does not offer scans at 300 dpi.
    if (!IsOfferedResolution(record.Resolution))
        record.Resolution = kDefaultResolution;
    return true;
}

bool LoadSettings(MenuSettings& record, const LocaleProgram& program) {
    return LoadSettings(record, LocaleGetLanguage(), LoadMenuSettingsNames(program));
}
