// CBrantholm_QenModule: the module of the server. It counts the objects and
// locks that keep the library loaded, and registers the module's classes, its
// type library and its proxy/stub in the key store.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace brantholm {

using kv::com::HRESULT;

class CBrantholm_QenModule {
public:
    static CBrantholm_QenModule& Instance();

    void Lock();
    void Unlock();
    long LockCount() const;

    // DllRegisterServer and DllUnregisterServer: the module script (101), the
    // class script (102) and the type library, then the proxy/stub, all under
    // the C locale; the calling thread gets its own locale back on every path.
    HRESULT RegisterServer();
    HRESULT UnregisterServer();

    // The full path of this library (%MODULE%).
    static std::string ModulePath();

private:
    CBrantholm_QenModule() = default;
};

// Keeps the module loaded while it lives: a member of every object the
// module hands out.
class CModuleLock {
public:
    CModuleLock() { CBrantholm_QenModule::Instance().Lock(); }
    ~CModuleLock() { CBrantholm_QenModule::Instance().Unlock(); }
    CModuleLock(const CModuleLock&) = delete;
    CModuleLock& operator=(const CModuleLock&) = delete;
};

// The module's string table (string 100 is the elevation prompt's name).
const char16_t* LoadModuleString(unsigned id);

} // namespace brantholm
