#include "IFDLL/lang_resource.h"

#include <cstdlib>
#include <cstring>

#include "IFDLL/lang_id.h"

namespace yarnstok {

namespace {

constexpr StringEntry kStrings1033[] = {
#include "IFDLL/res/strings_1033.inc"
};
constexpr StringEntry kStrings1028[] = {
#include "IFDLL/res/strings_1028.inc"
};
constexpr StringEntry kStrings2052[] = {
#include "IFDLL/res/strings_2052.inc"
};
constexpr StringEntry kStrings1042[] = {
#include "IFDLL/res/strings_1042.inc"
};

// Generated from res/dialog_<id>_<language>.xrc.
constexpr DialogResource kDialogs[] = {
#include "dialog_resources.inc"
};

constexpr StringTable kLibraryTables[] = {
    {kLangEnglishUS, kStrings1033},
    {kLangChineseTraditional, kStrings1028},
    {kLangChineseSimplified, kStrings2052},
    {kLangKorean, kStrings1042},
};

} // namespace

const CLangResources& CLangResources::Library() {
    static const CLangResources library{kLibraryTables, kDialogs};
    return library;
}

const StringTable* CLangResources::Table(uint16_t language) const {
    for (const StringTable& t : tables_)
        if (t.language == language)
            return &t;
    return nullptr;
}

const DialogResource* CLangResources::FindDialog(uint32_t id, uint16_t language) const {
    for (const DialogResource& d : dialogs_)
        if (d.id == id && d.language == language)
            return &d;
    return nullptr;
}

bool CLangResources::Has(ResourceType type, uint32_t name, uint16_t language) const {
    if (type == ResourceType::kDialog)
        return FindDialog(name, language) != nullptr;
    if (type != ResourceType::kStringTable || name == 0)
        return false;
    const StringTable* t = Table(language);
    if (t == nullptr)
        return false;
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
    const std::string l(lang, std::strcspn(lang, ".@"));
    if (l == "zh_TW")
        return kLangChineseTraditional;
    if (l == "zh_CN")
        return kLangChineseSimplified;
    if (l == "ko_KR" || l == "ko")
        return kLangKorean;
    if (l == "en_US" || l == "en")
        return kLangEnglishUS;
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
    if (module.Has(type, name, kLangEnglishUS))
        return kLangEnglishUS;
    for (const StringTable& t : module.tables())
        if (module.Has(type, name, t.language))
            return t.language;
    for (uint16_t l : {kLangChineseTraditional, kLangChineseSimplified, kLangKorean})
        if (module.Has(type, name, l))
            return l;
    return std::nullopt;
}

} // namespace yarnstok
