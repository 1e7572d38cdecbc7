// The registrar: runs a server's registry script (the ATL script form) to
// register or unregister its keys under HKEY_CLASSES_ROOT.
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {...} = s 'Some Class'
//           {
//               val AppID = s '%APPID%'
//               InprocServer32 = s '%MODULE%'
//               Elevation { val Enabled = d 1 }
//           }
//       }
//   }
//
// Names are bare words or 'quoted' ('' is a quote inside); %NAME% in names and
// values is replaced from the registrar's table (%% is a percent sign). Values
// are s (text) or d (DWORD, decimal or 0x hexadecimal). Registration creates
// every key and value; ForceRemove first deletes the key with all below it,
// Delete deletes it. Unregistration deletes every key the script names, except
// NoRemove keys and keys that still hold subkeys the script does not name; the
// script's values are deleted from keys that stay.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace kv::com {

inline constexpr HRESULT DISP_E_EXCEPTION = hresult(0x80020009u);

class Registrar {
public:
    void add_replacement(const std::string& name, const std::string& value) {
        replacements_[name] = value;
    }
    // S_OK, DISP_E_EXCEPTION for a malformed script or an unknown %NAME%, or
    // the key store's failure as HRESULT_FROM_WIN32.
    HRESULT register_script(std::string_view script) const { return run(script, true); }
    HRESULT unregister_script(std::string_view script) const { return run(script, false); }

private:
    HRESULT run(std::string_view script, bool do_register) const;
    std::map<std::string, std::string> replacements_;
};

} // namespace kv::com
