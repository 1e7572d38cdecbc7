#include "tests/support/sane_peer_env.h"

namespace kv::test {

std::vector<std::pair<std::string, std::string>> sane_peer_env() {
    return {{"LD_PRELOAD", KV_SANE_PEER_PRELOAD}};
}

} // namespace kv::test
