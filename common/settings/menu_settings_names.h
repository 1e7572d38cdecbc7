// Where the scan settings live in the key store and what their six values are
// called: the scan-settings program writes them and the push-scan program
// reads them, so both programs' built-in string tables (texts 5000 to 5006)
// and the defaults of MenuSettingsNames take them from here.
#pragma once

inline constexpr const char* kMenuSettingsKey =
    "Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 QD\\TwainDriver\\MenuSettings";
inline constexpr const char* kMenuSettingsScanType = "Scan type";
inline constexpr const char* kMenuSettingsColorMode = "Color mode";
inline constexpr const char* kMenuSettingsResolution = "Resolution";
inline constexpr const char* kMenuSettingsPaperSize = "Paper size";
inline constexpr const char* kMenuSettingsOutputFolder = "Output folder";
inline constexpr const char* kMenuSettingsOpenApplication = "Open application";
