// The readers of what Samba's tools print about shares, over any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/netshare/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& s : kv::netshare::parse_usershare_info(text))
        if (s.path.empty())
            __builtin_trap();
    for (const auto& s : kv::netshare::parse_testparm_shares(text))
        if (s.path.empty())
            __builtin_trap();
    kv::netshare::parse_testparm_parameter(text);
    return 0;
}
