/*
 * Formats a GUID as braced, hyphenated text in zero-padded uppercase hex.
 */
#include <cstdio>

#include "platform/com/com.h"

namespace kv::com {

std::string guid_string(const GUID& g) {
    // 32 digits, four hyphens, two braces and the terminating NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

} // namespace kv::com
