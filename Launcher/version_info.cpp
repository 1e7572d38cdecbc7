/*
 * Finds strings in a compiled-in version record by resource-style path. ProductVersionOf turns
 * each translation into a table key and asks QueryVersionValue, which splits the path and scans
 * the tables. The record and its literals have static storage, so the reference from
 * LauncherVersionRecord stays valid throughout the run.
 */
#include "Launcher/version_info.h"

#include <cstdio>

namespace launcher {

std::optional<std::string> QueryVersionValue(const VersionRecord& record, std::string_view path) {
    constexpr std::string_view kPrefix = "\\StringFileInfo\\";
    // substr clamps its length, so a path shorter than the prefix fails the comparison instead of
    // throwing.
    if (path.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    path.remove_prefix(kPrefix.size());
    const size_t slash = path.find('\\');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    for (const VersionStringTable& t : record.tables) {
        // Keys match case-sensitively: "040904B0" would miss the table "040904b0", which is why
        // the path is formatted with lower-case %04x.
        if (t.key != key)
            continue;
        for (const VersionString& s : t.strings)
            if (s.name == name)
                return std::string(s.value);
    }
    return std::nullopt;
}

std::optional<std::string> ProductVersionOf(const VersionRecord& record) {
    for (const VersionTranslation& t : record.translations) {
        char path[64];
        // 0x0409 and 0x04B0 give "\StringFileInfo\040904b0\ProductVersion", 39 characters; 16-bit
        // values never need more than four digits, so 64 bytes suffice.
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\ProductVersion",
                      unsigned(t.language), unsigned(t.code_page));
        if (auto value = QueryVersionValue(record, path))
            return value;
    }
    return std::nullopt;
}

namespace {

constexpr VersionTranslation kTranslations[] = {{0x0409, 0x04B0}};
constexpr VersionString kStrings0409[] = {
    {"CompanyName", "Kelo Vekar"},      {"FileDescription", "Launcher"},
    {"FileVersion", "1, 0, 0, 1"},      {"InternalName", "kvlauncher"},
    {"OriginalFilename", "kvlauncher"}, {"ProductName", "Kelo Vekar Pelvorant M5570 QD"},
    {"ProductVersion", "1, 0, 0, 1"},
};
constexpr VersionStringTable kTables[] = {{"040904b0", kStrings0409}};
constexpr VersionRecord kRecord = {kTranslations, kTables};

} // namespace

const VersionRecord& LauncherVersionRecord() {
    return kRecord;
}

} // namespace launcher
