// Address-book provider plugins: shared modules loaded from absolute paths
// only (a bare name would go through the library search path, so any
// folder on it could supply the provider).
//
// A WAB provider exports   int32_t WABOpen(const char* file, AddrBook** out)
//   (file "" opens the provider's default book; the caller deletes *out).
// A MAPI provider exports  MAPIInitialize, MAPILogonEx, MAPIUninitialize,
//   MAPIAllocateBuffer and MAPIFreeBuffer with the types below.
#pragma once

#include <cstdint>
#include <string>

#include "platform/addrbook/addrbook.h"

namespace kv::addrbook {

using WabOpenFn = int32_t (*)(const char* file, AddrBook** out);
using MapiInitializeFn = int32_t (*)(void* reserved);
using MapiLogonExFn = int32_t (*)(void* owner, const char* profile, const char* password,
                                  uint32_t flags, Session** out);
using MapiUninitializeFn = void (*)();
using MapiAllocateBufferFn = int32_t (*)(uint32_t size, void** out);
using MapiFreeBufferFn = int32_t (*)(void* buffer);

inline constexpr uint32_t MAPI_LOGON_UI = 0x1;
inline constexpr uint32_t MAPI_USE_DEFAULT = 0x40;
inline constexpr uint32_t MAPI_NO_MAIL = 0x8000;
inline constexpr uint32_t MAPI_EXTENDED = 0x20;

// One loaded module; unloaded with the object.
class Plugin {
public:
    Plugin() = default;
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // false (and error() says why) for a relative path or a failed load.
    bool Load(const std::string& path);
    void Unload();
    bool loaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace kv::addrbook
