/*
 * Checks how SANE frames become page bytes, without a scanner: a scripted Backend stands behind
 * the read callback given to SaneReadFrameBytes. Its bytes count up from zero, so a test can work
 * out what belongs at each place of the output and notice loss, repetition or padding left in.
 * Other tests cover the decision to reserve a frame's memory before its data, and the joining of
 * separate red, green and blue frames into RGB. Reading uses up a Backend's script, so each case
 * builds a new one from its own steps.
 */
#include "platform/twain/sane_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using kv::twain::SaneFrameFormat;
using kv::twain::SaneFrameParams;
using kv::twain::SaneReadStatus;

// A backend's reads, scripted: each step hands out up to `size` bytes of the
// frame's data, or ends the frame, or fails.
struct Step {
    // EmptyForever reports Data with zero bytes and stays the current step, so a reader that
    // merely waits for more would never finish.
    enum Kind { Data, End, Fail, EmptyForever } kind;
    // What is still to be handed out, not the original size: Read counts it down.
    size_t size = 0;
};

// Holds its own copy of the steps because Read changes them; the case tables can therefore stay
// const.
struct Backend {
    std::vector<Step> steps;
    size_t next = 0;
    // The next byte to send, carried on across steps and reads. It wraps from 255 to 0, which is
    // why the tests cast their expected positions to uint8_t.
    uint8_t value = 0;
    size_t biggestWant = 0;

    // Follows the callback's contract: the status says what happened and *got how many bytes came.
    // *got is cleared first, so the End, Failed and empty paths all report zero.
    SaneReadStatus Read(uint8_t* buf, size_t want, size_t* got) {
        biggestWant = std::max(biggestWant, want);
        *got = 0;
        // A script that has run out counts as the end of the frame, so a case may leave its
        // closing End step out.
        if (next >= steps.size())
            return SaneReadStatus::End;
        // A reference, so that the bytes taken from a step stay taken at the next call.
        Step& s = steps[next];
        switch (s.kind) {
        case Step::End:
            return SaneReadStatus::End;
        case Step::Fail:
            return SaneReadStatus::Failed;
        case Step::EmptyForever:
            return SaneReadStatus::Data;
        case Step::Data: {
            // A step may be larger than the caller's buffer. 48 bytes read with a want of 20 come
            // as 20, 20 and 8.
            size_t n = std::min(want, s.size);
            for (size_t i = 0; i < n; ++i)
                buf[i] = value++;
            *got = n;
            s.size -= n;
            // The script moves on when the step is used up, so one step can serve several reads
            // but one read never joins two steps.
            if (s.size == 0)
                ++next;
            return SaneReadStatus::Data;
        }
        }
        // Each kind returns inside the switch; this line gives the function a result for a value
        // outside the enum.
        return SaneReadStatus::Failed;
    }
};

// Sizes are long long so that the tables can state frames such as 3LL << 30 bytes per line without
// overflow. A lines value of -1 stands for a length the backend does not know.
SaneFrameParams Params(SaneFrameFormat f, int depth, long long ppl, long long bpl, long long lines,
                       bool last = true) {
    SaneFrameParams p;
    p.format = f;
    p.depth = depth;
    p.pixelsPerLine = ppl;
    p.bytesPerLine = bpl;
    p.lines = lines;
    p.lastFrame = last;
    return p;
}

// Passes no hook and captures the backend by reference, so the script's progress stays in the
// caller's object.
bool ReadWith(const SaneFrameParams& p, Backend& b, std::vector<uint8_t>* out) {
    return kv::twain::SaneReadFrameBytes(
        p, [&b](uint8_t* buf, size_t want, size_t* got) { return b.Read(buf, want, got); }, nullptr,
        out);
}

// Separate from fake_sane::HostileCase: this one holds parsed parameters and read steps, not
// script text.
struct HostileCase {
    const char* name;
    SaneFrameParams params;
    std::vector<Step> steps;
};

