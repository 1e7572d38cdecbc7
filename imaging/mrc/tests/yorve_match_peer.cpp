// The stroke template matcher byte for byte against the Python model of its
// rules (yorve_match_model.py), on seeded pages of strokes, bends and
// specks over noisy paper, both templates, paper and border dark or light.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "imaging/core/color_type.h"
#include "imaging/mrc/yorve_pattern_match.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;

// Strokes 1 to 4 pixels thick, some bent, on paper of noise from `paper`
// up to 40 above it.
Raster stroke_page(int width, int height, uint32_t seed, uint8_t paper = 0) {
    Raster page(width, height, 8, 1);
    page.header.color_type = rst_color_type_gray();
    std::mt19937 rng(seed);
    for (uint8_t& v : page.bytes) {
        // The lightest paper in the cases is 60, so the noise ends at 99 and the sum fits a byte.
        v = uint8_t(paper + rng() % 40);
    }
    // A 64 x 64 page gets 68 strokes and a 23 x 17 page 6, but 5 x 3 gets none, as 15 / 60 is 0.
    for (int i = 0; i < width * height / 60; ++i) {
        const int x = int(rng() % uint32_t(width)), y = int(rng() % uint32_t(height));
        const int thick = 1 + int(rng() % 4), length = 3 + int(rng() % 15);
        const bool across = rng() % 2;
        // Ink is 120 to 255 and loses up to 29 per pixel below, so it stays at 91 or more and
        // cannot wrap. On paper 60 the weakest ink lies within the noise.
        const uint8_t ink = uint8_t(120 + rng() % 136);
        for (int t = 0; t < length; ++t) {
            for (int d = 0; d < thick; ++d) {
                const int px = across ? x + t : x + d, py = across ? y + d : y + t;
                if (px < width && py < height) {
                    page.line(py)[px] = uint8_t(ink - rng() % 30);
                }
            }
        }
    }
    return page;
}

TEST(YorvePatternMatchPeer, EqualsThePythonModel) {
    struct Case {
        int width, height;
        int kind;
        uint8_t border;
        // Grey paper: its mean is near the contrasts the matcher asks for.
        uint8_t paper = 0;
    };
    // The 5 x 3 page has fewer lines than the thick template spans, so border values take part in
    // its matches.
    const Case cases[] = {{23, 17, 1, 0},     {23, 17, 2, 0},      {64, 64, 1, 0},
                          {64, 64, 2, 0},     {64, 64, 1, 255},    {64, 64, 2, 255},
                          {23, 17, 2, 255},   {5, 3, 2, 0},        {64, 64, 1, 0, 10},
                          {64, 64, 2, 0, 20}, {64, 64, 2, 255, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " kind " +
                     std::to_string(c.kind) + " border " + std::to_string(c.border) + " paper " +
                     std::to_string(c.paper));
        // The seed comes from width and kind: 449 for 64 and thin, 450 for 64 and thick. Cases
        // that differ in border or paper alone share their strokes.
        const Raster page = stroke_page(c.width, c.height, uint32_t(c.width * 7 + c.kind), c.paper);
        const bool thin = c.kind == 1;
        RstNodePtr node(RstYorvePatternMatch::create(
            kv::test::raster_reader(page),
            thin ? &RstYorvePatternMatch::thin_template() : &RstYorvePatternMatch::thick_template(),
            &c.border,
            thin ? RstYorvePatternMatch::thin_param() : RstYorvePatternMatch::thick_param()));
        ASSERT_TRUE(node);
        const Raster ours = kv::test::drain(node.get());
        // The model takes a plane of rows and columns, hence sample 0 of the page. The arguments
        // are the module's directory, the kind and the border, in this order.
        static const char* script = R"(import sys
sys.path.insert(0, args[0])
import yorve_match_model as model
output = model.match(inputs[0][:, :, 0], int(args[1]), int(args[2]))
)";
        const kv::test::NumpyResult want =
            kv::test::numpy_eval(script, {&page},
                                 {std::string(KV_SOURCE_DIR) + "/imaging/mrc/tests",
                                  std::to_string(c.kind), std::to_string(c.border)});
        // A script that did not run stops the case with its own message before bytes are compared.
        ASSERT_TRUE(want.ok) << want.error;
        EXPECT_EQ(ours.bytes, want.bytes);
        // Equality would also hold if both sides painted nothing, hence this count.
        size_t painted = 0;
        for (uint8_t v : ours.bytes) {
            painted += v == 255;
        }
        // The 5 x 3 page has no strokes and is exempt.
        if (c.width > 20) {
            EXPECT_GT(painted, 0u) << "a page without a match shows nothing";
        }
    }
}

} // namespace
