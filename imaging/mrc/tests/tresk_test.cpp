// The mask pipeline: strips merged where they belong, text marks kept in
// flat colour boxes and dropped in textured pictures, the 2 x 2 closing of
// the white branch, the coloured branch's strip rules, and refusals of
// pages of unknown height and of finders that miss strips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/tresk.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::StatusRecorder;

Raster lab_page(int width, int height, uint8_t l) {
    Raster page(width, height, 8, 3);
    page.header.color_type = rst_color_type_itulab();
    for (size_t i = 0; i < page.bytes.size(); i += 3) {
        page.bytes[i] = l;
        page.bytes[i + 1] = 128;
        page.bytes[i + 2] = 96;
    }
    return page;
}

void set_l(Raster& page, int x, int y, uint8_t l) {
    page.line(y)[x * 3] = l;
}

// What the injected finder hands out: marks at the given page pixels, cut
// into strips of the pipeline's strip height, or `drop` strips fewer.
struct Marks {
    std::vector<std::pair<int, int>> pixels;
    int width = 0;
    size_t drop = 0;
    std::vector<uint32_t> strip_heights_seen;
};
Marks* g_marks = nullptr;

std::vector<RstRoot*> injected_finder(RstRoot* lightness, uint32_t c, int) {
    const RstHeader h(*lightness);
    std::vector<RstRoot*> strips;
    g_marks->strip_heights_seen.push_back(c);
    for (int top = 0; top < h.height; top += int(c)) {
        const int rows = std::min<int>(int(c), h.height - top);
        Raster strip(h.width, rows, 1, 1);
        strip.header.color_type = rst_color_type_gray_reverse();
        for (const auto& [x, y] : g_marks->pixels) {
            if (y >= top && y < top + rows) {
                kv::test::set_bit(strip, x, y - top);
            }
        }
        std::vector<std::vector<uint8_t>> lines;
        for (int y = 0; y < rows; ++y) {
            lines.emplace_back(strip.line(y), strip.line(y) + strip.line_bytes);
        }
        strips.push_back(ScriptedLines::create(strip.header, lines, nullptr));
    }
    for (size_t i = 0; i < g_marks->drop && !strips.empty(); ++i) {
        strips.back()->end();
        strips.pop_back();
    }
    // As every create: the input is taken on success and stays the
    // caller's on failure.
    if (!strips.empty()) {
        lightness->end();
    }
    return strips;
}

Raster tresk_mask(const Raster& page, const RstMRCParam& param, Marks* marks) {
    g_marks = marks;
    RstNodePtr mask(
        marks ? RstTresk::create(kv::test::raster_reader(page), &param, 0, &injected_finder)
              : RstTresk::create(kv::test::raster_reader(page), &param, 0));
    EXPECT_TRUE(mask);
    return mask ? kv::test::drain(mask.get()) : Raster();
}

TEST(Tresk, WhiteBranchMergesStripsWhereTheyBelong) {
    // One mark near the top of every strip of 300 lines: merged at 0, 300,
    // 600 and 900, each closed by the 2 x 2 square up and to the left.
    const Raster page = lab_page(64, 1000, 255);
    Marks marks;
    for (int top : {0, 300, 600, 900}) {
        marks.pixels.push_back({20, top + 5});
    }
    const Raster mask = tresk_mask(page, RstMRCParamWhiteBG(300, 4, 1), &marks);
    ASSERT_EQ(mask.header.height, 1000);
    EXPECT_EQ(mask.header.color_type, rst_color_type_gray_reverse());
    EXPECT_EQ(marks.strip_heights_seen, std::vector<uint32_t>{300});
    for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool want = (y % 300 == 4 || y % 300 == 5) && (x == 19 || x == 20);
            ASSERT_EQ(kv::test::bit(mask, x, y), want) << x << "," << y;
        }
    }
}

