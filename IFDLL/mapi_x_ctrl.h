// CMapiXCtrl: the MAPI source. Offered only when "MAPIX" is 1 in the [Mail]
// section of win.ini (beside the machine hive of the key store) and
// HKLM "Software\Kelo Vekar\MAPI" "DLLPath" names a provider plugin by an
// absolute path that loads with its five entry points.
#pragma once

#include "IFDLL/mapi_ctrl.h"
#include "platform/addrbook/plugin.h"

namespace yarnstok {

inline constexpr const char* kMapiProviderKey = "Software\\Kelo Vekar\\MAPI";

class CMapiXCtrl : public CMapiCtrl {
public:
    ~CMapiXCtrl() override;
    void FreeBuffer(std::vector<Row>& rows) override;
    uint32_t Open(const std::u16string& path) override;
    uint32_t Close() override;

private:
    kv::addrbook::Plugin library_;
    kv::addrbook::MapiInitializeFn initialize_ = nullptr;
    kv::addrbook::MapiLogonExFn logon_ = nullptr;
    kv::addrbook::MapiUninitializeFn uninitialize_ = nullptr;
    kv::addrbook::MapiAllocateBufferFn allocate_ = nullptr;
    kv::addrbook::MapiFreeBufferFn free_ = nullptr;
    std::unique_ptr<kv::addrbook::Session> session_;
    bool initialized_ = false;
};

// The probe of the file page: the setting, the plugin and its entry
// points, and an initialise/uninitialise round.
bool MapiAvailable();

} // namespace yarnstok
