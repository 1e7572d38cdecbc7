// The COM core: the types, results and base interfaces that COM servers and
// their callers share (GUIDs, HRESULTs, IUnknown, class factories).
//
// Interfaces are C++ classes of pure virtual functions without a virtual
// destructor, so that their vtables hold exactly the slots a COM interface
// has, in declaration order. A source file that uses the Win32 names says
// `using namespace kv::com;`.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv::com {

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using BOOL = int;
using WORD = uint16_t;
using LCID = uint32_t;

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
constexpr HRESULT hresult(uint32_t bits) {
    return static_cast<HRESULT>(bits);
}
// A Windows error number as an HRESULT (facility Win32).
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t error) {
    return error == 0 ? 0 : hresult((error & 0xFFFFu) | 0x80070000u);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002u);
inline constexpr HRESULT E_POINTER = hresult(0x80004003u);
inline constexpr HRESULT E_FAIL = hresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154u);
inline constexpr HRESULT REGDB_E_READREGDB = hresult(0x80040150u);
inline constexpr HRESULT REGDB_E_WRITEREGDB = hresult(0x80040151u);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9u);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8u);
inline constexpr HRESULT MK_E_SYNTAX = hresult(0x800401E4u);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hresult(0x80080005u);
inline constexpr HRESULT CO_E_ELEVATION_DISABLED = hresult(0x80080017u);
inline constexpr HRESULT RPC_E_DISCONNECTED = hresult(0x80010108u);
inline constexpr HRESULT RPC_E_INVALID_DATA = hresult(0x8001010Fu);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresult(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresult(0x80020006u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresult(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresult(0x8002000Fu);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresult(0x8002802Bu);
// The user refused the elevation prompt (ERROR_CANCELLED).
inline constexpr HRESULT HRESULT_CANCELLED = hresult(0x800704C7u);

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend bool operator==(const GUID&, const GUID&) = default;
    friend auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace detail {
constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace detail

// Parses the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces
// required, hexadecimal in either case).
constexpr std::optional<GUID> parse_guid(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    constexpr int dashes[] = {9, 14, 19, 24};
    for (int d : dashes)
        if (text[d] != '-')
            return std::nullopt;
    auto field = [&](size_t from, size_t count, uint64_t& out) {
        out = 0;
        for (size_t i = from; i < from + count; ++i) {
            int v = detail::hex_digit(text[i]);
            if (v < 0)
                return false;
            out = out * 16 + uint64_t(v);
        }
        return true;
    };
    GUID g;
    uint64_t v = 0;
    if (!field(1, 8, v))
        return std::nullopt;
    g.Data1 = uint32_t(v);
    if (!field(10, 4, v))
        return std::nullopt;
    g.Data2 = uint16_t(v);
    if (!field(15, 4, v))
        return std::nullopt;
    g.Data3 = uint16_t(v);
    constexpr size_t starts[] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (size_t i = 0; i < 8; ++i) {
        if (!field(starts[i], 2, v))
            return std::nullopt;
        g.Data4[i] = uint8_t(v);
    }
    return g;
}

// A GUID constant from its registry form; a malformed text does not compile.
consteval GUID guid(std::string_view text) {
    auto g = parse_guid(text);
    if (!g)
        throw "malformed GUID";
    return *g;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string guid_string(const GUID& g);

// Class contexts of CoCreateInstance and BIND_OPTS3.
inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = guid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = guid("{00000001-0000-0000-C000-000000000046}");
inline constexpr IID IID_IDispatch = guid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_IPSFactoryBuffer = guid("{D5F569D0-593B-101A-B569-08002B2DBF7A}");
inline constexpr IID IID_IRpcChannelBuffer = guid("{D5F56B60-593B-101A-B569-08002B2DBF7A}");
inline constexpr IID IID_IRpcStubBuffer = guid("{D5F56AFC-593B-101A-B569-08002B2DBF7A}");
// The type-library marshaller that registering a type library names for its
// automation interfaces.
inline constexpr CLSID CLSID_PSOAInterface = guid("{00020424-0000-0000-C000-000000000046}");
inline constexpr IID IID_NULL = {};

// The entry points of an in-process server module, looked up by name.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();

// Holds one reference and releases it when it goes.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            reset();
            p_ = o.p_;
            o.p_ = nullptr;
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    // For out parameters: void** of an empty holder.
    void** out() {
        reset();
        return reinterpret_cast<void**>(&p_);
    }
    T** out_typed() {
        reset();
        return &p_;
    }
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

} // namespace kv::com
