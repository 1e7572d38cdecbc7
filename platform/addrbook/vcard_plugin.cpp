// The vCard provider as a plugin: "WABOpen" opens a .vcf file (the default
// book for ""), and the MAPI entry points log on to the default book.
#include <cstdlib>

#include "platform/addrbook/plugin.h"
#include "platform/addrbook/vcard_addrbook.h"

using namespace kv::addrbook;

namespace {

// Holds neither a book nor a file: each OpenAddressBook call reads the default file again, so a
// missing or oversized one is reported there and not at logon.
class VCardSession : public Session {
public:
    int32_t OpenAddressBook(void*, std::unique_ptr<AddrBook>& out) override {
        return OpenVCardFile(DefaultVCardFile(), out);
    }
    int32_t Logoff(void*) override { return S_OK; }
};

} // namespace

extern "C" {

// Once past the null check, *out is null on every failure; on S_OK the book has left its
// unique_ptr and belongs to the caller.
__attribute__((visibility("default"))) int32_t WABOpen(const char* file, AddrBook** out) {
    if (out == nullptr)
        return MAPI_E_CALL_FAILED;
    *out = nullptr;
    std::unique_ptr<AddrBook> book;
    const std::string path = file && *file ? file : DefaultVCardFile();
    if (const int32_t r = OpenVCardFile(path, book); r != S_OK)
        return r;
    *out = book.release();
    return S_OK;
}

__attribute__((visibility("default"))) int32_t MAPIInitialize(void*) {
    return S_OK;
}

// The session goes out as a bare pointer that nothing here keeps, so its lifetime is the caller's
// business.
__attribute__((visibility("default"))) int32_t MAPILogonEx(void*, const char*, const char*,
                                                           uint32_t, Session** out) {
    if (out == nullptr)
        return MAPI_E_CALL_FAILED;
    *out = new VCardSession;
    return S_OK;
}

__attribute__((visibility("default"))) void MAPIUninitialize() {}

// malloc(0) may return null, which would read as exhausted memory, so a request for 0 bytes is
// made as 1.
__attribute__((visibility("default"))) int32_t MAPIAllocateBuffer(uint32_t size, void** out) {
    if (out == nullptr)
        return MAPI_E_CALL_FAILED;
    *out = std::malloc(size ? size : 1);
    return *out ? S_OK : int32_t(0x8007000E);
}

__attribute__((visibility("default"))) int32_t MAPIFreeBuffer(void* buffer) {
    std::free(buffer);
    return S_OK;
}

} // extern "C"
