/*
 * Finds, opens and checks a shared library of language resources. The candidates are built from
 * the program's own path and tried in order, and the first that passes the checks in Load is
 * returned as an object that owns the handle. The resources are views into the library's memory,
 * so they must not be used after that object is gone.
 */
#include "platform/ui/lang_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

// The install's library folder below the prefix.
#ifndef KV_LANG_PLUGIN_DIR
#define KV_LANG_PLUGIN_DIR "lib/kelovekar"
#endif

namespace kv::ui {

namespace {

// A library holds a program's resources: far fewer than this.
constexpr size_t kMaxEntries = 1u << 16;

// An empty list may have a null pointer; a list with entries may not, and the limit refuses absurd
// counts before a loop trusts them.
bool Plausible(const void* p, size_t n) {
    return n <= kMaxEntries && (n == 0 || p != nullptr);
}

void SetError(std::string* error, std::string text) {
    if (error)
        *error = std::move(text);
}

} // namespace

// Takes over the handle. The resources get pointer and count pairs, not copies of the tables.
CLangLibrary::CLangLibrary(void* handle, std::string path, const LangModule& m)
    : handle_(handle), path_(std::move(path)),
      resources_({m.tables, m.table_count}, {m.dialogs, m.dialog_count}, {m.images, m.image_count},
                 {m.menus, m.menu_count}) {}

CLangLibrary::~CLangLibrary() {
    if (handle_)
        dlclose(handle_);
}

std::unique_ptr<CLangLibrary> CLangLibrary::Load(const std::string& path, std::string* error) {
    if (path.empty() || path[0] != '/') {
        SetError(error, "not an absolute path: " + path);
        return nullptr;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetError(error, "no library file: " + path);
        return nullptr;
    }
    // RTLD_LOCAL keeps the symbol that every language library exports out of the global scope, so
    // several can be loaded side by side.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        SetError(error, why ? why : "dlopen failed");
        return nullptr;
    }
    const auto* m = static_cast<const LangModule*>(dlsym(handle, kLangModuleSymbol));
    // The order matters: magic and version are compared before the pointers and counts, which mean
    // something only in a record of this form.
    if (m == nullptr || m->magic != kLangModuleMagic || m->version != kLangModuleVersion ||
        !Plausible(m->tables, m->table_count) || !Plausible(m->dialogs, m->dialog_count) ||
        !Plausible(m->images, m->image_count) || !Plausible(m->menus, m->menu_count)) {
        dlclose(handle);
        SetError(error, "not a language library: " + path);
        return nullptr;
    }
    // The table array itself has passed by now, so its elements can be read to check the entries
    // of each.
    for (size_t i = 0; i < m->table_count; ++i)
        if (!Plausible(m->tables[i].entries.data(), m->tables[i].entries.size())) {
            dlclose(handle);
            SetError(error, "broken string table: " + path);
            return nullptr;
        }
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<CLangLibrary>(new CLangLibrary(handle, path, *m));
}

size_t Utf16Length(const std::string& utf8) {
    size_t n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80)
            continue; // continuation byte
        // A lead byte from 0xF0 up starts a character beyond the 16-bit range, which takes a
        // surrogate pair. One ASCII letter, one Hangul syllable and one emoji give 1 + 1 + 2 = 4.
        n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::vector<std::string> LangLibraryCandidates(const std::string& program_path,
                                               const std::string& file_name, size_t max_path) {
    const size_t slash = program_path.rfind('/');
    if (slash == std::string::npos || file_name.empty())
        return {};
    const std::string folder = program_path.substr(0, slash + 1);
    // The 1 is the terminator: "/opt/kv/bin/" (12) with "A.so" (4) needs a max_path of at least
    // 17. The install folder's path below is not measured.
    if (Utf16Length(folder) + Utf16Length(file_name) + 1 > max_path)
        return {};
    std::vector<std::string> out = {folder + file_name};
    // <prefix>/bin/program -> <prefix>/<KV_LANG_PLUGIN_DIR>/file_name
    const std::string dir = program_path.substr(0, slash);
    const size_t up = dir.rfind('/');
    // For "/opt/kv/bin/app" dir is "/opt/kv/bin", so the second candidate lies under "/opt/kv/".
    if (up != std::string::npos && dir.substr(up + 1) == "bin")
        out.push_back(dir.substr(0, up) + "/" KV_LANG_PLUGIN_DIR "/" + file_name);
    return out;
}

std::unique_ptr<CLangLibrary> LoadLangLibraryFor(const std::string& program_path,
                                                 const std::string& file_name, size_t max_path) {
    // Load's error text is not asked for, so a candidate that is missing and one that is refused
    // both just lead to the next. A relative program_path yields relative candidates, which Load
    // refuses.
    for (const std::string& c : LangLibraryCandidates(program_path, file_name, max_path))
        if (auto library = CLangLibrary::Load(c))
            return library;
    return nullptr;
}

} // namespace kv::ui
