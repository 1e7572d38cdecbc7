// Brantholm's COM class EasySetting and its dual interface IEasySetting: the
// folder-sharing work that needs root (a scan user, a share of a folder for
// that user, and undoing both). Callers create it through the elevation
// moniker ("Elevation:Administrator!new:{59B3414D-...}").
#pragma once

#include "platform/com/dispatch.h"

namespace brantholm {

using kv::com::BSTR;
using kv::com::HRESULT;

inline constexpr kv::com::CLSID CLSID_EasySetting =
    kv::com::guid("{59B3414D-EC3A-43B4-B0AB-E4573950D254}");
inline constexpr kv::com::IID IID_IEasySetting =
    kv::com::guid("{81F58BB1-1979-4BF9-AA98-8E68543B0592}");
inline constexpr kv::com::GUID LIBID_Brantholm_QenLib =
    kv::com::guid("{ABA9E20D-A5A2-4D52-A09B-046FEFE5C584}");
inline constexpr kv::com::GUID APPID_Brantholm_Qen =
    kv::com::guid("{0B6D50F9-7559-472F-B36E-BA1B80623C26}");

// The codes SetKyoyu and ClearKyoyu write to their last argument.
enum EasySettingError : short {
    EASYSETTING_OK = 0,
    EASYSETTING_ERR_ENUM_DENIED = 2, // the share list was refused
    EASYSETTING_ERR_NO_ACCOUNT = 3,  // no such account (or one this server may not use)
    EASYSETTING_ERR_SHARE_ADD = 4,   // the share could not be added (or its name is taken)
    EASYSETTING_ERR_FOLDER_ACL = 5,  // the folder's rights could not be read or given
    EASYSETTING_ERR_SHARE_DEL = 6,   // the share could not be deleted
    EASYSETTING_ERR_USER_KEPT = 7,   // the user's right on the folder was not removed
};

// Slots 7 to 10 after IUnknown and IDispatch; DISPIDs 1 to 4. Every method
// answers S_OK, or S_FALSE for a failure of its own.
struct IEasySetting : kv::com::IDispatch {
    virtual HRESULT CreateUser(BSTR bstrUser, BSTR bstrPasswd, BSTR bstrComment) = 0;
    virtual HRESULT DeleteUser(BSTR bstrUser) = 0;
    virtual HRESULT SetKyoyu(BSTR bstrKyoyuPath, BSTR bstrKyoyuName, BSTR bstrUser, BSTR bstrPasswd,
                             BSTR bstrRemark, short* pwErrorCode) = 0;
    virtual HRESULT ClearKyoyu(BSTR bstrServer, BSTR bstrKyoyuName, BSTR bstrUser,
                               short* pwErrorCode) = 0;

protected:
    ~IEasySetting() = default;
};

inline constexpr kv::com::DISPID DISPID_CreateUser = 1;
inline constexpr kv::com::DISPID DISPID_DeleteUser = 2;
inline constexpr kv::com::DISPID DISPID_SetKyoyu = 3;
inline constexpr kv::com::DISPID DISPID_ClearKyoyu = 4;

} // namespace brantholm
