// Finding the marks of a bilevel letter page at 300 dpi (2480 x 3508, the
// bilevel codecs' text page): run-length labelling with every mark's box and
// pixel count beside scipy.ndimage.label with find_objects, timed step by
// step in one Python process that stays up (its input prepared once); the
// run-length dilation and shrink by a 5 x 5 square (r = 2) beside libvips'
// vips_morph in this process, one worker, memory to memory; per-label
// histograms of a gray page over the run-length labels beside numpy's
// bincount of label x 256 + value. Each side starts from its input in memory
// in its own form (packed bits, run lines or label lines for ours; bytes or
// a label array for the peer). Ours and the peer run alternately in one loop;
// every ratio is ours / peer of the medians (goal: 1.0 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_convert.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/label_histogram.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/labeling_rle.h"
#include "paired_timing.h"
#include "peer_tool.h"
#include "python_worker.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/text_page.h"

#ifdef KV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
// Rounded up to whole bytes: (2480 + 7) / 8 = 310 bytes a line. The packed reader and byte_page()
// both step through the page by this stride.
constexpr int kPackedLine = (kWidth + 7) / 8;

// Made on the first call and kept until the process ends, so pointers into it stay valid for each
// reader built on it.
const std::vector<uint8_t>& packed_page() {
    static std::vector<uint8_t> page = kv::test::make_bilevel_text_page(kWidth, kHeight);
    return page;
}

const std::vector<uint8_t>& gray_page() {
    static std::vector<uint8_t> page = kv::test::make_letter_page(kWidth, kHeight, 1);
    return page;
}

// Gives a fresh node at the first row on each call. A node is used up by one pass, so each timed
// run builds its own; the receiver takes it over.
RstRoot* packed_reader() {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse());
    return RstReadRawFromByteArray::create(packed_page().data(), h, kPackedLine, false, false);
}

// Lines of any form held in memory, each delivered at its own length.
class StoredLines : public RstRead {
public:
    // `lines` is kept by reference and must outlive the node; the callers here pass function-local
    // statics. `line_bytes` must be no less than the longest stored line, because consumers size
    // their buffers by it and read() copies without a check.
    static RstRoot* create(const RstHeader& h, const std::vector<std::vector<uint8_t>>& lines,
                           int line_bytes) {
        RstNodePtr holder(new StoredLines(h, lines, line_bytes));
        return rst_create_end(holder);
    }
    void header(RstHeader& h) const override { h = header_; }
    // Returns the line's own length, which varies from row to row, and 0 after the last one. An
    // empty stored line would look like the end, but read_all() never stores one.
    int read(uint8_t* line) override {
        if (next_ >= lines_.size()) {
            return 0;
        }
        const std::vector<uint8_t>& l = lines_[next_++];
        std::memcpy(line, l.data(), l.size());
        return int(l.size());
    }
    // Clamped to what is left: with 3508 lines and next_ at 3500, skip(20) moves 8 lines and
    // returns 8. So next_ never passes the size and the subtraction can't wrap.
    uint32_t skip(uint32_t n) override {
        uint32_t done = uint32_t(std::min<size_t>(n, lines_.size() - next_));
        next_ += done;
        return done;
    }
    void reset() override { next_ = 0; }
    int line_bytes() const override { return bytes_; }

private:
    StoredLines(const RstHeader& h, const std::vector<std::vector<uint8_t>>& lines, int bytes)
        : header_(h), lines_(lines), bytes_(bytes) {}
    RstHeader header_;
    const std::vector<std::vector<uint8_t>>& lines_;
    size_t next_ = 0;
    int bytes_;
};

// Takes the node over and runs it to its end. Each line is cut to the bytes read() reported, not
// the full buffer, so the stored lengths are those StoredLines hands out again.
std::vector<std::vector<uint8_t>> read_all(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<std::vector<uint8_t>> lines;
    auto* r = held.as<RstRead>();
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    for (int n; (n = r->read(line.data())) > 0;) {
        lines.emplace_back(line.begin(), line.begin() + n);
    }
    return lines;
}

// The encoding happens once, on the first call; morphology() makes that call before its timed loop
// so that only the filters are measured.
const std::vector<std::vector<uint8_t>>& run_lines() {
    static auto lines = read_all(RstEncodeRLE::create(packed_reader()));
    return lines;
}

