// Per-label histograms against numpy: inside each label the bincount of
// label x 256 + value, within a range the same over the range's columns,
// around each label the values under a 3 x 3 dilation of the label less the
// label itself. The image that passes through a chain of them is compared
// with cmp.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "labels_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace labels_test;

// The range every page is counted in besides the whole: a band of rows,
// columns sliding along, and rows whose end column is 0.
RstRectangleRange band(uint32_t w, uint32_t h) {
    RstRectangleRange r(w, h);
    // For a height of 50 the band runs from row 12 to row 39 (50 - 1 - 10), both included, so rows
    // above and below it must stay uncounted.
    r.first_row = h / 4;
    r.last_row = h - 1 - h / 5;
    for (uint32_t y = 0; y < h; ++y) {
        r.begin_[y] = (y * 7) % w;
        // With w = 10, row 4 gets columns 8 to 9, its end cut from 10 to the last column. An end
        // of 0 comes out just where y is a multiple of w, and there begin is 0 as well; the script
        // counts nothing in such a row, not even column 0.
        r.end_[y] = std::min(w - 1, r.begin_[y] + (y * 3) % w);
    }
    return r;
}

// The same arithmetic as band() above. The two must change together, or numpy counts other columns
// than the nodes do.
const char* kBandScript = R"(
def band(w, h):
    rows = []
    for y in range(h):
        b = (y * 7) % w
        rows.append((b, min(w - 1, b + (y * 3) % w)))
    return h // 4, h - 1 - h // 5, rows
)";

std::vector<uint32_t> flat(const RstHistogramData& h) {
    return std::vector<uint32_t>(h.bins().begin(), h.bins().end());
}

void append(std::vector<uint32_t>& to, const std::vector<uint32_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Copies the words in the machine's own byte order, which equals the script's '<u4' on a
// little-endian machine. The empty case is kept away from memcpy, whose pointers must not be null
// even for 0 bytes.
std::vector<uint8_t> as_bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> b(words.size() * 4);
    if (!words.empty()) {
        std::memcpy(b.data(), words.data(), b.size());
    }
    return b;
}

