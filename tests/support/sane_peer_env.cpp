/*
 * Gives tests the preload settings for SANE programs, from macros fixed at compile time.
 */
#include "tests/support/sane_peer_env.h"

namespace kv::test {

std::vector<std::pair<std::string, std::string>> sane_peer_env() {
    return {{"LD_PRELOAD", KV_SANE_PEER_PRELOAD}};
}

std::string pressed_button_preload() {
    return KV_PRESSED_BUTTON_PRELOAD;
}

} // namespace kv::test
