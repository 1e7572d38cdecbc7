/*
 * Tests the conversion between bilevel lines and lists of runs, where a run is a pair of first and
 * last column and an end pair closes the list. LineReader feeds prepared lines to RstEncodeRLE or
 * RstDecodeRLE, and scan() drives the bit scanner directly. Fixed cases cover edges, pad bits and
 * malformed lists. A large random test sends lines through encoder and decoder in a row and checks
 * the scanner against a simple column walk.
 */
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"

#include <gtest/gtest.h>

#include "tests/support/imaging/quiet_reports.h"

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Runs = std::vector<std::pair<int, int>>;

class RleConvert : public codec_test::QuietReports {};

// Delivers prepared lines under a given header; line_bytes is the longest.
class LineReader : public RstRead {
public:
    LineReader(RstHeader h, std::vector<Bytes> lines)
        : h_(std::move(h)), lines_(std::move(lines)) {}
    void header(RstHeader& h) const override { h = h_; }
    // The caller's buffer must hold line_bytes() bytes, as the whole prepared line is copied. An
    // empty line returns 0, which a consumer takes for the end.
    int read(uint8_t* line) override {
        if (next_ >= lines_.size()) {
            return 0;
        }
        const Bytes& l = lines_[next_++];
        std::memcpy(line, l.data(), l.size());
        return int(l.size());
    }
    void reset() override { next_ = 0; }
    int line_bytes() const override {
        // Starts at 1 so that the size is never zero, even with no lines or only empty ones.
        size_t n = 1;
        for (const Bytes& l : lines_) {
            n = std::max(n, l.size());
        }
        return int(n);
    }
    static LineReader* create(RstHeader h, std::vector<Bytes> lines) {
        RstNodePtr holder(new LineReader(std::move(h), std::move(lines)));
        return rst_create_end<LineReader>(holder);
    }

private:
    RstHeader h_;
    std::vector<Bytes> lines_;
    size_t next_ = 0;
};

RstHeader bilevel(int width, int height, int form) {
    return RstHeader(width, height, 1, 1, rst_color_type_gray_reverse(), form);
}

// Lays out a line as the decoder reads it: eight bytes per run and eight for the end pair, so one
// run takes 16 bytes.
Bytes run_bytes(const Runs& runs) {
    Bytes b((runs.size() + 1) * 8);
    std::vector<RstRun> r;
    for (auto [f, l] : runs) {
        r.push_back({f, l});
    }
    r.push_back({RST_RUN_END, RST_RUN_END});
    std::memcpy(b.data(), r.data(), b.size());
    return b;
}

// Runs the scanner on its own and checks two promises on the way: the input line is unchanged
// afterwards, and the list closes with an end pair. The output is sized from max_run_bytes(), the
// scanner's own upper limit.
Runs scan(int width, Bytes line, int* bytes = nullptr) {
    RstBitsToRuns scanner(width);
    std::vector<RstRun> out(size_t(scanner.max_run_bytes() / 8));
    Bytes before = line;
    int n = scanner.scan(line.data(), out.data());
    EXPECT_EQ(line, before) << "the masked last byte is restored";
    if (bytes) {
        *bytes = n;
    }
    Runs runs;
    // n counts bytes and includes the end pair. For n = 24 there are two runs, and out[2] is the
    // end.
    for (int i = 0; i < n / 8 - 1; ++i) {
        runs.emplace_back(out[i].first, out[i].last);
    }
    EXPECT_TRUE(rst_run_is_end(out[n / 8 - 1]));
    return runs;
}

// Column by column, the plain way.
Runs reference_runs(int width, const Bytes& line) {
    Runs runs;
    int start = -1;
    // Goes one column past the width, where the bit counts as zero, so a run touching the last
    // column is closed too. Ten set columns become {0, 9} at x = 10.
    for (int x = 0; x <= width; ++x) {
        bool one = x < width && (line[x / 8] & (0x80 >> (x % 8)));
        if (one && start < 0) {
            start = x;
        } else if (!one && start >= 0) {
            runs.emplace_back(start, x - 1);
            start = -1;
        }
    }
    return runs;
}

