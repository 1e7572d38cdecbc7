// Palimbe's own strings: the texts used when no language file overrides them.
#include "common/settings/menu_settings_names.h"
#include "scansettings/palimbe_strings.h"

namespace {

// The program loads these texts by the numbers in PalimbeText, so a number must change in both
// places. An ampersand marks the next letter as the control's keyboard mnemonic. Text 6000 is more
// than display text: IsScanDriverRegistered compares it with the installed data sources, and a
// different wording would make the driver count as missing.
constexpr StringTableEntry kEntries[] = {
    {1000, "Vantorel"},
    {1001, "OK"},
    {1002, "Cancel"},
    {1003, "Help"},
    {1010, "Scan &from:"},
    {1011, "Document Glass"},
    {1013, "Document Feeder"},
    {1020, "I&mage Type:"},
    {1022, "24-bit Full Color"},
    {1023, "8-bit Grayscale"},
    {1024, "Black (Error Diffusion)"},
    {1025, "Black (Line Art)"},
    {1030, "&Resolution:"},
    {1040, "&Paper Size:"},
    {1041, "A4 (210 x 297mm)"},
    {1042, "B5 (182 x 257mm)"},
    {1043, "Letter (8.5 x 11\")"},
    {1044, "Legal (8.5 x 14\")"},
    {1045, "A5 (148 x 210mm)"},
    {1046, "Executive (7.25 x 10.5\")"},
    {1050, "&Output Destination:"},
    {1051, "&Browse..."},
    {1060, "Open the Output Im&age File"},
    {1070, "&Defaults"},
    {1100, "dpi"},
    {4001, "No scan driver has been registered."},
    {4002, "The Output Destination was not found."},
    {4003, "Unable to save."},
    {4005, "Specify the Output Destination."},
    {5000, kMenuSettingsKey},
    {5001, kMenuSettingsScanType},
    {5002, kMenuSettingsColorMode},
    {5003, kMenuSettingsResolution},
    {5004, kMenuSettingsPaperSize},
    {5005, kMenuSettingsOutputFolder},
    {5006, kMenuSettingsOpenApplication},
    {6000, "ZT Pelvorant M5570 QD Scanner"},
    {6001, "Kelo Vekar Co., Ltd."},
    {6501, "Wyrandel%s.chm"},
};

} // namespace

// The extern declaration in the included header gives this const object external linkage; without
// it the table would be private to this source file.
const StringTable kPalimbeStrings{kEntries};
