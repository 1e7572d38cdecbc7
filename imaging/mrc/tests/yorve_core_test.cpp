// The coloured-paper text finder: no marks on uniform pages up to their
// borders at 300 and 400 dpi, in one strip and in several; which kind of
// mark a strip keeps; and which kind a mixed component loses, by its
// contour or, without one, by its pixel counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/yorve_core.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;

Raster grey_page(int width, int height, uint8_t value) {
    Raster page(width, height, 8, 1);
    page.header.color_type = rst_color_type_gray();
    std::fill(page.bytes.begin(), page.bytes.end(), value);
    return page;
}

// The finder's raw marks are gray; what dependency removal hands on is
// reversed gray, as every mask.
Raster marks(int width, int height, const RstColorType* type = rst_color_type_gray()) {
    Raster m(width, height, 1, 1);
    m.header.color_type = type;
    return m;
}

// Either raster may be null, and value is unused without grey. Drawing both in one call keeps a
// mark and its grey value on the same pixels. The ranges are half open, so x0 = 10 and w = 3 fill
// columns 10 to 12; the box must lie inside the raster.
void box(Raster* mask, Raster* grey, int x0, int y0, int w, int h, uint8_t value) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            if (mask) {
                kv::test::set_bit(*mask, x, y);
            }
            if (grey) {
                grey->line(y)[x] = value;
            }
        }
    }
}

// Takes ownership of the node and releases it on return. A null node records a failure and gives
// an empty raster instead of crashing the test.
Raster take_runs(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_TRUE(held);
    return node ? kv::test::read_runs_packed(node) : Raster();
}

