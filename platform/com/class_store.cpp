/*
 * Finds COM classes in the machine hive and gets their objects from shared modules.
 * CoCreateInstance asks CoGetClassObject for a factory, which looks up the class's module path and
 * passes it to module_class_object; that loads the module, or reuses its handle, and calls its
 * DllGetClassObject. The elevation and surrogate checks only read registration data and load
 * nothing. The table of loaded modules is the one piece of shared state, guarded by a mutex.
 */
#include "platform/com/class_store.h"

#include <dlfcn.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/paths/trusted_file.h"
#include "platform/registry/registry.h"

namespace kv::com {

using kv::registry::Hive;

// An empty sub gives "Software\Classes" with no trailing backslash; "CLSID" gives
// "Software\Classes\CLSID".
std::string classes_key_path(std::string_view sub) {
    std::string p = "Software\\Classes";
    if (!sub.empty()) {
        p += '\\';
        p += sub;
    }
    return p;
}

namespace {

std::optional<std::string> read_string(const std::string& sub, std::string_view value) {
    kv::registry::Key key;
    if (kv::registry::open_key(Hive::local_machine, classes_key_path(sub), key) != 0)
        return std::nullopt;
    return key.query_string(value);
}

std::optional<uint32_t> read_dword(const std::string& sub, std::string_view value) {
    kv::registry::Key key;
    if (kv::registry::open_key(Hive::local_machine, classes_key_path(sub), key) != 0)
        return std::nullopt;
    return key.query_dword(value);
}

// The AppID must parse as a GUID before it becomes part of a key path. For DllSurrogate only the
// presence of the value matters; its text is not looked at.
HRESULT check_surrogate_appid(const std::string& clsid_key) {
    auto appid = read_string(clsid_key, "AppID");
    if (!appid || !parse_guid(*appid))
        return REGDB_E_CLASSNOTREG;
    if (!read_string("AppID\\" + *appid, "DllSurrogate"))
        return REGDB_E_CLASSNOTREG;
    return S_OK;
}

} // namespace

HRESULT class_module_path(REFCLSID clsid, std::string& path) {
    path.clear();
    auto server = read_string("CLSID\\" + guid_string(clsid) + "\\InprocServer32", "");
    // A relative path counts as unregistered, because dlopen would resolve it by the working
    // directory or the library search path.
    if (!server || server->empty() || (*server)[0] != '/')
        return REGDB_E_CLASSNOTREG;
    path = *server;
    return S_OK;
}

// clsid is written only on success; on failure the caller's value stays as it was.
HRESULT proxy_stub_class(REFIID iid, CLSID& clsid) {
    auto text = read_string("Interface\\" + guid_string(iid) + "\\ProxyStubClsid32", "");
    auto g = text ? parse_guid(*text) : std::nullopt;
    if (!g)
        return REGDB_E_CLASSNOTREG;
    clsid = *g;
    return S_OK;
}

HRESULT check_elevated_class(REFCLSID clsid) {
    const std::string key = "CLSID\\" + guid_string(clsid);
    kv::registry::Key k;
    // The class key is opened only to see that it exists. Without this step an unknown class would
    // read Enabled as 0 and be reported as having elevation disabled.
    if (kv::registry::open_key(Hive::local_machine, classes_key_path(key), k) != 0)
        return REGDB_E_CLASSNOTREG;
    if (read_dword(key + "\\Elevation", "Enabled").value_or(0) != 1)
        return CO_E_ELEVATION_DISABLED;
    return check_surrogate_appid(key);
}

HRESULT check_surrogate_class(REFCLSID clsid) {
    return check_surrogate_appid("CLSID\\" + guid_string(clsid));
}

namespace {

std::mutex g_modules_mutex;
// Modules stay loaded for the process's life, as servers expect of COM.
std::map<std::string, void*>& loaded_modules() {
    // The map is never deleted, so it remains usable while static objects are being destroyed at
    // exit.
    static auto* m = new std::map<std::string, void*>;
    return *m;
}

} // namespace

HRESULT module_class_object(const std::string& path, REFCLSID clsid, REFIID riid, void** object,
                            ModuleTrust trust) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (path.empty() || path[0] != '/')
        return CO_E_DLLNOTFOUND;
    void* handle = nullptr;
    {
        // Held across lookup and load so that two threads cannot both load the same new path. It
        // is released before DllGetClassObject runs, because a module may ask for another class
        // there and std::mutex cannot be locked twice by one thread.
        std::lock_guard lock(g_modules_mutex);
        auto& modules = loaded_modules();
        auto it = modules.find(path);
        if (it != modules.end()) {
            handle = it->second;
        } else if (trust == ModuleTrust::root_owned) {
            handle = kv::paths::load_trusted_library(path, kv::paths::TrustedOwners::root);
            if (!handle)
                return errno == EACCES ? E_ACCESSDENIED : CO_E_DLLNOTFOUND;
        } else {
            // RTLD_NOW makes an unresolved symbol fail here and not at some later call; RTLD_LOCAL
            // keeps the module's symbols, such as its DllGetClassObject, from resolving references
            // in others.
            handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (!handle)
            return CO_E_DLLNOTFOUND;
        // Does nothing when the path is already in the map. Failed loads return before this point,
        // so a later call tries them again.
        modules.emplace(path, handle);
    }
    auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
    if (!get)
        return CO_E_ERRORINDLL;
    return get(clsid, riid, object);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Other context bits may be set as well; the request is refused only when the in-process bit
    // is absent.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::string path;
    if (HRESULT hr = class_module_path(clsid, path); FAILED(hr))
        return hr;
    return module_class_object(path, clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The factory is needed only for this one call; the object it creates can outlive it because
    // the module is never unloaded.
    ComPtr<IClassFactory> factory;
    if (HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.out());
        FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, riid, object);
}

} // namespace kv::com
