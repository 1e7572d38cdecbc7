// The pieces the page segmentation is built from, on pages small enough to
// see the answer: the parameter rules per resolution, the border-shrinking
// mean on uniform pages, the projection profiles, and dependency removal
// of specks, tinted blobs, frames, filled areas and rules.
#include <gtest/gtest.h>

#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/average_filter_for_yorve.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/projection_distribution.h"
#include "imaging/mrc/remove_dependency.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;

Raster gray_page(int width, int height, uint8_t value) {
    Raster page(width, height, 8, 1);
    page.header.color_type = rst_color_type_gray();
    std::fill(page.bytes.begin(), page.bytes.end(), value);
    return page;
}

// A set bit means ink under the reversed gray type. No bytes are written here: the tests rely on a
// new Raster being all zero.
Raster clear_mask(int width, int height) {
    Raster m(width, height, 1, 1);
    m.header.color_type = rst_color_type_gray_reverse();
    return m;
}

// Marks a box as ink in the mask and, if an image is given, paints the same pixels there, so that
// the two agree. The box must lie within the page, since nothing is clipped here.
void fill_box(Raster& mask, Raster* image, int x0, int y0, int w, int h, uint8_t grey) {
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            kv::test::set_bit(mask, x, y);
            if (image) {
                image->line(y)[x] = grey;
            }
        }
    }
}

// Every line of a node, which is then ended.
Raster take(RstRoot* node) {
    RstNodePtr held(node);
    return kv::test::drain(node);
}

// Reads a run-length node but returns packed lines, so the result compares byte for byte with the
// raster the runs were made from.
Raster take_runs(RstRoot* node) {
    RstNodePtr held(node);
    return kv::test::read_runs_packed(node);
}

size_t set_pixels(const Raster& mask) {
    size_t n = 0;
    for (int y = 0; y < mask.header.height; ++y) {
        for (int x = 0; x < mask.header.width; ++x) {
            n += kv::test::bit(mask, x, y);
        }
    }
    return n;
}

TEST(MRCParam, WindowSpeckAndOverlapFollowTheResolution) {
    struct Case {
        uint32_t resolution, window, speck, overlap_75;
    };
    // An overlap of 75 gives way to half the window, rounded down: at 300 the window is 113 and
    // the overlap 56. At 400 the half happens to be 75 itself. The windows listed equal 3/8 of the
    // resolution plus 1, rounded down, as 600 * 3 / 8 + 1 = 226.
    for (const Case& c : {Case{200, 76, 2, 38}, Case{300, 113, 2, 56}, Case{400, 151, 3, 75},
                          Case{600, 226, 5, 113}}) {
        SCOPED_TRACE(c.resolution);
        const RstYorveParam p(c.resolution, 300, 75, 30, 30, 10, 2, 1);
        EXPECT_EQ(p.window, c.window);
        EXPECT_EQ(p.speck_size, c.speck);
        EXPECT_EQ(p.overlap, c.overlap_75);
        EXPECT_EQ(p.strip_height, 300u);
        EXPECT_EQ(p.bright_threshold, 20);
        // Any other overlap is taken as given.
        EXPECT_EQ(RstYorveParam(c.resolution, 300, 60, 30, 30, 10, 2, 1).overlap, 60u);
    }
    // Code that holds only the base type tells a colour background from a white one by
    // dynamic_cast, so both checks go through the base.
    const RstMRCParamColorBG colour(300, 4, 1, 300, 75);
    const RstMRCParam& base = colour;
    EXPECT_NE(dynamic_cast<const RstMRCParamColorBG*>(&base), nullptr);
    const RstMRCParamWhiteBG white(0, 4, 1);
    EXPECT_EQ(dynamic_cast<const RstMRCParamColorBG*>(static_cast<const RstMRCParam*>(&white)),
              nullptr);
}

