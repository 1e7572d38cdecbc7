// What every SANE frontend the tests start as a peer (scanimage, saned) runs
// with beside its own settings: the unwinder preload (sane_peer/), so that a
// reference scan never hangs on SANE's own thread cancel.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

std::vector<std::pair<std::string, std::string>> sane_peer_env();

} // namespace kv::test
