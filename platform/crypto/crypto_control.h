// What the CryptoAPI stand-in offers beyond the Windows calls: where the
// stores live, the library's version, and failure injection for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/crypto/win32_crypt.h"

namespace kv::crypto {

// $KV_PKI_DIR when set, else $XDG_DATA_HOME/kelovekar/pki (default
// ~/.local/share/kelovekar/pki).
std::string pki_folder();
// The folder of a system store ("MY", "AddressBook", "CA", "ROOT"); "" for
// any other name.
std::string store_folder(const std::string& name);

// Where refusals of store files go ("key not used: <file> ..."): standard
// error and the system log unless a sink is set. Each is told once per file
// until the file changes. Returns the previous sink; an empty one restores
// the default.
using RefusalSink = std::function<void(const std::string&)>;
RefusalSink set_refusal_sink(RefusalSink sink);

// The version of the OpenSSL library in use.
struct LibraryVersion {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
};
LibraryVersion library_version();

// Makes the named call of this layer ("CertCloseStore", "CryptAcquireContextA",
// ...) fail with `error` in GetLastError(): after `skip` calls that go through,
// every later call fails until the object goes. One name at a time per object;
// several objects may be alive at once.
class FailCall {
public:
    FailCall(std::string name, win32::DWORD error, int skip = 0);
    ~FailCall();
    FailCall(const FailCall&) = delete;
    FailCall& operator=(const FailCall&) = delete;

private:
    std::string name_;
};

// Inside the layer: true (with the error set) when the named call must fail.
bool injected_failure(const char* name);

// Makes CryptMsgCalculateEncodedLength answer `bytes` less than it should
// while the object lives, so that tests can show what a signature longer
// than announced does.
class UnderstateEncodedLength {
public:
    explicit UnderstateEncodedLength(win32::DWORD bytes);
    ~UnderstateEncodedLength();
    UnderstateEncodedLength(const UnderstateEncodedLength&) = delete;
    UnderstateEncodedLength& operator=(const UnderstateEncodedLength&) = delete;
};
win32::DWORD encoded_length_understatement();

// Makes CryptMsgCalculateEncodedLength answer exactly `bytes` (at least the
// real length) while the object lives, so that tests can reserve a chosen
// room for a signature.
class StateEncodedLength {
public:
    explicit StateEncodedLength(win32::DWORD bytes);
    ~StateEncodedLength();
    StateEncodedLength(const StateEncodedLength&) = delete;
    StateEncodedLength& operator=(const StateEncodedLength&) = delete;
};
// 0 when no length is imposed.
win32::DWORD stated_encoded_length();

} // namespace kv::crypto
