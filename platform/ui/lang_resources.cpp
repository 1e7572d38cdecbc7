/*
 * Looks up dialogs, menus, images and strings by id and language in tables the module only views.
 * The Find methods want an exact language; FindLangResource adds the fallback, asking Has about
 * one language after another. FindLangString joins the two: it settles the language for the
 * string's block of 16 first, then reads the string in that language.
 */
#include "platform/ui/lang_resources.h"

#include <cstdlib>
#include <cstring>

namespace kv::ui {

namespace {

constexpr uint16_t kEnglishUS = 1033;

const DialogResource* FindXrc(std::span<const DialogResource> list, uint32_t id,
                              uint16_t language) {
    for (const DialogResource& d : list)
        if (d.id == id && d.language == language)
            return &d;
    return nullptr;
}

// The string serves as a small ordered set of language numbers, one per unit, without duplicates.
void AddLanguage(std::u16string& out, uint16_t language) {
    if (out.find(char16_t(language)) == std::u16string::npos)
        out.push_back(char16_t(language));
}

} // namespace

// The first table of a language wins; a second one for the same language would not be searched.
const StringTable* CLangResources::Table(uint16_t language) const {
    for (const StringTable& t : tables_)
        if (t.language == language)
            return &t;
    return nullptr;
}

const DialogResource* CLangResources::FindDialog(uint32_t id, uint16_t language) const {
    return FindXrc(dialogs_, id, language);
}

const DialogResource* CLangResources::FindMenu(uint32_t id, uint16_t language) const {
    return FindXrc(menus_, id, language);
}

const ImageResource* CLangResources::FindImage(ResourceType type, uint32_t id,
                                               uint16_t language) const {
    for (const ImageResource& i : images_)
        if (i.type == type && i.id == id && i.language == language)
            return &i;
    return nullptr;
}

// Languages come in order of first appearance, string tables first, then dialogs, menus and
// images. FindLangResource's last fallback depends on this order.
std::u16string CLangResources::Languages() const {
    std::u16string out;
    for (const StringTable& t : tables_)
        AddLanguage(out, t.language);
    for (const DialogResource& d : dialogs_)
        AddLanguage(out, d.language);
    for (const DialogResource& d : menus_)
        AddLanguage(out, d.language);
    for (const ImageResource& i : images_)
        AddLanguage(out, i.language);
    return out;
}

bool CLangResources::Has(ResourceType type, uint32_t name, uint16_t language) const {
    switch (type) {
    case ResourceType::kDialog:
        return FindDialog(name, language) != nullptr;
    case ResourceType::kMenu:
        return FindMenu(name, language) != nullptr;
    case ResourceType::kBitmap:
    case ResourceType::kIcon:
    case ResourceType::kCursor:
        return FindImage(type, name, language) != nullptr;
    // Strings are not found by their own id but by block, so they leave the switch for the search
    // below.
    case ResourceType::kStringTable:
        break;
    default:
        return false;
    }
    // Block numbers start at 1, so 0 can match no string.
    if (name == 0)
        return false;
    const StringTable* t = Table(language);
    if (t == nullptr)
        return false;
    // A block exists when at least one of its 16 ids does. Id 1000 gives 1000 / 16 + 1 = 63, the
    // block of ids 992 to 1007.
    for (const StringEntry& e : t->entries)
        if (uint32_t(e.id) / 16 + 1 == name)
            return true;
    return false;
}

const std::u16string_view* CLangResources::Find(uint16_t language, uint32_t id) const {
    if (const StringTable* t = Table(language))
        for (const StringEntry& e : t->entries)
            if (e.id == id)
                return &e.text;
    return nullptr;
}

uint16_t SystemLanguageFromEnv() {
    const char* lang = std::getenv("LANG");
    if (lang == nullptr)
        return 0;
    // Cuts the encoding and modifier off, so "ko_KR.UTF-8" is compared as "ko_KR" and gives 1042.
    const std::string l(lang, std::strcspn(lang, ".@"));
    if (l == "zh_TW")
        return 1028;
    if (l == "zh_CN")
        return 2052;
    if (l == "ko_KR" || l == "ko")
        return 1042;
    if (l == "en_US" || l == "en")
        return kEnglishUS;
    // 0 means no known system language, and callers skip that step.
    return 0;
}

std::optional<uint16_t> FindLangResource(const CLangResources& module, ResourceType type,
                                         uint32_t name, uint16_t language) {
    // The exact language comes first, and each later step is a weaker match, so the order decides
    // what the user sees.
    if (module.Has(type, name, language))
        return language;
    // Keeps the primary language in the low 10 bits and sets the sublanguage to 1: 2052 (0x804)
    // becomes 1028 (0x404).
    const uint16_t primary_default = uint16_t((language & 0x3FF) | 0x400);
    if (module.Has(type, name, primary_default))
        return primary_default;
    // The system's choice.
    if (uint16_t system = SystemLanguageFromEnv(); system != 0 && module.Has(type, name, system))
        return system;
    if (module.Has(type, name, kEnglishUS))
        return kEnglishUS;
    // As a last resort, a resource in whichever language has it is preferred to none.
    for (char16_t l : module.Languages())
        if (module.Has(type, name, uint16_t(l)))
            return uint16_t(l);
    return std::nullopt;
}

std::optional<std::u16string_view> FindLangString(const CLangResources& module, uint32_t id,
                                                  uint16_t language) {
    // The language is chosen for the whole block. If that block exists in the language but lacks
    // this id, the result is empty and no other language is tried.
    const auto found = FindLangResource(module, ResourceType::kStringTable, id / 16 + 1, language);
    if (!found)
        return std::nullopt;
    const std::u16string_view* text = module.Find(*found, id);
    if (text == nullptr)
        return std::nullopt;
    // Copies the view, not the text: the characters stay in the module's data, which must outlive
    // the result.
    return *text;
}

} // namespace kv::ui
