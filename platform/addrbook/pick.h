// The modal pick of address-book entries behind one interface:
//   GUI      installed by a GUI library (a wx dialog), used first;
//   scripted KV_ADDRBOOK_PICK answers without a window: "all", "none",
//            "cancel", or display names separated by "|" (each picks the
//            first entry of that name);
//   neither  the pick is cancelled.
#pragma once

#include <memory>
#include <vector>

#include "platform/addrbook/addrbook.h"

namespace kv::addrbook {

class PickBackend {
public:
    virtual ~PickBackend() = default;
    // Fills chosen with indices into entries; S_OK or MAPI_E_USER_CANCEL.
    virtual int32_t Pick(const PickRequest& request, const std::vector<Row>& entries,
                         std::vector<size_t>& chosen) = 0;
};

int32_t PickEntries(const PickRequest& request, const std::vector<Row>& entries,
                    std::vector<size_t>& chosen);
// Returns the previous back end; null removes it.
std::unique_ptr<PickBackend> SetGuiPickBackend(std::unique_ptr<PickBackend> backend);

// The scripted rule applied to entries (exposed for tests).
int32_t ScriptedPick(const std::string& script, const std::vector<Row>& entries,
                     std::vector<size_t>& chosen);

} // namespace kv::addrbook
