// The decoders of the editor's profile values over any bytes: "Config",
// "ColumnData" and "LastFileName" read without reaching past the value, and
// what each accepts writes back to bytes that read as the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AddressBook/doc/user_info.h"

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
        // Every id listed twice keeps the width of its last item.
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
    return 0;
}
