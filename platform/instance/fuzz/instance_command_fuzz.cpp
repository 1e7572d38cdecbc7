// What a peer sends to the raise socket: a command comes out only as 1 to
// 32 printable characters taken from the start of the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/instance/instance_channel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string command = kv::instance::ParseInstanceCommand(bytes);
    if (command.empty())
        return 0;
    if (command.size() > 32 || bytes.compare(0, command.size(), command) != 0)
        std::abort();
    for (char c : command)
        if (c < 0x21 || c > 0x7e)
            std::abort();
    return 0;
}
