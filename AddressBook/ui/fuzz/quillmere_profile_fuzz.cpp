// The decoders of the editor's profile values over any bytes: the
// document's "Config", "ColumnData" and "LastFileName" and the main
// window's "WindowPosition", pane sizes and "ToolBarVisible" read without
// reaching past the value, and what each accepts writes back to bytes that
// read as the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AddressBook/doc/user_info.h"
#include "AddressBook/ui/frame_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);

    _CONFIGDATA config;
    if (CUserInfo::DecodeConfig(bytes, config)) {
        _CONFIGDATA back;
        const std::vector<uint8_t> again = CUserInfo::EncodeConfig(config);
        if (!std::equal(again.begin(), again.end(), bytes.begin()) ||
            !CUserInfo::DecodeConfig(again, back) || !(back == config))
            std::abort();
    }

    std::vector<uint16_t> order;
    std::vector<_COLUMNDATA> columns(16);
    if (CUserInfo::DecodeColumnData(bytes, order, columns)) {
        for (uint16_t id : order)
            if (id > CUserInfo::kLastColumnId)
                std::abort();
        std::vector<uint16_t> order_back;
        std::vector<_COLUMNDATA> columns_back(16);
        const std::vector<uint8_t> again = CUserInfo::EncodeColumnData(order, columns);
        // Columns 0 and 1 lead, every id once: the order reads back as it is.
        if (order.size() < 2 || order[0] != 0 || order[1] != 1)
            std::abort();
        if (!again.empty() &&
            (!CUserInfo::DecodeColumnData(again, order_back, columns_back) || order_back != order))
            std::abort();
        for (uint16_t id : order)
            if (columns_back[id].m_nWidth != columns[id].m_nWidth)
                std::abort();
    }

    const std::u16string name = CUserInfo::DecodeLastFileName(bytes);
    if (name.find(u'\0') != std::u16string::npos || name.size() > size / 2 ||
        CUserInfo::DecodeLastFileName(CUserInfo::EncodeLastFileName(name)) != name)
        std::abort();

    if (const auto placement = CFrameProfile::DecodePlacement(bytes)) {
        if (CFrameProfile::EncodePlacement(*placement) != bytes)
            std::abort();
        // Wherever it was saved, the window lands on the work area or
        // centred on it, never larger than it when it was moved there.
        const CProfileRect work = {0, 0, 1280, 1024};
        const CFramePlacement p = PlaceFrame(placement, work);
        if (p.m_bSizeGiven &&
            (p.m_rcWindow.Width() > work.Width() || p.m_rcWindow.Height() > work.Height() ||
             p.m_rcWindow.left < 0 || p.m_rcWindow.top < 0))
            std::abort();
    }
    if (const auto pane = CFrameProfile::DecodePane(bytes))
        if (CFrameProfile::EncodePane(*pane) != bytes)
            std::abort();
    const CBarsVisible bars = CFrameProfile::DecodeBars(bytes);
    if (bytes.size() >= 8 && CFrameProfile::DecodeBars(CFrameProfile::EncodeBars(bars)) != bars)
        std::abort();
    return 0;
}
