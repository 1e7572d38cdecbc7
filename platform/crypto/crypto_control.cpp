/*
 * Holds the last error of each thread, the settings by which tests make crypto calls fail or
 * misstate a length, and the lookup of the store folders. A test object puts its setting in place
 * when constructed and removes it when destroyed; the crypto calls ask for it as they run. These
 * settings are shared by the whole process, the failure table under a mutex and the lengths as
 * atomics, whereas an injected error reaches only the calling thread.
 */
#include "platform/crypto/crypto_control.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/paths/paths.h"

namespace kv::win32 {

namespace {
thread_local DWORD last_error = 0;
} // namespace

DWORD GetLastError() {
    return last_error;
}
void SetLastError(DWORD error) {
    last_error = error;
}

} // namespace kv::win32

namespace kv::crypto {

namespace {

struct Injection {
    win32::DWORD error = 0;
    int skip = 0;
};

std::mutex& injection_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, Injection>& injections() {
    static std::map<std::string, Injection> table;
    return table;
}

// One value for the process, not a stack: a second object overwrites the first, and the end of
// either resets it to zero.
std::atomic<win32::DWORD> understatement{0};
std::atomic<win32::DWORD> stated_length{0};

} // namespace

UnderstateEncodedLength::UnderstateEncodedLength(win32::DWORD bytes) {
    understatement = bytes;
}
UnderstateEncodedLength::~UnderstateEncodedLength() {
    understatement = 0;
}
win32::DWORD encoded_length_understatement() {
    return understatement.load();
}

StateEncodedLength::StateEncodedLength(win32::DWORD bytes) {
    stated_length = bytes;
}
StateEncodedLength::~StateEncodedLength() {
    stated_length = 0;
}
win32::DWORD stated_encoded_length() {
    return stated_length.load();
}

std::string pki_folder() {
    const char* dir = std::getenv("KV_PKI_DIR");
    if (dir && *dir) {
        return dir;
    }
    return kv::paths::app_data_folder() + "/pki";
}

std::string store_folder(const std::string& name) {
    // Names must match exactly, case included, and only these fixed names become part of a path.
    for (const char* known : {"MY", "AddressBook", "CA", "ROOT"}) {
        if (name == known) {
            return pki_folder() + "/" + known;
        }
    }
    return {};
}

LibraryVersion library_version() {
    // For example, 0x30000020 gives major 3, minor 0 and patch 2.
    unsigned long v = OpenSSL_version_num();
    // 0xMNN00PP0L for OpenSSL 3.
    return LibraryVersion{unsigned((v >> 28) & 0xF), unsigned((v >> 20) & 0xFF),
                          unsigned((v >> 4) & 0xFF)};
}

FailCall::FailCall(std::string name, win32::DWORD error, int skip) : name_(std::move(name)) {
    std::lock_guard<std::mutex> lock(injection_mutex());
    // A second object for the same name replaces the first one's entry, and the destruction of
    // either removes it.
    injections()[name_] = Injection{error, skip};
}

FailCall::~FailCall() {
    std::lock_guard<std::mutex> lock(injection_mutex());
    injections().erase(name_);
}

bool injected_failure(const char* name) {
    std::lock_guard<std::mutex> lock(injection_mutex());
    auto& table = injections();
    if (table.empty()) {
        return false;
    }
    auto it = table.find(name);
    if (it == table.end()) {
        return false;
    }
    // With skip at 2, two calls pass and bring it to 0; the third and later ones fail.
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    win32::SetLastError(it->second.error);
    return true;
}

} // namespace kv::crypto
