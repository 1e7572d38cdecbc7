// The line splitter over an instrumented source: how often the input is
// read, reset and skipped for readers at different distances.
#include "imaging/geometry/divide.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/core/color_type.h"
#include "tests/support/raster_rig.h"
#include "tests/support/stored_raster_reader.h"

namespace {

using kv::test::Raster;
using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;

// A gray raster whose line y holds y + 1 in its first byte.
Raster numbered(int width, int height) {
    Raster r(width, height, 8, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            r.line(y)[x] = uint8_t(y + 1 + 7 * x);
        }
    }
    return r;
}

struct Split {
    std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
    Raster page;
    RstDivide* divide = nullptr;
    std::vector<RstRead*> readers;

    Split(int mode, int n, int count, int height = 6) : page(numbered(5, height)) {
        RstRoot* node = RstDivide::create(ScriptedLines::create(page, log), mode, n);
        divide = dynamic_cast<RstDivide*>(node);
        if (!divide) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            readers.push_back(static_cast<RstRead*>(divide->create_reader()));
        }
        divide->end(); // the readers keep it
    }
    ~Split() {
        for (RstRead* r : readers) {
            r->end();
        }
    }
    // Reads one line through reader i; its first byte, or 0 at the end.
    int next(int i) {
        std::vector<uint8_t> line(5);
        return readers[size_t(i)]->read(line.data()) == 5 ? line[0] : 0;
    }
};

TEST(Divide, OneLineSplitterWithLockstepReadersReadsTheInputOnce) {
    Split s(1, 8, 3);
    ASSERT_TRUE(s.divide);
    for (int y = 0; y < 6; ++y) {
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(s.next(r), y + 1);
        }
    }
    EXPECT_EQ(s.log->reads, 6);
    EXPECT_EQ(s.log->resets, 0);
}

TEST(Divide, AlternatingReadersWithoutBufferResetOnEveryBehindRead) {
    Split s(0, 8, 2);
    ASSERT_TRUE(s.divide);
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(s.next(0), y + 1);
        EXPECT_EQ(s.next(1), y + 1);
    }
    // Every read of reader 1 is behind the input: reset and skip forward.
    EXPECT_EQ(s.log->resets, 6);
    EXPECT_EQ(s.log->reads, 12);
}

TEST(Divide, NBufferKeepsReadersWithinItsCountWithoutRereading) {
    for (int distance : {2, 4}) {
        Split s(2, 3, 2, 10);
        ASSERT_TRUE(s.divide);
        for (int y = 0; y < distance; ++y) {
            EXPECT_EQ(s.next(0), y + 1);
        }
        for (int y = 0; y < 10; ++y) {
            EXPECT_EQ(s.next(1), y + 1) << "distance " << distance;
            if (y + distance < 10) {
                EXPECT_EQ(s.next(0), y + distance + 1);
            }
        }
        if (distance == 2) {
            EXPECT_EQ(s.log->resets, 0);
            EXPECT_EQ(s.log->reads, 10);
        } else {
            EXPECT_GT(s.log->resets, 0);
        }
    }
}

TEST(Divide, FullBufferReleasesRawInputOnHoldingItsHeight) {
    Split s(3, 8, 2);
    ASSERT_TRUE(s.divide);
    auto* full = dynamic_cast<RstDivideFullBuffer*>(s.divide);
    ASSERT_TRUE(full);
    for (int y = 0; y < 5; ++y) {
        EXPECT_EQ(s.next(0), y + 1);
    }
    EXPECT_TRUE(full->attached());
    EXPECT_EQ(s.next(0), 6);
    // The sixth line completes the page: the input goes before any read
    // returned 0.
    EXPECT_FALSE(full->attached());
    EXPECT_TRUE(s.log->deleted);
    EXPECT_EQ(s.next(0), 0);
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(s.next(1), y + 1);
    }
    EXPECT_EQ(s.log->reads, 6);
    RstHeader h(*s.readers[1]);
    EXPECT_EQ(h.height, 6) << "the header copy outlives the input";
}

TEST(Divide, ModeTwoWithZeroOrOneLineIsModeZeroOrOne) {
    Split none(2, 0, 1), one(2, 1, 1), many(2, 5, 1);
    EXPECT_TRUE(dynamic_cast<RstDivideNoBuffer*>(none.divide));
    EXPECT_TRUE(dynamic_cast<RstDivideOneBuffer*>(one.divide));
    EXPECT_TRUE(dynamic_cast<RstDivideNBuffer*>(many.divide));
}

TEST(Divide, EveryModeGivesEachOfThreeReadersTheWholeInput) {
    for (int mode = 0; mode <= 4; ++mode) {
        Split s(mode, 3, 3);
        ASSERT_TRUE(s.divide) << mode;
        // Reader 0 drains first, then 1 and 2 read in lockstep.
        std::vector<std::vector<uint8_t>> got[3];
        got[0] = kv::test::drain_lines(s.readers[0]);
        for (int y = 0; y < 6; ++y) {
            for (int r = 1; r < 3; ++r) {
                std::vector<uint8_t> line(5);
                ASSERT_EQ(s.readers[size_t(r)]->read(line.data()), 5) << mode;
                got[r].push_back(line);
            }
        }
        for (int r = 0; r < 3; ++r) {
            ASSERT_EQ(got[r].size(), 6u) << "mode " << mode << " reader " << r;
            for (int y = 0; y < 6; ++y) {
                EXPECT_EQ(got[r][size_t(y)],
                          std::vector<uint8_t>(s.page.line(y), s.page.line(y) + 5))
                    << "mode " << mode << " reader " << r << " line " << y;
            }
            EXPECT_EQ(s.readers[size_t(r)]->line_bytes(), 5);
        }
        if (mode >= 3) {
            EXPECT_EQ(s.log->reads, 6) << "modes 3 and 4 read the input once";
        }
    }
}