// Bit 0x80 is the leftmost column of a byte, so at width 10 the bytes 0xC0 0x40 set columns 0, 1
// and 9. In the width 72 case the first bit of 0xAA joins the 64 columns before it, giving {0,
// 64}.
TEST_F(RleConvert, ScanCases) {
    struct Case {
        int width;
        Bytes line;
        Runs runs;
    } cases[] = {
        {10, {0xC0, 0x40}, {{0, 1}, {9, 9}}},
        {10, {0xFF, 0xFF}, {{0, 9}}}, // pad bits ignored
        {64, Bytes(8, 0xFF), {{0, 63}}},
        {64, Bytes(8, 0x00), {}},
        {33, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}, {{0, 32}}},  // ends on the last column
        {40, {0x00, 0x00, 0x00, 0x01, 0xFF}, {{31, 39}}}, // run across a group boundary
        {72,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA},
         {{0, 64}, {66, 66}, {68, 68}, {70, 70}}},
        {0, {}, {}},
        {1, {0xFF}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        int bytes = 0;
        EXPECT_EQ(scan(c.width, c.line, &bytes), c.runs) << "width " << c.width;
        // The byte count includes the end pair, so a line without runs still takes 8 bytes.
        EXPECT_EQ(bytes, int(c.runs.size() * 8 + 8));
    }
}

