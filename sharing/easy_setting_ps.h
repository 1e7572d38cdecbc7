// The proxy/stub of IEasySetting: the class (its CLSID is IID_IEasySetting)
// whose IPSFactoryBuffer makes the proxy in the caller's process and the stub
// in the surrogate. Calls travel as the vtable slot (7 to 10) and the texts;
// the code of SetKyoyu and ClearKyoyu comes back.
#pragma once

#include "platform/com/marshal.h"
#include "sharing/include/easy_setting.h"

namespace brantholm {

// DllGetClassObject's first question: the proxy/stub factory for its CLSID,
// CLASS_E_CLASSNOTAVAILABLE for any other.
HRESULT PsGetClassObject(const kv::com::CLSID& clsid, const kv::com::IID& riid, void** object);

} // namespace brantholm
