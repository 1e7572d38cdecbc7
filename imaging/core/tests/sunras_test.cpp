/*
 * Runs RstByteDecode over small gray images whose coded bytes a ChunkReader hands out in pieces.
 * The tests pull lines through RstRead and look at the pixels, the returned byte counts and the
 * reports the fixture collects. Cut-off code, a throwing observer, reset, an empty image and
 * refused inputs are covered too.
 */
#include "imaging/core/byte_decode.h"

#include "tests/support/imaging/packbits_support.h"

namespace {

using namespace codec_test;

class SunRas : public QuietReports {};

RstHeader gray(int width, int height, int form = 9) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray(), form);
}

TEST_F(SunRas, EscapesAndRuns) {
    // 0x80 n v stands for n + 1 bytes of v. In the pads case a row of 3 pixels takes 4 coded
    // bytes: 0x80 3 0x41 fills one row and its pad, while the pad after x y z is the first of
    // three 0x55, which leaves two for the next line.
    struct Case {
        const char* what;
        int width;
        Bytes code;
        std::vector<Bytes> lines;
    } cases[] = {
        {"0x80 0 is one 0x80", 2, {0x80, 0x00, 0x41}, {{0x80, 0x41}}},
        {"0x80 2 v is three v", 4, {0x80, 0x02, 0x41, 0x42}, {{0x41, 0x41, 0x41, 0x42}}},
        {"run across lines", 2, {0x80, 0x04, 0x07, 0x09}, {{7, 7}, {7, 7}, {7, 9}}},
        // Odd lines: the pad comes from a pending run, a plain byte, an
        // escaped 0x80, or the first byte of a new run.
        {"pads",
         3,
         {0x80, 0x03, 0x41, 'a', 'b', 'c', 'p', 'x', 'y',  'z',
          0x80, 0x02, 0x55, 'q', 'P', 'r', 's', 't', 0x80, 0x00},
         {{0x41, 0x41, 0x41},
          {'a', 'b', 'c'},
          {'x', 'y', 'z'},
          {0x55, 0x55, 'q'},
          {'r', 's', 't'}}},
    };
    for (const Case& c : cases) {
        // Chunks of 1 and 2 bytes split escapes between reads of the input, so the decoder has to
        // carry its state across them.
        for (int chunk : {1, 2, 8192}) {
            RstNodePtr node(RstByteDecode::create(
                ChunkReader::create(gray(c.width, int(c.lines.size())), c.code, chunk)));
            ASSERT_TRUE(node);
            EXPECT_EQ(read_all(node.as<RstRead>()), c.lines) << c.what << ", chunks of " << chunk;
        }
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SunRas, CodeEndingInsideALineIsAFailureAndTheRestIsZero) {
    RstNodePtr node(RstByteDecode::create(ChunkReader::create(gray(4, 2), {1, 2, 3, 4, 5, 6})));
    auto* r = node.as<RstRead>();
    Bytes line(4, 0xEE);
    EXPECT_EQ(r->read(line.data()), 4);
    // Only 5 and 6 arrive before the code runs out, so the count is 2 and not the line size.
    EXPECT_EQ(r->read(line.data()), 2);
    EXPECT_EQ(line, (Bytes{5, 6, 0, 0}));
    EXPECT_EQ(reports(), (std::vector<Report>{{-3, "RstByteDecode::read()"}}));
    EXPECT_EQ(r->read(line.data()), 0);
}

TEST_F(SunRas, CodeEndingAtThePadStillDeliversTheLine) {
    RstNodePtr node(RstByteDecode::create(ChunkReader::create(gray(3, 1), {1, 2, 3})));
    uint8_t line[3];
    // All three pixels are there and only the pad byte is missing, so the count is full although
    // -3 is reported.
    EXPECT_EQ(node.as<RstRead>()->read(line), 3);
    EXPECT_EQ(reports(), (std::vector<Report>{{-3, "RstByteDecode::read()"}}));
}

TEST_F(SunRas, ThrowingObserverStopsTheRead) {
    delete rst_status_context()->replace_observer(new RstObserver);
    RstNodePtr node(RstByteDecode::create(ChunkReader::create(gray(4, 1), {1})));
    uint8_t line[4];
    EXPECT_THROW(node.as<RstRead>()->read(line), RstStatus);
}

TEST_F(SunRas, ResetHeightZeroAndRefusals) {
    auto* input = ChunkReader::create(gray(2, 2), {0x80, 0x03, 9}, 2);
    RstNodePtr node(RstByteDecode::create(input));
    auto* r = node.as<RstRead>();
    EXPECT_EQ(read_all(r), (std::vector<Bytes>{{9, 9}, {9, 9}}));
    r->reset();
    EXPECT_EQ(read_all(r), (std::vector<Bytes>{{9, 9}, {9, 9}}));
    RstHeader h(*r);
    EXPECT_EQ(h.encoding_form, 0);

    RstNodePtr empty(RstByteDecode::create(ChunkReader::create(gray(2, 0), {1, 2})));
    uint8_t line[2];
    EXPECT_EQ(empty.as<RstRead>()->read(line), 0);

    EXPECT_EQ(RstByteDecode::create(nullptr), nullptr);
    auto* packbits = ChunkReader::create(gray(2, 1, 10), {0});
    EXPECT_EQ(RstByteDecode::create(packbits), nullptr);
    // A refused create leaves the input with the caller, who still has to end it.
    packbits->end();
    EXPECT_EQ(reports(), (std::vector<Report>{{-2, "RstByteDecode::create()"},
                                              {-3, "RstByteDecode::create()"}}));
}

} // namespace
