// Drives one TWAIN data source's DS_Entry as an application does for a
// batch: open, set the capabilities asked for, enable, take the transfer-ready
// event, then image information and native transfer page by page until no
// page is pending or a transfer fails, and close again. Header only, for
// tests and fuzz targets that link kv_twain.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/twain/global_memory.h"
#include "platform/twain/one_value.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_window.h"

namespace kv::test {

struct TwainBatchResult {
    bool opened = false;
    std::vector<std::vector<uint8_t>> dibs; // the pages transferred, as packed DIBs
    size_t pages = 0;                       // the pages transferred
    TW_UINT16 failure = TWCC_SUCCESS;       // condition of the failed step, if one failed
    bool closed = false;                    // disabled and closed cleanly at the end
};

// Capabilities set (one-value containers) before the batch is enabled.
struct TwainCapSetting {
    TW_UINT16 cap;
    TW_UINT16 type;
    TW_UINT32 value;
};

// Each page the source hands over goes to `look` while the batch holds it,
// when one is given, in place of a copy in `dibs`: for pages too large to
// hold twice.
using TwainPageLook = std::function<void(const uint8_t* dib, size_t size)>;

inline TwainBatchResult RunTwainBatch(DSENTRYPROC entry,
                                      const std::vector<TwainCapSetting>& caps = {},
                                      size_t page_limit = 100, const TwainPageLook& look = {}) {
    TwainBatchResult result;
    TW_IDENTITY app{};
    TW_IDENTITY self{};
    auto condition = [&] {
        TW_STATUS status{};
        entry(&app, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    };
    if (entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_GET, &self) != TWRC_SUCCESS)
        return result;
    if (entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &self) != TWRC_SUCCESS) {
        result.failure = condition();
        return result;
    }
    result.opened = true;
    for (const TwainCapSetting& c : caps) {
        TW_CAPABILITY cap{};
        cap.Cap = c.cap;
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = kv::twain::MakeOneValue(c.type, c.value);
        if (entry(&app, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap) != TWRC_SUCCESS)
            result.failure = condition();
        GlobalFree(cap.hContainer);
    }
    kv::twain::QueueWindow window;
    TW_USERINTERFACE ui{};
    ui.hParent = static_cast<kv::twain::Window*>(&window);
    ui.ShowUI = TW_FALSE;
    bool enabled = result.failure == TWCC_SUCCESS &&
                   entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) == TWRC_SUCCESS;
    if (enabled) {
        kv::twain::Message message{};
        TW_EVENT event{};
        event.pEvent = &message;
        while (window.Take(&message) &&
               (entry(&app, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) != TWRC_DSEVENT ||
                event.TWMessage != MSG_XFERREADY)) {
        }
        for (size_t page = 0; page < page_limit; ++page) {
            TW_IMAGEINFO info{};
            TW_HANDLE image = nullptr;
            if (entry(&app, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) != TWRC_SUCCESS ||
                entry(&app, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &image) != TWRC_XFERDONE) {
                result.failure = condition();
                TW_PENDINGXFERS pending{};
                entry(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
                break;
            }
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(image));
            if (look)
                look(bytes, GlobalSize(image));
            else
                result.dibs.emplace_back(bytes, bytes + GlobalSize(image));
            ++result.pages;
            GlobalUnlock(image);
            GlobalFree(image);
            TW_PENDINGXFERS pending{};
            if (entry(&app, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS ||
                pending.Count == 0)
                break;
        }
    }
    const bool disabled =
        !enabled || entry(&app, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui) == TWRC_SUCCESS;
    result.closed =
        entry(&app, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &self) == TWRC_SUCCESS && disabled;
    return result;
}

} // namespace kv::test
