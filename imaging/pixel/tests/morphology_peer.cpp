// Growing and shrinking against scipy.ndimage's binary dilation and erosion
// with a (2r + 1)-square and against ImageMagick's Dilate and Erode with
// Square:r (the page negated, since ImageMagick grows white and a PBM's set
// pixels are black); the 8-bit spreading against numpy over a padded page.
#include <gtest/gtest.h>

#include "imaging/core/color_type.h"
#include "imaging/pixel/expansion_filter.h"
#include "imaging/pixel/filter1_rle.h"
#include "labels_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace labels_test;

// A bilevel page and the radius of the square, which is 2r + 1 pixels on a side.
struct MorphCase {
    Raster page;
    uint32_t r;
};

std::vector<MorphCase> cases() {
    std::vector<MorphCase> c;
    for (uint32_t r = 1; r <= 4; ++r) {
        for (int i = 0; i < 12; ++i) {
            // Both sides come to at least r + 1, the height because i * 17 modulo 50 is at most 37
            // here and adding r does not wrap. The square can thus be larger than the page: r = 4
            // with i = 0 gives a height of 5 against a square of 9, and every pixel then feels the
            // border.
            const int w = int(r) + 1 + (i * 23 + int(r) * 5) % 70;
            const int h = 1 + (i * 17 + int(r)) % 50;
            // The third argument differs for every case, since i stays below 100.
            c.push_back({random_marks(w, h, 7000 + r * 100 + uint32_t(i), 2 + i % 7), r});
        }
    }
    return c;
}

// Ours in the order the model answers: grown, shrunk as gray, shrunk as
// another colour type, shrunk from packed lines.
std::vector<uint8_t> ours(const MorphCase& c) {
    std::vector<uint8_t> out;
    // Takes over the node, drains it and appends its packed bytes. Some filters deliver packed
    // lines and others runs, so the encoding form decides how it is read. A null node is recorded
    // as a failure and adds nothing, which later shows up as a wrong size too.
    auto add = [&](RstRoot* node) {
        EXPECT_TRUE(node);
        RstNodePtr held(node);
        if (node) {
            const Raster r = RstHeader(*node).encoding_form == 0 ? kv::test::drain(node)
                                                                 : read_runs_packed(node);
            out.insert(out.end(), r.bytes.begin(), r.bytes.end());
        }
    };
    // The copies hold the same bits and differ only in colour type, on which the treatment of the
    // border depends when shrinking runs.
    Raster gray = c.page, other = c.page;
    gray.header.color_type = rst_color_type_gray();
    other.header.color_type = rst_color_type_gray_reverse();
    // The order must match the models below. Shrinking gray runs counts the outside as set,
    // shrinking runs of the other type counts it as unset, and shrinking packed lines counts it as
    // set even for that other type.
    add(RstExpansionFilter1RLE::create(runs_source(other), c.r));
    add(RstShrinkFilter1::create(runs_source(gray), c.r));
    add(RstShrinkFilter1::create(runs_source(other), c.r));
    add(RstShrinkFilter1::create(kv::test::raster_reader(other), c.r));
    return out;
}

