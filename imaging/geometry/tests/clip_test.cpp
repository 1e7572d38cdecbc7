// Clipping of raw and run-length rasters.
#include "imaging/geometry/clip.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/rle_line.h"
#include "imaging/geometry/clip_rle.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;
using kv::test::StatusRecorder;
using Report = std::pair<int, std::string>;
using Runs = std::vector<std::pair<int, int>>;

// Takes over the node: held ends it when the function returns, after the page has been drained. A
// null node is recorded as a failure and gives an empty raster, so the caller's checks fail
// without a null pointer being read.
Raster run(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_TRUE(node);
    return node ? kv::test::drain(node) : Raster();
}

TEST(RstClip, BitShiftingAndByteCopyingOfOneBitLines) {
    Raster in(12, 1, 1, 1);
    in.bytes = {0xB3, 0xF0};
    Raster shifted = run(RstClip::create(kv::test::raster_reader(in), 3, 0, 6, 1));
    EXPECT_EQ(shifted.header.width, 6);
    // The input bits are 1011 0011 1111. Six from column 3 on are 100111, padded with two zeros to
    // 0x9C.
    EXPECT_EQ(shifted.bytes, (std::vector<uint8_t>{0x9C}));
    // Column 8 is on a byte boundary, so the second byte can be taken as it is, without a shift.
    Raster copied = run(RstClipWidth::create(kv::test::raster_reader(in), 8, 4));
    EXPECT_EQ(copied.bytes, (std::vector<uint8_t>{0xF0}));
    // A shifted clip reaching the last input byte takes no byte past it.
    Raster tail = run(RstClipWidthIS::create(kv::test::raster_reader(in), 5, 100));
    // From column 5 only 12 - 5 = 7 pixels are left of the 100 asked for. They are 0111111, and
    // one padding zero makes 0x7E.
    EXPECT_EQ(tail.header.width, 7);
    EXPECT_EQ(tail.bytes, (std::vector<uint8_t>{0x7E}));
}

TEST(RstClip, BytesRowsAndPassThrough) {
    Raster rgb(4, 5, 8, 3);
    for (size_t i = 0; i < rgb.bytes.size(); ++i) {
        // Each byte holds its own index; the 60 bytes of the page stay below 256, so a value tells
        // exactly which row and column it came from.
        rgb.bytes[i] = uint8_t(i);
    }
    Raster part = run(RstClip::create(kv::test::raster_reader(rgb), 1, 2, 2, 10));
    EXPECT_EQ(part.header.width, 2);
    // Rows 2 to 4 are all that is left of the ten asked for. The first byte kept is 2 x 12 + 3 =
    // 27: two lines of 12 bytes and one pixel of three.
    EXPECT_EQ(part.header.height, 3);
    ASSERT_EQ(part.bytes.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(part.bytes.begin(), part.bytes.begin() + 6),
              (std::vector<uint8_t>{27, 28, 29, 30, 31, 32}));
    EXPECT_EQ(part.line(2)[0], 4 * 12 + 3);

    RstRoot* reader = kv::test::raster_reader(rgb);
    // A clip that covers the whole page returns its input itself, so the one reader can be used
    // for all three checks and again below.
    EXPECT_EQ(RstClip::create(reader, 0, 0, 99, 99), reader);
    EXPECT_EQ(RstClipWidth::create(reader, 0, 4), reader);
    EXPECT_EQ(RstClipHeight::create(reader, 0, 5), reader);
    // Rows skip and reset in step with the input.
    RstNodePtr rows(RstClipHeight::create(reader, 1, 3));
    auto* r = static_cast<RstRead*>(rows.get());
    std::vector<uint8_t> line(12);
    // The clip holds input rows 1 to 3. Skipping one leads to row 2, whose first byte is 24.
    EXPECT_EQ(r->skip(1), 1u);
    ASSERT_EQ(r->read(line.data()), 12);
    EXPECT_EQ(line[0], 24);
    // Only row 3 is left, so the skip reports one. The read after it must return 0 although the
    // input still has its row 4.
    EXPECT_EQ(r->skip(5), 1u);
    EXPECT_EQ(r->read(line.data()), 0);
    r->reset();
    ASSERT_EQ(r->read(line.data()), 12);
    // After the reset the clip starts at its own first row again, input row 1 with byte 12, and
    // not at the input's row 0.
    EXPECT_EQ(line[0], 12);
}

