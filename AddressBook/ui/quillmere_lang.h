// The editor's language resource library and its built-in resources.
//
// The library is "QuillmereRes_<code>.so" for the code of GetLanguageId,
// beside the program or in <prefix>/lib/kelovekar, opened by absolute path.
// Once installed, strings, dialog templates, menus and pictures come from it
// and, for whatever it lacks, from the built-in English resources.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/lang_library.h"
#include "platform/ui/lang_resources.h"

// The built-in resources: English strings, templates, menus and pictures.
const kv::ui::CLangResources& QuillmereBuiltinResources();

// "QuillmereRes_<code>.so".
std::string QuillmereLangLibraryName(const std::string& code);

// The loaded library and its language, as the resource lookups use them.
class CQuillmereLanguage {
public:
    // Loads the library of the user's language for the program at
    // program_path and installs it (none when it is missing or does not
    // load: the built-in English then serves alone). Returns the library's
    // path, "" when none was loaded.
    static std::string Load(const std::string& program_path);
    // Installs library (may be null) as the source of language; the
    // strings of AdrLoadString follow. Null and 1033 restore the built-in.
    static void Install(std::unique_ptr<kv::ui::CLangLibrary> library, uint16_t language);

    static const kv::ui::CLangLibrary* Library();
    static uint16_t Language();
    // The module a resource of type and id comes from: the library when it
    // has one (in any of its languages), else the built-in resources.
    static const kv::ui::CLangResources& ModuleOf(kv::ui::ResourceType type, uint32_t id);
};
