// A typed value of the key store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::registry {

// The Windows value type numbers, so that stored files and callers agree.
enum class ValueType : uint32_t {
    none = 0,
    sz = 1,        // REG_SZ
    expand_sz = 2, // REG_EXPAND_SZ
    binary = 3,    // REG_BINARY
    dword = 4,     // REG_DWORD (little-endian)
    multi_sz = 7,  // REG_MULTI_SZ
    qword = 11,    // REG_QWORD
};

// The bytes are what RegQueryValueExA hands out: string types hold UTF-8 text
// ending in one NUL (REG_MULTI_SZ: each string ends in a NUL, then one more
// NUL), REG_DWORD four little-endian bytes, the rest raw bytes. Any other type
// number is kept as given.
struct Value {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;

    static Value string(std::string_view text, ValueType t = ValueType::sz);
    static Value dword(uint32_t v);
    static Value binary(std::vector<uint8_t> data);
    static Value multi_string(const std::vector<std::string>& strings);
    // Raw bytes of any type; string types get their terminators added when
    // missing (RegSetValueExA callers often leave them out).
    static Value raw(uint32_t type, const uint8_t* data, size_t size);

    ValueType kind() const { return static_cast<ValueType>(type); }
    bool is_string() const {
        return type == uint32_t(ValueType::sz) || type == uint32_t(ValueType::expand_sz);
    }
    // The text of REG_SZ or REG_EXPAND_SZ up to its first NUL.
    std::optional<std::string> as_string() const;
    // REG_DWORD with four bytes.
    std::optional<uint32_t> as_dword() const;
    // REG_MULTI_SZ: the strings, without the empty one that ends the list.
    std::optional<std::vector<std::string>> as_multi_string() const;

    bool operator==(const Value&) const = default;
};

} // namespace kv::registry