// Compares pixels, not bytes, so padding bits in rows such as 60 or 20 pixels wide cannot matter.
// The colour type is not compared either, which lets a gray expectation stand against any mask.
bool same_bits(const Raster& a, const Raster& b) {
    if (a.header.width != b.header.width || a.header.height != b.header.height) {
        return false;
    }
    for (int y = 0; y < a.header.height; ++y) {
        for (int x = 0; x < a.header.width; ++x) {
            if (kv::test::bit(a, x, y) != kv::test::bit(b, x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST(YorveCore, UniformPageGivesNoMarksBordersIncluded) {
    struct Case {
        uint32_t resolution;
        int height;
        uint32_t strip, n;
    };
    // Where n is 0 the strip is as high as the page; the other two cases make the finder cut the
    // page.
    for (const Case& c : {Case{300, 180, 180, 0}, Case{400, 200, 200, 0}, Case{300, 400, 150, 3},
                          Case{400, 400, 200, 2}}) {
        SCOPED_TRACE(std::to_string(c.resolution) + " dpi, n " + std::to_string(c.n));
        Raster page(170, c.height, 8, 3);
        page.header.color_type = rst_color_type_itulab();
        for (size_t i = 0; i < page.bytes.size(); i += 3) {
            page.bytes[i] = 180;
            page.bytes[i + 1] = 120;
            page.bytes[i + 2] = 80;
        }
        const RstYorveParam param(c.resolution, c.strip, 75, 30, 30, 10, 2, 1);
        std::vector<RstRoot*> strips =
            RstYorveCore::create(kv::test::raster_reader(page), param, c.n);
        // n is one less than the number of strips returned: n = 3 must give four, and n = 0 still
        // gives one.
        ASSERT_EQ(strips.size(), c.n + 1);
        for (RstRoot* s : strips) {
            const Raster m = take_runs(s);
            for (uint8_t v : m.bytes) {
                ASSERT_EQ(v, 0);
            }
        }
    }
}

TEST(YorveCore, FourHundredDpiSmoothsThreeByTwoFirst) {
    // A dark line one pixel wide: marked one pixel wide at 300 dpi, and
    // three wide at 400 dpi, where the 3 x 2 mean spreads it first.
    Raster page(170, 120, 8, 3);
    page.header.color_type = rst_color_type_itulab();
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 170; ++x) {
            uint8_t* p = page.line(y) + x * 3;
            // At 400 dpi the mean over three columns turns the 40 into (40 + 180 + 180) / 3, about
            // 133, in columns 79, 80 and 81, all still darker than the paper's 180. At 300 dpi
            // column 80 alone is dark.
            p[0] = x == 80 && y >= 40 && y < 80 ? 40 : 180;
            p[1] = 128;
            p[2] = 96;
        }
    }
    for (uint32_t resolution : {300u, 400u}) {
        SCOPED_TRACE(resolution);
        const RstYorveParam param(resolution, 120, 75, 30, 30, 10, 2, 1);
        std::vector<RstRoot*> strips =
            RstYorveCore::create(kv::test::raster_reader(page), param, 0);
        ASSERT_EQ(strips.size(), 1u);
        const Raster m = take_runs(strips[0]);
        int wide = 0;
        // Row 60 lies midway along the line's rows 40 to 79, so its ends do not affect the width
        // counted here.
        for (int x = 0; x < 170; ++x) {
            wide += kv::test::bit(m, x, 60);
        }
        EXPECT_EQ(wide, resolution == 400 ? 3 : 1);
    }
}

TEST(YorveStrip, KeepsTheKindThatWasFound) {
    // A real stroke of one kind and a speck (removed as such at 400 dpi) of
    // the other: the strip keeps the stroke's kind, in strip mode 2.
    for (bool stroke_is_dark : {true, false}) {
        SCOPED_TRACE(stroke_is_dark ? "dark stroke" : "light stroke");
        Raster grey = grey_page(60, 40, 150);
        Raster light = marks(60, 40), dark = marks(60, 40);
        // The stroke has 3 x 20 = 60 pixels and the speck below 2 x 2 = 4. They lie apart, so they
        // are separate components, and swapping their kinds shows that the choice follows the
        // marks found and not a fixed preference.
        box(stroke_is_dark ? &dark : &light, &grey, 10, 10, 3, 20, stroke_is_dark ? 40 : 250);
        box(stroke_is_dark ? &light : &dark, &grey, 40, 20, 2, 2, stroke_is_dark ? 250 : 40);
        const RstYorveParam param(400, 40, 75, 30, 30, 10, 2, 1);
        const Raster out = take_runs(RstYorveStrip::create(kv::test::raster_reader(grey),
                                                           kv::test::raster_reader(light),
                                                           kv::test::raster_reader(dark), param));
        Raster want = marks(60, 40);
        box(&want, nullptr, 10, 10, 3, 20, 0);
        EXPECT_TRUE(same_bits(out, want));
    }
    // Both empty: the dark marks, which are empty.
    const Raster grey = grey_page(20, 10, 150), none = marks(20, 10);
    const RstYorveParam param(400, 10, 75, 30, 30, 10, 2, 1);
    const Raster out = take_runs(RstYorveStrip::create(kv::test::raster_reader(grey),
                                                       kv::test::raster_reader(none),
                                                       kv::test::raster_reader(none), param));
    EXPECT_TRUE(same_bits(out, none));
}

TEST(RemoveBackground, MixedComponentsLoseTheKindOfThePaper) {
    struct Case {
        const char* what;
        int width, height;
        uint8_t paper, light_grey, dark_grey;
        int x, y, light_w, dark_w, h; // light block, then dark block to its right
        // 2 lets either kind survive, 1 asks for the light kind and 0 for the dark kind.
        int type;
        bool keep_light, keep_dark;
        // Gray marks let the closing keep components at the page's edge
        // (pixels outside count as set), so a page-wide one has no contour.
        bool gray = false;
    };
    // With a contour, the kind nearer to its grey goes: at 200, light 198 is 2 away and dark 60 is
    // 140 away, so light is lost; at 70 the distances are 128 and 10, so dark is lost. Without
    // one, the smaller count goes: 5 x 10 = 50 light pixels lose to 15 x 10 = 150 dark ones. When
    // the kind asked for is the one lost, nothing remains.
    const Case cases[] = {
        {"contour 200, light 198, dark 60", 40, 30, 200, 198, 60, 10, 10, 5, 5, 10, 2, false, true},
        {"contour near the dark", 40, 30, 70, 198, 60, 10, 10, 5, 5, 10, 2, true, false},
        {"no contour, fewer light pixels", 20, 10, 0, 198, 60, 0, 0, 5, 15, 10, 0, false, true,
         true},
        {"no contour, fewer dark pixels", 20, 10, 0, 198, 60, 0, 0, 15, 5, 10, 1, true, false,
         true},
        {"no contour, fewer dark pixels: no dark left", 20, 10, 0, 198, 60, 0, 0, 15, 5, 10, 0,
         false, false, true},
        {"only the light kind asked for", 40, 30, 70, 198, 60, 10, 10, 5, 5, 10, 1, true, false},
        {"only the dark kind asked for", 40, 30, 200, 198, 60, 10, 10, 5, 5, 10, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StatusRecorder status;
        Raster grey = grey_page(c.width, c.height, c.paper);
        const RstColorType* type = c.gray ? rst_color_type_gray() : rst_color_type_gray_reverse();
        Raster light = marks(c.width, c.height, type);
        Raster dark = marks(c.width, c.height, type);
        box(&light, &grey, c.x, c.y, c.light_w, c.h, c.light_grey);
        // The dark block starts in the column right after the light one, for example light 10 to
        // 14 and dark 15 to 19. The two must touch to form one mixed component; a gap would leave
        // two plain ones.
        box(&dark, &grey, c.x + c.light_w, c.y, c.dark_w, c.h, c.dark_grey);
        const Raster out = take_runs(RstRemoveBackground::create(
            kv::test::raster_reader(grey), kv::test::raster_reader(light),
            kv::test::raster_reader(dark), 1, c.type));
        Raster want = marks(c.width, c.height);
        if (c.keep_light) {
            box(&want, nullptr, c.x, c.y, c.light_w, c.h, 0);
        }
        if (c.keep_dark) {
            box(&want, nullptr, c.x + c.light_w, c.y, c.dark_w, c.h, 0);
        }
        EXPECT_TRUE(same_bits(out, want));
        // A successful removal must also be silent, including the case whose result is empty.
        EXPECT_TRUE(status.reports().empty()) << status.last().first << " " << status.last().second;
    }
}

TEST(RemoveBackground, Refusals) {
    StatusRecorder status;
    const Raster grey = grey_page(8, 8, 0), m = marks(8, 8);
    struct Case {
        uint32_t radius;
        int type;
        int code;
    };
    // Each case has one bad argument beside a good one: radius 0 with a valid type, then type 3,
    // just past the highest type used above, with a valid radius.
    for (const Case& c : {Case{0, 2, RST_E_INVALID}, Case{1, 3, RST_E_INVALID}}) {
        // Both cases expect the same code, so the first report has to be cleared or it could
        // satisfy the second check.
        status.clear();
        RstRoot* g = kv::test::raster_reader(grey);
        RstRoot* l = kv::test::raster_reader(m);
        RstRoot* d = kv::test::raster_reader(m);
        EXPECT_EQ(RstRemoveBackground::create(g, l, d, c.radius, c.type), nullptr);
        EXPECT_TRUE(status.saw(c.code, "RstRemoveBackground::create()"));
        // A refused create leaves its inputs with the caller, so all three readers are ended here.
        for (RstRoot* n : {g, l, d}) {
            n->end();
        }
    }
}

} // namespace
