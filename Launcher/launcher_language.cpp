/*
 * Picks the user-interface language by matching a registry text against a fixed table. Whatever
 * fails on the way, a missing key, a missing value or an unknown code, ends at the first row, so a
 * valid language always results.
 */
#include "Launcher/launcher_language.h"

#include <optional>

#include "base/ascii.h"
#include "platform/registry/registry.h"
#include "platform/ui/lang_library.h"

namespace launcher {

namespace {

constexpr LauncherLanguage kLanguages[] = {
    {"eng", 1033, 9},
    {"sch", 2052, 9},
    {"tch", 1028, 9},
    {"kor", 1042, 9},
};

// The value's buffer: 8 bytes of UTF-16, three characters and the terminator.
constexpr size_t kValueBufferUnits = 4;

} // namespace

std::span<const LauncherLanguage> LauncherLanguages() {
    return kLanguages;
}

const LauncherLanguage& LauncherLanguageOf(const std::string& stored) {
    // "eng" needs 3 + 1 = 4 units and fits; a four-letter text needs 5 and gives the default row
    // instead of being cut short.
    if (kv::ui::Utf16Length(stored) + 1 > kValueBufferUnits)
        return kLanguages[0];
    const std::string code = kv::ascii_lower(stored);
    for (const LauncherLanguage& row : kLanguages)
        if (code == row.code)
            return row;
    return kLanguages[0];
}

uint16_t GetLauncherLanguage(std::string* code, int* point_size) {
    const LauncherLanguage* row = &kLanguages[0];
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine,
                               "Software\\Kelo Vekar\\Brindlecote", key) == 0)
        if (std::optional<std::string> value = key.query_string("VYDLANG"))
            row = &LauncherLanguageOf(*value);
    if (code)
        *code = row->code;
    if (point_size)
        *point_size = row->point_size;
    return row->language_id;
}

} // namespace launcher
