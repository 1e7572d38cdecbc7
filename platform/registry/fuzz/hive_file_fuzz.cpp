// Key-store files from disk, UTF-8 or UTF-16LE with its byte-order mark. What
// parses must also survive the writer: the written text parses again, and from
// then on reading and writing change nothing. (The first write may differ from
// the input: a string with bytes that are not UTF-8 is written as UTF-16 with
// U+FFFD in their place.)
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/hive_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::registry;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Node root;
    if (!parse_hive(text, "HKEY_CURRENT_USER", root).ok)
        return 0;
    std::string written = format_hive(root, "HKEY_CURRENT_USER");
    for (int round = 0; round < 2; ++round) {
        Node again;
        if (!parse_hive(written, "HKEY_CURRENT_USER", again).ok)
            std::abort();
        std::string rewritten = format_hive(again, "HKEY_CURRENT_USER");
        if (round == 1 && rewritten != written)
            std::abort();
        written = std::move(rewritten);
    }
    return 0;
}
