// The layer splits: refusals, the thresholds of the two-layer masks at their
// edges, the mask's colour type, the order and headers of the three layers,
// and the mask of a page in one strip and in several.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/mrc_param.h"
#include "imaging/mrc/stage_probe.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;

using Split = std::function<std::vector<RstRoot*>(RstRoot*)>;

struct Entry {
    const char* name;
    Split split;
    size_t layers;
};

const Entry kEntries[] = {
    {"RstMakeMRC3Layers::create()",
     [](RstRoot* in) { return RstMakeMRC3Layers::create_white_bg(in, 0); }, 3},
    {"RstMakeMRC2LayersFore::create()",
     [](RstRoot* in) { return RstMakeMRC2LayersFore::create(in); }, 2},
    {"RstMakeMRC2LayersBack::create()",
     [](RstRoot* in) { return RstMakeMRC2LayersBack::create(in); }, 2},
};

Raster lab_page(int width, int height, uint8_t l, uint8_t a, uint8_t b) {
    Raster page(width, height, 8, 3);
    page.header.color_type = rst_color_type_itulab();
    for (size_t i = 0; i < page.bytes.size(); i += 3) {
        page.bytes[i] = l;
        page.bytes[i + 1] = a;
        page.bytes[i + 2] = b;
    }
    return page;
}

void end_all(std::vector<RstRoot*>& nodes) {
    for (RstRoot* n : nodes) {
        n->end();
    }
    nodes.clear();
}

// The first layer of a split, read whole; the other layers ended.
Raster mask_of(const Split& split, const Raster& page) {
    std::vector<RstRoot*> layers = split(kv::test::raster_reader(page));
    EXPECT_FALSE(layers.empty());
    if (layers.empty()) {
        return Raster();
    }
    Raster mask = kv::test::drain(layers[0]);
    end_all(layers);
    return mask;
}

TEST(MakeMRCLayers, RefusesPagesOtherThanItuLab) {
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        StatusRecorder status;
        EXPECT_TRUE(e.split(nullptr).empty());
        EXPECT_TRUE(status.saw(RST_E_NOMEM, e.name));
        Raster rgb(8, 8, 8, 3);
        rgb.header.color_type = rst_color_type_rgb();
        RstRoot* in = kv::test::raster_reader(rgb);
        EXPECT_TRUE(e.split(in).empty());
        EXPECT_TRUE(status.saw(RST_E_HEADER, e.name));
        in->end();
    }
}

TEST(MakeMRCLayers, TwoLayerMasksAtTheirThresholds) {
    struct Case {
        bool fore;
        uint8_t l, a, b;
        bool ink;
    };
    const Case cases[] = {
        {true, 180, 128, 96, true},  {true, 181, 128, 96, false},   {true, 0, 0, 0, true},
        {false, 154, 128, 96, true}, {false, 155, 128, 96, false},  {false, 100, 153, 96, false},
        {false, 100, 152, 96, true}, {false, 100, 128, 121, false}, {false, 100, 128, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fore ? "fore " : "back ") + std::to_string(c.l) + "," +
                     std::to_string(c.a) + "," + std::to_string(c.b));
        const Split& split = c.fore ? kEntries[1].split : kEntries[2].split;
        const Raster mask = mask_of(split, lab_page(13, 5, c.l, c.a, c.b));
        ASSERT_EQ(mask.header.height, 5);
        EXPECT_EQ(mask.header.bits, 1);
        // Every split's mask says 1 is ink.
        EXPECT_EQ(mask.header.color_type, rst_color_type_gray_reverse());
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(kv::test::bit(mask, x, y), c.ink) << x << "," << y;
            }
        }
    }
}

