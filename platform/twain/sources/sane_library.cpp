/*
 * Picks the table of sane_* functions to call through: the linked libsane, or a library opened by
 * path when a build-tree run names one in its environment. The choice is made anew on each call,
 * but a path that has loaded once is served from a map. A null result means the named library
 * could not be used; libsane does not step in for it.
 */
#include "platform/twain/sources/sane_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/paths/install_paths.h"

namespace kv::twain {

namespace {

// Fn comes from the table's field, and dlsym cannot tell whether the symbol really has that
// signature.
template <class Fn> bool Bind(void* lib, const char* name, Fn* fn) {
    *fn = reinterpret_cast<Fn>(::dlsym(lib, name));
    return *fn != nullptr;
}

bool LoadStandIn(const std::string& path, SaneLibrary* out) {
    // RTLD_NOW makes an unresolved function fail here rather than in the middle of a scan;
    // RTLD_LOCAL keeps its sane_* names from resolving other libraries' references.
    void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return false;
    // Kept loaded: a backend may leave callbacks or buffers behind.
    return Bind(lib, "sane_init", &out->init) && Bind(lib, "sane_exit", &out->exit) &&
           Bind(lib, "sane_get_devices", &out->get_devices) && Bind(lib, "sane_open", &out->open) &&
           Bind(lib, "sane_close", &out->close) &&
           Bind(lib, "sane_get_option_descriptor", &out->get_option_descriptor) &&
           Bind(lib, "sane_control_option", &out->control_option) &&
           Bind(lib, "sane_get_parameters", &out->get_parameters) &&
           Bind(lib, "sane_start", &out->start) && Bind(lib, "sane_read", &out->read) &&
           Bind(lib, "sane_cancel", &out->cancel) &&
           Bind(lib, "sane_set_io_mode", &out->set_io_mode) &&
           Bind(lib, "sane_get_select_fd", &out->get_select_fd);
}

} // namespace

const SaneLibrary* CurrentSaneLibrary() {
    static const SaneLibrary libsane = {
        &::sane_init,           &::sane_exit,           &::sane_get_devices,
        &::sane_open,           &::sane_close,          &::sane_get_option_descriptor,
        &::sane_control_option, &::sane_get_parameters, &::sane_start,
        &::sane_read,           &::sane_cancel,         &::sane_set_io_mode,
        &::sane_get_select_fd,
    };
    // A test hook: the source takes a stand-in only while it runs from the
    // build tree, never once installed, and never from the environment of a
    // program running with raised rights.
    const char* path = kv::paths::in_build_tree() ? ::secure_getenv("KV_SANE_LIBRARY") : nullptr;
    if (path == nullptr)
        return &libsane;
    // Without a slash, dlopen would search the library directories; an empty value ends here too.
    if (path[0] != '/')
        return nullptr;
    static std::mutex lock;
    // Map entries do not move as others are added, so pointers handed out earlier stay good.
    static std::map<std::string, SaneLibrary> standIns;
    std::lock_guard<std::mutex> hold(lock);
    auto it = standIns.find(path);
    if (it == standIns.end()) {
        SaneLibrary lib{};
        // A failure is not recorded, so the next call tries the path again.
        if (!LoadStandIn(path, &lib))
            return nullptr;
        it = standIns.emplace(path, lib).first;
    }
    return &it->second;
}

} // namespace kv::twain