// A page splitter over a page that already lies in memory takes the lines
// where they lie and keeps its input; over one offered only through a copy
// or not at all it reads every line once and lets the input go. Either way
// every reader gets the page, also after a reset.
TEST(Divide, PageBufferTakesAPageThatLiesInMemoryWhereItLies) {
    using kv::test::StoredRasterReader;
    for (StoredRasterReader::Mode mode :
         {StoredRasterReader::in_place, StoredRasterReader::through_copy,
          StoredRasterReader::hidden}) {
        SCOPED_TRACE(int(mode));
        const Raster page = numbered(5, 7);
        auto log = std::make_shared<SourceLog>();
        RstNodePtr split(RstDivide::create(StoredRasterReader::create(page, mode, log), 4, 8));
        ASSERT_TRUE(split);
        auto* divide = static_cast<RstDivide*>(split.get());
        RstNodePtr first(divide->create_reader()), second(divide->create_reader());
        split.reset(); // the readers keep it
        EXPECT_EQ(kv::test::drain(first.get()).bytes, page.bytes);
        EXPECT_EQ(kv::test::drain(second.get()).bytes, page.bytes);
        static_cast<RstRead*>(first.get())->reset();
        EXPECT_EQ(kv::test::drain(first.get()).bytes, page.bytes);
        const bool in_place = mode == StoredRasterReader::in_place;
        EXPECT_EQ(log->reads, in_place ? 0 : 7);
        EXPECT_EQ(log->deleted, !in_place);
    }
}

TEST(Divide, ResetAndSkipPastTheEnd) {
    for (int mode = 0; mode <= 4; ++mode) {
        Split s(mode, 3, 1);
        ASSERT_TRUE(s.divide);
        EXPECT_EQ(s.next(0), 1);
        EXPECT_EQ(s.readers[0]->skip(3), 3u);
        EXPECT_EQ(s.next(0), 5) << mode;
        EXPECT_EQ(s.readers[0]->skip(5), 1u) << "mode " << mode << ": only line 6 was left";
        EXPECT_EQ(s.next(0), 0);
        s.readers[0]->reset();
        EXPECT_EQ(s.next(0), 1) << mode;
    }
}

TEST(Divide, RefusalsAndFaultsMended) {
    StatusRecorder status;
    auto log = std::make_shared<SourceLog>();
    Raster page = numbered(4, 3);
    RstRoot* source = ScriptedLines::create(page, log);

    EXPECT_EQ(RstDivide::create(nullptr, 1, 8), nullptr);
    EXPECT_EQ(status.last(), std::make_pair(-2, std::string("RstDivide::create()")));
    // A mode outside 0 to 4 used to hand back the input as if it split it.
    for (int mode : {5, -1}) {
        status.clear();
        EXPECT_EQ(RstDivide::create(source, mode, 8), nullptr);
        EXPECT_EQ(status.last(), std::make_pair(-2, std::string("RstDivide::create()")));
    }
    EXPECT_EQ(RstDivideNBuffer::create(source, 0), nullptr);
    EXPECT_EQ(status.last(), std::make_pair(-2, std::string("RstDivideNBuffer::create()")));
    EXPECT_EQ(RstDivideReader::create(nullptr), nullptr);
    EXPECT_EQ(status.last(), std::make_pair(-2, std::string("RstDivideReader::create()")));
    source->end();
    EXPECT_TRUE(log->deleted);

    // Run-length lines and a page of unknown height cannot be held as a page.
    RstHeader runs(10, 1, 1, 1, rst_color_type_gray_reverse(), 15);
    RstHeader unknown(4, 0, 8, 1, rst_color_type_gray());
    for (const RstHeader& h : {runs, unknown}) {
        status.clear();
        RstRoot* in = ScriptedLines::create(h, {kv::test::runs_line({})}, nullptr);
        EXPECT_EQ(RstDivide::create(in, 4, 8), nullptr);
        EXPECT_EQ(status.last(), std::make_pair(-3, std::string("RstDividePageBuffer::create()")));
        in->end();
    }
}

TEST(Divide, NBufferForgetsTheLineOfAReusedBufferThatGotNothing) {
    // A source that scribbles over the buffer of the read that finds its end:
    // the reused buffer must stop claiming the line it held.
    auto log = std::make_shared<SourceLog>();
    log->scribble_at_end = true;
    Raster page = numbered(3, 2);
    RstRoot* divide = RstDivide::create(ScriptedLines::create(page, log), 2, 2);
    ASSERT_TRUE(divide);
    auto* split = static_cast<RstDivide*>(divide);
    auto* a = static_cast<RstRead*>(split->create_reader());
    auto* b = static_cast<RstRead*>(split->create_reader());
    std::vector<uint8_t> line(3);
    ASSERT_EQ(a->read(line.data()), 3);
    ASSERT_EQ(a->read(line.data()), 3);
    EXPECT_EQ(a->read(line.data()), 0) << "the input is exhausted";
    ASSERT_EQ(b->read(line.data()), 3);
    EXPECT_EQ(line, std::vector<uint8_t>(page.line(0), page.line(0) + 3));
    ASSERT_EQ(b->read(line.data()), 3);
    EXPECT_EQ(line, std::vector<uint8_t>(page.line(1), page.line(1) + 3));
    a->end();
    b->end();
    EXPECT_TRUE(log->deleted);
}

} // namespace
