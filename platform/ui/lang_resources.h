// Localised resources of one module by number and language: the string
// tables, dialog templates (XRC texts), menus (XRC texts) and pictures of a
// program, a library or a language resource library (lang_library.h).
//
// FindLangResource tries, in order: the language asked for; its primary
// language with the default sublanguage (low 10 bits | 0x400); the system's
// choice, which is the language LANG names when it is one the module
// carries, else English (1033), else any language that has the resource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kv::ui {

// The numbers of the Windows resource types. A program asks for an icon or
// a cursor as a whole (one picture for every size), which is a group there.
enum class ResourceType : uint16_t {
    kBitmap = 2,
    kMenu = 4,
    kDialog = 5,
    kStringTable = 6, // named by block: string id / 16 + 1
    kCursor = 12,     // a cursor group
    kIcon = 14,       // an icon group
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
// A dialog template or a menu: the XRC text of resource id in one language.
// Its top object is named TemplateName(id) or MenuName(id)
// (lang_template_wx.h).
struct DialogResource {
    uint32_t id;
    uint16_t language;
    std::string_view xrc;
};
// A bitmap, icon or cursor: the bytes of an image file (XPM text or PNG).
struct ImageResource {
    ResourceType type;
    uint32_t id;
    uint16_t language;
    std::string_view data;
};

class CLangResources {
public:
    constexpr explicit CLangResources(std::span<const StringTable> tables,
                                      std::span<const DialogResource> dialogs = {},
                                      std::span<const ImageResource> images = {},
                                      std::span<const DialogResource> menus = {})
        : tables_(tables), dialogs_(dialogs), images_(images), menus_(menus) {}

    bool Has(ResourceType type, uint32_t name, uint16_t language) const;
    // A string of the table in language; null when the table has no such id.
    const std::u16string_view* Find(uint16_t language, uint32_t id) const;
    std::span<const StringTable> tables() const { return tables_; }
    // The dialog template of id in language; null when there is none.
    const DialogResource* FindDialog(uint32_t id, uint16_t language) const;
    // The menu of id in language; null when there is none.
    const DialogResource* FindMenu(uint32_t id, uint16_t language) const;
    // The bitmap, icon or cursor of id in language; null when there is none.
    const ImageResource* FindImage(ResourceType type, uint32_t id, uint16_t language) const;
    // Every language the module has any resource in, each once.
    std::u16string Languages() const;

private:
    const StringTable* Table(uint16_t language) const;
    std::span<const StringTable> tables_;
    std::span<const DialogResource> dialogs_;
    std::span<const ImageResource> images_;
    std::span<const DialogResource> menus_;
};

// The language whose resource the lookup above picks, or nullopt.
std::optional<uint16_t> FindLangResource(const CLangResources& module, ResourceType type,
                                         uint32_t name, uint16_t language);

// String id of the module, found by FindLangResource; nullopt when the
// module has none (a present block without the entry counts as none).
std::optional<std::u16string_view> FindLangString(const CLangResources& module, uint32_t id,
                                                  uint16_t language);

// The system's language from LANG: 1033, 1028, 2052 or 1042, or 0 when LANG
// names none of them.
uint16_t SystemLanguageFromEnv();

} // namespace kv::ui
