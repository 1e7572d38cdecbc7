// The address-book pick as a wx dialog: the book's entries in a list,
// several chosen at once; installed as the pick back end while the import
// wizard runs.
#pragma once

#include "platform/addrbook/pick.h"

namespace yarnstok {

class CAddrPickBackend : public kv::addrbook::PickBackend {
public:
    int32_t Pick(const kv::addrbook::PickRequest& request,
                 const std::vector<kv::addrbook::Row>& entries,
                 std::vector<size_t>& chosen) override;
};

// Installs CAddrPickBackend for its lifetime.
class CScopedAddrPick {
public:
    CScopedAddrPick();
    ~CScopedAddrPick();
    CScopedAddrPick(const CScopedAddrPick&) = delete;
    CScopedAddrPick& operator=(const CScopedAddrPick&) = delete;

private:
    std::unique_ptr<kv::addrbook::PickBackend> previous_;
};

} // namespace yarnstok
