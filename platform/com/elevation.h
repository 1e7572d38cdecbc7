// The elevation moniker: CoGetObject("Elevation:Administrator!new:{CLSID}")
// runs the class as root in the surrogate process (<prefix>/lib/kelovekar/
// kv-com-surrogate) and hands back a proxy of the asked interface.
//
// The class must be registered with Elevation\Enabled = 1 and an AppID that
// has a DllSurrogate value; the interface needs a registered proxy/stub class
// (Interface\{IID}\ProxyStubClsid32), whose proxy is made in this process.
// The surrogate is started through pkexec, which asks the user (polkit
// action org.kelovekar.brantholm for the installed surrogate), or directly
// when this process is root already. It talks over a socket pair that is its
// standard input and output: pkexec passes no other descriptor. A refused or
// dismissed prompt (pkexec's 126 or 127) gives HRESULT_CANCELLED (0x800704C7).
#pragma once

#include <string>

#include "platform/com/bstr.h"
#include "platform/com/com.h"

namespace kv::com {

using HWND = void*;

struct BIND_OPTS3 {
    DWORD cbStruct = sizeof(BIND_OPTS3);
    DWORD grfFlags = 0;
    DWORD grfMode = 0;
    DWORD dwTickCountDeadline = 0;
    DWORD dwTrackFlags = 0;
    DWORD dwClassContext = 0;
    LCID locale = 0;
    void* pServerInfo = nullptr;
    HWND hwnd = nullptr;
};

HRESULT CoGetObject(LPCOLESTR name, BIND_OPTS3* options, REFIID riid, void** object);

// The class of an elevation moniker's name; MK_E_SYNTAX for any other name.
HRESULT parse_elevation_moniker(std::u16string_view name, CLSID& clsid);

// The surrogate program this process starts: the installed one; a root
// caller (who starts it without pkexec) may name another in KV_COM_SURROGATE.
std::string surrogate_program();

} // namespace kv::com
