// Sizes no node can stream: a 1 x 1 page scaled to 2147483647 pixels a line,
// and quarter turns of an 80000 x 80000 page (6.4 GB held whole). Each create
// refuses with -1 before it allocates anything for the size asked, as the
// whole-page turn refuses a page past the storage limit; run again under a
// cap of 100 MB on every allocation, no allocation comes near the size.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "imaging/core/color_type.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/geometry/rotate90.h"
#include "imaging/geometry/rotate90_block.h"
#include "imaging/geometry/scale.h"
#include "tests/support/allocation_cap.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::StatusRecorder;

// Lines of one gray value made as they are read: a page of any size that
// costs no memory of its own.
class FlatPage : public RstRead {
public:
    FlatPage(int width, int height) : header_(width, height, 8, 1, rst_color_type_gray()) {}
    void header(RstHeader& header) const override { header = header_; }
    int line_bytes() const override { return header_.width; }
    int read(uint8_t* line) override {
        if (next_ >= header_.height) {
            return 0;
        }
        ++next_;
        std::memset(line, 0x80, size_t(header_.width));
        return header_.width;
    }
    void reset() override { next_ = 0; }

private:
    RstHeader header_;
    int next_ = 0;
};

struct BigSize {
    const char* what;
    int width, height;
    std::function<RstRoot*(RstRoot*)> create;
    const char* text;
};

const BigSize kBigSizes[] = {
    {"linear scaling of 1 x 1 to width 2147483647", 1, 1,
     [](RstRoot* in) { return RstScaleLI::create(in, 2147483647, 1); },
     "RstScaleWidthLI::RstScaleWidthLI()"},
    {"nearest-neighbour scaling of 1 x 1 to width 2147483647", 1, 1,
     [](RstRoot* in) { return RstScaleNN::create(in, 2147483647, 1); },
     "RstScaleWidthNN::RstScaleWidthNN()"},
    {"nearest-neighbour scaling, mirrored", 1, 1,
     [](RstRoot* in) { return RstScaleNN::create(in, -2147483647, 1); },
     "RstScaleWidthNN::RstScaleWidthNN()"},
    {"block-wise quarter turn of 80000 x 80000", 80000, 80000,
     [](RstRoot* in) { return RstRotate90Block::create(in, 90); }, "RstRotate90Block::initiate()"},
    {"block-wise turn by 270 with tiles of 8", 80000, 80000,
     [](RstRoot* in) { return RstRotate90Block::create(in, 270, 8); },
     "RstRotate90Block::initiate()"},
    {"whole-page quarter turn of 80000 x 80000", 80000, 80000,
     [](RstRoot* in) { return RstRotate90::create(in, 90, false); }, "RstRotate90::initiate()"},
};

TEST(BigSizeRefusals, RefusedWithMinusOneBeforeAllocating) {
    for (const BigSize& c : kBigSizes) {
        SCOPED_TRACE(c.what);
        StatusRecorder status;
        RstRoot* input = new FlatPage(c.width, c.height);
        RstRoot* node = c.create(input);
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(status.last(), std::make_pair(int(RST_E_NOMEM), std::string(c.text)));
        if (node) {
            node->end();
        } else {
            input->end();
        }
    }
}

TEST(BigSizeRefusals, NoAllocationComesNearTheSizesAsked) {
    const kv::test::CappedRun run =
        kv::test::run_capped_child("BigSizeRefusals.RefusedWithMinusOneBeforeAllocating", 100);
    EXPECT_TRUE(run.passed) << run.output;
    EXPECT_GT(run.peak_rss_kb, 0) << run.output;
    EXPECT_LT(run.peak_rss_kb, 100 * 1024) << run.output;
    std::printf("refusals under a 100 MB allocation cap: peak %ld kB\n", run.peak_rss_kb);
}

} // namespace
