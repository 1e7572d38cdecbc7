// The library's four exports.
#include "platform/com/com.h"
#include "platform/com/com_object.h"
#include "sharing/brantholm_module.h"
#include "sharing/easy_setting.h"
#include "sharing/easy_setting_ps.h"

using namespace kv::com;
using brantholm::CBrantholm_QenModule;

namespace {

// The class factory of EasySetting, one for the module's life.
class EasySettingFactory final
    : public ModuleObject<IClassFactory, CBrantholm_QenModule, IID_IClassFactory> {
public:
    // The outer object and riid are passed on as they came, so CEasySetting itself answers for
    // aggregation and for unsupported interfaces.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        return brantholm::CEasySetting::CreateInstance(outer, nullptr, riid, object);
    }
    // Moves the count that DllCanUnloadNow reads, so each TRUE needs a matching FALSE before the
    // library can be unloaded.
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            CBrantholm_QenModule::Instance().Lock();
        else
            CBrantholm_QenModule::Instance().Unlock();
        return S_OK;
    }
};

EasySettingFactory g_factory;

} // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return CBrantholm_QenModule::Instance().LockCount() > 0 ? S_FALSE : S_OK;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                 void** object) {
    // The proxy/stub answers for its own class first.
    HRESULT hr = brantholm::PsGetClassObject(clsid, riid, object);
    // Errors count as answers too: a wrong riid for the proxy/stub class ends here and does not
    // fall through to g_factory.
    if (hr != CLASS_E_CLASSNOTAVAILABLE)
        return hr;
    if (!object)
        return E_POINTER;
    if (clsid != brantholm::CLSID_EasySetting)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, object);
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    // An exception must not cross this C boundary into the caller. Whatever is thrown, it is
    // reported as E_OUTOFMEMORY; failures that RegisterServer returns keep their own value.
    try {
        return CBrantholm_QenModule::Instance().RegisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    // Exceptions are turned into a result here for the same reason as in DllRegisterServer.
    try {
        return CBrantholm_QenModule::Instance().UnregisterServer();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // extern "C"