TEST(LabelHistogramPeer, InsideAroundAndInARangeEqualNumpy) {
    if (!kv::test::have_python_modules({"numpy", "scipy"})) {
        GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
    }
    std::vector<Raster> marks, images;
    std::string widths;
    for (int i = 0; i < 60; ++i) {
        // Colour and gray pages alternate, and the sizes vary without chance: page 1 is 40 x 5
        // with three samples. Widths stay within 3 to 72 and heights within 2 to 51.
        const int samples = i % 2 ? 3 : 1;
        const int w = 3 + (i * 37) % 70, h = 2 + (i * 53) % 50;
        marks.push_back(random_marks(w, h, 500 + uint32_t(i), 2 + i % 6));
        images.push_back(kv::test::make_noise(w, h, 8, samples, 900 + uint32_t(i)));
        // The packed marks don't tell their width, since rows fill whole bytes: a width of 3
        // unpacks to 8 columns, which the script cuts back to 3.
        widths += (widths.empty() ? "" : ",") + std::to_string(w);
    }
    // The pointers are taken only after both vectors have stopped growing, as a push_back may move
    // the elements. Marks sit at index 2i and their image at 2i + 1, where the script looks for
    // them.
    std::vector<const Raster*> inputs;
    for (size_t i = 0; i < marks.size(); ++i) {
        inputs.push_back(&marks[i]);
        inputs.push_back(&images[i]);
    }
    // Value 10 in label 2 falls into bin 522; cutting off the first 256 bins drops the background.
    // minlength keeps bins for labels that the range misses entirely. Labels join across corners,
    // so a ring never holds another label's pixels, but a background pixel between two labels
    // counts for both.
    const std::string script = std::string(kBandScript) + R"(from scipy import ndimage
widths = [int(v) for v in args[0].split(',')]
out = []
for i in range(len(widths)):
    w = widths[i]
    m = np.unpackbits(inputs[2 * i], axis=1)[:, :w].astype(bool)
    img = inputs[2 * i + 1]
    h, s = img.shape[0], img.shape[2]
    lab, n = ndimage.label(m, structure=np.ones((3, 3), dtype=int))
    lab = lab.astype(np.int64)
    for c in range(s):
        hist = np.bincount((lab * 256 + img[:, :, c]).ravel(), minlength=(n + 1) * 256)
        out.append(hist[256:].astype('<u4'))
    first, last, rows = band(w, h)
    inside = np.zeros((h, w), dtype=bool)
    for y in range(first, last + 1):
        b, e = rows[y]
        if e != 0:
            inside[y, b:e + 1] = True
    for c in range(s):
        hist = np.bincount((lab * 256 + img[:, :, c])[inside], minlength=(n + 1) * 256)
        out.append(hist[256:(n + 1) * 256].astype('<u4'))
    if s == 1 and n > 0:
        for l in range(1, n + 1):
            own = lab == l
            ring = ndimage.binary_dilation(own, structure=np.ones((3, 3), dtype=bool)) & ~own
            out.append(np.bincount(img[:, :, 0][ring], minlength=256).astype('<u4'))
output = np.concatenate(out).view(np.uint8)
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(script, inputs, {widths});
    ASSERT_TRUE(want.ok) << want.error;

    // Filled in exactly the script's order: for each page the whole image, then the range, both by
    // channel and then label, then the rings of a gray page. The label numbers must agree with
    // scipy's too, since only position ties a histogram to its label.
    std::vector<uint32_t> got;
    for (size_t i = 0; i < marks.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const Raster& image = images[i];
        const int s = image.header.samples;
        const uint32_t w = uint32_t(image.header.width), h = uint32_t(image.header.height);
        int32_t count = 0;
        std::vector<RstLabelRect> rects;
        // A statement of its own, because count is passed on below and must be filled by then.
        RstRoot* runs = RstGetLabelRectInfoRLE::create(runs_source(marks[i]), &count, &rects);
        ASSERT_TRUE(runs);
        std::vector<RstHistogramDataList> lists;
        RstNodePtr inside(RstLabelHistogramForAllLabelRLE::create(kv::test::raster_reader(image),
                                                                  runs, &lists, count));
        ASSERT_TRUE(inside);
        // No line has been read from the node yet, so the counts must be complete when create
        // returns.
        for (int c = 0; c < s; ++c) {
            for (int32_t l = 1; l <= count; ++l) {
                append(got, flat(lists[size_t(c)].entry_at(uint32_t(l))));
            }
        }
        // The raster node over the same labels agrees with the run-length one.
        int32_t raster_count = 0;
        RstRoot* raster = RstGetLabelRectInfo::create(kv::test::raster_reader(marks[i]), 1,
                                                      &raster_count, &rects);
        std::vector<std::vector<RstHistogramData*>*> whole;
        RstNodePtr all(RstLabelHistogramForAllLabel::create(kv::test::raster_reader(image), raster,
                                                            &whole, count, nullptr));
        ASSERT_TRUE(all);
        // Indexed by label first and channel second, the reverse of the lists. These histograms
        // are compared here and not appended, as numpy's output has no block for them. The caller
        // deletes each histogram and then its vector.
        for (int32_t l = 1; l <= count; ++l) {
            for (int c = 0; c < s; ++c) {
                EXPECT_EQ(flat(*(*whole[size_t(l)])[size_t(c)]),
                          flat(lists[size_t(c)].entry_at(uint32_t(l))));
                delete (*whole[size_t(l)])[size_t(c)];
            }
            delete whole[size_t(l)];
        }
        raster = RstGetLabelRectInfo::create(kv::test::raster_reader(marks[i]), 1, &raster_count,
                                             &rects);
        const RstRectangleRange range = band(w, h);
        std::vector<std::vector<RstHistogramData*>*> ranged;
        RstNodePtr part(RstLabelHistogramForAllLabel::create(kv::test::raster_reader(image), raster,
                                                             &ranged, count, &range));
        ASSERT_TRUE(part);
        // Channel outside and label inside, against the table's own layout, to match numpy's
        // order. Each label's vector is needed again for the next channel, so deletion waits for a
        // second pass.
        for (int c = 0; c < s; ++c) {
            for (int32_t l = 1; l <= count; ++l) {
                append(got, flat(*(*ranged[size_t(l)])[size_t(c)]));
            }
        }
        for (int32_t l = 1; l <= count; ++l) {
            for (int c = 0; c < s; ++c) {
                delete (*ranged[size_t(l)])[size_t(c)];
            }
            delete ranged[size_t(l)];
        }
        // The same condition as in the script; a block appended on one side alone would shift
        // everything after it.
        if (s == 1 && count > 0) {
            runs = RstGetLabelRectInfoRLE::create(runs_source(marks[i]), &count, &rects);
            RstHistogramDataList ring(uint32_t(count), 8);
            RstNodePtr around(RstLabelHistogramForAllLabelOuterContourRLE::create(
                kv::test::raster_reader(image), runs, &ring, count));
            ASSERT_TRUE(around);
            for (int32_t l = 1; l <= count; ++l) {
                append(got, flat(ring.entry_at(uint32_t(l))));
            }
        }
    }
    // At 256 bins each, this takes at least 391 histograms, so the comparison can't pass on nearly
    // empty pages.
    EXPECT_GT(got.size(), 100000u) << "the pages must hold plenty of marks";
    EXPECT_EQ(as_bytes(got), want.bytes);
}

