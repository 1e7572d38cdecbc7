// Readers of what Samba's tools print about shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/netshare/netshare.h"

namespace kv::netshare {

// `net usershare info --long`: sections "[name]" with "path=", "comment=",
// "usershare_acl=" and "guest_ok=" lines. Sections without a path are left out.
std::vector<Share> parse_usershare_info(std::string_view text);

// `testparm -s`: sections "[name]" with "key = value" lines; only sections
// with a path are shares of folders ("[global]" never is).
std::vector<Share> parse_testparm_shares(std::string_view text);

// The first line of `testparm -s --parameter-name=...`, trimmed.
std::string parse_testparm_parameter(std::string_view text);

} // namespace kv::netshare