TEST(MakeMRCLayers, ThreeLayersComeAsMaskBackgroundForeground) {
    const Raster page = lab_page(64, 48, 255, 128, 96);
    std::vector<RstRoot*> layers =
        RstMakeMRC3Layers::create_white_bg(kv::test::raster_reader(page), 16);
    ASSERT_EQ(layers.size(), 3u);
    const RstHeader mask(*layers[0]), back(*layers[1]), fore(*layers[2]);
    EXPECT_EQ(mask.width, 64);
    EXPECT_EQ(mask.height, 48);
    EXPECT_EQ(mask.bits, 1);
    EXPECT_EQ(mask.samples, 1);
    EXPECT_EQ(mask.encoding_form, 0);
    EXPECT_EQ(mask.color_type, rst_color_type_gray_reverse());
    for (const RstHeader* image : {&back, &fore}) {
        EXPECT_EQ(image->width, 64);
        EXPECT_EQ(image->height, 48);
        EXPECT_EQ(image->bits, 8);
        EXPECT_EQ(image->samples, 3);
        EXPECT_EQ(image->color_type, rst_color_type_itulab());
    }
    // A blank white page has no ink; its background is the page.
    const Raster m = kv::test::drain(layers[0]);
    for (uint8_t v : m.bytes) {
        ASSERT_EQ(v, 0);
    }
    const Raster b = kv::test::drain(layers[1]);
    EXPECT_EQ(b.bytes, page.bytes);
    const Raster f = kv::test::drain(layers[2]);
    EXPECT_EQ(f.header.height, 48);
    end_all(layers);
}

} // namespace

namespace {

TEST(MakeMRCLayers, StripHeightZeroRunsThePageAsOneStrip) {
    // Dark bars on white, the page taller than any strip the writer uses.
    Raster page = lab_page(96, 700, 255, 128, 96);
    for (int y = 300; y < 340; ++y) {
        for (int x = 20; x < 23; ++x) {
            page.line(y)[x * 3] = 0;
            page.line(y)[(x + 30) * 3] = 0;
        }
    }
    for (uint32_t strip : {0u, 700u, 5000u}) {
        SCOPED_TRACE(strip);
        std::vector<RstRoot*> layers =
            RstMakeMRC3Layers::create_white_bg(kv::test::raster_reader(page), strip);
        ASSERT_EQ(layers.size(), 3u);
        const Raster mask = kv::test::drain(layers[0]);
        end_all(layers);
        ASSERT_EQ(mask.header.height, 700);
        for (int y = 300; y < 340; ++y) {
            EXPECT_TRUE(kv::test::bit(mask, 21, y)) << y;
            EXPECT_TRUE(kv::test::bit(mask, 51, y)) << y;
        }
        EXPECT_FALSE(kv::test::bit(mask, 80, 100));
    }
}

} // namespace

namespace {

class StageLines : public RstStageProbe {
public:
    void count(const char* stage, uint32_t lines, bool skipped) override {
        (skipped ? skipped_ : delivered_)[stage] += lines;
    }
    std::map<std::string, uint64_t> delivered_, skipped_;
};

// A stage read again by a reader that fell behind a splitter without
// lines makes its page twice: every stage of the white-paper split is asked
// for each of its lines once (or passes over it once), however far apart
// its readers run.
TEST(MakeMRCLayers, EveryStageOfTheSplitDeliversItsLinesOnce) {
    Raster page = lab_page(160, 700, 255, 128, 96);
    for (int y = 0; y < 700; ++y) {
        for (int x = 0; x < 160; ++x) {
            uint8_t* px = page.line(y) + x * 3;
            if (y >= 400) {
                px[0] = 200; // grey paper
            }
            if ((y / 20) % 3 == 0 && x % 12 < 3 && x > 10) {
                px[0] = 20; // strokes
            }
        }
    }
    StageLines lines;
    RstStageProbe* before = rst_replace_stage_probe(&lines);
    std::vector<RstRoot*> layers =
        RstMakeMRC3Layers::create_white_bg(kv::test::raster_reader(page), 300);
    ASSERT_EQ(layers.size(), 3u);
    for (RstRoot* layer : layers) {
        EXPECT_EQ(kv::test::drain(layer).header.height, 700);
    }
    end_all(layers);
    rst_replace_stage_probe(before);
    // A strip without pictures skips the lines of the inverted page it does
    // not need; none is made twice.
    EXPECT_GE(lines.delivered_.size(), 6u);
    for (const auto& [stage, count] : lines.delivered_) {
        EXPECT_EQ(count + lines.skipped_[stage], 700u) << stage;
    }
}

} // namespace
