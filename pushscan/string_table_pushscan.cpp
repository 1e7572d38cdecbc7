// Kestrowe's own strings: the texts used when no language file overrides them.
#include "common/settings/menu_settings_names.h"
#include "pushscan/push_scan_strings.h"

namespace {

// The 5000 rows take their text from the constants in menu_settings_names.h, so a change there
// reaches this table too. 4105 and 4108 share one text but remain separate numbers.
constexpr StringTableEntry kEntries[] = {
    {1000, "Pelvorant M5570 QD Vantorel"},
    {4001, "No scan driver has been registered."},
    {4100, "Specify the Output Destination."},
    {4101, "Plenkovar cannot be launched. \nInstall Plenkovar Desk Ver. 4.1 or later."},
    {4102, "Failed to import from the scanner."},
    {4103, "Failed to export the file."},
    {4104, "JPEG does not support the specified Image Type."},
    {4105, "The initialization has failed."},
    {4106, "The execution has failed."},
    {4107, "The request is not supported."},
    {4108, "The initialization has failed."},
    {5000, kMenuSettingsKey},
    {5001, kMenuSettingsScanType},
    {5002, kMenuSettingsColorMode},
    {5003, kMenuSettingsResolution},
    {5004, kMenuSettingsPaperSize},
    {5005, kMenuSettingsOutputFolder},
    {5006, kMenuSettingsOpenApplication},
    {6000, "ZT Pelvorant M5570 QD Scanner"},
    {6001, "Kelo Vekar Co., Ltd."},
};

} // namespace

// A const at namespace scope is private to its file unless declared extern first, so the include
// of push_scan_strings.h is what lets other files link to this table.
const StringTable kPushScanStrings{kEntries};