// Every case is one a backend could send; each must fail, buffer nothing and
// allocate no more than the bytes that arrived.
TEST(SaneFrame, HostileFramesFailCleanly) {
    // In the short-line rows the data matches the stated size, 12 x 4 = 48 for the first, so the
    // line length alone is wrong: 100 pixels need 13 bytes there, and 100, 300 and 200 in the next
    // three. The 550-byte rows stop half way through the sixth line of 100.
    const HostileCase cases[] = {
        {"1-bit line shorter than width",
         Params(SaneFrameFormat::Gray, 1, 100, 12, 4),
         {{Step::Data, 48}}},
        {"8-bit line shorter than width",
         Params(SaneFrameFormat::Gray, 8, 100, 99, 4),
         {{Step::Data, 396}}},
        {"24-bit line shorter than width",
         Params(SaneFrameFormat::Rgb, 8, 100, 100, 4),
         {{Step::Data, 400}}},
        {"16-bit line shorter than width",
         Params(SaneFrameFormat::Gray, 16, 100, 100, 4),
         {{Step::Data, 400}}},
        {"width 2^30 with one byte",
         Params(SaneFrameFormat::Gray, 8, 1LL << 30, 1LL << 30, 1),
         {{Step::Data, 1}}},
        {"width 2^30 RGB past the cap",
         Params(SaneFrameFormat::Rgb, 8, 1LL << 30, 3LL << 30, -1),
         {{Step::Data, 1}}},
        {"stated frame past the cap",
         Params(SaneFrameFormat::Gray, 8, 65536, 65536, 1LL << 20),
         {{Step::Data, 1}}},
        {"frame ends early",
         Params(SaneFrameFormat::Gray, 8, 100, 100, 10),
         {{Step::Data, 550}, {Step::End}}},
        {"unknown length ends inside a line",
         Params(SaneFrameFormat::Gray, 8, 100, 100, -1),
         {{Step::Data, 550}, {Step::End}}},
        {"frame passes its stated length",
         Params(SaneFrameFormat::Gray, 8, 100, 100, 2),
         {{Step::Data, 300}, {Step::End}}},
        {"no data at all", Params(SaneFrameFormat::Gray, 8, 100, 100, -1), {{Step::End}}},
        {"reads return nothing for ever",
         Params(SaneFrameFormat::Gray, 8, 100, 100, 10),
         {{Step::Data, 200}, {Step::EmptyForever}}},
        {"IO error mid-page",
         Params(SaneFrameFormat::Rgb, 8, 100, 300, 10),
         {{Step::Data, 1500}, {Step::Fail}}},
        {"depth 4", Params(SaneFrameFormat::Gray, 4, 100, 50, 2), {{Step::Data, 100}}},
        {"negative width", Params(SaneFrameFormat::Gray, 8, -5, 100, 2), {{Step::Data, 200}}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Backend b{c.steps};
        std::vector<uint8_t> out;
        EXPECT_FALSE(ReadWith(c.params, b, &out));
        EXPECT_TRUE(out.empty());
        // clear() keeps a vector's capacity, so this still sees a buffer that was reserved and
        // then emptied. The 65536 bytes allowed are far below the 2^30 and more that some rows
        // state.
        EXPECT_LE(out.capacity(), 1u << 16);
    }
}

// A frame is given its whole block before its data comes when it is small,
// or when it is no larger than the page asked for (with room for a
// backend's rounding); a stated size beyond that is never taken on trust.
TEST(SaneFrame, BlockBeforeTheDataOnlyForThePageAskedFor) {
    // 215.9 mm is 8.5 inches and 279.4 mm is 11, which makes 5100 x 6600 pixels at 600 dpi and
    // 2550 x 3300 at 300.
    const kv::twain::SaneScanRequest letter600{215.9, 279.4, 600, 600};
    const kv::twain::SaneScanRequest letter300{215.9, 279.4, 300, 300};
    // Asks for more than any frame below states, so in its row the cap alone can bring the
    // refusal.
    const kv::twain::SaneScanRequest huge{1e9, 1e9, 1e9, 1e9};
    struct Case {
        const char* what;
        SaneFrameParams params;
        kv::twain::SaneScanRequest asked;
        bool block;
    };
    // No single byte limit could satisfy this table: the gray frame of twice the width is 10200 x
    // 6600 = 67,320,000 bytes and is refused, while the RGB page as asked is 15300 x 6600 =
    // 100,980,000 and is allowed.
    const Case cases[] = {
        {"Letter at 600 dpi, as asked", Params(SaneFrameFormat::Rgb, 8, 5100, 15300, 6600),
         letter600, true},
        {"the same with padded lines", Params(SaneFrameFormat::Rgb, 8, 5100, 15304, 6600),
         letter600, true},
        {"a backend's rounding up", Params(SaneFrameFormat::Rgb, 8, 5120, 15360, 6656), letter600,
         true},
        {"the same, nothing asked", Params(SaneFrameFormat::Rgb, 8, 5100, 15300, 6600), {}, false},
        {"small, nothing asked", Params(SaneFrameFormat::Rgb, 8, 1000, 3000, 1000), {}, true},
        {"twice the width asked", Params(SaneFrameFormat::Gray, 8, 10200, 10200, 6600), letter600,
         false},
        {"twice the lines asked", Params(SaneFrameFormat::Rgb, 8, 5100, 15300, 13200), letter600,
         false},
        {"600 dpi where 300 was asked", Params(SaneFrameFormat::Rgb, 8, 5100, 15300, 6600),
         letter300, false},
        {"length unknown", Params(SaneFrameFormat::Rgb, 8, 5100, 15300, -1), letter600, false},
        {"past the cap, whatever was asked",
         Params(SaneFrameFormat::Gray, 8, 1LL << 20, 1LL << 20, 1LL << 11), huge, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kv::twain::SaneFrameMayPreallocate(c.params, c.asked), c.block);
    }
}

TEST(SaneFrame, WholeFramesReadInAnyReadSizes) {
    struct Case {
        const char* name;
        SaneFrameParams params;
        std::vector<Step> steps;
        size_t size;
    } cases[] = {
        {"1-bit", Params(SaneFrameFormat::Gray, 1, 100, 13, 4), {{Step::Data, 52}}, 52},
        {"8-bit, reads of one byte",
         Params(SaneFrameFormat::Gray, 8, 10, 10, 3),
         {{Step::Data, 1}, {Step::Data, 1}, {Step::Data, 28}},
         30},
        {"24-bit with empty reads between",
         Params(SaneFrameFormat::Rgb, 8, 10, 30, 2),
         {{Step::Data, 7}, {Step::Data, 0}, {Step::Data, 53}},
         60},
        {"16-bit", Params(SaneFrameFormat::Gray, 16, 10, 20, 2), {{Step::Data, 40}}, 40},
        {"unknown length",
         Params(SaneFrameFormat::Gray, 8, 100, 100, -1),
         {{Step::Data, 70000}, {Step::End}},
         70000},
    };
    // Not const, because the loop rewrites the steps of its case before copying them into the
    // backend.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A step of zero bytes is one empty read.
        for (Step& s : c.steps)
            if (s.kind == Step::Data && s.size == 0)
                s.kind = Step::EmptyForever;
        // Only one empty read is scripted: the next step follows it.
        Backend b{c.steps};
        std::vector<uint8_t> out;
        // Steps over an EmptyForever entry after one empty read, where Backend::Read would stay on
        // it. The bounds check comes first because the reader may call again once the script has
        // run out.
        auto read = [&b](uint8_t* buf, size_t want, size_t* got) {
            if (b.next < b.steps.size() && b.steps[b.next].kind == Step::EmptyForever) {
                ++b.next;
                *got = 0;
                return SaneReadStatus::Data;
            }
            return b.Read(buf, want, got);
        };
        ASSERT_TRUE(kv::twain::SaneReadFrameBytes(c.params, read, nullptr, &out));
        ASSERT_EQ(out.size(), c.size);
        // Position i holds i modulo 256, so byte 256 of the 70000-byte row is 0 again. A byte lost
        // between two reads would shift all that follow it.
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], static_cast<uint8_t>(i));
    }
}