// Both ends of a run are included: {3, 12} sets columns 3 to 7 in the first byte, 0x1F, and 8 to
// 12 in the second, 0xF8.
TEST_F(RleConvert, DecodeCases) {
    struct Case {
        Runs runs;
        Bytes line;
    } cases[] = {
        {{{3, 12}}, {0x1F, 0xF8}}, {{{2, 4}}, {0x38, 0x00}},
        {{{0, 15}}, {0xFF, 0xFF}}, {{{0, 0}, {7, 8}, {15, 15}}, {0x81, 0x81}},
        {{}, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        auto* reader = LineReader::create(bilevel(16, 1, 15), {run_bytes(c.runs)});
        RstNodePtr node(RstDecodeRLE::create(reader));
        ASSERT_TRUE(node);
        auto* dec = node.as<RstDecodeRLE>();
        EXPECT_EQ(dec->line_bytes(), 2);
        // Filled with a pattern first, so the decoder has to clear the columns outside the runs
        // and not just set those inside.
        Bytes line(2, 0xAA);
        EXPECT_EQ(dec->read(line.data()), 2);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(dec->read(line.data()), 0) << "an empty run line ends the decoder";
    }
}

TEST_F(RleConvert, MalformedRunsStayInsideTheLine) {
    // Width 13: two bytes, three pad bits. Runs before 0, past the width,
    // reversed, huge, and a list without its end pair.
    std::vector<Bytes> lines = {
        run_bytes({{-5, 1}, {11, 1000}}),
        run_bytes({{INT32_MIN, INT32_MAX}}),
        run_bytes({{9, 3}, {20, 30}, {-9, -2}}),
        run_bytes({{12, 12}, {2, 2}}),
    };
    // Four pairs fill all 32 bytes, which is also the longest line here, so no end pair follows
    // and the decoder has to stop at the length the read returned.
    Bytes no_end(8 * 4);
    std::vector<RstRun> r = {{0, 0}, {4, 4}, {8, 8}, {12, 200}};
    std::memcpy(no_end.data(), r.data(), no_end.size());
    lines.push_back(no_end);
    auto* reader = LineReader::create(bilevel(13, 5, 15), lines);
    RstNodePtr node(RstDecodeRLE::create(reader));
    ASSERT_TRUE(node);
    auto* dec = node.as<RstDecodeRLE>();
    // Runs are clipped to columns 0 to 12: {-5, 1} becomes 0 to 1, or 0xC0, and {11, 1000} becomes
    // 11 to 12, or 0x18. Reversed runs and runs wholly outside set nothing. The runs need not be
    // in order: 12 before 2 still gives 0x20 0x08.
    std::vector<Bytes> expect = {
        {0xC0, 0x18}, {0xFF, 0xF8}, {0x00, 0x00}, {0x20, 0x08}, {0x88, 0x88}};
    for (const Bytes& e : expect) {
        auto* line = new uint8_t[2]; // exact size: ASan sees any stray write
        ASSERT_EQ(dec->read(line), 2);
        EXPECT_EQ(Bytes(line, line + 2), e);
        delete[] line;
    }
}

TEST_F(RleConvert, RandomLinesRoundTripThroughBothNodesWithPadBitsCleared) {
    std::mt19937 rng(12345);
    // Widths sit just below, on and above multiples of 8, 32, 64 and 128, where a scanner that
    // works in groups of bits changes its path.
    const int widths[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 257, 1000, 2550};
    int total = 0;
    for (int width : widths) {
        // The added line makes up for the rounding: 17 widths of 5882 lines would give 99994,
        // while 5883 give 100011, enough for the total checked at the end.
        const int lines = 100000 / int(std::size(widths)) + 1;
        int bytes = (width + 7) / 8;
        std::vector<Bytes> input;
        for (int i = 0; i < lines; ++i) {
            Bytes line(static_cast<size_t>(bytes));
            int mode = i % 4; // sparse, dense, random bits, long runs
            for (auto& b : line) {
                uint32_t v = rng();
                // Combining three random bytes with AND leaves about one bit in eight set, and
                // with OR about seven in eight. The last mode mixes whole 0x00 and 0xFF bytes with
                // random ones to get long runs.
                b = mode == 0   ? uint8_t(v & (v >> 8) & (v >> 16))
                    : mode == 1 ? uint8_t(v | (v >> 8) | (v >> 16))
                    : mode == 2 ? uint8_t(v)
                                : ((v & 3) == 0   ? 0x00
                                   : (v & 3) == 1 ? 0xFF
                                                  : uint8_t(v >> 8));
            }
            input.push_back(line);
        }
        auto* reader = LineReader::create(bilevel(width, lines, 0), input);
        RstRoot* enc = RstEncodeRLE::create(reader);
        ASSERT_NE(enc, nullptr);
        RstHeader eh(*enc);
        EXPECT_EQ(eh.encoding_form, 15);
        // The worst line alternates set and clear columns, which gives (width + 1) / 2 runs, plus
        // the end pair. Width 7 needs four runs and so 40 bytes.
        EXPECT_EQ(static_cast<RstRead*>(enc)->line_bytes(), ((width + 1) / 2) * 8 + 8);
        // The decoder reads straight from the encoder, and its node pointer is the only one left
        // to release the chain.
        RstNodePtr dec(RstDecodeRLE::create(enc));
        ASSERT_TRUE(dec);
        RstHeader dh(*dec.get());
        EXPECT_EQ(dh.encoding_form, 0);
        auto* d = dec.as<RstDecodeRLE>();
        // Keeps the columns that belong to the line in its last byte: width 9 leaves one, so the
        // mask is 0x80, and a multiple of 8 keeps all. The random input has bits set beyond the
        // width, which do not come back.
        uint8_t pad = width % 8 ? uint8_t(0xFF << (8 - width % 8)) : 0xFF;
        Bytes out(static_cast<size_t>(bytes));
        for (int i = 0; i < lines; ++i) {
            ASSERT_EQ(d->read(out.data()), bytes);
            Bytes want = input[size_t(i)];
            want.back() &= pad;
            ASSERT_EQ(out, want) << "width " << width << " line " << i;
            ++total;
        }
        EXPECT_EQ(d->read(out.data()), 0);
        // The scanner, a word at a time, against the plain column walk.
        for (int i = 0; i < lines; ++i) {
            ASSERT_EQ(scan(width, input[size_t(i)]), reference_runs(width, input[size_t(i)]));
        }
    }
    EXPECT_GE(total, 100000);
}

TEST_F(RleConvert, EncoderEndsOnAShortLineAndForwardsSkipAndReset) {
    auto* reader = LineReader::create(bilevel(16, 3, 0), {{0xF0, 0x0F}, {0xFF, 0x00}, {0x01}});
    RstNodePtr node(RstEncodeRLE::create(reader));
    ASSERT_TRUE(node);
    auto* enc = node.as<RstEncodeRLE>();
    // Allocated as runs and passed as bytes, so the buffer is aligned for reading the pairs back.
    std::vector<RstRun> runs(size_t(enc->line_bytes() / 8));
    auto* out = reinterpret_cast<uint8_t*>(runs.data());
    EXPECT_EQ(enc->skip(0), 0u);
    EXPECT_EQ(enc->skip(1), 1u);
    // Skipping one line brings up 0xFF 0x00, a single run and the end pair, hence 16 bytes. After
    // the reset, 0xF0 0x0F has two runs and gives 24.
    EXPECT_EQ(enc->read(out), 16);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].last, 7);
    // The third line has one byte where width 16 needs two, and the encoder treats it as the end.
    EXPECT_EQ(enc->read(out), 0) << "a short input line";
    enc->reset();
    EXPECT_EQ(enc->read(out), 24);
    EXPECT_EQ(runs[1].first, 12);
    EXPECT_EQ(runs[1].last, 15);
}

