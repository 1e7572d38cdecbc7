// IDispatch of IEasySetting: the four methods by name and DISPID, their
// texts as VARIANTs, the code of SetKyoyu and ClearKyoyu as the result.
#include "sharing/easy_setting.h"

namespace brantholm {

namespace {

using kv::com::DispatchMember;

// The counts leave out the short* of SetKyoyu and ClearKyoyu, which the caller receives as the
// result: SetKyoyu takes six parameters but counts five.
constexpr DispatchMember kMembers[] = {
    {u"CreateUser", DISPID_CreateUser, 3},
    {u"DeleteUser", DISPID_DeleteUser, 1},
    {u"SetKyoyu", DISPID_SetKyoyu, 5},
    {u"ClearKyoyu", DISPID_ClearKyoyu, 3},
};

} // namespace

HRESULT EasySettingIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    return kv::com::dispatch_ids_of_names(kMembers, names, count, ids);
}

HRESULT EasySettingInvoke(IEasySetting* self, DISPID id, WORD flags, DISPPARAMS* params,
                          VARIANT* result, UINT* arg_err) {
    const DispatchMember* member = nullptr;
    if (HRESULT hr = kv::com::dispatch_check_call(kMembers, id, flags, params, &member);
        kv::com::FAILED(hr))
        return hr;
    // Sized for SetKyoyu, the longest member; a larger count in kMembers needs a larger array.
    BSTR args[5] = {};
    for (UINT i = 0; i < member->arg_count; ++i)
        if (HRESULT hr = kv::com::dispatch_bstr_arg(params, i, &args[i], arg_err);
            kv::com::FAILED(hr))
            return hr;
    short code = 0;
    HRESULT hr = kv::com::S_OK;
    switch (id) {
    case DISPID_CreateUser:
        // CreateUser and DeleteUser have no code to hand back, so their HRESULT is the whole
        // answer and result stays untouched.
        return self->CreateUser(args[0], args[1], args[2]);
    case DISPID_DeleteUser:
        return self->DeleteUser(args[0]);
    case DISPID_SetKyoyu:
        hr = self->SetKyoyu(args[0], args[1], args[2], args[3], args[4], &code);
        break;
    // A member added to kMembers needs its own case, or its calls would end up in ClearKyoyu.
    default:
        hr = self->ClearKyoyu(args[0], args[1], args[2], &code);
        break;
    }
    // S_FALSE counts as success here, so a refused call still delivers its error code.
    // VariantClear reads the old contents, so result must come in initialised.
    if (result && kv::com::SUCCEEDED(hr)) {
        kv::com::VariantClear(result);
        result->vt = kv::com::VT_I2;
        result->iVal = code;
    }
    return hr;
}

} // namespace brantholm
