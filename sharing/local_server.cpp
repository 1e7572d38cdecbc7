/*
 * Decides whether a server name means this computer and finds the folder behind a local share.
 * Each call asks the backend anew and nothing is cached, so a changed name or address counts at
 * once. Names are compared as UTF-16 after FoldName, which IsValidShareName uses as well.
 */
#include "sharing/local_server.h"

#include "base/ascii.h"
#include "base/utf16.h"

namespace brantholm {

std::u16string FoldName(std::u16string_view text) {
    return kv::ascii_lower(text);
}

std::u16string GetLocalComputerName(kv::netshare::Backend& backend) {
    return kv::utf8_to_utf16(backend.computer_name());
}

std::u16string GetLocalIpAddress(kv::netshare::Backend& backend) {
    return kv::utf8_to_utf16(backend.first_ipv4());
}

bool IsLocalServer(kv::netshare::Backend& backend, std::u16string_view server) {
    if (server.empty())
        return false;
    const std::u16string wanted = FoldName(server);
    if (FoldName(GetLocalComputerName(backend)) == wanted)
        return true;
    // The address is compared without folding, as it holds digits and dots alone.
    if (const std::u16string ip = GetLocalIpAddress(backend); !ip.empty() && ip == wanted)
        return true;
    for (const std::string& name : backend.local_names())
        if (!name.empty() && FoldName(kv::utf8_to_utf16(name)) == wanted)
            return true;
    return false;
}

std::string GetLocalSharePath(kv::netshare::Backend& backend, std::u16string_view server,
                              std::u16string_view share) {
    // Comes before the listing, so another computer's name cannot yield the path of a local share
    // that happens to have the same name.
    if (!IsLocalServer(backend, server))
        return "";
    std::vector<kv::netshare::Share> shares;
    if (backend.list_shares(shares) != kv::netshare::kSuccess)
        return "";
    const std::u16string wanted = FoldName(share);
    for (const kv::netshare::Share& s : shares)
        if (FoldName(kv::utf8_to_utf16(s.name)) == wanted)
            return s.path;
    return "";
}

} // namespace brantholm
