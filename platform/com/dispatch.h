// IDispatch and the few VARIANT forms that automation callers of our servers
// pass: texts (VT_BSTR), 16- and 32-bit integers, and references to them.
#pragma once

#include <span>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/com.h"

namespace kv::com {

using DISPID = int32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_NULL = 1;
inline constexpr VARTYPE VT_I2 = 2;
inline constexpr VARTYPE VT_I4 = 3;
inline constexpr VARTYPE VT_BSTR = 8;
inline constexpr VARTYPE VT_BYREF = 0x4000;

inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr DISPID DISPID_UNKNOWN = -1;

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    WORD wReserved1 = 0, wReserved2 = 0, wReserved3 = 0;
    union {
        int16_t iVal;
        int32_t lVal;
        BSTR bstrVal;
        int16_t* piVal;
        int32_t* plVal;
        BSTR* pbstrVal;
        void* byref;
    };
    VARIANT() : byref(nullptr) {}
};
using VARIANTARG = VARIANT;

// Frees what the variant owns (a BSTR) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);

struct DISPPARAMS {
    VARIANTARG* rgvarg = nullptr; // the arguments, last one first
    DISPID* rgdispidNamedArgs = nullptr;
    UINT cArgs = 0;
    UINT cNamedArgs = 0;
};

struct EXCEPINFO;
struct ITypeInfo;

struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                  DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excep, UINT* arg_err) = 0;

protected:
    ~IDispatch() = default;
};

// One method of a dispatch table.
struct DispatchMember {
    std::u16string_view name;
    DISPID id;
    UINT arg_count; // [in] arguments, without the [out, retval] one
};

// GetIDsOfNames over a table: the first name picks the member (without regard
// to ASCII case); further names (of parameters) are not known.
HRESULT dispatch_ids_of_names(std::span<const DispatchMember> members, LPOLESTR* names, UINT count,
                              DISPID* ids);

// The checks Invoke makes before it calls a member: a known id, a method call,
// no named arguments and the member's argument count. *member is set.
HRESULT dispatch_check_call(std::span<const DispatchMember> members, DISPID id, WORD flags,
                            const DISPPARAMS* params, const DispatchMember** member);

// The text of argument `position` (0 = the first as the method lists them):
// VT_BSTR, VT_BSTR | VT_BYREF, or VT_EMPTY / VT_NULL for an empty text. The
// BSTR stays the caller's.
HRESULT dispatch_bstr_arg(const DISPPARAMS* params, UINT position, BSTR* out, UINT* arg_err);

} // namespace kv::com
