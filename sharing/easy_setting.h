// CEasySetting: the EasySetting class. Every method works on this computer
// for the calling user (CallerUid) and keeps nothing between calls; names
// and paths are checked before anything is done as root, so that a refused
// call changes nothing.
#pragma once

#include "platform/com/com_object.h"
#include "platform/netshare/netshare.h"
#include "sharing/brantholm_module.h"
#include "sharing/include/easy_setting.h"

namespace brantholm {

using kv::com::DISPID;
using kv::com::DISPPARAMS;
using kv::com::EXCEPINFO;
using kv::com::ITypeInfo;
using kv::com::IUnknown;
using kv::com::LCID;
using kv::com::LPOLESTR;
using kv::com::REFIID;
using kv::com::UINT;
using kv::com::ULONG;
using kv::com::VARIANT;
using kv::com::WORD;

class CEasySetting final
    : public kv::com::ComObject<IEasySetting, kv::com::IID_IDispatch, IID_IEasySetting> {
public:
    // A new object, aggregated when outer is given (riid must then be
    // IID_IUnknown). backend: the one to use (tests), or null for the Samba
    // back end of the key store's settings, made anew for each call.
    static HRESULT CreateInstance(IUnknown* outer, kv::netshare::Backend* backend, REFIID riid,
                                  void** object);

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, UINT* arg_err) override;

    HRESULT CreateUser(BSTR bstrUser, BSTR bstrPasswd, BSTR bstrComment) override;
    HRESULT DeleteUser(BSTR bstrUser) override;
    HRESULT SetKyoyu(BSTR bstrKyoyuPath, BSTR bstrKyoyuName, BSTR bstrUser, BSTR bstrPasswd,
                     BSTR bstrRemark, short* pwErrorCode) override;
    HRESULT ClearKyoyu(BSTR bstrServer, BSTR bstrKyoyuName, BSTR bstrUser,
                       short* pwErrorCode) override;

private:
    friend ComObject;
    CEasySetting(IUnknown* outer, kv::netshare::Backend* backend)
        : ComObject(outer), backend_(backend) {}

    short DoSetKyoyu(kv::netshare::Backend& b, BSTR path, BSTR name, BSTR user, BSTR remark);
    short DoClearKyoyu(kv::netshare::Backend& b, BSTR server, BSTR name, BSTR user);
    bool DoCreateUser(kv::netshare::Backend& b, BSTR user, BSTR password, BSTR comment);
    bool DoDeleteUser(kv::netshare::Backend& b, BSTR user);
    template <class F> auto WithBackend(F&& f);

    CModuleLock module_;
    kv::netshare::Backend* backend_;
};

// The dispatch side of IEasySetting over its vtable methods: the object and
// its proxy both answer GetIDsOfNames and Invoke through these.
HRESULT EasySettingIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
HRESULT EasySettingInvoke(IEasySetting* self, DISPID id, WORD flags, DISPPARAMS* params,
                          VARIANT* result, UINT* arg_err);

} // namespace brantholm