TEST(RstClip, Refusals) {
    StatusRecorder status;
    EXPECT_EQ(RstClip::create(nullptr, 0, 0, 1, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstClip::create()"));
    Raster four(8, 2, 4, 1);
    RstRoot* reader = kv::test::raster_reader(four);
    // With 4-bit samples column 1 begins in the middle of a byte. RstClipWidth reports this as
    // -50, while the two classes called directly further down report -3.
    EXPECT_EQ(RstClipWidth::create(reader, 1, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-50, "RstClipWidth::create()"));
    // Column 8 is the first one past a page 8 wide, so nothing would be left to clip; row 2 of two
    // is refused below for the same reason.
    EXPECT_EQ(RstClipWidth::create(reader, 8, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstClipWidth::create()"));
    EXPECT_EQ(RstClipHeight::create(reader, 2, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstClipHeight::create()"));
    EXPECT_EQ(RstClipHeight::create(reader, 0, 0), nullptr);
    EXPECT_EQ(status.last(), Report(-2, "RstClipHeight::create()"));
    EXPECT_EQ(RstClipWidthBS::create(reader, 1, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthBS::create()"));
    EXPECT_EQ(RstClipWidthIS::create(reader, 1, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthIS::create()"));
    reader->end();
    Raster bits(16, 1, 1, 1);
    reader = kv::test::raster_reader(bits);
    // On bilevel lines the two classes divide the starts between them: RstClipWidthIS refuses
    // column 8, a byte boundary, and RstClipWidthBS refuses column 3, which is none.
    EXPECT_EQ(RstClipWidthIS::create(reader, 8, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthIS::create()"));
    EXPECT_EQ(RstClipWidthBS::create(reader, 3, 2), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthBS::create()"));
    reader->end();
    // Value runs of 4 bits are refused by all three creates, whereas ValueRunsKeepTheirValues
    // clips runs of 8, 16 and 32 bits.
    RstHeader nbit(8, 2, 4, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
    auto log = std::make_shared<kv::test::SourceLog>();
    reader = kv::test::ScriptedLines::create(nbit, {}, log);
    EXPECT_EQ(RstClip::create(reader, 1, 0, 2, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClip::create()"));
    EXPECT_EQ(RstClipHeightRLE::create(reader, 1, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipHeightRLE::create()"));
    EXPECT_EQ(RstClipWidthRLE::create(reader, 1, 1), nullptr);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthRLE::create()"));
    reader->end();
}

RstRoot* bilevel_runs(int width, std::vector<Runs> lines,
                      std::shared_ptr<kv::test::SourceLog> log) {
    // The page height is the number of run lists given, so an empty list still counts as a line,
    // one without runs.
    RstHeader h(width, int(lines.size()), 1, 1, rst_color_type_gray_reverse(),
                RST_ENCODE_RLE_BILEVEL);
    std::vector<std::vector<uint8_t>> bytes;
    for (const Runs& runs : lines) {
        bytes.push_back(kv::test::runs_line(runs));
    }
    return kv::test::ScriptedLines::create(h, bytes, log);
}

// Drains the node into one text per line and ends it through held, so a caller can pass a freshly
// created clip directly.
std::vector<std::string> dumps(RstRoot* node) {
    RstNodePtr held(node);
    std::vector<std::string> out;
    for (const auto& line : kv::test::drain_lines(node)) {
        out.push_back(kv::test::dump_runs(line.data(), int(line.size())));
    }
    return out;
}

TEST(RstClipRLE, BilevelRunsRelativeToTheFirstColumn) {
    auto log = std::make_shared<kv::test::SourceLog>();
    RstRoot* in = bilevel_runs(24, {{{0, 1}, {2, 4}, {6, 9}}, {{0, 20}}, {}, {{3, 3}}}, log);
    // Columns 3 to 6 are kept and counted from 0. {0,1} falls away, {2,4} is cut to {3,4} and
    // becomes {0,1}, and {6,9} is cut to column 6 and becomes {3,3}. The height of 3 leaves the
    // fourth line out.
    EXPECT_EQ(dumps(RstClip::create(in, 3, 0, 4, 3)),
              (std::vector<std::string>{"{0,1},{3,3}", "{0,3}", ""}));
    in = bilevel_runs(24, {{{0, 20}}}, log);
    EXPECT_EQ(dumps(RstClipWidth::create(in, 5, 3)), (std::vector<std::string>{"{0,2}"}));
    in = bilevel_runs(8, {{{7, 7}}}, log);
    RstNodePtr narrow(RstClipWidthRLE::create(in, 6, 10));
    // Only columns 6 and 7 exist, so the width of 10 asked for shrinks to 2.
    EXPECT_EQ(RstHeader(*narrow.get()).width, 2);
    // Rows pass whole run-length lines through.
    in = bilevel_runs(24, {{{1, 2}}, {{4, 5}, {9, 9}}, {{0, 0}}}, log);
    EXPECT_EQ(dumps(RstClipHeight::create(in, 1, 1)), (std::vector<std::string>{"{4,5},{9,9}"}));
}

TEST(RstClipRLE, WalksStopAtTheBytesReadAndTheOutputsRoom) {
    StatusRecorder status;
    auto log = std::make_shared<kv::test::SourceLog>();
    // Touching runs (not well formed) kept in a clip two pixels wide: more
    // runs than its line can hold.
    RstRoot* in = bilevel_runs(8, {{{0, 0}, {1, 1}}}, log);
    RstNodePtr tight(RstClipWidthRLE::create(in, 0, 2));
    std::vector<uint8_t> out(size_t(static_cast<RstRead*>(tight.get())->line_bytes()));
    // The read must stop with an error and not write past the buffer, which is sized by the clip's
    // own line_bytes().
    EXPECT_EQ(static_cast<RstRead*>(tight.get())->read(out.data()), 0);
    EXPECT_EQ(status.last(), Report(-3, "RstClipWidthRLE::read()"));
    // A line without its end pair ends at the bytes delivered.
    RstHeader h(24, 1, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
    std::vector<uint8_t> cut = kv::test::runs_line({{4, 6}, {10, 12}});
    // Two runs and the end pair take 24 bytes; keeping 16 drops the end pair alone, so the walk
    // has only the delivered length to stop at.
    cut.resize(16);
    EXPECT_EQ(dumps(RstClipWidthRLE::create(kv::test::ScriptedLines::create(h, {cut}, log), 5, 10)),
              (std::vector<std::string>{"{0,1},{5,7}"}));
}

// Builds a line of 12-byte records, each a value with its first and last column, closed by a
// record whose columns are -1. An empty list gives the closing record alone, and the copy is left
// out for it because data() may then be null.
std::vector<uint8_t> value_line(const std::vector<RstRunN>& runs) {
    std::vector<uint8_t> bytes((runs.size() + 1) * 12);
    if (!runs.empty()) {
        std::memcpy(bytes.data(), runs.data(), runs.size() * 12);
    }
    RstRunN end{0, -1, -1};
    std::memcpy(bytes.data() + runs.size() * 12, &end, 12);
    return bytes;
}

TEST(RstClipRLE, ValueRunsKeepTheirValues) {
    for (int bits : {8, 16, 32}) {
        RstHeader h(20, 3, bits, 1, rst_color_type_none(), RST_ENCODE_RLE_NBIT);
        auto log = std::make_shared<kv::test::SourceLog>();
        // The value fills the whole sample width, so a clip that cut values to fewer bits would be
        // caught at 16 and 32 bits.
        uint32_t big = bits == 8 ? 0xAB : bits == 16 ? 0xABCD : 0xABCDEF12u;
        RstRoot* in = kv::test::ScriptedLines::create(
            h,
            {value_line({{1, 0, 0}}), value_line({{big, 0, 4}, {3, 6, 8}, {9, 9, 19}}),
             value_line({{5, 2, 2}})},
            log);
        RstNodePtr clip(RstClip::create(in, 3, 1, 8, 5));
        ASSERT_TRUE(clip) << bits;
        EXPECT_EQ(RstHeader(*clip.get()).width, 8);
        EXPECT_EQ(RstHeader(*clip.get()).height, 2);
        auto lines = kv::test::drain_lines(clip.get());
        ASSERT_EQ(lines.size(), 2u);
        // Columns 3 to 10 of input row 1 are kept: {0,4} becomes {0,1}, {6,8} becomes {3,5} and
        // {9,19} is cut to {9,10} and becomes {6,7}. Row 2 has its run at column 2, left of the
        // clip, so only the closing record remains.
        EXPECT_EQ(lines[0], value_line({{big, 0, 1}, {3, 3, 5}, {9, 6, 7}})) << bits;
        EXPECT_EQ(lines[1], value_line({})) << bits;
    }
}

} // namespace
