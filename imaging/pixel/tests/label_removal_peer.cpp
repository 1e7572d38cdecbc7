// Label removal against a Python model of its rules (label_removal_model.py,
// brute force over scipy's labels): on random pages of marks, thin-line
// removal at every width limit and area removal by limits or by marked
// records, whole or in a range, numbers kept or renumbered. The raster and
// the table both must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/remove_label.h"
#include "labels_support.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"

namespace {

using namespace labels_test;

// One page's removal. The text field carries it to the Python model and the other fields drive the
// C++ calls, so both must describe the same case. limit is used for kind 0, limits for kind 1 and
// seed for kind 2.
struct RemovalCase {
    std::string text; // the same case for the model
    int kind;         // 0 thin lines, 1 limits, 2 marked records
    uint32_t limit;
    RstRemoveAreaLimits limits;
    bool renumber;
    bool ranged;
    uint32_t seed;
};

// The choices step at different strides of i, so 12 pages in a row meet every mix of kind,
// renumber and ranged, thin lines having no range. For i = 10 the kind is 1, renumber and ranged
// are both 1 and the limits are {0, 1, 2}, which gives the text "area:0:1:2:1:1".
RemovalCase case_for(int i) {
    RemovalCase s{};
    s.kind = i % 3;
    s.renumber = (i / 3) % 2;
    s.ranged = s.kind != 0 && (i / 6) % 2;
    s.limit = 1 + uint32_t(i % 7);
    s.limits = {uint32_t(i % 5), uint32_t((i / 2) % 4), uint32_t((i / 5) % 4)};
    s.seed = uint32_t(i);
    const std::string r = s.renumber ? "1" : "0", g = s.ranged ? "1" : "0";
    if (s.kind == 0) {
        s.text = "thin:" + std::to_string(s.limit) + ":" + r;
    } else if (s.kind == 1) {
        s.text = "area:" + std::to_string(s.limits.min_count) + ":" +
                 std::to_string(s.limits.min_width) + ":" + std::to_string(s.limits.min_height) +
                 ":" + r + ":" + g;
    } else {
        s.text = "mark:" + std::to_string(s.seed) + ":" + r + ":" + g;
    }
    return s;
}

// The columns of each row for the ranged cases; some rows end before they
// begin and stay as they are.
RstRectangleRange columns(uint32_t w, uint32_t h) {
    // Both ends are taken modulo w and so stay inside the page. With w = 10, row 2 gets columns 0
    // ... 2, while row 1 gets begin 5 and end 1 and is empty. The script builds cols from the same
    // two formulas, so a change here must be made there too.
    RstRectangleRange r(w, h);
    for (uint32_t y = 0; y < h; ++y) {
        r.begin_[y] = (y * 5) % w;
        r.end_[y] = (y * 11) % w;
    }
    return r;
}

TEST(LabelRemovalPeer, AgreesWithTheModelOfItsRules) {
    if (!kv::test::have_python_modules({"numpy", "scipy"})) {
        GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
    }
    std::vector<Raster> pages;
    std::vector<RemovalCase> removals;
    std::string widths, texts;
    for (int i = 0; i < 100; ++i) {
        const int w = 4 + (i * 29) % 60, h = 3 + (i * 41) % 45;
        // Removal needs a table of two records at least: a page with a mark.
        Raster page;
        // Steps of 100 keep the retries of one page apart from the seeds of the other 99: page i
        // tries only 3000 + i, 3100 + i and so on.
        for (uint32_t seed = 3000 + uint32_t(i);; seed += 100) {
            page = random_marks(w, h, seed, 3 + i % 6);
            if (std::any_of(page.bytes.begin(), page.bytes.end(), [](uint8_t b) { return b; })) {
                break;
            }
        }
        pages.push_back(std::move(page));
        removals.push_back(case_for(i));
        widths += (widths.empty() ? "" : ",") + std::to_string(w);
        texts += (texts.empty() ? "" : ";") + removals.back().text;
    }
    // The addresses are taken once pages is full, because a push_back that reallocates would leave
    // earlier ones dangling.
    std::vector<const Raster*> inputs;
    for (const Raster& p : pages) {
        inputs.push_back(&p);
    }
    // For each page the script emits the label raster and then the table, five words a record, the
    // same order in which the loop below fills got. Packed rows are padded to whole bytes, so the
    // unpacked bits are cut back to w columns.
    static const char* script = R"(import sys
sys.path.insert(0, args[0])
import label_removal_model as model
widths = [int(v) for v in args[1].split(',')]
out = []
for i, text in enumerate(args[2].split(';')):
    w = widths[i]
    mask = np.unpackbits(inputs[i], axis=1)[:, :w].astype(bool)
    h = mask.shape[0]
    labels, table = model.label_with_table(mask)
    f = text.split(':')
    ranged = f[0] != 'thin' and f[-1] == '1'
    cols = [((y * 5) % w, (y * 11) % w) for y in range(h)] if ranged else None
    if f[0] == 'thin':
        got, table = model.remove_thin_line(labels, table, int(f[1]), f[2] == '1')
    elif f[0] == 'area':
        got, table = model.remove_area(labels, table, (int(f[1]), int(f[2]), int(f[3])),
                                       f[4] == '1', cols)
    else:
        seed = int(f[1])
        for l in range(1, len(table)):
            if (l * 7 + seed) % 3 == 0:
                table[l] = list(model.REMOVED)
        got, table = model.remove_area(labels, table, None, f[2] == '1', cols)
    out.append(got.astype('<u4').view(np.uint8).ravel())
    out.append(np.array(table, dtype='<u4').view(np.uint8).ravel())
output = np.concatenate(out)
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(
        script, inputs, {std::string(KV_SOURCE_DIR) + "/imaging/pixel/tests", widths, texts});
    ASSERT_TRUE(want.ok) << want.error;

    std::vector<uint8_t> got;
    int removed = 0, kept = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        const RemovalCase& s = removals[i];
        SCOPED_TRACE("page " + std::to_string(i) + ": " + s.text);
        const uint32_t w = uint32_t(pages[i].header.width), h = uint32_t(pages[i].header.height);
        int32_t count = 0;
        std::vector<RstLabelRect*> rects;
        RstRoot* labels =
            RstGetLabelRectInfo::create(kv::test::raster_reader(pages[i]), 1, &count, &rects);
        ASSERT_TRUE(labels);
        // Declared before node, so that it is still alive when the node holding its address is
        // destroyed.
        const RstRectangleRange range = columns(w, h);
        const RstRectangleRange* r = s.ranged ? &range : nullptr;
        RstNodePtr node;
        if (s.kind == 0) {
            node.reset(RstRemoveThinLine::create(labels, &rects, s.limit, s.renumber));
        } else if (s.kind == 1) {
            node.reset(RstRemoveArea::create(labels, &rects, s.limits, s.renumber, r));
        } else {
            // The same rule as in the script, applied before create() sees the table. With seed 5,
            // records 1, 4, 7 and so on are cleared; record 0 stands for the background and is
            // passed over.
            for (size_t l = 1; l < rects.size(); ++l) {
                if ((l * 7 + s.seed) % 3 == 0) {
                    *rects[l] = {0, 0, 0, 0, 0};
                }
            }
            node.reset(RstRemoveArea::create(labels, &rects, s.renumber, r));
        }
        ASSERT_TRUE(node);
        std::vector<uint32_t> words = read_words(node.get());
        // The table is read after the removal and goes behind the raster words. When labels keep
        // their numbers, a dropped record is still here with count 0; when renumbered, it has left
        // the table and is not tallied.
        for (const RstLabelRect* rect : rects) {
            const uint32_t fields[5] = {rect->left, rect->right, rect->top, rect->bottom,
                                        rect->count};
            (rect->count ? kept : removed) += 1;
            words.insert(words.end(), fields, fields + 5);
        }
        const size_t at = got.size();
        // The words are copied in host byte order, which equals the model's '<u4' on a
        // little-endian machine.
        got.resize(at + words.size() * 4);
        std::memcpy(got.data() + at, words.data(), words.size() * 4);
        rst_delete_label_rects(rects);
    }
    // All pages are compared at once. The two floors after it keep the test from passing on cases
    // that drop or keep next to nothing.
    EXPECT_EQ(got, want.bytes);
    EXPECT_GT(removed, 200);
    EXPECT_GT(kept, 200);
}

} // namespace
