// Whole pages through the layer split: text of 8 to 14 points rendered by
// Pillow at 300 dpi as binary glyphs on white, on grey paper and on light
// blue paper. The mask must cover the ink and nothing far from it, the
// background must lose the text, the foreground must carry its colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/tresk.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;

// The page size is shared by the Python script, the raster and the flat index y * kWidth + x, so
// the script must return exactly kWidth * kHeight bytes.
constexpr int kWidth = 1200;
constexpr int kHeight = 800;

// Pillow's glyphs without anti-aliasing: 1 for ink.
std::vector<uint8_t> text_ink() {
    // Sizes become pixels at 300 dpi, so 12 points give int(12 * 300 / 72) = 50 and move y on by
    // 95. The eighth line starts at y = 614, which leaves room for it above row 800. The script
    // does not define np and args; they have to come from numpy_eval.
    static const char* script = R"(from PIL import Image, ImageDraw, ImageFont
W, H = int(args[0]), int(args[1])
img = Image.new('L', (W, H), 0)
d = ImageDraw.Draw(img)
d.fontmode = '1'
y = 30
words = 'Sphinx of black quartz, judge my vow. 0123456789 (MRC) page layers'
for pt in (8, 9, 10, 11, 12, 14, 10, 8):
    font = ImageFont.truetype('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', int(pt * 300 / 72))
    d.text((40, y), words, fill=1, font=font)
    y += int(pt * 300 / 72 * 1.9)
output = (np.array(img) > 0).astype(np.uint8)
)";
    const kv::test::NumpyResult r =
        kv::test::numpy_eval(script, {}, {std::to_string(kWidth), std::to_string(kHeight)});
    // An ASSERT cannot be used in a function that returns a value, so a failed run still returns
    // its bytes. That is why callers check the size of the ink before they index it.
    EXPECT_TRUE(r.ok) << r.error;
    return r.bytes;
}

// An empty ink vector gives a page of bare paper. Otherwise ink needs one entry per pixel, since
// its length is not checked here.
Raster lab_page(const std::vector<uint8_t>& ink, const uint8_t paper[3], const uint8_t text[3]) {
    Raster page(kWidth, kHeight, 8, 3);
    page.header.color_type = rst_color_type_itulab();
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
        const uint8_t* c = !ink.empty() && ink[i] ? text : paper;
        std::copy(c, c + 3, page.bytes.begin() + long(i) * 3);
    }
    return page;
}

// covered is a part of ink, while stray counts pixels outside the ink, so the two never count the
// same pixel.
struct Coverage {
    size_t ink = 0, covered = 0, stray = 0;
};

// Ink under the mask, and mask pixels farther than two pixels from ink.
Coverage coverage(const std::vector<uint8_t>& ink, const Raster& mask) {
    Coverage c;
    auto inked = [&](int x, int y) {
        // The bounds come first, so the 5 x 5 window may hang over the page border without reading
        // outside ink.
        return x >= 0 && y >= 0 && x < kWidth && y < kHeight && ink[size_t(y) * kWidth + x];
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool m = kv::test::bit(mask, x, y);
            if (inked(x, y)) {
                ++c.ink;
                c.covered += m;
            } else if (m) {
                bool near = false;
                for (int dy = -2; dy <= 2 && !near; ++dy) {
                    for (int dx = -2; dx <= 2 && !near; ++dx) {
                        near = inked(x + dx, y + dy);
                    }
                }
                c.stray += !near;
            }
        }
    }
    return c;
}

// Both colours share their second and third bytes, so paper and text differ in lightness alone.
const uint8_t kWhite[3] = {255, 128, 96};
const uint8_t kBlack[3] = {0, 128, 96};

TEST(WholePagePeer, WhitePaperThreeLayers) {
    const std::vector<uint8_t> ink = text_ink();
    ASSERT_EQ(ink.size(), size_t(kWidth) * kHeight);
    const Raster page = lab_page(ink, kWhite, kBlack);
    std::vector<RstRoot*> layers =
        RstMakeMRC3Layers::create_white_bg(kv::test::raster_reader(page), 300);
    // The layers come as mask, background, foreground, and are indexed below, so a wrong count has
    // to stop the test here.
    ASSERT_EQ(layers.size(), 3u);
    const Raster mask = kv::test::drain(layers[0]);
    const Raster back = kv::test::drain(layers[1]);
    const Raster fore = kv::test::drain(layers[2]);
    for (RstRoot* l : layers) {
        l->end();
    }
    const Coverage c = coverage(ink, mask);
    // With no ink the ratios below would hold as 0 >= 0, so a real amount of text is required
    // first.
    ASSERT_GT(c.ink, 20000u);
    EXPECT_GE(double(c.covered), 0.98 * double(c.ink));
    EXPECT_EQ(c.stray, 0u);
    size_t light = 0, dark_fore = 0;
    // i counts pixels and i * 3 is the lightness byte, which relies on both colour layers having
    // the page's size and three channels. Under the ink the background must be near the paper's
    // 255 and the foreground near the text's 0.
    for (size_t i = 0; i < ink.size(); ++i) {
        if (ink[i]) {
            light += back.bytes[i * 3] >= 240;
            dark_fore += fore.bytes[i * 3] <= 60;
        }
    }
    EXPECT_GE(double(light), 0.97 * double(c.ink));
    EXPECT_GE(double(dark_fore), 0.97 * double(c.ink));
}

TEST(WholePagePeer, UniformPageGivesAnEmptyMask) {
    const Raster page = lab_page({}, kWhite, kBlack);
    std::vector<RstRoot*> layers =
        RstMakeMRC3Layers::create_white_bg(kv::test::raster_reader(page), 300);
    ASSERT_EQ(layers.size(), 3u);
    const Raster mask = kv::test::drain(layers[0]);
    for (RstRoot* l : layers) {
        l->end();
    }
    // A drained raster with no rows would pass the loop below without a single comparison, so the
    // height is checked first.
    ASSERT_EQ(mask.header.height, kHeight);
    for (uint8_t v : mask.bytes) {
        ASSERT_EQ(v, 0);
    }
}

TEST(WholePagePeer, ColouredPaper) {
    const std::vector<uint8_t> ink = text_ink();
    ASSERT_EQ(ink.size(), size_t(kWidth) * kHeight);
    struct Case {
        const char* what;
        uint8_t paper[3];
    };
    // The first paper differs from white in lightness alone, the second in all three bytes.
    const Case cases[] = {{"lightness 200", {200, 128, 96}}, {"light blue", {220, 118, 70}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Raster page = lab_page(ink, k.paper, kBlack);
        // The page's 800 rows exceed the strip height of 300, so text has to survive the joining
        // of strips as well.
        const RstMRCParamColorBG param(300, 4, 1, 300, 75);
        RstNodePtr node(RstTresk::create(kv::test::raster_reader(page), &param, 0));
        ASSERT_TRUE(node);
        const Raster mask = kv::test::drain(node.get());
        const Coverage c = coverage(ink, mask);
        EXPECT_GE(double(c.covered), 0.95 * double(c.ink));
        EXPECT_EQ(c.stray, 0u);
    }
}

} // namespace
