// Page buffers: a dropped page-sized buffer serves the next request of
// about its size, never two live buffers at once, and a buffer much larger
// than a request is not handed out for it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/core/page_memory.h"

namespace {

// Sizes no other test of the program asks for, so that kept buffers of
// theirs do not stand in.
constexpr size_t kStrip = (size_t{3} << 20) + 4096 * 7;
constexpr size_t kPage = (size_t{25} << 20) + 4096 * 3;

TEST(PageMemory, ADroppedBufferServesTheNextRequestOfAboutItsSize) {
    struct Case {
        const char* what;
        size_t dropped, asked;
        bool again;
    };
    const Case cases[] = {
        {"same size", kStrip, kStrip, true},
        {"a little less", kStrip, kStrip - 100000, true},
        {"a third more than asked", kStrip, kStrip * 3 / 4, true},
        {"twice what is asked", kPage, kPage / 2, false},
        {"more than it holds", kStrip, kStrip + 4096 * 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RstPageArray<uint8_t> first = rst_page_array<uint8_t>(c.dropped);
        ASSERT_TRUE(first);
        std::memset(first.get(), 0x5a, c.dropped);
        uint8_t* const at = first.get();
        first.reset();
        RstPageArray<uint8_t> second = rst_page_array<uint8_t>(c.asked);
        ASSERT_TRUE(second);
        EXPECT_EQ(second.get() == at, c.again);
        // Whatever it held before, all of it is the new owner's.
        std::memset(second.get(), 0, c.asked);
        EXPECT_EQ(second[c.asked - 1], 0);
    }
}

TEST(PageMemory, LiveBuffersNeverShareAndContainersGrowIntoKeptOnes) {
    std::vector<RstPageArray<uint32_t>> live;
    for (int i = 0; i < 4; ++i) {
        live.push_back(rst_page_array<uint32_t>(kStrip / 4));
        ASSERT_TRUE(live.back());
        std::fill_n(live.back().get(), kStrip / 4, uint32_t(i));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(live[size_t(i)][0], uint32_t(i));
        EXPECT_EQ(live[size_t(i)][kStrip / 4 - 1], uint32_t(i));
    }
    uint32_t* const dropped = live[2].get();
    live[2].reset();
    std::vector<uint32_t, RstPageAllocator<uint32_t>> grown;
    grown.resize(kStrip / 4, 7);
    EXPECT_EQ(grown.data(), dropped);
    EXPECT_EQ(grown.back(), 7u);
}

} // namespace
