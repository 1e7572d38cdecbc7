// What every SANE frontend the tests start as a peer (scanimage, saned) runs
// with beside its own settings: the unwinder preload (sane_peer/), so that a
// reference scan never hangs on SANE's own thread cancel.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv::test {

std::vector<std::pair<std::string, std::string>> sane_peer_env();

// The preload (scanbd_button/) that makes a frontend polling a scanner's
// buttons, such as scanbd, see one press of the option named in
// KV_PRESSED_BUTTON_OPTION; it goes after sane_peer_env()'s in LD_PRELOAD.
std::string pressed_button_preload();

} // namespace kv::test