TEST(AverageFilterForYorve, UniformPageGivesUniformMeanUpToTheCorners) {
    // The mean stays 137 only if the sum is divided by the pixels the window really covers. A 5 by
    // 5 window in a corner has 3 by 3 of them; dividing by 25 instead of 9 would give 49. The 113
    // window is taller than the 90-line page, so it is cut at every position.
    for (uint32_t w : {113u, 76u, 5u}) {
        SCOPED_TRACE(w);
        const Raster page = gray_page(130, 90, 137);
        const Raster mean = take(
            RstAverageFilterForYorve::create(kv::test::raster_reader(page), {w, w, w / 2, w / 2}));
        ASSERT_EQ(mean.header.height, 90);
        for (uint8_t v : mean.bytes) {
            ASSERT_EQ(v, 137);
        }
    }
}

TEST(AverageFilterForYorve, RefusalsAndTheOneByOneWindow) {
    StatusRecorder status;
    EXPECT_EQ(RstAverageFilterForYorve::create(nullptr, {3, 3, 1, 1}), nullptr);
    EXPECT_TRUE(status.saw(RST_E_INVALID, "RstAverageFilterForYorve::create()"));
    Raster rgb(4, 4, 8, 3);
    rgb.header.color_type = rst_color_type_rgb();
    RstRoot* in = kv::test::raster_reader(rgb);
    EXPECT_EQ(RstAverageFilterForYorve::create(in, {3, 3, 1, 1}), nullptr);
    EXPECT_TRUE(status.saw(RST_E_HEADER, "RstAverageFilterForYorve::create()"));
    in->end();
    const Raster page = gray_page(4, 4, 1);
    RstRoot* same = kv::test::raster_reader(page);
    // A 1 by 1 window changes nothing, so create() returns the input itself and adds no node.
    // There is one pointer to end, and it is ended once.
    EXPECT_EQ(RstAverageFilterForYorve::create(same, {1, 1, 0, 0}), same);
    same->end();
}

TEST(ProjectionDistribution, CountsColumnsAndRowsAndPassesLinesThrough) {
    const Raster mask = kv::test::bilevel({
        "#..#.",
        "####.",
        ".....",
        "...##",
    });
    for (bool runs : {false, true}) {
        SCOPED_TRACE(runs);
        RstProjectionData data;
        RstRoot* in = runs ? kv::test::runs_source(mask) : kv::test::raster_reader(mask);
        RstRoot* node = RstProjectionDistribution::create(in, &data);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(data.columns, (std::vector<uint32_t>{2, 1, 1, 3, 1}));
        EXPECT_EQ(data.rows, (std::vector<uint32_t>{2, 4, 0, 2}));
        const Raster back = runs ? take_runs(node) : take(node);
        EXPECT_EQ(back.bytes, mask.bytes);
    }
    StatusRecorder status;
    RstProjectionData data;
    const Raster plain = gray_page(3, 3, 0);
    RstRoot* gray = kv::test::raster_reader(plain);
    EXPECT_EQ(RstProjectionDistribution::create(gray, &data), nullptr);
    EXPECT_TRUE(status.saw(RST_E_HEADER, "RstProjectionDistribution::create()"));
    gray->end();
}

// Dependency removal of one component on a page, in either mode.
struct Removal {
    const char* what;
    int strict;
    bool kept;
};

Raster remove_dependency(const Raster& image, const Raster& mask, int strict, bool* found) {
    // Only strict mode is given these rules. At 400 the speck size is 3 and 2 inches are 800
    // pixels, the figures the strict cases below are built around. Being static, the parameters
    // outlive the node that is handed their address.
    static const RstYorveParam p400(400, 0, 0, 30, 30, 10, 2, 1);
    RstRoot* node =
        RstRemoveDependency::create(kv::test::raster_reader(image), kv::test::raster_reader(mask),
                                    strict, strict ? &p400 : nullptr, found);
    EXPECT_NE(node, nullptr);
    return node ? take(node) : Raster();
}

TEST(RemoveDependency, EmptyMaskGivesZerosAndNothingFound) {
    const Raster image = gray_page(40, 30, 90);
    for (int strict : {0, 1}) {
        // Starts as true so that the expected false has to be written by the code under test.
        bool found = true;
        const Raster out = remove_dependency(image, clear_mask(40, 30), strict, &found);
        EXPECT_EQ(set_pixels(out), 0u);
        EXPECT_EQ(out.header.color_type, rst_color_type_gray_reverse());
        if (strict) {
            EXPECT_FALSE(found);
        }
    }
}

