// Libraries named by settings, loaded only where nobody but root or this user
// could have placed or changed them.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/crypto/crypto_control.h"
#include "platform/crypto/win32_crypt.h"

namespace kv::win32 {

struct ModuleObject {
    static constexpr uint32_t kMagic = 0x4D4F4455; // "MODU"
    uint32_t magic = kMagic;
    void* handle = nullptr;
};

namespace {

bool trusted_file(const char* path) {
    if (!path || path[0] != '/') {
        return false;
    }
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        return false;
    }
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR path) {
    if (kv::crypto::injected_failure("LoadLibraryA")) {
        return nullptr;
    }
    if (!path || path[0] != '/') {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat st {};
    if (::stat(path, &st) != 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (!trusted_file(path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        SetLastError(ERROR_MOD_NOT_FOUND);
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
    ::dlclose(module->handle);
    module->magic = 0;
    delete module;
    return TRUE;
}

} // namespace kv::win32