TEST(MorphologyPeer, GrowAndShrinkEqualScipy) {
    if (!kv::test::have_python_modules({"numpy", "scipy"})) {
        GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
    }
    const std::vector<MorphCase> all = cases();
    std::vector<const Raster*> inputs;
    std::string widths, radii;
    std::vector<uint8_t> got;
    for (const MorphCase& c : all) {
        inputs.push_back(&c.page);
        // A packed row shows its length in bytes only, so the script needs the true width to drop
        // the padding: a page 7 wide arrives as 8 bits a row.
        widths += (widths.empty() ? "" : ",") + std::to_string(c.page.header.width);
        radii += (radii.empty() ? "" : ",") + std::to_string(c.r);
        std::vector<uint8_t> o = ours(c);
        got.insert(got.end(), o.begin(), o.end());
    }
    // All cases go through one run of Python. The model appends four pictures per case in the
    // order of ours(), the three erosions differing only in border_value. packbits fills the end
    // of a row with zeros, so the padding bits of our lines have to be zero as well.
    static const char* script = R"(from scipy import ndimage
widths = [int(v) for v in args[0].split(',')]
radii = [int(v) for v in args[1].split(',')]
out = []
for i, a in enumerate(inputs):
    m = np.unpackbits(a, axis=1)[:, :widths[i]].astype(bool)
    square = np.ones((2 * radii[i] + 1,) * 2, dtype=bool)
    for r in (ndimage.binary_dilation(m, structure=square),
              ndimage.binary_erosion(m, structure=square, border_value=1),
              ndimage.binary_erosion(m, structure=square, border_value=0),
              ndimage.binary_erosion(m, structure=square, border_value=1)):
        out.append(np.packbits(r, axis=1).ravel())
output = np.concatenate(out)
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(script, inputs, {widths, radii});
    ASSERT_TRUE(want.ok) << want.error;
    // std::equal below reads as many bytes as it is told to, so the sizes must agree first.
    ASSERT_EQ(got.size(), want.bytes.size());
    size_t at = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        // Each case takes up four pictures the size of its page. Comparing them case by case lets
        // a failure name the radius and the page size.
        const size_t size = all[i].page.bytes.size() * 4;
        EXPECT_TRUE(std::equal(got.begin() + long(at), got.begin() + long(at + size),
                               want.bytes.begin() + long(at)))
            << "case " << i << ": r " << all[i].r << ", " << all[i].page.header.width << " x "
            << all[i].page.header.height;
        at += size;
    }
}

// The black pixels of ImageMagick's 8-bit gray answer as packed bits, as a
// PBM holds them. (ImageMagick writes a PBM through its colour quantiser,
// which clears a 128 MiB table for every picture: a second of work for a
// few hundred pixels.)
Raster black_as_bits(const Raster& gray) {
    Raster packed(gray.header.width, gray.header.height, 1, 1);
    for (int y = 0; y < gray.header.height; ++y) {
        for (int x = 0; x < gray.header.width; ++x) {
            // Black is a set pixel in a PBM, so the dark half of the gray range becomes 1.
            if (gray.line(y)[x] < 128) {
                kv::test::set_bit(packed, x, y);
            }
        }
    }
    return packed;
}

TEST(MorphologyPeer, GrowAndShrinkEqualImageMagick) {
    REQUIRE_TOOLS("convert");
    kv::test::TempDir dir("kvmorph");
    const std::vector<MorphCase> all = cases();
    // Every third case gives 16 of the 48, four for each radius.
    for (size_t i = 0; i < all.size(); i += 3) {
        const MorphCase& c = all[i];
        SCOPED_TRACE("case " + std::to_string(i) + ", r " + std::to_string(c.r));
        const std::string in = dir.file("in.pbm"), out = dir.file("out.pgm");
        kv::test::write_pnm(in, c.page);
        const std::string square = "Square:" + std::to_string(c.r);
        // Runs one operation between two negations, the first making the set pixels white for
        // ImageMagick and the second turning them back. The answer is read before returning
        // because the next call writes to the same file.
        auto magick = [&](const std::vector<std::string>& middle) {
            std::vector<std::string> argv = {"convert", in, "-negate"};
            argv.insert(argv.end(), middle.begin(), middle.end());
            argv.insert(argv.end(), {"-negate", "-depth", "8", out});
            kv::test::ToolResult r = kv::test::run_tool(argv);
            EXPECT_TRUE(r.ok()) << r.err;
            return black_as_bits(kv::test::read_pnm(out)).bytes;
        };
        const std::vector<uint8_t> dilated = magick({"-morphology", "Dilate", square});
        // The virtual pixel setting has to come before the operator it governs. Edge repeats the
        // nearest border pixel, which is already inside the square whenever the square reaches
        // over the border, so the outside can clear nothing. That equals an outside of set pixels.
        const std::vector<uint8_t> edge =
            magick({"-virtual-pixel", "Edge", "-morphology", "Erode", square});
        // On the negated page black means unset, so here the outside eats into marks at the
        // border.
        const std::vector<uint8_t> black =
            magick({"-virtual-pixel", "Black", "-morphology", "Erode", square});
        std::vector<uint8_t> want = dilated;
        // The parts follow ours(): after the grown page come gray runs, runs of the other type and
        // packed lines.
        for (const std::vector<uint8_t>* part : {&edge, &black, &edge}) {
            want.insert(want.end(), part->begin(), part->end());
        }
        EXPECT_TRUE(ours(c) == want);
    }
}

