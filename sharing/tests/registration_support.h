// The built library, loaded by its path as COM loads it, and a key store of
// the test's own.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "platform/com/com.h"

namespace brantholm::test {

struct ModuleEntries {
    void* handle = nullptr;
    kv::com::DllRegisterServerFn reg = nullptr;
    kv::com::DllRegisterServerFn unreg = nullptr;
    kv::com::DllCanUnloadNowFn can_unload = nullptr;
    kv::com::DllGetClassObjectFn get_class = nullptr;
};

inline ModuleEntries LoadModule(const char* path = BRANTHOLM_MODULE) {
    ModuleEntries m;
    m.handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m.handle)
        return m;
    m.reg = reinterpret_cast<kv::com::DllRegisterServerFn>(::dlsym(m.handle, "DllRegisterServer"));
    m.unreg =
        reinterpret_cast<kv::com::DllRegisterServerFn>(::dlsym(m.handle, "DllUnregisterServer"));
    m.can_unload =
        reinterpret_cast<kv::com::DllCanUnloadNowFn>(::dlsym(m.handle, "DllCanUnloadNow"));
    m.get_class =
        reinterpret_cast<kv::com::DllGetClassObjectFn>(::dlsym(m.handle, "DllGetClassObject"));
    return m;
}

} // namespace brantholm::test
