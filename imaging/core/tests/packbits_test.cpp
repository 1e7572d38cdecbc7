/*
 * Checks the PackBits decoder by feeding it hand-made or random code and comparing the lines it
 * returns. Code travels from a ChunkReader, which hands it out in pieces of a chosen size, through
 * RstUnPackBits to read_all() or direct read() calls. The fixture collects status reports, so a
 * test can demand silence for complete code and exact codes and texts for short or refused input.
 */
#include "imaging/core/unpackbits.h"

#include "tests/support/imaging/packbits_support.h"

#include <random>

namespace {

using namespace codec_test;

class PackBits : public QuietReports {};

RstHeader gray(int width, int height, int form = 10) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray(), form);
}

// Builds the whole chain for one input and reads it to the end. The node pointer releases the
// chain on return. If create fails, an empty list comes back, so the caller's comparison fails
// instead of a null node being read.
std::vector<Bytes> decode(int width, int height, Bytes code, int chunk = 8192) {
    RstNodePtr node(RstUnPackBits::create(ChunkReader::create(gray(width, height), code, chunk)));
    EXPECT_TRUE(node);
    if (!node) {
        return {};
    }
    return read_all(node.as<RstRead>());
}

Bytes repeat(int n, uint8_t v) {
    return Bytes(size_t(n), v);
}

// A header byte h up to 0x7F is followed by h + 1 literal bytes; from 0x81 up, the next byte is
// repeated 257 - h times; 0x80 produces nothing. So 0xFC 0x11 gives 257 - 252 = 5 copies, and with
// the literal 0x22 fills two lines of three.
TEST_F(PackBits, RunForms) {
    Bytes literal128 = {0x7F};
    Bytes expect128;
    for (int i = 0; i < 128; ++i) {
        literal128.push_back(uint8_t(i));
        expect128.push_back(uint8_t(i));
    }
    struct Case {
        const char* what;
        int width;
        Bytes code;
        std::vector<Bytes> lines;
    } cases[] = {
        {"no-op header skipped", 2, {0x80, 0x80, 0x01, 7, 8}, {{7, 8}}},
        {"0x81 v is 128 bytes", 128, {0x81, 0x5A}, {repeat(128, 0x5A)}},
        {"0xFF v is 2 bytes", 2, {0xFF, 0x33}, {{0x33, 0x33}}},
        {"0x7F is 128 literals", 128, literal128, {expect128}},
        {"repeat run crosses a line",
         3,
         {0xFC, 0x11, 0x00, 0x22},
         {{0x11, 0x11, 0x11}, {0x11, 0x11, 0x22}}},
        {"literal run crosses a line", 3, {0x03, 1, 2, 3, 4, 0xFF, 9}, {{1, 2, 3}, {4, 9, 9}}},
        {"128-byte run over two lines", 64, {0x81, 0x01}, {repeat(64, 1), repeat(64, 1)}},
    };
    for (const Case& c : cases) {
        // Chunks of one byte part each header from its data, three cuts runs at uneven places, and
        // 8192 delivers all the code at once. The lines must not depend on it.
        for (int chunk : {1, 3, 8192}) {
            EXPECT_EQ(decode(c.width, int(c.lines.size()), c.code, chunk), c.lines)
                << c.what << ", chunks of " << chunk;
        }
    }
    EXPECT_TRUE(reports().empty());
}

