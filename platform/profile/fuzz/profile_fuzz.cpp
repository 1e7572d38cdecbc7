// Profile (INI) files from disk: every section and key found must be found
// again by name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/profile/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::profile::ProfileFile file;
    file.parse(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& section : file.sections())
        for (const auto& key : file.keys(section))
            if (!file.get(section, key))
                std::abort();
    return 0;
}
