#include "platform/ui/lang_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "base/utf16.h"

#ifndef KV_LANG_PLUGIN_DIR
#define KV_LANG_PLUGIN_DIR "lib/kelovekar"
#endif

namespace kv::ui {

namespace {

bool Fail(std::string* error, std::string why) {
    if (error)
        *error = std::move(why);
    return false;
}

} // namespace

CLangLibrary::CLangLibrary(void* handle, std::string path, const LangModule& m)
    : handle_(handle), path_(std::move(path)),
      resources_({m.tables, m.table_count}, {m.dialogs, m.dialog_count}, {m.images, m.image_count},
                 {m.menus, m.menu_count}) {}

CLangLibrary::~CLangLibrary() {
    dlclose(handle_);
}

std::unique_ptr<CLangLibrary> CLangLibrary::Load(const std::string& path, std::string* error) {
    // A name without a folder would go through the library search path.
    if (path.empty() || path[0] != '/') {
        Fail(error, path + ": not an absolute path");
        return nullptr;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Fail(error, path + ": no such file");
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        Fail(error, why ? why : path + ": cannot be loaded");
        return nullptr;
    }
    const auto* m = static_cast<const LangModule*>(dlsym(handle, kLangModuleSymbol));
    if (m == nullptr || m->magic != kLangModuleMagic || m->version != kLangModuleVersion) {
        dlclose(handle);
        Fail(error, path + ": no language resource library");
        return nullptr;
    }
    return std::unique_ptr<CLangLibrary>(new CLangLibrary(handle, path, *m));
}

std::vector<std::string> LangLibraryCandidates(const std::string& program_path,
                                               const std::string& file_name, size_t max_path) {
    const size_t slash = program_path.rfind('/');
    if (slash == std::string::npos)
        return {};
    const std::string folder = program_path.substr(0, slash + 1);
    // Measured as the path would be in UTF-16, where the limit was set.
    if (kv::utf8_to_utf16(folder + file_name).size() >= max_path)
        return {};
    std::vector<std::string> out = {folder + file_name};
    const std::string bin = "/bin/";
    if (folder.size() > bin.size() &&
        folder.compare(folder.size() - bin.size(), bin.size(), bin) == 0)
        out.push_back(folder.substr(0, folder.size() - bin.size()) + "/" KV_LANG_PLUGIN_DIR "/" +
                      file_name);
    return out;
}

std::unique_ptr<CLangLibrary> LoadLangLibraryFor(const std::string& program_path,
                                                 const std::string& file_name, size_t max_path) {
    for (const std::string& candidate : LangLibraryCandidates(program_path, file_name, max_path))
        if (auto library = CLangLibrary::Load(candidate))
            return library;
    return nullptr;
}

} // namespace kv::ui
