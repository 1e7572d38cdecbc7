// This computer as the share functions see it.
#pragma once

#include <string>

#include "platform/netshare/netshare.h"

namespace brantholm {

// The SMB (NetBIOS) name of this computer.
std::u16string GetLocalComputerName(kv::netshare::Backend& backend);
// The first IPv4 address the host name resolves to; "" when none.
std::u16string GetLocalIpAddress(kv::netshare::Backend& backend);
// True when server names this computer, without regard to case: its SMB
// name, its host name, the first address of its host name, or any address of
// its interfaces (on Debian the host name resolves to 127.0.1.1, which is
// not how the network reaches it).
bool IsLocalServer(kv::netshare::Backend& backend, std::u16string_view server);
// The folder of the local share named share (without regard to case), as the
// listing gives it; "" when the server is not this computer, no such share
// exists or the listing fails.
std::string GetLocalSharePath(kv::netshare::Backend& backend, std::u16string_view server,
                              std::u16string_view share);

// ASCII case folding for names.
std::u16string FoldName(std::u16string_view text);

} // namespace brantholm