// The last header, 0x05, announces six literals but only the byte 7 follows. The expected second
// line has zero in that place, so a literal run cut short adds nothing to the line.
TEST_F(PackBits, EndedCodeWarnsAndZeroFillsEveryLaterLine) {
    // Line 1 complete, line 2 ends after two bytes, line 3 has no code.
    RstNodePtr node(RstUnPackBits::create(
        ChunkReader::create(gray(4, 3), {0x03, 1, 2, 3, 4, 0x01, 5, 6, 0x05, 7}, 4)));
    auto* r = node.as<RstRead>();
    Bytes line(4, 0xEE);
    EXPECT_EQ(r->read(line.data()), 4);
    EXPECT_EQ(line, (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(r->read(line.data()), 4);
    EXPECT_EQ(line, (Bytes{5, 6, 0, 0})) << "the rest of the line is zero-filled";
    // Refilled so that the zeros checked next must come from this read and not from the line
    // before.
    std::fill(line.begin(), line.end(), 0xEE);
    EXPECT_EQ(r->read(line.data()), 4);
    EXPECT_EQ(line, (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(r->read(line.data()), 0) << "the height is reached";
    // One warning for each of the two short lines; the read past the height adds none.
    EXPECT_EQ(reports(),
              (std::vector<Report>{{4, "RstUnPackBits::read()"}, {4, "RstUnPackBits::read()"}}));
}

TEST_F(PackBits, ResetDeliversTheSameLinesAgain) {
    Bytes code = {0xFD, 0x10, 0x02, 0x20, 0x21, 0x22, 0xFE, 0x30};
    auto* input = ChunkReader::create(gray(5, 2), code, 3);
    RstNodePtr node(RstUnPackBits::create(input));
    auto* r = node.as<RstRead>();
    std::vector<Bytes> first = read_all(r);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1], (Bytes{0x21, 0x22, 0x30, 0x30, 0x30}));
    r->reset();
    // The decoder must rewind its input as well as its own state, or the second pass would find no
    // code.
    EXPECT_EQ(input->resets, 1);
    EXPECT_EQ(read_all(r), first);
}

TEST_F(PackBits, HeightZeroAndHeader) {
    // The code holds a literal, yet a height of zero means no line is delivered. The header must
    // also show form 0, since what comes out is no longer packed.
    RstNodePtr node(RstUnPackBits::create(ChunkReader::create(gray(4, 0), {0x00, 1})));
    auto* r = node.as<RstRead>();
    RstHeader h(*r);
    EXPECT_EQ(h.encoding_form, 0);
    EXPECT_EQ(r->line_bytes(), 4);
    uint8_t line[4];
    EXPECT_EQ(r->read(line), 0);
}

TEST_F(PackBits, CreateRefusals) {
    EXPECT_EQ(RstUnPackBits::create(nullptr), nullptr);
    auto* raw = ChunkReader::create(gray(4, 1, 0), {0});
    EXPECT_EQ(RstUnPackBits::create(raw), nullptr);
    // A refused input still belongs to the caller, which has to end it.
    raw->end();
    EXPECT_EQ(reports(), (std::vector<Report>{{-2, "RstUnPackBits::create()"},
                                              {-3, "RstUnPackBits::create()"}}));
}

// Random code against a byte-at-a-time model of the format, cut into lines
// and chunks of awkward sizes.
TEST_F(PackBits, RandomCodeMatchesAPlainDecoder) {
    // The fixed seed makes each run of the test use the same rounds, so a failing round number can
    // be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Bytes code;
        Bytes plain;
        int runs = 1 + int(rng() % 40);
        for (int i = 0; i < runs; ++i) {
            int kind = int(rng() % 3);
            if (kind == 0) {
                int n = 1 + int(rng() % 128);
                code.push_back(uint8_t(n - 1));
                for (int j = 0; j < n; ++j) {
                    uint8_t b = uint8_t(rng());
                    code.push_back(b);
                    plain.push_back(b);
                }
            } else if (kind == 1) {
                int n = 2 + int(rng() % 127);
                uint8_t v = uint8_t(rng());
                // Inverse of the repeat rule: n = 2 gives -1, stored as 0xFF, and n = 128 gives
                // -127, stored as 0x81. n stays within 2 to 128, so 0x80 never arises here.
                code.push_back(uint8_t(1 - n));
                code.push_back(v);
                plain.insert(plain.end(), size_t(n), v);
            } else {
                code.push_back(0x80);
            }
        }
        int width = 1 + int(rng() % 50);
        // Rounds down, so bytes beyond the last full line are left unread: 107 bytes at width 50
        // give two lines and leave 7. Rounds with less than one line are skipped.
        int height = int(plain.size()) / width;
        if (height == 0) {
            continue;
        }
        int chunk = 1 + int(rng() % 20);
        std::vector<Bytes> lines = decode(width, height, code, chunk);
        ASSERT_EQ(int(lines.size()), height);
        for (int y = 0; y < height; ++y) {
            ASSERT_EQ(lines[size_t(y)],
                      Bytes(plain.begin() + y * width, plain.begin() + (y + 1) * width))
                << "round " << round << " line " << y;
        }
    }
    EXPECT_TRUE(reports().empty());
}

} // namespace