TEST(RemoveDependency, ComponentsGoOrStayByContourAndShape) {
    struct Case {
        const char* what;
        int strict;
        int page_w, page_h;
        uint8_t paper, ink;
        int x, y, w, h;
        bool hollow; // a frame of 2-pixel lines instead of a filled box
        bool kept;
    };
    // A component goes or stays whole, so the output is either the unchanged mask or empty. In the
    // loose mode ink 100 on paper 110 goes and a stroke of 230 on 0 stays. In strict mode 3 by 3
    // goes while 3 by 4 stays, and of two boxes 800 pixels wide the hollow one stays and the
    // filled one goes.
    const Case cases[] = {
        {"blob as dark as its contour", 0, 60, 60, 110, 100, 20, 20, 12, 12, false, false},
        {"text stroke on white", 0, 60, 60, 0, 230, 20, 20, 3, 14, false, true},
        {"3 x 3 speck", 1, 60, 60, 20, 200, 20, 20, 3, 3, false, false},
        {"3 x 4 dot", 1, 60, 60, 20, 200, 20, 20, 3, 4, false, true},
        {"hollow 2-inch frame", 1, 820, 820, 20, 200, 10, 10, 800, 800, true, true},
        {"filled 2-inch box", 1, 820, 820, 20, 200, 10, 10, 800, 800, false, false},
        {"1000 x 3 rule", 1, 1010, 20, 20, 200, 5, 8, 1000, 3, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster image = gray_page(c.page_w, c.page_h, c.paper);
        Raster mask = clear_mask(c.page_w, c.page_h);
        if (c.hollow) {
            fill_box(mask, &image, c.x, c.y, c.w, 2, c.ink);
            fill_box(mask, &image, c.x, c.y + c.h - 2, c.w, 2, c.ink);
            fill_box(mask, &image, c.x, c.y, 2, c.h, c.ink);
            fill_box(mask, &image, c.x + c.w - 2, c.y, 2, c.h, c.ink);
        } else {
            fill_box(mask, &image, c.x, c.y, c.w, c.h, c.ink);
        }
        // Starts as the opposite of the expected answer, so a flag left unwritten fails the strict
        // check.
        bool found = !c.kept;
        const Raster out = remove_dependency(image, mask, c.strict, &found);
        EXPECT_EQ(out.bytes == mask.bytes, c.kept);
        if (!c.kept) {
            EXPECT_EQ(set_pixels(out), 0u);
        }
        if (c.strict) {
            EXPECT_EQ(found, c.kept);
        }
    }
}

TEST(RemoveDependency, Refusals) {
    StatusRecorder status;
    const Raster image = gray_page(8, 8, 0);
    struct Case {
        bool image, mask;
        int strict;
        bool param;
        int code;
    };
    static const RstYorveParam p(400, 0, 0, 30, 30, 10, 2, 1);
    for (const Case& c :
         {Case{false, true, 0, false, RST_E_INVALID}, Case{true, true, 1, false, RST_E_INVALID},
          Case{true, false, 0, false, RST_E_HEADER}}) {
        // The first two cases expect the same code and text, so a report left over from one would
        // satisfy the next.
        status.clear();
        RstRoot* in = c.image ? kv::test::raster_reader(image) : nullptr;
        // A wrong mask: an 8-bit raster where a 1-bit one belongs.
        const Raster mask = c.mask ? clear_mask(8, 8) : gray_page(8, 8, 0);
        RstRoot* m = kv::test::raster_reader(mask);
        bool found = false;
        EXPECT_EQ(RstRemoveDependency::create(in, m, c.strict, c.param ? &p : nullptr,
                                              c.strict ? nullptr : &found),
                  nullptr);
        EXPECT_TRUE(status.saw(c.code, "RstRemoveDependency::create()"));
        // Refused inputs stay with the caller, so the test ends them; the first case has no image
        // to end.
        if (in) {
            in->end();
        }
        m->end();
    }
}

} // namespace
