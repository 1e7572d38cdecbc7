// A mean window far larger than its page (2000000000 x 1, 1 x 2000000000 and
// both ways on colour): the filter refuses with -1 before it allocates its
// window rows or its column sums; run again under a cap of 100 MB on every
// allocation, no allocation comes near their size.
#include <gtest/gtest.h>

#include <string>

#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/pixel/average_filter.h"
#include "tests/support/allocation_cap.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;

TEST(BigWindowRefusals, RefusedWithMinusOneBeforeAllocating) {
    const struct {
        const char* what;
        int samples;
        RstFilterWindow window;
    } cases[] = {
        {"gray, 2000000000 x 1", 1, {2000000000u, 1, 0, 0}},
        {"gray, 1 x 2000000000", 1, {1, 2000000000u, 0, 0}},
        {"RGB, 2000000000 x 1", 3, {2000000000u, 1, 1000000000u, 0}},
        {"gray, 65536 x 65536", 1, {65536, 65536, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Raster page = kv::test::make_raster_page(100, 100, c.samples);
        StatusRecorder status;
        RstRoot* input = kv::test::raster_reader(page);
        RstRoot* node = RstAverageFilter::create(input, c.window, nullptr);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(status.last(),
                  std::make_pair(int(RST_E_NOMEM), std::string("RstAverageFilterN::initiate()")));
        if (node) {
            node->end();
        } else {
            input->end();
        }
    }
}

TEST(BigWindowRefusals, NoAllocationComesNearTheWindowsSize) {
    const kv::test::CappedRun run =
        kv::test::run_capped_child("BigWindowRefusals.RefusedWithMinusOneBeforeAllocating", 100);
    EXPECT_TRUE(run.passed) << run.output;
    EXPECT_GT(run.peak_rss_kb, 0) << run.output;
    EXPECT_LT(run.peak_rss_kb, 100 * 1024) << run.output;
    std::printf("refusals under a 100 MB allocation cap: peak %ld kB\n", run.peak_rss_kb);
}

} // namespace
