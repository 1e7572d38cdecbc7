// What the Vmz tests share: reading a thumbnail's bitmap back from its store
// and draining a thumbnail's output through a ring.
#pragma once

#include <cstdint>
#include <vector>

class VmzThumb;

namespace vmz_test {

// The bitmap file as the thumbnail's store holds it (after measure).
std::vector<uint8_t> thumb_bitmap(VmzThumb& thumb);
// Everything `output` writes, handed out of a 2048-byte ring after every
// call; a test failure when output fails or never ends.
std::vector<uint8_t> drain_thumb(VmzThumb& thumb);

} // namespace vmz_test
