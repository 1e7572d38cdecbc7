// BSTR: counted UTF-16 text. The pointer points at the first unit; the 32-bit
// byte length sits just before it and a NUL unit just after the last, so a
// BSTR also reads as a plain terminated string. A null BSTR is the empty text.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/com.h"

namespace kv::com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// nullptr when memory runs out (or for a null text).
BSTR SysAllocString(LPCOLESTR text);
// count units from text (or count uninitialised units when text is null).
BSTR SysAllocStringLen(const OLECHAR* text, UINT count);
void SysFreeString(BSTR text);
// Units, 0 for null.
UINT SysStringLen(BSTR text);

// The text of a BSTR, empty for null.
std::u16string_view bstr_view(BSTR text);

// Owns one BSTR (CComBSTR's role): frees it when it goes.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::u16string_view text);
    // From UTF-8.
    static Bstr from_utf8(std::string_view text);
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Bstr& operator=(Bstr&& o) noexcept;
    ~Bstr() { SysFreeString(p_); }

    BSTR get() const { return p_; }
    std::u16string_view view() const { return bstr_view(p_); }
    BSTR* out();
    BSTR detach();
    // Takes ownership of text.
    static Bstr attach(BSTR text);

private:
    BSTR p_ = nullptr;
};

} // namespace kv::com