// The encoder takes one bit, one sample and form 0; the decoder takes the same raster in form 15.
// Each case breaks one of these, and all give the same code under the name of the class that
// refused.
TEST_F(RleConvert, CreateRefusesWhatIsNotBilevel) {
    struct Case {
        RstHeader h;
        bool encoder;
    } cases[] = {
        {RstHeader(8, 1, 8, 1, rst_color_type_gray()), true},
        {RstHeader(8, 1, 8, 1, rst_color_type_gray(), 15), false},
        {RstHeader(8, 1, 1, 3, rst_color_type_rgb()), true},
        {bilevel(8, 1, 15), true},
        {bilevel(8, 1, 0), false},
        {bilevel(8, 1, 16), false},
    };
    for (const Case& c : cases) {
        reports().clear();
        auto* reader = LineReader::create(c.h, {{0}});
        RstRoot* node = c.encoder ? RstEncodeRLE::create(reader) : RstDecodeRLE::create(reader);
        EXPECT_EQ(node, nullptr);
        ASSERT_EQ(reports().size(), 1u);
        EXPECT_EQ(reports()[0].first, -3);
        EXPECT_EQ(reports()[0].second,
                  c.encoder ? "RstEncodeRLE::create()" : "RstDecodeRLE::create()");
        // A refused reader stays with the caller, so each case ends its own.
        reader->end();
    }
    reports().clear();
    EXPECT_EQ(RstEncodeRLE::create(nullptr), nullptr);
    EXPECT_EQ(RstDecodeRLE::create(nullptr), nullptr);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0], (std::pair<int, std::string>{-2, "RstEncodeRLE::create()"}));
    EXPECT_EQ(reports()[1], (std::pair<int, std::string>{-2, "RstDecodeRLE::create()"}));
}

TEST_F(RleConvert, ThrowingObserverStopsCreate) {
    // replace_observer() returns the previous observer, which the test deletes. With a plain
    // RstObserver in place, a failure throws instead of being recorded.
    delete rst_status_context()->replace_observer(new RstObserver);
    auto* reader = LineReader::create(RstHeader(8, 1, 8, 1, rst_color_type_gray()), {{0}});
    EXPECT_THROW(RstEncodeRLE::create(reader), RstStatus);
    // The exception leaves create before it takes the reader, so the test still has to end it.
    reader->end();
}

} // namespace
