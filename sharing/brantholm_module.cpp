/*
 * Registers and unregisters the server by running registry scripts, and holds the lock count and
 * the string table. Each run builds a new Registrar with this library's path, its folder and the
 * APPID as replacements. The module, class and type library scripts run inside a C locale scope,
 * the proxy/stub script once that scope has closed. The first script to fail ends the run, and its
 * code is returned.
 */
#include "sharing/brantholm_module.h"

#include <locale.h>

#include <atomic>
#include <string_view>

#include "platform/com/registrar.h"
#include "platform/paths/paths.h"
#include "sharing/include/easy_setting.h"

namespace brantholm {

namespace {

// The registry scripts: 101 the module's, 102 the class's, then the type
// library's description and the proxy/stub's.
#include "brantholm_scripts.inc"

struct ModuleString {
    unsigned id;
    const char16_t* text;
};
constexpr ModuleString kStrings[] = {
#include "res/strings.inc"
};

// Atomic, so that objects created and released on different threads keep the count exact.
std::atomic<long> g_locks{0};

// The C locale for the calling thread while registration runs; the thread's
// own locale comes back when it goes, whatever happened in between.
class CLocaleScope {
public:
    // When newlocale fails the thread's locale is left alone and the destructor does nothing, so
    // callers must ask ok() before relying on the scope.
    CLocaleScope() : c_(::newlocale(LC_ALL_MASK, "C", nullptr)) {
        if (c_)
            saved_ = ::uselocale(c_);
    }
    // The old locale goes back first, because a locale must not be freed while the thread still
    // uses it.
    ~CLocaleScope() {
        if (c_) {
            ::uselocale(saved_);
            ::freelocale(c_);
        }
    }
    // A copy would restore and free the same locale twice.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
    bool ok() const { return c_ != nullptr; }

private:
    locale_t c_;
    locale_t saved_ = nullptr;
};

kv::com::Registrar MakeRegistrar() {
    kv::com::Registrar r;
    const std::string module = CBrantholm_QenModule::ModulePath();
    r.add_replacement("MODULE", module);
    // "/usr/lib/a.so" gives "/usr/lib"; a path without a slash is kept whole.
    r.add_replacement("MODULEDIR", module.substr(0, module.find_last_of('/')));
    r.add_replacement("APPID", kv::com::guid_string(APPID_Brantholm_Qen));
    return r;
}

} // namespace

CBrantholm_QenModule& CBrantholm_QenModule::Instance() {
    static CBrantholm_QenModule module;
    return module;
}

void CBrantholm_QenModule::Lock() {
    ++g_locks;
}
void CBrantholm_QenModule::Unlock() {
    --g_locks;
}
long CBrantholm_QenModule::LockCount() const {
    return g_locks.load();
}

std::string CBrantholm_QenModule::ModulePath() {
    // The address of a function in this library tells module_path which loaded file is meant.
    return kv::paths::module_path(reinterpret_cast<const void*>(&CBrantholm_QenModule::ModulePath));
}

HRESULT CBrantholm_QenModule::RegisterServer() {
    const kv::com::Registrar registrar = MakeRegistrar();
    {
        CLocaleScope locale;
        if (!locale.ok())
            return kv::com::E_OUTOFMEMORY;
        if (HRESULT hr = registrar.register_script(kModuleScript); kv::com::FAILED(hr))
            return hr;
        if (HRESULT hr = registrar.register_script(kClassScript); kv::com::FAILED(hr))
            return hr;
        if (HRESULT hr = registrar.register_script(kTypeLibScript); kv::com::FAILED(hr))
            return hr;
    }
    // After the type library, so that this module's own proxy/stub, not the
    // type-library marshaller, carries IEasySetting.
    return registrar.register_script(kProxyStubScript);
}

HRESULT CBrantholm_QenModule::UnregisterServer() {
    const kv::com::Registrar registrar = MakeRegistrar();
    {
        CLocaleScope locale;
        if (!locale.ok())
            return kv::com::E_OUTOFMEMORY;
        // The class and type library go before the module script, which RegisterServer runs first.
        if (HRESULT hr = registrar.unregister_script(kClassScript); kv::com::FAILED(hr))
            return hr;
        if (HRESULT hr = registrar.unregister_script(kTypeLibScript); kv::com::FAILED(hr))
            return hr;
        if (HRESULT hr = registrar.unregister_script(kModuleScript); kv::com::FAILED(hr))
            return hr;
    }
    return registrar.unregister_script(kProxyStubScript);
}

// Returns null for an unknown id. The text belongs to the static table, so the caller must not
// free it.
const char16_t* LoadModuleString(unsigned id) {
    for (const ModuleString& s : kStrings)
        if (s.id == id)
            return s.text;
    return nullptr;
}

} // namespace brantholm
