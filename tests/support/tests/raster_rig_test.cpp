// The raster rig's own pieces: status recorder, scripted source, run dumps.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/color_type.h"
#include "imaging/geometry/scale.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;

TEST(RasterRig, StatusRecorderKeepsCodeAndTextWithoutThrowing) {
    kv::test::StatusRecorder status;
    Raster page = kv::test::make_raster_page(8, 4, 1);
    RstRoot* in = kv::test::raster_reader(page);
    // A size of 0 makes create() refuse: it returns null and reports -2 under its own name. The
    // reader stays with the test, which ends it below.
    EXPECT_EQ(RstScaleLI::create(in, 0, 2), nullptr);
    EXPECT_EQ(status.last(), std::make_pair(-2, std::string("RstScaleLI::create()")));
    EXPECT_EQ(status.reports().size(), 1u);
    in->end();
}

TEST(RasterRig, ScriptedSourceCountsAndRunDumps) {
    auto log = std::make_shared<kv::test::SourceLog>();
    RstHeader h(10, 2, 1, 1, rst_color_type_gray_reverse(), 15);
    // The second line has no runs at all. It must still arrive as a line and not be taken for the
    // end.
    RstRead* in = kv::test::ScriptedLines::create(
        h, {kv::test::runs_line({{0, 1}, {5, 5}}), kv::test::runs_line({})}, log);
    auto lines = kv::test::drain_lines(in);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(kv::test::dump_runs(lines[0].data(), int(lines[0].size())), "{0,1},{5,5}");
    EXPECT_EQ(kv::test::dump_runs(lines[1].data(), int(lines[1].size())), "");
    in->reset();
    // After the reset both lines lie ahead again, so a skip of 5 stops at the end and answers 2.
    // Skipped lines are counted apart, and reads stays at 2.
    EXPECT_EQ(in->skip(5), 2u);
    EXPECT_EQ(log->reads, 2);
    EXPECT_EQ(log->resets, 1);
    EXPECT_EQ(log->skipped, 2u);
    in->end();
    EXPECT_TRUE(log->deleted);
}

} // namespace
