// The library's localised resources and their lookup by language.
//
// FindLangResource tries, in order: the language asked for; its primary
// language with the default sublanguage (low 10 bits | 0x400); the system's
// choice, which is the language LANG names when it is one the resources
// carry, else English (1033), else any language that has the resource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace yarnstok {

enum class ResourceType : uint16_t {
    kDialog = 5,
    kStringTable = 6, // named by block: string id / 16 + 1
    kDlgInit = 240,
};

struct StringEntry {
    uint16_t id;
    std::u16string_view text;
};
struct StringTable {
    uint16_t language;
    std::span<const StringEntry> entries;
};
// A dialog template: the XRC text of dialog id in one language.
struct DialogResource {
    uint32_t id;
    uint16_t language;
    std::string_view xrc;
};

// One module's resources (the library's own, or a test's).
class CLangResources {
public:
    explicit CLangResources(std::span<const StringTable> tables,
                            std::span<const DialogResource> dialogs = {})
        : tables_(tables), dialogs_(dialogs) {}
    // The library's built-in tables: 1033, 1028, 2052 and 1042.
    static const CLangResources& Library();

    bool Has(ResourceType type, uint32_t name, uint16_t language) const;
    // A string of the table in language; null when the table has no such id.
    const std::u16string_view* Find(uint16_t language, uint32_t id) const;
    std::span<const StringTable> tables() const { return tables_; }
    // The dialog template of id in language; null when there is none.
    const DialogResource* FindDialog(uint32_t id, uint16_t language) const;

private:
    const StringTable* Table(uint16_t language) const;
    std::span<const StringTable> tables_;
    std::span<const DialogResource> dialogs_;
};

// The language whose resource the lookup above picks, or nullopt.
std::optional<uint16_t> FindLangResource(const CLangResources& module, ResourceType type,
                                         uint32_t name, uint16_t language);

// The system's language from LANG: 1033, 1028, 2052 or 1042, or 0 when LANG
// names none of them.
uint16_t SystemLanguageFromEnv();

} // namespace yarnstok
