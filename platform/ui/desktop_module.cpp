/*
 * Opens the desktop module with dlopen, asks its entry point for the table of functions and keeps
 * the outcome, good or bad, for the whole process.
 */
#include "platform/ui/desktop_module.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/paths/install_paths.h"

namespace kv::ui {

namespace {

struct Loaded {
    const DesktopModule* module = nullptr;
    std::string error;
};

Loaded Load() {
    Loaded out;
    const std::string path = DesktopModulePath();
    // Local: the module's libraries serve it alone.
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        out.error = why ? why : path + ": cannot be loaded";
        return out;
    }
    using Entry = const DesktopModule* (*)();
    auto entry = reinterpret_cast<Entry>(::dlsym(library, kDesktopModuleEntry));
    const DesktopModule* module = entry ? entry() : nullptr;
    // The table lives inside the library, so the handle is closed only when the table is rejected;
    // on success it stays open.
    if (module == nullptr || module->create_app == nullptr ||
        module->create_prompt_backend == nullptr) {
        out.error = path + ": not a desktop module of this version";
        ::dlclose(library);
        return out;
    }
    out.module = module;
    return out;
}

} // namespace

std::string DesktopModulePath() {
    // An empty KV_UI_BUILD_DESKTOP falls through to the installed path.
    if (kv::paths::in_build_tree() && *KV_UI_BUILD_DESKTOP)
        return KV_UI_BUILD_DESKTOP;
    return kv::paths::installed_path(KV_UI_INSTALL_DESKTOP);
}

const DesktopModule* LoadDesktopModule(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    // Concurrent first callers wait for one Load. A failure is kept too: later calls return null
    // with the same error and do not retry.
    std::call_once(once, [] { loaded = Load(); });
    if (loaded.module == nullptr && error != nullptr)
        *error = loaded.error;
    return loaded.module;
}

} // namespace kv::ui
