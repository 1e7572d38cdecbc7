// Palimbe's built-in English strings: the texts used when no language file
// overrides them, and the numbers the program loads them by.
#pragma once

#include <cstdint>

#include "common/locale/string_table.h"

extern const StringTable kPalimbeStrings;

enum PalimbeText : uint32_t {
    kTextTitle = 1000,
    kTextOk = 1001,
    kTextCancel = 1002,
    kTextHelp = 1003,
    kTextScanFrom = 1010,
    kTextGlass = 1011,
    kTextFeeder = 1013,
    kTextImageType = 1020,
    kTextFullColor = 1022,
    kTextGrayscale = 1023,
    kTextErrorDiffusion = 1024,
    kTextLineArt = 1025,
    kTextResolution = 1030,
    kTextPaperSize = 1040,
    kTextA4 = 1041,
    kTextB5 = 1042,
    kTextLetter = 1043,
    kTextLegal = 1044,
    kTextA5 = 1045,
    kTextExecutive = 1046,
    kTextOutputDestination = 1050,
    kTextBrowse = 1051,
    kTextOpenOutput = 1060,
    kTextDefaults = 1070,
    kTextDpi = 1100,
    kTextNoDriver = 4001,
    kTextFolderNotFound = 4002,
    kTextUnableToSave = 4003,
    kTextSpecifyFolder = 4005,
    kTextProductName = 6000,
    kTextManufacturer = 6001,
    kTextHelpFile = 6501,
};
