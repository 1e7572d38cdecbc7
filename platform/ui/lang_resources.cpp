#include "platform/ui/lang_resources.h"

#include <cstdlib>
#include <cstring>

namespace kv::ui {

namespace {

constexpr uint16_t kEnglishUS = 1033;
constexpr uint16_t kChineseTraditional = 1028;
constexpr uint16_t kChineseSimplified = 2052;
constexpr uint16_t kKorean = 1042;

template <class Record>
const Record* FindIn(std::span<const Record> records, uint32_t id, uint16_t language) {
    for (const Record& r : records)
        if (r.id == id && r.language == language)
            return &r;
    return nullptr;
}

} // namespace

const StringTable* CLangResources::Table(uint16_t language) const {
    for (const StringTable& t : tables_)
        if (t.language == language)
            return &t;
    return nullptr;
}

const DialogResource* CLangResources::FindDialog(uint32_t id, uint16_t language) const {
    return FindIn(dialogs_, id, language);
}

const DialogResource* CLangResources::FindMenu(uint32_t id, uint16_t language) const {
    return FindIn(menus_, id, language);
}

const ImageResource* CLangResources::FindImage(ResourceType type, uint32_t id,
                                               uint16_t language) const {
    for (const ImageResource& r : images_)
        if (r.type == type && r.id == id && r.language == language)
            return &r;
    return nullptr;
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
    case ResourceType::kStringTable: {
        const StringTable* t = name != 0 ? Table(language) : nullptr;
        if (t == nullptr)
            return false;
        for (const StringEntry& e : t->entries)
            if (uint32_t(e.id) / 16 + 1 == name)
                return true;
        return false;
    }
    default:
        return false;
    }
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
    const std::string l(lang, std::strcspn(lang, ".@"));
    if (l == "zh_TW")
        return kChineseTraditional;
    if (l == "zh_CN")
        return kChineseSimplified;
    if (l == "ko_KR" || l == "ko")
        return kKorean;
    if (l == "en_US" || l == "en")
        return kEnglishUS;
    return 0;
}

std::optional<uint16_t> FindLangResource(const CLangResources& module, ResourceType type,
                                         uint32_t name, uint16_t language) {
    if (module.Has(type, name, language))
        return language;
    const uint16_t primary_default = uint16_t((language & 0x3FF) | 0x400);
    if (module.Has(type, name, primary_default))
        return primary_default;
    // The system's choice.
    if (uint16_t system = SystemLanguageFromEnv(); system != 0 && module.Has(type, name, system))
        return system;
    if (module.Has(type, name, kEnglishUS))
        return kEnglishUS;
    for (const StringTable& t : module.tables())
        if (module.Has(type, name, t.language))
            return t.language;
    for (uint16_t l : {kChineseTraditional, kChineseSimplified, kKorean})
        if (module.Has(type, name, l))
            return l;
    return std::nullopt;
}

std::optional<std::u16string_view> FindLangString(const CLangResources& module, uint32_t id,
                                                  uint16_t language) {
    const auto found = FindLangResource(module, ResourceType::kStringTable, id / 16 + 1, language);
    if (!found)
        return std::nullopt;
    const std::u16string_view* text = module.Find(*found, id);
    if (text == nullptr)
        return std::nullopt;
    return *text;
}

} // namespace kv::ui
