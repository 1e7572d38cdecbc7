/*
 * Builds typed registry values from text, numbers, lists or raw bytes, and reads them back. The
 * builders leave the bytes in stored form, with terminators in place, and the readers return
 * nullopt when the type does not fit. Since the fields are public, the readers do not rely on the
 * terminators being there.
 */
#include "platform/registry/value.h"

#include <cstring>

namespace kv::registry {

namespace {

// Adds just the NULs that are missing: "abc" grows to four bytes, while text that already ends in
// a NUL is unchanged.
void normalise_terminators(Value& v) {
    auto& b = v.bytes;
    if (v.type == uint32_t(ValueType::sz) || v.type == uint32_t(ValueType::expand_sz)) {
        if (b.empty() || b.back() != 0)
            b.push_back(0);
    } else if (v.type == uint32_t(ValueType::multi_sz)) {
        if (b.empty() || b.back() != 0)
            b.push_back(0);
        // A lone NUL gets a second, so an empty list is two NULs. Testing the size first keeps the
        // index in range.
        if (b.size() == 1 || b[b.size() - 2] != 0)
            b.push_back(0);
    }
}

} // namespace

Value Value::string(std::string_view text, ValueType t) {
    Value v;
    v.type = uint32_t(t);
    v.bytes.assign(text.begin(), text.end());
    normalise_terminators(v);
    return v;
}

Value Value::dword(uint32_t x) {
    Value v;
    v.type = uint32_t(ValueType::dword);
    // Lowest byte first, whatever the host's order: 300 becomes 2C 01 00 00.
    v.bytes = {uint8_t(x), uint8_t(x >> 8), uint8_t(x >> 16), uint8_t(x >> 24)};
    return v;
}

Value Value::binary(std::vector<uint8_t> data) {
    Value v;
    v.type = uint32_t(ValueType::binary);
    v.bytes = std::move(data);
    return v;
}

Value Value::multi_string(const std::vector<std::string>& strings) {
    Value v;
    v.type = uint32_t(ValueType::multi_sz);
    for (const auto& s : strings) {
        v.bytes.insert(v.bytes.end(), s.begin(), s.end());
        v.bytes.push_back(0);
    }
    v.bytes.push_back(0);
    // {"a"} gives a, NUL, NUL; an empty list needs this extra NUL to match what
    // normalise_terminators makes.
    if (strings.empty())
        v.bytes.push_back(0);
    return v;
}

Value Value::raw(uint32_t type, const uint8_t* data, size_t size) {
    Value v;
    v.type = type;
    // With size zero, data may be null.
    if (size)
        v.bytes.assign(data, data + size);
    normalise_terminators(v);
    return v;
}

std::optional<std::string> Value::as_string() const {
    if (!is_string())
        return std::nullopt;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // The length is bounded by the byte count, in case no NUL is present.
    return std::string(p, strnlen(p, bytes.size()));
}

std::optional<uint32_t> Value::as_dword() const {
    if (type != uint32_t(ValueType::dword) || bytes.size() != 4)
        return std::nullopt;
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

std::optional<std::vector<std::string>> Value::as_multi_string() const {
    if (type != uint32_t(ValueType::multi_sz))
        return std::nullopt;
    std::vector<std::string> out;
    std::string cur;
    for (uint8_t c : bytes) {
        if (c) {
            cur.push_back(char(c));
            continue;
        }
        if (cur.empty())
            break; // the empty string ends the list
        out.push_back(std::move(cur));
        cur.clear();
    }
    // Keeps a last string that has no NUL after it.
    if (!cur.empty())
        out.push_back(std::move(cur));
    return out;
}

} // namespace kv::registry
