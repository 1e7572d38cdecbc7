/*
 * Owns one dlopen handle: Load drops the earlier module first, even if the new path then fails,
 * and pointers from Symbol must not be used after Unload.
 */
#include "platform/addrbook/plugin.h"

#include <dlfcn.h>

namespace kv::addrbook {

Plugin::~Plugin() {
    Unload();
}

bool Plugin::Load(const std::string& path) {
    Unload();
    if (path.empty() || path[0] != '/') {
        error_ = "not an absolute path: " + path;
        return false;
    }
    // RTLD_NOW makes unresolved functions fail here, not at a later call.
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* e = ::dlerror();
        error_ = e ? e : "cannot load " + path;
        return false;
    }
    return true;
}

void Plugin::Unload() {
    if (handle_ != nullptr)
        ::dlclose(handle_);
    handle_ = nullptr;
}

void* Plugin::Symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

} // namespace kv::addrbook
