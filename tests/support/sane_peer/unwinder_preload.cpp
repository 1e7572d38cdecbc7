// Preloaded into the SANE frontends the tests run as peers (scanimage,
// saned): the unwinder loaded before their backend's threads run, as the
// backend host loads it (platform/twain/sources/thread_unwinder.h). Without
// it SANE's test backend leaves one scan in ten of a busy machine waiting
// for ever, in the peer as in anything else.
#include "platform/twain/sources/thread_unwinder.h"

namespace {

__attribute__((constructor)) void LoadUnwinderFirst() {
    kv::twain::LoadThreadUnwinder();
}

} // namespace
