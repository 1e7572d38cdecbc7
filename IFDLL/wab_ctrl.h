// CWabCtrl: the Windows Address Book source. The provider plugin is named
// by the default value of HKLM "Software\Microsoft\WAB\DLLPath" (an
// absolute path; REG_EXPAND_SZ expanded), else the installed vCard plugin.
#pragma once

#include "IFDLL/mapi_ctrl.h"
#include "platform/addrbook/plugin.h"

namespace yarnstok {

inline constexpr const char* kWabDllPathKey = "Software\\Microsoft\\WAB\\DLLPath";

class CWabCtrl : public CMapiCtrl {
public:
    ~CWabCtrl() override;
    void FreeBuffer(std::vector<Row>& rows) override;
    uint32_t Open(const std::u16string& path) override;
    uint32_t Close() override;
    virtual bool LoadWab(); // slot 17

private:
    kv::addrbook::Plugin library_;
    kv::addrbook::WabOpenFn wab_open_ = nullptr;
};

// The provider path as the key store gives it; "" when the value cannot be
// expanded.
std::string WabProviderPath();

} // namespace yarnstok
