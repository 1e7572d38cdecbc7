#include "common/settings/scan_settings.h"

#include <cstring>
#include <string>

#include "platform/paths/paths.h"

namespace {

// The documents folder is made only for an event that saves there: one whose
// settings name another folder leaves the home folder as it is.
void MakeDocumentsFolderWhenUsed(MenuSettings& record, const std::string& documents) {
    if (documents.empty() || documents != record.OutputFolder)
        return;
    if (MenuSettingsDocumentsFolder().empty()) {
        // As the defaults have it when the folder cannot be made.
        std::memset(record.OutputFolder, 0, sizeof record.OutputFolder);
        record.OutputFolder[0] = '/';
    }
}

} // namespace

bool LoadSettings(MenuSettings& record, const std::string& language,
                  const MenuSettingsNames& names) {
    SetMenuSettingsDefaults(record, language, false);
    const std::string documents = kv::paths::documents_folder();
    if (ReadMenuSettings(record, names)) {
        ClampMenuSettings(record);
        // Any resolution the settings program does not offer scans at 300 dpi.
        if (!IsOfferedResolution(record.Resolution))
            record.Resolution = kDefaultResolution;
    }
    MakeDocumentsFolderWhenUsed(record, documents);
    return true;
}

bool LoadSettings(MenuSettings& record, const LocaleProgram& program) {
    return LoadSettings(record, LocaleGetLanguage(), LoadMenuSettingsNames(program));
}
