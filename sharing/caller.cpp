#include "sharing/caller.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace brantholm {

std::optional<uid_t> CallerUid() {
    // Only root's PKEXEC_UID counts: pkexec sets it; anyone else's word
    // would be no more than what the process already is.
    if (::getuid() != 0)
        return ::getuid();
    const char* text = std::getenv("PKEXEC_UID");
    if (!text)
        return ::getuid();
    std::string_view s(text);
    if (s.empty() || s.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v >= uint64_t(uid_t(-1)))
        return std::nullopt;
    return uid_t(v);
}

} // namespace brantholm
