// Where the Launcher's resources come from: its language library when one
// was loaded (strings and dialog templates from it first, then the built-in
// ones; menus, bitmaps and icons from it alone), else the built-in English
// resources.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/lang_library.h"
#include "platform/ui/lang_resources.h"

namespace launcher {

inline constexpr uint16_t kBuiltinLanguage = 1033;

// The program's own resources (launcher_strings.cpp and res/).
const kv::ui::CLangResources& LauncherBuiltinResources();

class CLauncherResources {
public:
    // The program's one instance.
    static CLauncherResources& Get();

    // Makes library (null: none) the first place to look, for language.
    void SetLibrary(std::unique_ptr<kv::ui::CLangLibrary> library, uint16_t language);
    const kv::ui::CLangLibrary* library() const { return library_.get(); }
    uint16_t language() const { return language_; }

    // String id (UTF-8), from the library first; nullopt when neither has it.
    std::optional<std::string> String(uint32_t id) const;
    std::string Text(uint32_t id) const { return String(id).value_or(""); }
    // String id of the built-in table alone: the names the system keeps in
    // every language (registry keys and values, the log-on switch) and the
    // maker's web address.
    static std::string BuiltinText(uint32_t id);

    // The module that holds dialog template id: the library when it has
    // one, else the built-in resources; null when neither has it.
    const kv::ui::CLangResources* DialogModule(uint32_t id) const;
    // The module of menus and pictures: the library alone when one is loaded.
    const kv::ui::CLangResources& PictureModule() const;

private:
    std::unique_ptr<kv::ui::CLangLibrary> library_;
    uint16_t language_ = kBuiltinLanguage;
};

} // namespace launcher
