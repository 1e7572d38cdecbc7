// Libraries named by settings, loaded only where nobody but root or this user
// could have placed or changed them (the file and every folder above it).
#include <dlfcn.h>

#include <cerrno>

#include "platform/crypto/crypto_control.h"
#include "platform/crypto/win32_crypt.h"
#include "platform/paths/trusted_file.h"

namespace kv::win32 {

struct ModuleObject {
    static constexpr uint32_t kMagic = 0x4D4F4455; // "MODU"
    uint32_t magic = kMagic;
    void* handle = nullptr;
};

HMODULE LoadLibraryA(LPCSTR path) {
    if (kv::crypto::injected_failure("LoadLibraryA")) {
        return nullptr;
    }
    if (!path) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = kv::paths::load_trusted_library(path, kv::paths::TrustedOwners::root_or_self);
    if (!handle) {
        SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto* m = new ModuleObject;
    m->handle = handle;
    return m;
}

void* GetProcAddress(HMODULE module, LPCSTR name) {
    if (!module || module->magic != ModuleObject::kMagic || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* p = ::dlsym(module->handle, name);
    if (!p) {
        SetLastError(ERROR_PROC_NOT_FOUND);
    }
    return p;
}

BOOL FreeLibrary(HMODULE module) {
    if (!module || module->magic != ModuleObject::kMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    kv::paths::unload_trusted_library(module->handle);
    module->magic = 0;
    delete module;
    return TRUE;
}

} // namespace kv::win32
