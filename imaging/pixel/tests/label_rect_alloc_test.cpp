// Memory running out, through replaced operators new that are idle outside
// the calls: while label rectangles are handed out, each allocation of the
// size in question is failed in turn, and the caller gets no node, an empty
// table, and every record it held deleted once (ASan and LSan watch the
// deletes); for pages too large for memory, every size is asked for whole
// (no 32-bit product wraps into a small one) and refused with -1.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/pixel/filter1_rle.h"
#include "imaging/pixel/label_rect.h"
#include "imaging/pixel/labeling_rle.h"
#include "imaging/pixel/remove_label.h"
#include "labels_support.h"
#include "tests/support/allocator/failing_allocator.h"

namespace {
// The size of the allocations to fail, 0 when idle, and how many of them
// still succeed before one fails.
size_t g_fail_size = 0;
long g_fail_after = -1;
bool g_failed = false;
// Only the allocations that may answer null (new (std::nothrow)).
bool g_nothrow_only = false;
// Allocations of this size and above are refused, 0 when idle: a machine
// without that much memory.
size_t g_refuse_from = 0;

bool fail_now(std::size_t n, bool nothrow) {
    if (g_refuse_from && n >= g_refuse_from) {
        return true;
    }
    if (g_fail_size == 0 || n != g_fail_size || g_fail_after < 0 || (g_nothrow_only && !nothrow)) {
        return false;
    }
    if (g_fail_after-- > 0) {
        return false;
    }
    g_failed = true;
    g_fail_size = 0;
    return true;
}
const kv::test::ScopedAllocationFilter g_failures(&fail_now);
} // namespace

namespace {

using namespace labels_test;

const std::vector<std::string> kMarks = {
    "##....#..#", //
    "......#...", //
    "..##......", //
};

// Runs `make` with the k-th allocation of `size` bytes failing, for every
// k until one run needs fewer; returns how many runs failed.
template <class Make> int fail_each(size_t size, bool nothrow_only, Make make) {
    int failures = 0;
    g_nothrow_only = nothrow_only;
    for (long k = 0; k < 1000; ++k) {
        g_failed = false;
        g_fail_after = k;
        g_fail_size = size;
        bool made = make();
        const bool failed = g_failed;
        g_fail_size = 0;
        g_fail_after = -1;
        if (!failed) {
            EXPECT_TRUE(made) << "allocation " << k;
            break;
        }
        EXPECT_FALSE(made) << "a create succeeded although allocation " << k << " failed";
        ++failures;
    }
    return failures;
}

TEST(RstGetLabelRectInfoAllocation, RecordsFailingMidwayLeaveAnEmptyTable) {
    const Raster page = bilevel(kMarks);
    kv::test::StatusRecorder status;
    int failures = fail_each(sizeof(RstLabelRect), true, [&] {
        std::vector<RstLabelRect*> rects = {new RstLabelRect{9, 9, 9, 9, 9},
                                            new RstLabelRect{8, 8, 8, 8, 8}};
        int32_t count = 0;
        RstRoot* in = kv::test::raster_reader(page);
        if (!in) {
            rst_delete_label_rects(rects);
            return false;
        }
        RstNodePtr node(RstGetLabelRectInfo::create(in, 1, &count, &rects));
        if (!node) {
            EXPECT_TRUE(rects.empty());
            EXPECT_EQ(status.last(),
                      std::make_pair(-1, std::string("RstGetLabelRectInfo::create()")));
            in->end();
            return false;
        }
        EXPECT_EQ(rects.size(), 5u);
        rst_delete_label_rects(rects);
        return true;
    });
    // Two records were held; five are handed out: each of them can fail.
    EXPECT_GE(failures, 5);
}

TEST(RstGetLabelRectInfoAllocation, RunLengthTableThatCannotBeSizedGivesNoNode) {
    const Raster page = bilevel(kMarks);
    kv::test::StatusRecorder status;
    // Four marks: the table of five records.
    int failures = fail_each(5 * sizeof(RstLabelRect), false, [&] {
        std::vector<RstLabelRect> rects(2);
        int32_t count = 0;
        RstRoot* in = kv::test::raster_reader(page);
        if (!in) {
            return false;
        }
        RstNodePtr node(RstGetLabelRectInfoRLE::create(in, &count, &rects));
        if (!node) {
            EXPECT_TRUE(rects.empty()) << "a table callers would index by label";
            EXPECT_EQ(status.last().first, -1);
            in->end();
            return false;
        }
        EXPECT_EQ(rects.size(), 5u);
        return true;
    });
    EXPECT_GE(failures, 1);
    EXPECT_TRUE(status.saw(-1, "RstGetLabelRectInfoRLE::initiate()"));
}

TEST(RstLabelingAllocation, PagesTooLargeForMemoryAreRefusedWhole) {
    int32_t count = 0;
    std::vector<RstLabelRect> rects;
    std::vector<RstLabelRect*> table = {new RstLabelRect{}, new RstLabelRect{0, 0, 0, 0, 1}};
    struct HugeCase {
        const char* name;
        std::function<RstRoot*(RstRoot*)> make;
        RstHeader header;
        std::string report;
    };
    // Each size's 32-bit product would wrap to a few hundred kilobytes.
    const std::vector<HugeCase> cases = {
        {"label raster of 65536 x 65537",
         [&](RstRoot* in) { return RstGetLabelRectInfo::create(in, 0, &count, &rects); },
         RstHeader(65536, 65537, 8, 1, rst_color_type_gray()), "RstLabeling::initiate()"},
        {"run-length labels of 2^28 rows",
         [&](RstRoot* in) { return RstLabelingRLE::create(in, &count); },
         RstHeader(4, 1 << 28, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL),
         "RstLabeling::initiate()"},
        {"thin-line copy of 65536 x 65537",
         [&](RstRoot* in) { return RstRemoveThinLine::create(in, &table, 3, false); },
         RstHeader(65536, 65537, 32, 1, rst_color_type_none()), "RstRemoveThinLine::make_check()"},
        {"a window of 2^20 + 1 lines of 2^20 pixels",
         [&](RstRoot* in) { return RstExpansionFilter1RLE::create(in, 1u << 19); },
         RstHeader(1 << 20, 8, 1, 1, rst_color_type_gray(), RST_ENCODE_RLE_BILEVEL),
         "RstFilter1RLE::initiate()"},
    };
    kv::test::StatusRecorder status;
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.name);
        RstRoot* in = kv::test::ScriptedLines::create(c.header, {}, nullptr);
        g_refuse_from = size_t(1) << 30;
        RstRoot* node = c.make(in);
        g_refuse_from = 0;
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(status.last(), std::make_pair(-1, c.report));
        in->end();
    }
    rst_delete_label_rects(table);
}

} // namespace
