// The per-user scan settings that the scan-settings program writes and the
// push-scan program reads at every button event: the record, its place in the
// key store, its defaults and the rules by which a reader fills it.
#pragma once

#include <cstdint>
#include <string>

#include "common/locale/locale.h"
#include "common/settings/menu_settings_names.h"

struct MenuSettings {
    uint32_t ScanType;        // 0 document glass, 1 document feeder
    uint32_t ColorMode;       // 0 24-bit colour, 1 8-bit grey, 2 error diffusion, 3 line art
    uint32_t Resolution;      // dots per inch
    uint32_t PaperSize;       // 0 A4, 1 A5, 2 B5, 3 Letter, 4 Executive, 5 Legal
    char OutputFolder[260];   // NUL-terminated UTF-8 path
    uint32_t OpenApplication; // non-zero: open the saved files
};

constexpr uint32_t kMaxScanType = 1;
constexpr uint32_t kMaxColorMode = 3;
constexpr uint32_t kMaxPaperSize = 5;
constexpr uint32_t kDefaultResolution = 300;
constexpr uint32_t kOfferedResolutions[] = {600, 400, 300, 200, 150, 100, 75};

// The key and value names (texts 5000 to 5006); a language file may replace
// them, so callers pass the loaded texts. The defaults are the built-in ones.
struct MenuSettingsNames {
    std::string key = kMenuSettingsKey;
    std::string scanType = kMenuSettingsScanType;
    std::string colorMode = kMenuSettingsColorMode;
    std::string resolution = kMenuSettingsResolution;
    std::string paperSize = kMenuSettingsPaperSize;
    std::string outputFolder = kMenuSettingsOutputFolder;
    std::string openApplication = kMenuSettingsOpenApplication;
};

// The names as the language-file loader gives texts 5000 to 5006; a text it
// leaves empty keeps the built-in name.
MenuSettingsNames LoadMenuSettingsNames(const LocaleProgram& program);

// The user's documents folder, created when missing; empty when there is no
// home folder.
std::string MenuSettingsDocumentsFolder();

// Defaults: glass, 24-bit colour, 300 dpi, A4 for the language "jpn" (any
// case) and Letter otherwise, the documents folder (else the root folder),
// files not opened. The documents folder is created when missing unless
// `create_documents` is false (a reader that may yet find another folder).
void SetMenuSettingsDefaults(MenuSettings& record, const std::string& language,
                             bool create_documents = true);

// Reads the stored values over the record as it is. A value that is missing,
// of another size, or (for the folder) not a string with its terminator
// within the field keeps the record's value. False when the key cannot be
// opened. Reading never writes.
bool ReadMenuSettings(MenuSettings& record, const MenuSettingsNames& names = {});

// Scan type, colour mode and paper size outside their ranges become 0.
void ClampMenuSettings(MenuSettings& record);

bool IsOfferedResolution(uint32_t dpi);

// The scan-settings program's writer: creates the key when missing, clamps
// the record and writes the five numbers, then the folder. False when the key
// cannot be created or opened, or when any value could not be written (the
// writing stops at the first failure).
bool WriteMenuSettings(MenuSettings& record, const MenuSettingsNames& names = {});