TEST(MorphologyPeer, SpreadingEqualsNumpyOverAPaddedPage) {
    if (!kv::test::have_python_modules({"numpy"})) {
        GTEST_SKIP() << "numpy missing (scripts/setup.sh installs python3-numpy)";
    }
    std::vector<Raster> pages;
    std::string windows_text;
    std::vector<uint8_t> got;
    for (int i = 0; i < 40; ++i) {
        const int w = 1 + (i * 13) % 40, h = 1 + (i * 7) % 25;
        Raster page = kv::test::make_noise(w, h, 8, 1, 40 + uint32_t(i));
        for (uint8_t& b : page.bytes) {
            // Multiples of 5 become 0, the value to match, so that roughly a fifth of the page
            // spreads.
            b = uint8_t(b % 5 ? b : 0); // some zeros to match
        }
        // Some windows wider than the ones the split uses.
        const uint32_t ww = i % 10 == 9 ? 11 : uint32_t(2 + i % 4);
        // The remainders keep the anchor inside the window. For i = 9 the window is 11 by 4 with
        // its anchor at 9, 3, so it reaches nine columns to the left and one to the right.
        const RstFilterWindow win{ww, uint32_t(2 + (i / 4) % 3), uint32_t(i) % ww,
                                  uint32_t((i / 3) % (2 + (i / 4) % 3))};
        const bool filled = i % 2;
        // A fill of 0 equals the match value, so for i = 3 the outside itself spreads into the
        // page, while a fill of 7 never does. Even cases pass no fill, and the border pixels are
        // then taken to continue outwards. The value written is 200 to 239 and so never looks like
        // a match.
        const uint8_t fill = uint8_t(i % 3 ? 7 : 0), match = 0, value = uint8_t(200 + i);
        RstNodePtr node(RstExpansionFilter::create(kv::test::raster_reader(page), &win,
                                                   filled ? &fill : nullptr, match, value));
        ASSERT_TRUE(node);
        const Raster out = kv::test::drain(node.get());
        got.insert(got.end(), out.bytes.begin(), out.bytes.end());
        // One window per page, fields split by colons and a dash for no fill: the first is
        // 2:2:0:0:-:0:200.
        windows_text += (windows_text.empty() ? "" : ";") + std::to_string(win.width) + ":" +
                        std::to_string(win.height) + ":" + std::to_string(win.anchor_x) + ":" +
                        std::to_string(win.anchor_y) + ":" + (filled ? std::to_string(fill) : "-") +
                        ":" + std::to_string(match) + ":" + std::to_string(value);
        pages.push_back(std::move(page));
    }
    // The pointers are taken once the vector is complete, since adding a page may move the others.
    std::vector<const Raster*> inputs;
    for (const Raster& p : pages) {
        inputs.push_back(&p);
    }
    // The model pads by the reach of the window on each side, then slides the padded page over
    // every window position and marks the pixels that see a match. Marked pixels take the value
    // and the others keep their own.
    static const char* script = R"(out = []
for a, window in zip(inputs, args[0].split(';')):
    ww, wh, ax, ay, fill, match, value = window.split(':')
    ww, wh, ax, ay, match, value = int(ww), int(wh), int(ax), int(ay), int(match), int(value)
    img = a[:, :, 0]
    h, w = img.shape
    pad = ((ay, wh - 1 - ay), (ax, ww - 1 - ax))
    p = np.pad(img, pad, mode='edge') if fill == '-' else np.pad(img, pad, constant_values=int(fill))
    hit = np.zeros((h, w), dtype=bool)
    for j in range(wh):
        for i in range(ww):
            hit |= p[j:j + h, i:i + w] == match
    out.append(np.where(hit, value, img).astype(np.uint8).ravel())
output = np.concatenate(out)
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(script, inputs, {windows_text});
    ASSERT_TRUE(want.ok) << want.error;
    EXPECT_EQ(got, want.bytes);
}

} // namespace