// Filled through the pointer given to the labeller in label_lines(), and 0 until that has run.
int32_t g_marks = 0;

const std::vector<std::vector<uint8_t>>& label_lines() {
    static auto lines = read_all(RstLabelingRLE::create(packed_reader(), &g_marks));
    return lines;
}

RstRoot* runs_reader() {
    RstHeader h(kWidth, kHeight, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
    return StoredLines::create(h, run_lines(), int(rst_rle_max_bytes(kWidth)));
}

RstRoot* labels_reader() {
    RstHeader h(kWidth, kHeight, 32, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    // 2480 * 12 + 12 = 29772 bytes, the buffer size that consumers of the label lines are told to
    // provide.
    return StoredLines::create(h, label_lines(), kWidth * 12 + 12);
}

// Reads a node to its end into one line buffer (the filters' output lines
// are used as they come).
bool drain(RstRoot* node) {
    // Held before the cast, so the node is also released when it turns out not to be a reader.
    RstNodePtr held(node);
    auto* r = dynamic_cast<RstRead*>(node);
    if (!r) {
        return false;
    }
    std::vector<uint8_t> line(size_t(r->line_bytes()));
    int rows = 0;
    while (r->read(line.data()) > 0) {
        ++rows;
    }
    benchmark::DoNotOptimize(line.data());
    return rows == kHeight;
}

// One worker serves all the benchmarks. Both page files are written before it starts, because the
// script loads them before it prints 'ready'.
kv::bench::PythonWorker& python() {
    static const std::string dir = kv::bench::temp_dir("kvbenchlabels");
    static kv::bench::PythonWorker worker = [] {
        kv::test::write_bytes(dir + "/page.bits", packed_page());
        kv::test::write_bytes(dir + "/gray.raw", gray_page());
        // Each request line gets one answer line, flushed at once since a pipe would otherwise
        // hold it back. The 3 x 3 square of ones joins diagonal neighbours too. The labels for
        // 'bincount' are made before 'ready', so that step times only the counting: label 3 with
        // gray 17 goes to bin 3 * 256 + 17 = 785, and n + 1 blocks leave room for the background
        // label 0.
        static const char* script = R"(import sys
import numpy as np
from scipy import ndimage
w, h = int(sys.argv[1]), int(sys.argv[2])
bits = np.fromfile(sys.argv[3], dtype=np.uint8).reshape(h, -1)
mask = np.unpackbits(bits, axis=1)[:, :w].astype(bool)
gray = np.fromfile(sys.argv[4], dtype=np.uint8).reshape(h, w)
square = np.ones((3, 3), dtype=int)
labels, n = ndimage.label(mask, structure=square)
print('ready', flush=True)
for line in sys.stdin:
    step = line.strip()
    if step == 'label':
        found, count = ndimage.label(mask, structure=square)
        ndimage.find_objects(found)
    elif step == 'bincount':
        np.bincount((labels * 256 + gray).ravel(), minlength=(n + 1) * 256)
    else:
        print('unknown', flush=True)
        continue
    print('ok', flush=True)
)";
        return kv::bench::PythonWorker(script, {std::to_string(kWidth), std::to_string(kHeight),
                                                dir + "/page.bits", dir + "/gray.raw"});
    }();
    return worker;
}

void BM_LabelRectanglesRLE(benchmark::State& state) {
    if (!python().ready()) {
        state.SkipWithError("python3 with numpy and scipy is needed");
        return;
    }
    kv::bench::run_paired(
        state, "RLE labelling with rectangles, text page", "scipy label + find_objects",
        [] {
            int32_t count = 0;
            std::vector<RstLabelRect> rects;
            RstNodePtr node(RstGetLabelRectInfoRLE::create(packed_reader(), &count, &rects));
            benchmark::DoNotOptimize(rects.data());
            // Nothing is read from the node: the count and the rectangles are taken as soon as
            // create() returns.
            return node && count > 0;
        },
        [] { return python().call("label"); });
}

void BM_LabelHistogramsRLE(benchmark::State& state) {
    if (!python().ready()) {
        state.SkipWithError("python3 with numpy and scipy is needed");
        return;
    }
    // Must come before the loop: it keeps the labelling out of the timing and sets g_marks. The
    // call below passes labels_reader() and g_marks together, and C++ doesn't fix which argument
    // is evaluated first.
    label_lines();
    const RstHeader h(kWidth, kHeight, 8, 1, rst_color_type_gray());
    kv::bench::run_paired(
        state, "RLE per-label histograms, gray page", "numpy bincount",
        [&] {
            std::vector<RstHistogramDataList> lists;
            RstRoot* image =
                RstReadRawFromByteArray::create(gray_page().data(), h, kWidth, false, false);
            RstNodePtr node(
                RstLabelHistogramForAllLabelRLE::create(image, labels_reader(), &lists, g_marks));
            return node && lists.size() == 1;
        },
        [] { return python().call("bincount"); });
    state.counters["marks"] = g_marks;
}

#ifdef KV_HAVE_VIPS
const std::vector<uint8_t>& byte_page() {
    static std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight);
        const std::vector<uint8_t>& bits = packed_page();
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80
                // >> 2 = 0x20.
                bool set = bits[size_t(y) * kPackedLine + size_t(x / 8)] & (0x80 >> (x % 8));
                p[size_t(y) * kWidth + size_t(x)] = set ? 255 : 0;
            }
        }
        return p;
    }();
    return px;
}

