/*
 * Holds the loaded language library and language, and decides for each kind of resource which
 * module answers. Strings and dialogs fall back one by one to the built-in resources, while menus
 * and pictures come from a single module.
 */
#include "Launcher/launcher_resources.h"

#include "base/utf16.h"

namespace launcher {

// Built on first use and shared by all callers.
CLauncherResources& CLauncherResources::Get() {
    static CLauncherResources resources;
    return resources;
}

void CLauncherResources::SetLibrary(std::unique_ptr<kv::ui::CLangLibrary> library,
                                    uint16_t language) {
    library_ = std::move(library);
    language_ = language;
}

std::optional<std::string> CLauncherResources::String(uint32_t id) const {
    if (library_)
        if (auto text = kv::ui::FindLangString(library_->resources(), id, language_))
            return kv::utf16_to_utf8(*text);
    if (auto text = kv::ui::FindLangString(LauncherBuiltinResources(), id, language_))
        return kv::utf16_to_utf8(*text);
    return std::nullopt;
}

// Searches under kBuiltinLanguage whatever language_ is, so registry names stay the same when the
// language changes; an unknown id gives an empty text.
std::string CLauncherResources::BuiltinText(uint32_t id) {
    const std::u16string_view* text = LauncherBuiltinResources().Find(kBuiltinLanguage, id);
    return text ? kv::utf16_to_utf8(*text) : std::string();
}

const kv::ui::CLangResources* CLauncherResources::DialogModule(uint32_t id) const {
    if (library_ && kv::ui::FindLangResource(library_->resources(), kv::ui::ResourceType::kDialog,
                                             id, language_))
        return &library_->resources();
    if (kv::ui::FindLangResource(LauncherBuiltinResources(), kv::ui::ResourceType::kDialog, id,
                                 language_))
        return &LauncherBuiltinResources();
    return nullptr;
}

const kv::ui::CLangResources& CLauncherResources::PictureModule() const {
    return library_ ? library_->resources() : LauncherBuiltinResources();
}

} // namespace launcher
