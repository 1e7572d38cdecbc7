// The pixel-proportional height passes take input lines that lie in memory
// from where they lie: the result must be that of the same lines copied out,
// also after a reset part-way, and the input must be skipped past every line
// the pass used.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/geometry/scale.h"
#include "imaging/geometry/scale_pp.h"
#include "tests/support/stored_raster_reader.h"

namespace {

using kv::test::Raster;
using kv::test::SourceLog;
using kv::test::StoredRasterReader;

using Make = RstRoot* (*)(RstRoot*, int32_t, uint32_t);

RstRoot* both_passes(RstRoot* in, int32_t w, uint32_t h) {
    return RstScalePP::create(in, w, h);
}
// The width is taken and ignored so that all three makers share one signature and can sit in the
// same table.
RstRoot* height_reduce(RstRoot* in, int32_t, uint32_t h) {
    return RstScaleHeightPPR::create(in, h);
}
RstRoot* height_enlarge(RstRoot* in, int32_t, uint32_t h) {
    return RstScaleHeightPPE::create(in, h);
}

struct Scaled {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<std::vector<uint8_t>> after_reset; // a reset after two rows
    // Shared with the reader, so the counts can still be read after the chain has been ended.
    std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
    uint32_t position = 0; // where the input stood after the first pass
};

// Runs one page through the pass twice, with an interrupted pass in between, and records both
// results along with the input's position and log.
Scaled scale(const Raster& page, StoredRasterReader::Mode mode, Make make, int32_t w, uint32_t h) {
    Scaled out;
    StoredRasterReader* in = StoredRasterReader::create(page, mode, out.log);
    RstRoot* node = make(in, w, h);
    if (!node) {
        ADD_FAILURE() << "no scale";
        // No node was made to own the reader, so it has to be ended by hand here; on the normal
        // path the chain pointer below ends both.
        in->end();
        return out;
    }
    RstNodePtr chain(node);
    out.lines = kv::test::drain_lines(node);
    // Taken before the first reset, which would move the input away from where the full pass left
    // it.
    out.position = in->position();
    auto* reader = dynamic_cast<RstRead*>(node);
    reader->reset();
    std::vector<uint8_t> line(size_t(reader->line_bytes()));
    // Two lines and then a reset leave the pass part-way with sums or kept lines from the old run.
    // Every case makes at least three lines, so the page is never finished at this point.
    reader->read(line.data());
    reader->read(line.data());
    reader->reset();
    out.after_reset = kv::test::drain_lines(node);
    return out;
}

TEST(ScaleInPlace, LinesWhereTheyLieScaleAsLinesCopiedOut) {
    struct Case {
        int width, height, samples;
        Make make;
        int32_t new_width;
        uint32_t new_height;
        bool height_pass_reads_input; // the input's lines all go through a PP height pass
        const char* what;
    } const cases[] = {
        {340, 440, 3, both_passes, 21, 27, true, "the thumbnail's fractions"},
        {170, 220, 1, both_passes, 10, 13, true, "gray fractions"},
        {90, 70, 3, both_passes, 60, 200, false, "taller: the width pass reads first"},
        {50, 300, 3, height_reduce, 50, 7, true, "long cells"},
        {31, 5, 1, height_reduce, 31, 4, true, "nearly the same height"},
        {17, 9, 3, height_enlarge, 17, 40, true, "enlarged"},
        {8, 1, 1, height_enlarge, 8, 3, true, "one line enlarged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Raster page = kv::test::make_raster_page(c.width, c.height, c.samples, 6);
        // The reference: a reader in hidden mode, whose lines the pass has to read out. It must
        // first agree with itself after a reset, or the comparisons below would mean little.
        const Scaled copied =
            scale(page, StoredRasterReader::hidden, c.make, c.new_width, c.new_height);
        ASSERT_EQ(copied.lines.size(), size_t(c.new_height));
        EXPECT_EQ(copied.after_reset, copied.lines);
        for (StoredRasterReader::Mode mode :
             {StoredRasterReader::in_place, StoredRasterReader::through_copy}) {
            SCOPED_TRACE(mode == StoredRasterReader::in_place ? "in place" : "through a copy");
            const Scaled got = scale(page, mode, c.make, c.new_width, c.new_height);
            EXPECT_EQ(got.lines, copied.lines);
            EXPECT_EQ(got.after_reset, copied.lines);
            EXPECT_EQ(got.position, copied.position) << "the input is where reading leaves it";
            EXPECT_EQ(got.log->resets, copied.log->resets);
            if (mode == StoredRasterReader::in_place && c.height_pass_reads_input) {
                // No read at all shows that the pass took the lines from memory; equal pixels
                // alone would not tell.
                EXPECT_EQ(got.log->reads, 0);
            } else {
                // Here the lines still go through ordinary reads, so the count has to match the
                // reference exactly.
                EXPECT_EQ(got.log->reads, copied.log->reads);
            }
        }
    }
}

} // namespace