TEST(LabelHistogramPeer, TheImagePassesAChainUnchanged) {
    REQUIRE_TOOLS("cmp");
    kv::test::TempDir dir("kvlabelhist");
    const Raster marks = random_marks(83, 57, 9, 5);
    const Raster image = kv::test::make_raster_page(83, 57, 1, 4);
    const std::string original = dir.file("in.pgm"), passed = dir.file("out.pgm");
    kv::test::write_pnm(original, image);
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    RstRoot* first = RstGetLabelRectInfoRLE::create(runs_source(marks), &count, &rects);
    std::vector<RstHistogramDataList> lists;
    RstRoot* a = RstLabelHistogramForAllLabelRLE::create(kv::test::raster_reader(image), first,
                                                         &lists, count);
    ASSERT_TRUE(a);
    RstHistogramDataList ring(uint32_t(count), 8);
    RstRoot* second = RstGetLabelRectInfoRLE::create(runs_source(marks), &count, &rects);
    // The first histogram node is the input of this one, and this one of the raster node below, so
    // each image line passes through all three.
    RstRoot* b = RstLabelHistogramForAllLabelOuterContourRLE::create(a, second, &ring, count);
    ASSERT_TRUE(b);
    int32_t raster_count = 0;
    std::vector<RstLabelRect> raster_rects;
    RstRoot* raster = RstGetLabelRectInfo::create(kv::test::raster_reader(marks), 1, &raster_count,
                                                  &raster_rects);
    std::vector<std::vector<RstHistogramData*>*> whole;
    RstRoot* c = RstLabelHistogramForAllLabel::create(b, raster, &whole, count, nullptr);
    ASSERT_TRUE(c);
    kv::test::save_pnm(c, passed);
    kv::test::ToolResult r = kv::test::run_tool({"cmp", original, passed});
    EXPECT_TRUE(r.ok()) << r.out << r.err;
    // An entry may be null here, and the gray image gives each of the others a single histogram.
    for (auto* entry : whole) {
        if (entry) {
            delete (*entry)[0];
            delete entry;
        }
    }
}

} // namespace
