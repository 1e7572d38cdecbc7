// Classes and modules: HKEY_CLASSES_ROOT is the key store's
// HKLM\Software\Classes, where servers register their classes; a class's
// in-process server is the module that its InprocServer32 names by absolute
// path, loaded with dlopen and asked through its DllGetClassObject.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace kv::com {

// "Software\Classes" + "\" + sub: the HKCR path of sub in the machine hive.
std::string classes_key_path(std::string_view sub);

// Which modules may be loaded. A process that acts for someone else (the
// elevated surrogate) loads only a module that root owns and nobody else can
// write, in folders nobody else can write (kv::paths::load_trusted_library).
enum class ModuleTrust { any, root_owned };

// The registered module of a class: CLSID\{clsid}\InprocServer32, an absolute
// path. REGDB_E_CLASSNOTREG when the class or its server is not registered
// (or the path is not absolute).
HRESULT class_module_path(REFCLSID clsid, std::string& path);

// The proxy/stub class of an interface: Interface\{iid}\ProxyStubClsid32.
HRESULT proxy_stub_class(REFIID iid, CLSID& clsid);

// What the elevation moniker needs of a class: Elevation\Enabled = 1, and an
// AppID whose key has a DllSurrogate value (the module runs in the surrogate).
// CO_E_ELEVATION_DISABLED when elevation is not enabled, REGDB_E_CLASSNOTREG
// when the class or its surrogate registration is missing.
HRESULT check_elevated_class(REFCLSID clsid);
// The surrogate's own check: a DllSurrogate AppID (elevation need not be on).
HRESULT check_surrogate_class(REFCLSID clsid);

// DllGetClassObject of the module at path (an absolute path), loaded once per
// process and kept. CO_E_DLLNOTFOUND when it cannot be loaded, E_ACCESSDENIED
// when trust refuses it, CO_E_ERRORINDLL without the entry point.
HRESULT module_class_object(const std::string& path, REFCLSID clsid, REFIID riid, void** object,
                            ModuleTrust trust = ModuleTrust::any);

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid,
                         void** object);
// In-process creation only (CLSCTX_INPROC_SERVER).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);

} // namespace kv::com
