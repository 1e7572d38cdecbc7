/*
 * Keeps one process-wide language library and chooses, for a string or a numbered resource,
 * between it and the tables compiled in here. Load gets the language code, opens the library named
 * for it and passes it to Install, which also redirects the string lookups. ModuleOf then answers
 * for the other resource types from the same state.
 */
#include "AddressBook/ui/quillmere_lang.h"

#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/adr_strings.h"

namespace {

namespace ui = kv::ui;

constexpr ui::StringEntry kStrings[] = {
#include "AddressBook/res/strings_1033.inc"
};
constexpr ui::StringTable kTables[] = {{1033, kStrings}};
constexpr ui::DialogResource kDialogs[] = {
#include "quillmere_1033_dialogs.inc"
};
constexpr ui::DialogResource kMenus[] = {
#include "quillmere_1033_menus.inc"
};
constexpr ui::ImageResource kImages[] = {
#include "quillmere_1033_images.inc"
};
constexpr ui::CLangResources kBuiltin(kTables, kDialogs, kImages, kMenus);

// The library's path, folder part and name, stays below 259 UTF-16 units.
constexpr size_t kLibraryPathLimit = 259;

// language can differ from 1033 while library is null, because Load installs the user's language
// even when no library was opened.
struct State {
    std::unique_ptr<ui::CLangLibrary> library;
    uint16_t language = 1033;
};
State& TheState() {
    static State state;
    return state;
}

// Strings from the library, and the built-in English for those it lacks.
class CLibraryStrings : public CAdrStringSource {
public:
    // Keeps a reference to module and no ownership, so the library behind it must outlive this
    // source.
    CLibraryStrings(const ui::CLangResources& module, uint16_t language)
        : module_(module), language_(language) {}
    std::u16string LoadString(uint32_t id) override {
        if (const auto text = ui::FindLangString(module_, id, language_))
            return std::u16string(*text);
        return AdrBuiltinString(id);
    }

private:
    const ui::CLangResources& module_;
    uint16_t language_;
};

} // namespace

const ui::CLangResources& QuillmereBuiltinResources() {
    return kBuiltin;
}

std::string QuillmereLangLibraryName(const std::string& code) {
    return "QuillmereRes_" + code + ".so";
}

void CQuillmereLanguage::Install(std::unique_ptr<ui::CLangLibrary> library, uint16_t language) {
    State& s = TheState();
    // The strings stop reading the old library before it goes.
    SetAdrStringSource(library ? std::make_shared<CLibraryStrings>(library->resources(), language)
                               : nullptr);
    // Moving the pointer leaves the library object in place, so the reference held by the new
    // string source stays good. The previous library is destroyed here, and with it whatever
    // ModuleOf returned from it.
    s.library = std::move(library);
    s.language = language;
}

std::string CQuillmereLanguage::Load(const std::string& program_path) {
    std::string code;
    const uint16_t language = uint16_t(GetLanguageId(&code));
    auto library =
        ui::LoadLangLibraryFor(program_path, QuillmereLangLibraryName(code), kLibraryPathLimit);
    // Read before the move below, which leaves library null.
    const std::string path = library ? library->path() : "";
    Install(std::move(library), language);
    return path;
}

const ui::CLangLibrary* CQuillmereLanguage::Library() {
    return TheState().library.get();
}

uint16_t CQuillmereLanguage::Language() {
    return TheState().language;
}

const ui::CLangResources& CQuillmereLanguage::ModuleOf(ui::ResourceType type, uint32_t id) {
    const State& s = TheState();
    // Decided for each id, so one window can mix translated and built-in resources.
    if (s.library && ui::FindLangResource(s.library->resources(), type, id, s.language))
        return s.library->resources();
    return kBuiltin;
}
