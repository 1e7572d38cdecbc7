/*
 * Allocates, measures and frees BSTRs, and wraps them in the owning class Bstr. SysAllocStringLen
 * is where each new block is laid out: 4 bytes of length, the units, then a NUL. Callers hold a
 * pointer 4 bytes into that block, so freeing and measuring step back by the same amount.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/utf16.h"

namespace kv::com {

namespace {
// The byte length before the text is 32 bits.
constexpr UINT kMaxUnits = (std::numeric_limits<uint32_t>::max() - 8) / 2;
} // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT count) {
    // The limit is 2147483643 units, or 4294967286 bytes; with the 4-byte prefix and 2-byte NUL
    // the block is 4294967292 bytes, still within 32 bits.
    if (count > kMaxUnits)
        return nullptr;
    const size_t bytes = size_t(count) * sizeof(OLECHAR);
    auto* block = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const uint32_t length = uint32_t(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* units = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
    // Without a source the units are zeroed, so a caller that fills only some of them still has
    // terminated text.
    if (text)
        std::memcpy(units, text, bytes);
    else
        std::memset(units, 0, bytes);
    units[count] = 0;
    return units;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (!text)
        return nullptr;
    return SysAllocStringLen(text, UINT(std::char_traits<char16_t>::length(text)));
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<uint8_t*>(text) - sizeof(uint32_t));
}

// Reads the stored length and does not look for a NUL, so embedded NULs count: "a\0b" stores 6
// bytes and gives 3.
UINT SysStringLen(BSTR text) {
    if (!text)
        return 0;
    uint32_t length = 0;
    std::memcpy(&length, reinterpret_cast<const uint8_t*>(text) - sizeof(uint32_t), sizeof length);
    return length / sizeof(OLECHAR);
}

std::u16string_view bstr_view(BSTR text) {
    if (!text)
        return {};
    return {text, SysStringLen(text)};
}

Bstr::Bstr(std::u16string_view text) : p_(SysAllocStringLen(text.data(), UINT(text.size()))) {}

Bstr Bstr::from_utf8(std::string_view text) {
    return Bstr(kv::utf8_to_utf16(text));
}

Bstr& Bstr::operator=(Bstr&& o) noexcept {
    if (this != &o) {
        SysFreeString(p_);
        p_ = o.p_;
        o.p_ = nullptr;
    }
    return *this;
}

// Frees the held text first, since a callee writing through the returned pointer would overwrite
// the only reference to it.
BSTR* Bstr::out() {
    SysFreeString(p_);
    p_ = nullptr;
    return &p_;
}

BSTR Bstr::detach() {
    BSTR p = p_;
    p_ = nullptr;
    return p;
}

Bstr Bstr::attach(BSTR text) {
    Bstr b;
    b.p_ = text;
    return b;
}

} // namespace kv::com
