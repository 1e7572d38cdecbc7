// Language resource libraries: shared libraries that hold a program's
// resources (lang_resources.h) in one language and nothing else, named
// after the program and the language ("LauncherRes_kor.so").
//
// Form: the library exports one data symbol, "kv_lang_module", a LangModule
// record that points at its tables; it has no code to run and needs no
// other library. A library source says
//
//     KV_LANG_MODULE(tables, dialogs, images, menus);
//
// with constexpr arrays of the lang_resources.h records (an empty span for a
// kind it lacks). The loader opens it by absolute path only, never through
// the library search path, and refuses a file that is not a regular file or
// a record of another form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/lang_resources.h"

namespace kv::ui {

inline constexpr uint32_t kLangModuleMagic = 0x524C564B; // "KVLR"
inline constexpr uint32_t kLangModuleVersion = 1;
inline constexpr const char* kLangModuleSymbol = "kv_lang_module";

struct LangModule {
    uint32_t magic;
    uint32_t version;
    const StringTable* tables;
    size_t table_count;
    const DialogResource* dialogs;
    size_t dialog_count;
    const ImageResource* images;
    size_t image_count;
    const DialogResource* menus;
    size_t menu_count;
};

#define KV_LANG_MODULE(tables, dialogs, images, menus)                                             \
    extern "C" __attribute__((visibility("default")))                                              \
    const ::kv::ui::LangModule kv_lang_module = {                                                  \
        ::kv::ui::kLangModuleMagic, ::kv::ui::kLangModuleVersion,                                  \
        std::data(tables),          std::size(tables),                                             \
        std::data(dialogs),         std::size(dialogs),                                            \
        std::data(images),          std::size(images),                                             \
        std::data(menus),           std::size(menus)}

// A loaded language library. Its resources point into the library, which
// stays loaded as long as the object lives.
class CLangLibrary {
public:
    // Loads the library at path (absolute); null with error set when it
    // cannot be loaded or is no language library.
    static std::unique_ptr<CLangLibrary> Load(const std::string& path,
                                              std::string* error = nullptr);
    ~CLangLibrary();
    CLangLibrary(const CLangLibrary&) = delete;
    CLangLibrary& operator=(const CLangLibrary&) = delete;

    const CLangResources& resources() const { return resources_; }
    const std::string& path() const { return path_; }

private:
    CLangLibrary(void* handle, std::string path, const LangModule& m);
    void* handle_;
    std::string path_;
    CLangResources resources_;
};

// The length of UTF-8 text in UTF-16 units, as a Windows path is measured.
size_t Utf16Length(const std::string& utf8);

// Where a program looks for its language library file_name: beside the
// program, then in <prefix>/lib/kelovekar (the install's library folder)
// when the program lies in <prefix>/bin. Nothing when program_path has no
// folder part, or when that folder part, file_name and a terminator do not
// fit in max_path UTF-16 units: each program keeps the path limit its
// library names were made for.
std::vector<std::string> LangLibraryCandidates(const std::string& program_path,
                                               const std::string& file_name, size_t max_path);

// The first candidate that loads; null when none does.
std::unique_ptr<CLangLibrary> LoadLangLibraryFor(const std::string& program_path,
                                                 const std::string& file_name, size_t max_path);

} // namespace kv::ui
