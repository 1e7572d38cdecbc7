// The labelling against scipy.ndimage.label (8-connected, numbered in raster
// order) byte for byte, and the label rectangles against ImageMagick's
// connected components, on random pages of marks, bilevel and 8-bit, packed
// and run-length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <tuple>

#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/labeling_rle.h"
#include "labels_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace labels_test;
using Box = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t, uint32_t>;

// The value that counts as a mark in the 8-bit pages. The script receives it as an argument, so
// both sides follow a change made here.
constexpr uint8_t kMatch = 3;

// Both forms hold the same marks, so they must give the same labels and the same rectangles.
struct Page {
    Raster packed; // the marks, 1 bit
    Raster bytes;  // the same marks as the value kMatch among other values
};

// Sizes and marks follow from the page number alone, so a failing page can be made again. Page 1
// has seed 1001 and is 80 x 50. Every 17th page is one column wide and every 19th one row high,
// which makes page 0 a single pixel.
std::vector<Page> random_pages(int count) {
    std::vector<Page> pages;
    for (int i = 0; i < count; ++i) {
        const uint32_t seed = 1000 + uint32_t(i);
        int w = 1 + int((seed * 7919u) % 90), h = 1 + int((seed * 104729u) % 70);
        if (i % 17 == 0) {
            w = 1;
        }
        if (i % 19 == 0) {
            h = 1;
        }
        Page p;
        p.packed = random_marks(w, h, seed, 1 + i % 8);
        p.bytes = Raster(w, h, 8, 1);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The leftmost pixel is the highest bit: column 10 is in byte 1 under the mask
                // 0x20.
                bool set = p.packed.line(y)[x / 8] & (0x80 >> (x % 8));
                // Neighbouring values too, which must not count.
                const uint8_t others[] = {2, 4, 0, 255, 131};
                p.bytes.line(y)[x] = set ? kMatch : others[(x + 3 * y + i) % 5];
            }
        }
        pages.push_back(std::move(p));
    }
    return pages;
}

// Raw bytes of the words in host order, to set against the script's little-endian output. The
// empty case is left out because data() may then be null, which memcpy does not allow even for 0
// bytes.
std::vector<uint8_t> as_bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> b(words.size() * 4);
    if (!words.empty()) {
        std::memcpy(b.data(), words.data(), b.size());
    }
    return b;
}

// What one labelling delivers. count starts at -1, which no labelling can mean, so a count that
// was not written stands out.
struct Ours {
    int32_t count = -1;
    std::vector<RstLabelRect> rects;
    std::vector<uint32_t> raster;
};

// create() fills the count and the rectangles, and the labels are then read from the node. If it
// fails, the raster stays empty and the caller's comparisons fail as well.
Ours raster_labels(RstRoot* in, uint8_t match) {
    Ours o;
    RstNodePtr node(RstGetLabelRectInfo::create(in, match, &o.count, &o.rects));
    EXPECT_TRUE(node);
    if (node) {
        o.raster = read_words(node.get());
    }
    return o;
}

// The run-length form takes no match value. Its runs are painted into a raster of the given width,
// so the result can be compared word for word with raster_labels().
Ours rle_labels(RstRoot* in, int width) {
    Ours o;
    RstNodePtr node(RstGetLabelRectInfoRLE::create(in, &o.count, &o.rects));
    EXPECT_TRUE(node);
    if (node) {
        o.raster = paint(read_label_runs(node.get()), width);
    }
    return o;
}

// Record 0 is the background and is left out. Sorting makes the comparison independent of the
// numbering, which ImageMagick does not share.
std::vector<Box> boxes(const std::vector<RstLabelRect>& rects) {
    std::vector<Box> b;
    for (size_t i = 1; i < rects.size(); ++i) {
        const RstLabelRect& r = rects[i];
        b.emplace_back(r.left, r.right, r.top, r.bottom, r.count);
    }
    std::sort(b.begin(), b.end());
    return b;
}

// The white objects of ImageMagick's verbose connected-components listing.
std::vector<Box> imagemagick_boxes(const std::string& listing) {
    std::vector<Box> b;
    std::istringstream in(listing);
    std::string row;
    while (std::getline(in, row)) {
        // The colour may be written in any of three ways; a row with none of them is the heading
        // or a component that is not white.
        if (row.find("gray(255)") == std::string::npos &&
            row.find("(255,255,255)") == std::string::npos &&
            row.find("white") == std::string::npos) {
            continue;
        }
        unsigned w, h, x, y;
        double cx, cy;
        unsigned long area;
        size_t colon = row.find(':');
        if (colon == std::string::npos ||
            std::sscanf(row.c_str() + colon + 1, " %ux%u+%u+%u %lf,%lf %lu", &w, &h, &x, &y, &cx,
                        &cy, &area) != 7) {
            continue;
        }
        // The listing gives size and offset, the records give inclusive corners: 3x1+7+1 with area
        // 3 becomes left 7, right 9, top 1, bottom 1, count 3.
        b.emplace_back(x, x + w - 1, y, y + h - 1, uint32_t(area));
    }
    std::sort(b.begin(), b.end());
    return b;
}

