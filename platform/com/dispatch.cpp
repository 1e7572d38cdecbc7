/*
 * Helps automation servers answer IDispatch calls from a table of DispatchMember. A name becomes
 * an id in dispatch_ids_of_names; for a call, dispatch_check_call must succeed before
 * dispatch_bstr_arg fetches a text, because the latter reads params and rgvarg without null
 * checks.
 */
#include "platform/com/dispatch.h"

#include "base/ascii.h"

namespace kv::com {

HRESULT VariantClear(VARIANT* v) {
    if (!v)
        return E_INVALIDARG;
    // A VT_BSTR | VT_BYREF variant merely points at a text held elsewhere, so the exact comparison
    // leaves that text alone.
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    v->vt = VT_EMPTY;
    v->byref = nullptr;
    return S_OK;
}

HRESULT dispatch_ids_of_names(std::span<const DispatchMember> members, LPOLESTR* names, UINT count,
                              DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    const std::u16string_view first(names[0]);
    bool found = false;
    for (const DispatchMember& m : members) {
        if (kv::ascii_equal_nocase(m.name, first)) {
            ids[0] = m.id;
            found = true;
            break;
        }
    }
    // With count 2 and a known member, ids[0] holds its id and ids[1] stays DISPID_UNKNOWN, yet
    // the result is a failure.
    if (!found || count > 1)
        hr = DISP_E_UNKNOWNNAME;
    return hr;
}

HRESULT dispatch_check_call(std::span<const DispatchMember> members, DISPID id, WORD flags,
                            const DISPPARAMS* params, const DispatchMember** member) {
    *member = nullptr;
    for (const DispatchMember& m : members)
        if (m.id == id)
            *member = &m;
    if (!*member)
        return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_INVALIDARG;
    if (params->cNamedArgs != 0)
        return DISP_E_PARAMNOTOPTIONAL;
    if (params->cArgs != (*member)->arg_count)
        return DISP_E_BADPARAMCOUNT;
    if (params->cArgs > 0 && !params->rgvarg)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT dispatch_bstr_arg(const DISPPARAMS* params, UINT position, BSTR* out, UINT* arg_err) {
    *out = nullptr;
    if (position >= params->cArgs)
        return DISP_E_BADPARAMCOUNT;
    // With cArgs 3, position 0 is index 2 and position 2 is index 0. The check above keeps the
    // unsigned subtraction from wrapping.
    const UINT index = params->cArgs - 1 - position;
    const VARIANT& v = params->rgvarg[index];
    switch (v.vt) {
    case VT_BSTR:
        *out = v.bstrVal;
        return S_OK;
    case VT_BSTR | VT_BYREF:
        if (!v.pbstrVal)
            break;
        *out = *v.pbstrVal;
        return S_OK;
    case VT_EMPTY:
    case VT_NULL:
        return S_OK;
    default:
        break;
    }
    // The index reported counts in rgvarg, not in the method's order.
    if (arg_err)
        *arg_err = index;
    return DISP_E_TYPEMISMATCH;
}

} // namespace kv::com
