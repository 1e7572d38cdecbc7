#include "imaging/formats/tests/vmz_test_support.h"

#include <gtest/gtest.h>

#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_thumb.h"

namespace vmz_test {

std::vector<uint8_t> thumb_bitmap(VmzThumb& thumb) {
    std::vector<uint8_t> out(size_t(thumb.store().size()));
    EXPECT_EQ(thumb.store().read(out.data(), int(out.size()), 0), int(out.size()));
    return out;
}

std::vector<uint8_t> drain_thumb(VmzThumb& thumb) {
    std::vector<uint8_t> out;
    VmzRing ring(2048);
    for (int calls = 0; calls < 1 << 20; ++calls) {
        const int r = thumb.output(ring);
        EXPECT_GE(r, 0);
        if (r <= 0) {
            return out;
        }
        const uint8_t* piece;
        for (int n; (n = ring.take(&piece)) > 0;) {
            out.insert(out.end(), piece, piece + n);
        }
    }
    ADD_FAILURE() << "thumbnail output never ends";
    return out;
}

} // namespace vmz_test
