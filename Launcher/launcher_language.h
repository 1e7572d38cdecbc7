// The Launcher's user-interface language: the machine-wide "VYDLANG" value
// under HKLM "Software\Kelo Vekar\Brindlecote", at most three characters,
// lowered and matched against the language table.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace launcher {

struct LauncherLanguage {
    const char* code;
    uint16_t language_id;
    int point_size; // of the window's captions
};

// The table; its first row is the default.
std::span<const LauncherLanguage> LauncherLanguages();

// The language identifier; code and point size through the outputs asked
// for. English ("eng", 1033, 9) unless "VYDLANG" names a row.
uint16_t GetLauncherLanguage(std::string* code = nullptr, int* point_size = nullptr);

// The row for a stored text: it must fit the value's buffer of 8 bytes of
// UTF-16 (three characters and the terminator) and is lowered first.
const LauncherLanguage& LauncherLanguageOf(const std::string& stored);

} // namespace launcher