// The packed raster and the 8-bit raster are checked against scipy, and then the 8-bit, run and
// run-length results against the packed one, with counts and rectangles included.
TEST(LabelingPeer, RasterEqualsScipyAndEveryFormAgrees) {
    if (!kv::test::have_python_modules({"numpy", "scipy"})) {
        GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
    }
    const std::vector<Page> pages = random_pages(200);
    std::vector<const Raster*> inputs;
    std::string widths, kinds;
    for (const Page& p : pages) {
        // Two inputs a page, packed first. The script returns its results in this order, and the
        // slicing below relies on it.
        for (const Raster* r : {&p.packed, &p.bytes}) {
            inputs.push_back(r);
            widths += (widths.empty() ? "" : ",") + std::to_string(r->header.width);
            kinds += r->header.bits == 1 ? "b" : "8";
        }
    }
    // kinds holds one letter for each input, so args[1][i] tells how to unpack it. The 3 x 3
    // structure of ones joins diagonal neighbours; by default scipy would join only those that
    // share an edge.
    static const char* script = R"(from scipy import ndimage
widths = [int(v) for v in args[0].split(',')]
out = []
for i, a in enumerate(inputs):
    if args[1][i] == 'b':
        m = np.unpackbits(a, axis=1)[:, :widths[i]].astype(bool)
    else:
        m = a[:, :, 0] == int(args[2])
    lab, n = ndimage.label(m, structure=np.ones((3, 3), dtype=int))
    out.append(lab.astype('<u4').view(np.uint8).ravel())
output = np.concatenate(out)
)";
    kv::test::NumpyResult want =
        kv::test::numpy_eval(script, inputs, {widths, kinds, std::to_string(kMatch)});
    ASSERT_TRUE(want.ok) << want.error;
    size_t at = 0;
    int marks = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        const int w = p.packed.header.width, h = p.packed.header.height;
        SCOPED_TRACE("page " + std::to_string(i) + ", " + std::to_string(w) + " x " +
                     std::to_string(h));
        // Four bytes a pixel: an 80 x 50 page takes 16000 bytes in each of its two forms.
        const size_t size = size_t(w) * size_t(h) * 4;
        // Checked before slicing, since iterators past the end of the output would be undefined
        // behaviour.
        ASSERT_LE(at + 2 * size, want.bytes.size());
        const std::vector<uint8_t> scipy_bits(want.bytes.begin() + long(at),
                                              want.bytes.begin() + long(at + size));
        const std::vector<uint8_t> scipy_bytes(want.bytes.begin() + long(at + size),
                                               want.bytes.begin() + long(at + 2 * size));
        at += 2 * size;

        Ours packed = raster_labels(kv::test::raster_reader(p.packed), 1);
        EXPECT_EQ(as_bytes(packed.raster), scipy_bits);
        Ours bytes = raster_labels(kv::test::raster_reader(p.bytes), kMatch);
        EXPECT_EQ(as_bytes(bytes.raster), scipy_bytes);
        Ours runs = raster_labels(runs_source(p.packed), 1);
        Ours rle_packed = rle_labels(kv::test::raster_reader(p.packed), w);
        Ours rle_runs = rle_labels(runs_source(p.packed), w);
        for (const Ours* o : {&bytes, &runs, &rle_packed, &rle_runs}) {
            EXPECT_EQ(o->count, packed.count);
            EXPECT_EQ(o->raster, packed.raster);
            EXPECT_EQ(describe(o->rects), describe(packed.rects));
        }
        marks += packed.count;
    }
    // Nothing may be left over, or the sizes here and in the script have drifted apart.
    EXPECT_EQ(at, want.bytes.size());
    EXPECT_GT(marks, 2000) << "the pages must hold plenty of marks";
}

// Compares boxes and pixel counts with a second, unrelated labelling; the label numbers play no
// part in it.
TEST(LabelingPeer, RectanglesEqualImageMagickComponents) {
    REQUIRE_TOOLS("convert");
    kv::test::TempDir dir("kvlabels");
    const std::vector<Page> pages = random_pages(200);
    // One convert for every page: it lists each picture's components under
    // a heading of its own, in the order given, and a start of ImageMagick
    // costs more than labelling a page.
    std::vector<std::string> argv = {"convert"};
    for (size_t i = 0; i < pages.size(); ++i) {
        argv.push_back(dir.file("p" + std::to_string(i) + ".pbm"));
        kv::test::write_pnm(argv.back(), pages[i].packed);
    }
    // In a PBM file a set bit is black, so the negation turns the marks into the white objects
    // that imagemagick_boxes() looks for. null: writes no picture, as only the listing is wanted.
    argv.insert(argv.end(), {"-negate", "-define", "connected-components:verbose=true",
                             "-connected-components", "8", "null:"});
    const kv::test::ToolResult r = kv::test::run_tool(argv);
    ASSERT_TRUE(r.ok()) << r.err;
    std::vector<std::string> listings;
    const std::string heading = "Objects (";
    // Cuts the output at the headings. Searching from at + 1 steps past the current one, and the
    // last listing runs to the end of the text.
    for (size_t at = r.out.find(heading); at != std::string::npos;) {
        const size_t next = r.out.find(heading, at + 1);
        listings.push_back(r.out.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    // Must hold before listings[i] is used below; otherwise a page could be paired with another
    // page's listing.
    ASSERT_EQ(listings.size(), pages.size()) << r.out;
    for (size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        SCOPED_TRACE("page " + std::to_string(i));
        const std::vector<Box> want = imagemagick_boxes(listings[i]);
        Ours packed = raster_labels(kv::test::raster_reader(p.packed), 1);
        EXPECT_EQ(boxes(packed.rects), want);
        EXPECT_EQ(size_t(packed.count), want.size());
        Ours bytes = raster_labels(kv::test::raster_reader(p.bytes), kMatch);
        EXPECT_EQ(boxes(bytes.rects), want);
        // The width serves only to paint the runs; the rectangles compared here come straight from
        // create().
        Ours rle = rle_labels(runs_source(p.packed), p.packed.header.width);
        EXPECT_EQ(boxes(rle.rects), want);
    }
}

} // namespace