bool morph_vips(VipsOperationMorphology op) {
    // Set up once; if libvips fails to start, the null is kept and every later call returns false.
    static VipsImage* square = [] {
        if (VIPS_INIT("bench_pixel_labels")) {
            return static_cast<VipsImage*>(nullptr);
        }
        vips_concurrency_set(1);
        // With the operation cache on, a repeated call could be answered from an earlier result
        // instead of being computed.
        vips_cache_set_max(0);
        VipsImage* m = vips_image_new_matrix(5, 5);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                *VIPS_MATRIX(m, x, y) = 255;
            }
        }
        return m;
    }();
    if (!square) {
        return false;
    }
    const std::vector<uint8_t>& px = byte_page();
    // libvips doesn't copy this memory, so the pixels must outlive the image; byte_page() keeps
    // them in a static.
    VipsImage* in =
        vips_image_new_from_memory(px.data(), px.size(), kWidth, kHeight, 1, VIPS_FORMAT_UCHAR);
    VipsImage* out = nullptr;
    int fail = vips_morph(in, &out, square, op, nullptr);
    size_t size = 0;
    // libvips evaluates on demand: vips_morph only sets up the operation, and writing to memory
    // makes it compute the pixels.
    void* mem = fail ? nullptr : vips_image_write_to_memory(out, &size);
    g_free(mem);
    if (out) {
        g_object_unref(out);
    }
    g_object_unref(in);
    return !fail && mem != nullptr;
}
#endif

void morphology(benchmark::State& state, const char* name, bool grow) {
    run_lines();
    auto ours = [grow] {
        // The cast gives both branches of the conditional the common type RstRoot*.
        return drain(grow ? static_cast<RstRoot*>(RstExpansionFilter1RLE::create(runs_reader(), 2))
                          : RstShrinkFilter1RLE::create(runs_reader(), 2));
    };
#ifdef KV_HAVE_VIPS
    kv::bench::run_paired(state, name, "libvips vips_morph", ours, [grow] {
        return morph_vips(grow ? VIPS_OPERATION_MORPHOLOGY_DILATE
                               : VIPS_OPERATION_MORPHOLOGY_ERODE);
    });
#else
    (void)name;
    // Without a peer the filter still runs, but the case ends as an error because there is no
    // ratio to report.
    for (auto _ : state) {
        ours();
    }
    state.SkipWithError("built without libvips: no peer");
#endif
}

void BM_DilateRLE(benchmark::State& state) {
    morphology(state, "RLE dilation r = 2, text page", true);
}

void BM_ShrinkRLE(benchmark::State& state) {
    morphology(state, "RLE shrink r = 2, text page", false);
}

} // namespace

// The fixed count keeps the library from choosing its own number of iterations, so each side gets
// the same number of paired runs every time.
BENCHMARK(BM_LabelRectanglesRLE)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_DilateRLE)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ShrinkRLE)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LabelHistogramsRLE)->Unit(benchmark::kMillisecond)->Iterations(15);

BENCHMARK_MAIN();
