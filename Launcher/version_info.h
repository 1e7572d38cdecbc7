// The program's version record, compiled in: the Windows version resource's
// translation list ("\VarFileInfo\Translation") and its string tables
// ("\StringFileInfo\<language><code page>\<name>"), read by the about box.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace launcher {

struct VersionTranslation {
    uint16_t language;
    uint16_t code_page;
};
struct VersionString {
    std::string_view name;
    std::string_view value;
};
struct VersionStringTable {
    std::string_view key; // "%04x%04x" of language and code page
    std::span<const VersionString> strings;
};
struct VersionRecord {
    std::span<const VersionTranslation> translations;
    std::span<const VersionStringTable> tables;
};

// The value at a "\StringFileInfo\<key>\<name>" path; nullopt when there
// is none.
std::optional<std::string> QueryVersionValue(const VersionRecord& record, std::string_view path);

// "ProductVersion" of the first translation, in the list's order, that has
// one; nullopt when none has.
std::optional<std::string> ProductVersionOf(const VersionRecord& record);

// The Launcher's own record.
const VersionRecord& LauncherVersionRecord();

} // namespace launcher
