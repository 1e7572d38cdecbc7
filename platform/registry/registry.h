// The key store: the registry of this system, kept as one text file per hive.
//
// Two hives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each in a file in the
// registry-export format (see hive_file.h):
//   HKCU  $XDG_CONFIG_HOME/kelovekar/user.reg   (XDG_CONFIG_HOME defaults to ~/.config)
//   HKLM  <sysconfdir>/kelovekar/machine.reg  (/etc for the prefix /usr, else
//         mostly <prefix>/etc: CMake's CMAKE_INSTALL_SYSCONFDIR)
//   KV_REGISTRY_DIR=<dir> puts both in <dir> (user.reg, machine.reg), for tests.
//
// Every call reads the file afresh (a parse is reused while the bytes are the
// same), so a value another process wrote is seen at once. Every change takes
// an exclusive flock on "<file>.lock", reads the file again, and writes the
// whole hive to a temporary file in the same folder that is flushed and then
// renamed over the old one: concurrent writers never lose each other's values
// and a crash leaves the previous file. A damaged file makes reads fail with
// kBadDb and is reported once; the next change renames it to
// "<file>.damaged-<time>" (reported too) and starts from an empty hive.
//
// Key and value names compare without regard to ASCII case and keep the case
// they were created with. Text is UTF-8.
//
// Two interfaces share this store: the C++ one below, and the Win32-shaped
// functions of win32_registry.h (RegOpenKeyExA and friends) for code written
// against the Windows registry. Results are Windows error numbers (errors.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/errors.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/hive_store.h"
#include "platform/registry/value.h"

namespace kv::registry {

// A key by hive and path. It names the key; it holds no file open. A Key
// from open_key or create_key refers to a key that existed at that moment;
// when another process deletes it, later calls give kKeyDeleted.
class Key {
public:
    Key() = default;

    bool valid() const { return valid_; }
    Hive hive() const { return hive_; }
    const std::vector<std::string>& components() const { return path_; }
    // "Software\Kelo Vekar\..." (empty for the hive's root).
    std::string path() const;

    int32_t open_subkey(std::string_view sub, Key& out) const;
    int32_t create_subkey(std::string_view sub, Key& out, bool* created = nullptr) const;

    // kFileNotFound when there is no such value. Name "" is the default value.
    int32_t query(std::string_view name, Value& out) const;
    int32_t set(std::string_view name, const Value& v) const;
    int32_t delete_value(std::string_view name) const;

    // Deletes a subkey that has no subkeys of its own (kAccessDenied otherwise,
    // as on Windows); delete_tree removes it with everything below it.
    int32_t delete_subkey(std::string_view sub) const;
    int32_t delete_tree(std::string_view sub) const;

    // Subkey names in name order; values in the order they were first set.
    int32_t subkey_names(std::vector<std::string>& out) const;
    int32_t values(std::vector<NamedValue>& out) const;

    // Shorthands: the value when it exists with the right type.
    std::optional<std::string> query_string(std::string_view name) const;
    std::optional<uint32_t> query_dword(std::string_view name) const;

private:
    friend Key root_key(Hive);
    friend int32_t open_key(Hive, std::string_view, Key&);
    friend int32_t create_key(Hive, std::string_view, Key&, bool*);
    Key(Hive h, std::vector<std::string> path) : valid_(true), hive_(h), path_(std::move(path)) {}

    bool valid_ = false;
    Hive hive_ = Hive::current_user;
    std::vector<std::string> path_;
};

// The hive's root key (always present).
Key root_key(Hive h);
// Opens an existing key; kFileNotFound when it does not exist.
int32_t open_key(Hive h, std::string_view path, Key& out);
// Opens the key, creating it and any missing parents; *created tells which.
int32_t create_key(Hive h, std::string_view path, Key& out, bool* created = nullptr);

} // namespace kv::registry