TEST(Tresk, TextAcrossAStripBorderIsMarkedOnBothSides) {
    // Real glyph-like strokes of dark ink crossing line 300.
    Raster page = lab_page(200, 1000, 255);
    for (int x0 : {40, 60, 80, 100, 120}) {
        for (int y = 285; y < 316; ++y) {
            for (int x = x0; x < x0 + 3; ++x) {
                set_l(page, x, y, 10);
            }
        }
        for (int x = x0; x < x0 + 12; ++x) {
            for (int y = 285; y < 288; ++y) {
                set_l(page, x, y, 10);
            }
        }
    }
    const Raster mask = tresk_mask(page, RstMRCParamWhiteBG(300, 4, 1), nullptr);
    int above = 0, below = 0, outside = 0;
    for (int y = 0; y < 1000; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (!kv::test::bit(mask, x, y)) {
                continue;
            }
            if (y >= 280 && y < 300) {
                ++above;
            } else if (y >= 300 && y < 320) {
                ++below;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(above, 100);
    EXPECT_GT(below, 100);
    EXPECT_EQ(outside, 0);
}

TEST(Tresk, TextStaysInFlatBoxesAndGoesInTexturedPictures) {
    // A flat box and a smoothly textured picture, each with three bars of
    // text in it; the marks are exactly the bars.
    Raster page = lab_page(600, 300, 255);
    Marks marks;
    for (int y = 20; y < 270; ++y) {
        for (int x = 20; x < 270; ++x) {
            set_l(page, x, y, 120);
        }
        for (int x = 320; x < 570; ++x) {
            const double t = 130 + 60 * std::sin(x / 8.0) * std::sin(y / 8.0);
            set_l(page, x, y, uint8_t(t));
        }
    }
    for (int x0 : {60, 120, 180, 360, 420, 480}) {
        for (int y = 100; y < 130; ++y) {
            for (int x = x0; x < x0 + 3; ++x) {
                set_l(page, x, y, 20);
                marks.pixels.push_back({x, y});
            }
        }
    }
    const Raster mask = tresk_mask(page, RstMRCParamWhiteBG(0, 4, 1), &marks);
    int in_flat = 0, in_picture = 0;
    for (const auto& [x, y] : marks.pixels) {
        (x < 300 ? in_flat : in_picture) += kv::test::bit(mask, x, y);
    }
    EXPECT_EQ(in_flat, int(marks.pixels.size() / 2));
    EXPECT_EQ(in_picture, 0);
}

TEST(Tresk, ColouredBranchRunsItsStrips) {
    // 200 dpi, overlap 75: window 76, overlap 38. A uniform tinted page
    // gives an empty mask over every strip and the overlaps.
    const Raster page = lab_page(120, 700, 200);
    const Raster mask = tresk_mask(page, RstMRCParamColorBG(300, 4, 1, 200, 75), nullptr);
    ASSERT_EQ(mask.header.height, 700);
    for (uint8_t v : mask.bytes) {
        ASSERT_EQ(v, 0);
    }
}

TEST(Tresk, Refusals) {
    StatusRecorder status;
    const Raster page = lab_page(32, 600, 255);
    struct Case {
        const char* what;
        int code;
        size_t drop;
        bool colour;
        uint32_t strip, overlap;
    };
    const Case cases[] = {
        {"one mark strip short", RST_E_HEADER, 1, false, 200, 0},
        {"no mark strips", RST_E_HEADER, 9, false, 200, 0},
        {"overlap not below the strip height", RST_E_INVALID, 0, true, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        status.clear();
        Marks marks;
        marks.drop = c.drop;
        g_marks = &marks;
        RstRoot* in = kv::test::raster_reader(page);
        const RstMRCParamWhiteBG white(c.strip, 4, 1);
        const RstMRCParamColorBG colour(c.strip, 4, 1, 300, c.overlap);
        const RstMRCParam& p = c.colour ? static_cast<const RstMRCParam&>(colour) : white;
        EXPECT_EQ(RstTresk::create(in, &p, 0, &injected_finder), nullptr);
        EXPECT_TRUE(status.saw(c.code, "RstTresk::create()"));
        in->end();
    }
    // A page whose height is not known yet.
    status.clear();
    RstHeader unknown = page.header;
    unknown.height = 0;
    RstRoot* in = ScriptedLines::create(unknown, {}, nullptr);
    const RstMRCParamWhiteBG white(0, 4, 1);
    EXPECT_EQ(RstTresk::create(in, &white, 0), nullptr);
    EXPECT_TRUE(status.saw(RST_E_HEADER, "RstTresk::create()"));
    in->end();
    Raster rgb(8, 8, 8, 3);
    rgb.header.color_type = rst_color_type_rgb();
    in = kv::test::raster_reader(rgb);
    EXPECT_EQ(RstTresk::create(in, &white, 0), nullptr);
    EXPECT_TRUE(status.saw(RST_E_HEADER, "RstTresk::create()"));
    in->end();
    EXPECT_EQ(RstTresk::create(nullptr, &white, 0), nullptr);
    EXPECT_TRUE(status.saw(RST_E_INVALID, "RstTresk::create()"));
}

} // namespace
