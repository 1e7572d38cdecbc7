// The main window's profile values: their bytes, which ones are refused,
// and where a saved placement puts the window on a 1280 x 1024 screen.
#include <gtest/gtest.h>

#include "AddressBook/ui/frame_profile.h"
#include "AddressBook/ui/tests/ui_test_support.h"

namespace {

// Checks three layers in turn: the encoding functions alone, PlaceFrame on decoded values, and
// CFrameProfile against a user's stored values. The helper here builds a placement's bytes from a
// show code and a rectangle, so the table's saved placements go through encoding and decoding
// before PlaceFrame sees them. The first two tests need no environment. The store test sets up a
// directory and a user, and through that user reads, damages and deletes single values without
// going through the profile.
std::vector<uint8_t> Placement(uint32_t show, CProfileRect r, uint32_t length = 44) {
    CWindowPlacement p;
    p.m_nLength = length;
    p.m_nShowCmd = show;
    p.m_rcNormal = r;
    return CFrameProfile::EncodePlacement(p);
}

// Compares literal bytes as well as the round trip: a change made alike in encoder and decoder
// would still round-trip, yet values already stored would no longer be read correctly.
TEST(FrameProfile, ValuesKeepTheirBytes) {
    CWindowPlacement p;
    p.m_nShowCmd = 3;
    p.m_rcNormal = {-5, 2, 0x01020304, -1};
    const std::vector<uint8_t> b = CFrameProfile::EncodePlacement(p);
    ASSERT_EQ(b.size(), 44u);
    // The default length 44 is 0x2c, low byte first, and the show code 3 stands at offset 8.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
              (std::vector<uint8_t>{0x2c, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}));
    // The rectangle starts at offset 28 as four signed 32-bit numbers: -5 becomes fb ff ff ff, and
    // 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 28, b.end()),
              (std::vector<uint8_t>{0xfb, 0xff, 0xff, 0xff, 2, 0, 0, 0, 4, 3, 2, 1, 0xff, 0xff,
                                    0xff, 0xff}));
    EXPECT_EQ(CFrameProfile::DecodePlacement(b), p);
    // The size must be exactly 44: one byte less or more is refused, and so is twice the size.
    for (size_t size : {0, 43, 45, 88}) {
        std::vector<uint8_t> other = b;
        other.resize(size);
        EXPECT_EQ(CFrameProfile::DecodePlacement(other), std::nullopt) << size;
    }
    EXPECT_EQ(CFrameProfile::EncodePane({250, -3}),
              (std::vector<uint8_t>{0xfa, 0, 0, 0, 0xfd, 0xff, 0xff, 0xff}));
    EXPECT_EQ(CFrameProfile::DecodePane({1, 2, 3, 4, 5, 6, 7}), std::nullopt);
    EXPECT_EQ(CFrameProfile::EncodeBars({1, 1}), (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    // Longer input is accepted here, unlike a placement: the first 8 bytes count and the ninth is
    // ignored.
    EXPECT_EQ(CFrameProfile::DecodeBars({0, 0, 0, 0, 1, 0, 0, 0, 9}), (CBarsVisible{0, 1}));
    // Shorter than 8 bytes: both bars shown.
    EXPECT_EQ(CFrameProfile::DecodeBars({0, 0, 0, 0}), (CBarsVisible{1, 1}));
}

TEST(FrameProfile, ASavedPlacementPutsTheWindowOnTheScreen) {
    const CProfileRect screen = {0, 0, 1280, 1024};
    // The wanted values read in order: centred, centred with the saved size, the rectangle,
    // maximised.
    const struct {
        const char* what;
        std::optional<CWindowPlacement> saved;
        CFramePlacement want;
    } cases[] = {
        {"none: centred, default size", std::nullopt, {true, false, {}, false}},
        {"on the screen: as saved",
         CFrameProfile::DecodePlacement(Placement(1, {100, 50, 900, 650})),
         {false, false, {100, 50, 900, 650}, false}},
        {"touching the edge: as saved",
         CFrameProfile::DecodePlacement(Placement(1, {-700, 1024, 0, 1500})),
         {false, false, {-700, 1024, 0, 1500}, false}},
        // Off the screen: centred with its size.
        {"off the screen",
         CFrameProfile::DecodePlacement(Placement(1, {2000, 100, 2800, 700})),
         {true, true, {240, 212, 1040, 812}, false}},
        // Larger than the screen, centred, its title bar would be above it:
        // the screen's size at most.
        {"off the screen and larger than it",
         CFrameProfile::DecodePlacement(Placement(1, {3000, 0, 4600, 1200})),
         {true, true, {0, 0, 1280, 1024}, false}},
        {"malformed: centred, default size",
         CFrameProfile::DecodePlacement(Placement(1, {500, 500, 100, 100})),
         {true, false, {}, false}},
        {"maximised",
         CFrameProfile::DecodePlacement(Placement(3, {100, 50, 900, 650})),
         {false, false, {100, 50, 900, 650}, true}},
        {"minimised comes back normal",
         CFrameProfile::DecodePlacement(Placement(2, {100, 50, 900, 650})),
         {false, false, {100, 50, 900, 650}, false}},
        {"the whole 32-bit range",
         CFrameProfile::DecodePlacement(Placement(1, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})),
         {false, false, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The off-screen case in numbers: 800 x 600 leaves (1280 - 800) / 2 = 240 at the left and
        // (1024 - 600) / 2 = 212 at the top.
        EXPECT_EQ(PlaceFrame(c.saved, screen), c.want);
    }
    // A work area that does not begin at the origin.
    const CProfileRect work = {0, 40, 1280, 1024};
    // Starting at x 2000, past the right edge, the 2000 x 2000 window is cut to the area's 1280 x
    // 984 and begins at y 40, not 0.
    EXPECT_EQ(PlaceFrame(CFrameProfile::DecodePlacement(Placement(1, {2000, 0, 4000, 2000})), work)
                  .m_rcWindow,
              (CProfileRect{0, 40, 1280, 1024}));
}

// The values in the key store: the placement only with both panes, each
// write stopping the ones after it when it fails.
class FrameProfileStore : public ::testing::Test {
protected:
    // The order matters: user_ is built from the other two, so it must be declared after them.
    kv::test::TempDir dir_{"frameprofile"};
    kv::test::ScopedEnv env_;
    ui_test::EditorUser user_{env_, dir_.path()};
};

TEST_F(FrameProfileStore, ThePlacementReadsBackOnlyWhole) {
    const CFrameProfile profile;
    EXPECT_EQ(profile.ReadPlacement(), std::nullopt);
    CWindowPlacement p;
    p.m_rcNormal = {1, 2, 3, 4};
    ASSERT_TRUE(profile.WritePlacement(p, {250, 300}, {500, 200}));
    const auto saved = profile.ReadPlacement();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->placement, p);
    EXPECT_EQ(saved->tree, (CPaneSize{250, 300}));
    EXPECT_EQ(saved->list, (CPaneSize{500, 200}));
    // The second pane value is the list's: 500 is 0x1f4, stored f4 01, and 200 is c8.
    EXPECT_EQ(user_.ProfileBinary("WindowPosition_Pane2"),
              (std::vector<uint8_t>{0xf4, 1, 0, 0, 0xc8, 0, 0, 0}));
    // A pane value of another size: no placement at all.
    user_.SetProfileBinary("WindowPosition_Pane1", {1, 2, 3});
    EXPECT_EQ(profile.ReadPlacement(), std::nullopt);
    user_.DeleteProfileValue("WindowPosition_Pane1");
    // A missing pane value counts like a malformed one, although the placement and the other pane
    // are still stored.
    EXPECT_EQ(profile.ReadPlacement(), std::nullopt);
    EXPECT_EQ(profile.ReadBarState(), "");
    // The bar state does not depend on the placement: it is written and read back while the
    // placement cannot be read.
    ASSERT_TRUE(profile.WriteBarState("layout2|name=ToolBar;"));
    EXPECT_EQ(profile.ReadBarState(), "layout2|name=ToolBar;");
}

} // namespace
