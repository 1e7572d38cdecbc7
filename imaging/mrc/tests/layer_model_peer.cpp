// The foreground and background makers byte for byte against the Python
// model of their rules (layer_model.py, written from their statement with
// whole pages in numpy arrays), on seeded pages 37 x 53, 100 x 20 and
// 2550 x 40: marks, strokes and specks with solid areas large enough to
// cover whole blocks, in ITU Lab, YCbCr and gray.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/mrc/make_back.h"
#include "imaging/mrc/make_fore.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"

namespace {

using kv::test::Raster;

// One test page: the makers get `image` or `gray` together with `mask`, and the model gets the
// same bytes. All three share one width and height, which lets a single width per page serve the
// script.
struct Page {
    Raster image; // 3 samples
    Raster gray;
    Raster mask;
};

// A rectangle in pixels. The right and bottom edges are exclusive, so {480, 0, 112, 32} covers
// columns 480 to 591 and rows 0 to 31.
struct Area {
    int x, y, width, height;
};

void fill(Raster& mask, const Area& a) {
    for (int y = a.y; y < a.y + a.height; ++y) {
        for (int x = a.x; x < a.x + a.width; ++x) {
            kv::test::set_bit(mask, x, y);
        }
    }
}

// `solid`: an area masked whole, so that some blocks and all their
// neighbours are masked too.
Page page(int width, int height, uint32_t seed, const Area& solid) {
    // Neighbouring seeds keep the three rasters different from one another yet the same on every
    // run.
    Page p{kv::test::make_raster_page(width, height, 3, seed),
           kv::test::make_raster_page(width, height, 1, seed + 1),
           kv::test::random_marks(width, height, seed + 2, 6)};
    // Smaller solid areas scattered: whole blocks masked, and mixed ones.
    for (int k = 0; k < 1 + width / 200; ++k) {
        // Unsigned arithmetic keeps the corner inside the page. With seed 3 and k = 1 on the 2550
        // x 40 page, x0 is (111 + 211) % 2550 = 322, y0 is (33 + 7) % 40 = 0 and the side is 30.
        const int x0 = int((seed * 37 + uint32_t(k) * 211) % uint32_t(width));
        const int y0 = int((seed * 11 + uint32_t(k) * 7) % uint32_t(height));
        const int side = 20 + k % 3 * 10;
        fill(p.mask, {x0, y0, side, side});
    }
    fill(p.mask, solid);
    return p;
}

// Ours, in the order the model answers.
std::vector<uint8_t> ours(const Page& p) {
    std::vector<uint8_t> out;
    // Appends one layer's bytes with no separator, so the test has to find the boundaries again
    // from the order of the calls below. `held` owns the node and ends it once it is drained.
    auto add = [&](RstRoot* layer) {
        EXPECT_NE(layer, nullptr);
        RstNodePtr held(layer);
        if (layer) {
            const Raster r = kv::test::drain(layer);
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
    };
    // The same sample bytes serve as both Lab and YCbCr: only the header differs, and the makers
    // choose their neutral colour by it.
    Raster lab = p.image, ycc = p.image;
    lab.header.color_type = rst_color_type_itulab();
    ycc.header.color_type = rst_color_type_ycbcr();
    using kv::test::raster_reader;
    // These reductions give blocks of 8, 16 and 32 pixels.
    for (uint32_t reduction : {1u, 4u, 8u}) {
        add(RstMakeFore::create(raster_reader(lab), raster_reader(p.mask), reduction));
    }
    add(RstMakeFore::create(raster_reader(ycc), raster_reader(p.mask), 4));
    add(RstMakeBack::create(raster_reader(lab), raster_reader(p.mask), 0));
    add(RstMakeBack::create(raster_reader(lab), raster_reader(p.mask), 1));
    add(RstMakeBack::create(raster_reader(ycc), raster_reader(p.mask), 1));
    add(RstMakeBack::create(raster_reader(p.gray), raster_reader(p.mask), 1));
    // The same mask delivered as runs instead of packed bits. The model is simply asked for the
    // same two layers again, so the form of the mask must not change a byte.
    add(RstMakeBack::create(raster_reader(lab), kv::test::runs_source(p.mask), 1));
    add(RstMakeBack::create(raster_reader(lab), kv::test::runs_source(p.mask), 0));
    return out;
}

// One name for each `add` call in `ours` and each `out.append` in the script, in the same order. A
// layer added to one of the three must be added to the others at the same place.
const char* const kParts[] = {"fore, reduction 1",   "fore, reduction 4",  "fore, reduction 8",
                              "fore, YCbCr",         "back, mode 0",       "back, mode 1",
                              "back, mode 1, YCbCr", "back, mode 1, gray", "back, mode 1, runs",
                              "back, mode 0, runs"};

TEST(LayerModelPeer, MakersEqualTheModelByteForByte) {
    if (!kv::test::have_python_modules({"numpy"})) {
        GTEST_SKIP() << "numpy missing (scripts/setup.sh installs python3-numpy)";
    }
    // The solid areas leave different remainders: rows 48 to 52 under a full-width area, 20
    // columns on either side of a full-height one, and an area of 7 x 2 blocks of 16 inside a wide
    // page.
    const std::vector<Page> pages = {page(37, 53, 1, {0, 0, 37, 48}),
                                     page(100, 20, 2, {20, 0, 60, 20}),
                                     page(2550, 40, 3, {480, 0, 112, 32})};
    // Holds pointers into `pages`, which must outlive the call to the model. The script relies on
    // three entries per page in this order.
    std::vector<const Raster*> inputs;
    std::string widths;
    std::vector<uint8_t> got;
    for (const Page& p : pages) {
        inputs.insert(inputs.end(), {&p.image, &p.gray, &p.mask});
        // The script needs the true width because packed mask rows end on a whole byte: 37 pixels
        // unpack to 40 columns, and the last 3 are cut off.
        widths += (widths.empty() ? "" : ",") + std::to_string(p.image.header.width);
        const std::vector<uint8_t> o = ours(p);
        got.insert(got.end(), o.begin(), o.end());
    }
    static const char* script = R"(import sys
sys.path.insert(0, args[0])
import layer_model as model
widths = [int(v) for v in args[1].split(',')]
out = []
for i, w in enumerate(widths):
    image, gray, bits = inputs[3 * i], inputs[3 * i + 1], inputs[3 * i + 2]
    mask = np.unpackbits(bits, axis=1)[:, :w].astype(bool)
    for reduction in (1, 4, 8):
        out.append(model.make_fore(image, mask, reduction, 'itulab'))
    out.append(model.make_fore(image, mask, 4, 'ycbcr'))
    out.append(model.make_back(image, mask, 0, 'itulab'))
    out.append(model.make_back(image, mask, 1, 'itulab'))
    out.append(model.make_back(image, mask, 1, 'ycbcr'))
    out.append(model.make_back(gray, mask, 1, 'gray'))
    out.append(model.make_back(image, mask, 1, 'itulab'))
    out.append(model.make_back(image, mask, 0, 'itulab'))
output = np.concatenate([o.ravel() for o in out])
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(
        script, inputs, {std::string(KV_SOURCE_DIR) + "/imaging/mrc/tests", widths});
    ASSERT_TRUE(want.ok) << want.error;
    // Must stop the test on a difference: std::mismatch below is given no end for the model's
    // bytes and would read past them.
    ASSERT_EQ(got.size(), want.bytes.size());
    size_t at = 0;
    for (const Page& p : pages) {
        const size_t colour = p.image.bytes.size(), gray = p.gray.bytes.size();
        for (const char* part : kParts) {
            // The name decides the length: only the gray part has one sample per pixel. Another
            // name containing "gray" would shift every later offset.
            const size_t n = std::string(part).find("gray") != std::string::npos ? gray : colour;
            const auto mismatch = std::mismatch(got.begin() + long(at), got.begin() + long(at + n),
                                                want.bytes.begin() + long(at));
            EXPECT_TRUE(mismatch.first == got.begin() + long(at + n))
                << part << ", " << p.image.header.width << " x " << p.image.header.height
                << ": first difference at byte " << (mismatch.first - got.begin() - long(at));
            // Advances after a mismatch too, so each later part is still compared at its own
            // place.
            at += n;
        }
    }
}

} // namespace