// Lines padded past their pixels, as SANE allows (a backend that rounds its
// lines up, the test backend's ppl-loss): the pixels of every line arrive in
// order and the padding is dropped, whatever the sizes of the reads; the
// frame's length and its end on a line count the padded bytes.
TEST(SaneFrame, PaddedLinesKeepTheirPixelsOnly) {
    struct Case {
        const char* name;
        SaneFrameParams params;
        std::vector<size_t> reads; // sizes of the backend's reads
        // The 197-byte row has all 95 pixels of its second line and 2 of the 5 padding bytes, and
        // must still fail. The 300-byte row ends cleanly on a line but has 3 of its 4.
        bool good;
    } cases[] = {
        {"1-bit, a byte of padding", Params(SaneFrameFormat::Gray, 1, 100, 14, 4), {56}, true},
        {"8-bit, a byte of padding", Params(SaneFrameFormat::Gray, 8, 100, 101, 4), {404}, true},
        {"24-bit, a byte of padding", Params(SaneFrameFormat::Rgb, 8, 100, 301, 4), {1204}, true},
        {"8-bit, five pixels lost, reads of one line and a half",
         Params(SaneFrameFormat::Gray, 8, 95, 100, 4),
         {150, 150, 100},
         true},
        {"24-bit, reads that cut lines inside the padding",
         Params(SaneFrameFormat::Rgb, 8, 10, 40, 3),
         {35, 1, 44, 40},
         true},
        {"unknown length", Params(SaneFrameFormat::Gray, 8, 7, 9, -1), {9, 9, 9}, true},
        {"ends inside the padding of its last line",
         Params(SaneFrameFormat::Gray, 8, 95, 100, -1),
         {197},
         false},
        {"ends before its stated length",
         Params(SaneFrameFormat::Gray, 8, 95, 100, 4),
         {300},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto raw = static_cast<size_t>(c.params.bytesPerLine);
        // The bytes of a line that carry pixels: 95 of 100 in the rows with lost pixels, 13 of 14
        // in the 1-bit row and 30 of 40 in the RGB row with cut reads.
        const auto pixels = static_cast<size_t>(kv::twain::SaneFrameRowBytes(c.params));
        std::vector<Step> steps;
        for (size_t n : c.reads)
            steps.push_back({Step::Data, n});
        steps.push_back({Step::End});
        Backend b{steps};
        std::vector<uint8_t> out;
        ASSERT_EQ(ReadWith(c.params, b, &out), c.good);
        if (!c.good) {
            EXPECT_TRUE(out.empty());
            continue;
        }
        // The backend numbers its bytes: line y's pixels are y x raw on.
        size_t sent = 0;
        for (size_t n : c.reads)
            sent += n;
        // Worked out from the bytes sent, not from the parameters, since a frame of unknown length
        // states none: 27 bytes at 9 a line are 3 lines.
        const size_t lines = sent / raw;
        ASSERT_EQ(out.size(), lines * pixels);
        for (size_t y = 0; y < lines; ++y)
            for (size_t x = 0; x < pixels; ++x)
                ASSERT_EQ(out[y * pixels + x], static_cast<uint8_t>(y * raw + x)) << y << "," << x;
    }
}

// The script would give all 100 bytes in one read, so the reader itself has to hold back the last
// one and call the hook before asking for it.
TEST(SaneFrame, LastByteWaitsForTheHook) {
    Backend b{{{Step::Data, 100}}};
    // Starts at 0 so that a hook that is never called fails the test too. The backend's value can
    // serve as a byte count here because 100 does not reach its wrap at 256.
    size_t readBeforeHook = 0;
    std::vector<uint8_t> out;
    auto read = [&b](uint8_t* buf, size_t want, size_t* got) { return b.Read(buf, want, got); };
    ASSERT_TRUE(kv::twain::SaneReadFrameBytes(
        Params(SaneFrameFormat::Gray, 8, 10, 10, 10), read, [&] { readBeforeHook = b.value; },
        &out));
    EXPECT_EQ(readBeforeHook, 99u);
    EXPECT_EQ(out.size(), 100u);
}

// A pass of 3 x 2 pixels, one byte each, holding base to base + 5. The parameters do not follow n,
// so another n gives a frame whose data disagrees with its stated size.
kv::twain::SaneColourFrame Colour(SaneFrameFormat f, uint8_t base, size_t n = 6) {
    kv::twain::SaneColourFrame c;
    c.params = Params(f, 8, 3, 3, 2, false);
    for (size_t i = 0; i < n; ++i)
        c.bytes.push_back(static_cast<uint8_t>(base + i));
    return c;
}

// The colours use 10 to 15, 100 to 105 and 200 to 205. These ranges do not meet, so a plane put in
// the wrong channel is seen at once.
TEST(SaneFrame, ThreePassInAnyOrderGivesRgb) {
    const std::vector<std::vector<SaneFrameFormat>> orders = {
        {SaneFrameFormat::Red, SaneFrameFormat::Green, SaneFrameFormat::Blue},
        {SaneFrameFormat::Green, SaneFrameFormat::Blue, SaneFrameFormat::Red},
        {SaneFrameFormat::Blue, SaneFrameFormat::Red, SaneFrameFormat::Green},
    };
    for (const auto& order : orders) {
        std::vector<kv::twain::SaneColourFrame> frames;
        // The base goes with the colour and not with the place in the order, so all three orders
        // must give the same bytes.
        for (SaneFrameFormat f : order)
            frames.push_back(Colour(f, f == SaneFrameFormat::Red     ? 10
                                       : f == SaneFrameFormat::Green ? 100
                                                                     : 200));
        long long lines = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(kv::twain::SaneAssembleThreePass(frames, &lines, &rgb));
        EXPECT_EQ(lines, 2);
        // 3 pixels x 2 lines x 3 channels. Pixel 4, for example, takes bytes 12 to 14 and must
        // read 14, 104, 204.
        ASSERT_EQ(rgb.size(), 18u);
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(rgb[i * 3 + 0], 10 + i);
            EXPECT_EQ(rgb[i * 3 + 1], 100 + i);
            EXPECT_EQ(rgb[i * 3 + 2], 200 + i);
        }
    }
}

TEST(SaneFrame, ThreePassRefusesFramesThatDoNotMakeAPage) {
    using F = SaneFrameFormat;
    // Each row breaks one condition: blue is missing, red stands where green should be, a gray
    // frame takes green's place, or green has 3 bytes where its parameters state 6. Two rows have
    // three sound frames, so counting them is not enough.
    struct Case {
        const char* name;
        std::vector<kv::twain::SaneColourFrame> frames;
    } cases[] = {
        {"two colours", {Colour(F::Red, 0), Colour(F::Green, 0)}},
        {"a colour twice", {Colour(F::Red, 0), Colour(F::Red, 0), Colour(F::Blue, 0)}},
        {"a gray frame among them", {Colour(F::Red, 0), Colour(F::Gray, 0), Colour(F::Blue, 0)}},
        {"frames of different lengths",
         {Colour(F::Red, 0), Colour(F::Green, 0, 3), Colour(F::Blue, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long long lines = 0;
        std::vector<uint8_t> rgb;
        EXPECT_FALSE(kv::twain::SaneAssembleThreePass(c.frames, &lines, &rgb));
        // A refusal must leave no partly joined page behind for a caller to take as an image.
        EXPECT_TRUE(rgb.empty());
    }
}

} // namespace
