// The JBIG engine's interface check, header fields and their validation,
// sticky errors, the stripe and plane order, and the encoder's byte rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/bilevel/jbig_engine.h"

namespace {

// Checks the engine at the level of its plain calls: return codes, state values, the bytes it
// emits and the order in which it asks for lines. The Engine fixture sets a zeroed record up for
// encoding, and its output callback appends each byte to `out`, which the tests then compare.
// Calls run in a fixed order: init, setters, header or begin, lines, end. An error found on the
// way stays in the engine and is returned by later calls, so several tests read the same code more
// than once.
struct Engine {
    std::unique_ptr<RstJBIGEngine> e = std::make_unique<RstJBIGEngine>();
    std::vector<uint8_t> out;
    Engine(int mode = 0) {
        *e = RstJBIGEngine{};
        EXPECT_EQ(0u, rst_jbig_enc_init(e.get(), mode, 1, 4, sizeof(RstJBIGEngine)));
        // The callback receives the address of `out`, so the fixture has to stay where it was
        // built; a moved Engine would leave the callback writing to the old vector.
        EXPECT_EQ(0u, rst_jbig_enc_set_output(
                          e.get(),
                          [](RstJBIGEngine*, uint8_t b, void* u) {
                              static_cast<std::vector<uint8_t>*>(u)->push_back(b);
                          },
                          &out));
    }
    RstJBIGEngine* operator->() { return e.get(); }
    RstJBIGEngine* get() { return e.get(); }
};

TEST(JbigEngine, HeaderBytesOfAFaxPage) {
    Engine en;
    rst_jbig_set_size(en.get(), 1728, 2200);
    rst_jbig_set_stripe_lines(en.get(), 128);
    rst_jbig_set_options(en.get(), 0x08);
    ASSERT_EQ(0u, rst_jbig_enc_write_header(en.get()));
    // The sizes are big-endian 32-bit fields from byte 4 on: 1728 is 0x06C0, 2200 is 0x0898 and
    // 128 is 0x80. Byte 2 is the plane count, 1, and the options 0x08 come last.
    std::vector<uint8_t> want = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0xC0, 0x00, 0x00,
                                 0x08, 0x98, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x08};
    EXPECT_EQ(want, en.out);
    EXPECT_EQ(RST_JBIG_ENC_HEADER, en->state);
}

TEST(JbigEngine, InitChecksVersionsAndSize) {
    auto e = std::make_unique<RstJBIGEngine>();
    *e = RstJBIGEngine{};
    // A record size that is one byte short counts as an interface mismatch, and the refused init
    // leaves the zeroed state as it was.
    EXPECT_EQ(1u, rst_jbig_enc_init(e.get(), 0, 1, 4, sizeof(RstJBIGEngine) - 1));
    EXPECT_EQ(0u, e->state);
    *e = RstJBIGEngine{};
    EXPECT_EQ(1u, rst_jbig_dec_init(e.get(), 0, 2, 4, sizeof(RstJBIGEngine)));
    *e = RstJBIGEngine{};
    // Mode 3 starts out interleaved, with 128-line stripes and one plane, so a caller that sets
    // nothing still has usable values.
    EXPECT_EQ(0u, rst_jbig_dec_init(e.get(), 3, 1, 4, sizeof(RstJBIGEngine)));
    EXPECT_EQ(RST_JBIG_DEC_INIT, e->state);
    EXPECT_EQ(RST_JBIG_ILEAVE, rst_jbig_order(e.get()));
    EXPECT_EQ(128u, rst_jbig_stripe_lines(e.get()));
    EXPECT_EQ(1u, rst_jbig_planes(e.get()));
    // The default input fails every read.
    EXPECT_EQ(0u, e->get_byte(e.get(), e->user));
    EXPECT_EQ(4u, rst_jbig_error(e.get()));
}

TEST(JbigEngine, SetterAfterHeaderIsStickyError3) {
    Engine en;
    ASSERT_EQ(0u, rst_jbig_enc_write_header(en.get()));
    EXPECT_EQ(3u, rst_jbig_set_size(en.get(), 10, 10));
    // Begin and a further setter return the earlier error 3; neither clears it nor replaces it
    // with a code of its own.
    EXPECT_EQ(3u, rst_jbig_enc_begin(en.get()));
    EXPECT_EQ(3u, rst_jbig_set_options(en.get(), 0));
    EXPECT_EQ(0u, rst_jbig_width(en.get()));
    EXPECT_EQ(3u, rst_jbig_error(en.get()));
}

TEST(JbigEngine, ValidationOrderAndLimits) {
    struct Case {
        int mode;
        uint8_t d;
        uint32_t p, xd, yd, l0, mx;
        uint32_t want;
    };
    // The first row breaks two rules, D 1 and two planes in mode 0, and expects 11, so D is judged
    // before P. The other rows sit on both sides of a limit: 35 planes pass in mode 3 and 36 fail,
    // width 32768 passes and 32769 fails, MX 127 passes and 128 fails.
    const Case cases[] = {
        {0, 1, 2, 10, 10, 128, 0, 11},    {3, 0, 35, 10, 10, 128, 0, 0},
        {3, 0, 36, 10, 10, 128, 0, 12},   {0, 0, 2, 10, 10, 128, 0, 12},
        {3, 0, 0, 10, 10, 128, 0, 12},    {0, 0, 1, 32768, 10, 128, 0, 0},
        {0, 0, 1, 32769, 10, 128, 0, 13}, {0, 0, 1, 0, 10, 128, 0, 13},
        {0, 0, 1, 10, 10, 128, 127, 0},   {0, 0, 1, 10, 10, 128, 128, 16},
        {0, 0, 1, 10, 0, 128, 0, 14},     {0, 0, 1, 10, 0xFFFFFFFF, 128, 0, 0},
        {0, 0, 1, 10, 10, 0, 0, 15},
    };
    for (const Case& c : cases) {
        Engine en(c.mode);
        // D is written straight into the record, and has to be after construction because the
        // fixture zeroes the record first.
        en->d = c.d;
        rst_jbig_set_planes(en.get(), c.p);
        rst_jbig_set_size(en.get(), c.xd, c.yd);
        rst_jbig_set_stripe_lines(en.get(), c.l0);
        rst_jbig_set_mx(en.get(), c.mx);
        EXPECT_EQ(c.want, rst_jbig_enc_write_header(en.get()))
            << "mode " << c.mode << " P " << c.p << " XD " << c.xd << " YD " << c.yd;
        // A refusal must come before the first byte, leaving the output empty and the engine still
        // in its init state.
        if (c.want) {
            EXPECT_TRUE(en.out.empty());
            EXPECT_EQ(RST_JBIG_ENC_INIT, en->state);
        }
    }
}

TEST(JbigEngine, StatusMapping) {
    // Codes 2 and 6 are in none of the lists, so this test does not fix what they map to.
    for (uint32_t e : {1u, 3u, 7u, 8u, 9u})
        EXPECT_EQ(-3, rst_jbig_status(e)) << e;
    for (uint32_t e : {4u, 5u})
        EXPECT_EQ(-11, rst_jbig_status(e)) << e;
    for (uint32_t e = 10; e <= 19; ++e)
        EXPECT_EQ(-2, rst_jbig_status(e)) << e;
    EXPECT_EQ(0, rst_jbig_status(0));
}

TEST(JbigEngine, StripeAndPlaneOrder) {
    for (uint8_t order : {uint8_t(RST_JBIG_SMID), uint8_t(0)}) {
        Engine en(3);
        rst_jbig_set_planes(en.get(), 3);
        // Five lines in stripes of two give stripes of 2, 2 and 1 lines, so the short last stripe
        // is covered too. Nine pixels need two bytes a line.
        rst_jbig_set_size(en.get(), 9, 5);
        rst_jbig_set_stripe_lines(en.get(), 2);
        rst_jbig_set_order(en.get(), order);
        ASSERT_EQ(0u, rst_jbig_enc_begin(en.get()));
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        uint8_t line[2] = {0xA5, 0x80};
        // The current plane reaches the plane count, 3, once the last line is in, which ends the
        // loop.
        while (rst_jbig_current_plane(en.get()) < 3) {
            seen.emplace_back(rst_jbig_current_plane(en.get()), rst_jbig_current_line(en.get()));
            ASSERT_EQ(0u, rst_jbig_enc_put_line(en.get(), line));
            // Three planes of five lines make 15 steps; the bound stops the loop if the engine
            // fails to advance.
            ASSERT_LT(seen.size(), 16u);
        }
        std::vector<std::pair<uint32_t, uint32_t>> want;
        if (order) {
            for (uint32_t s = 0; s < 3; ++s)
                for (uint32_t p = 0; p < 3; ++p)
                    for (uint32_t y = 2 * s; y < 2 * s + 2 && y < 5; ++y)
                        want.emplace_back(p, y);
        } else {
            for (uint32_t p = 0; p < 3; ++p)
                for (uint32_t y = 0; y < 5; ++y)
                    want.emplace_back(p, y);
        }
        EXPECT_EQ(want, seen) << "order " << int(order);
        EXPECT_EQ(5u, rst_jbig_current_line(en.get()));
        EXPECT_EQ(2u, rst_jbig_stripe_line(en.get()));
        // A line after the last one is ignored.
        size_t n = en.out.size();
        EXPECT_EQ(0u, rst_jbig_enc_put_line(en.get(), line));
        EXPECT_EQ(n, en.out.size());
        EXPECT_EQ(0u, rst_jbig_enc_end(en.get()));
    }
}

// Splits the stripe data after the BIH at each ESC SDNORM (a 0xFF not followed
// by 0x00 can only be a marker).
std::vector<std::vector<uint8_t>> stripes(const std::vector<uint8_t>& s, size_t from) {
    // One part is open at any time. A marker closes it and opens the next, so a stream that ends
    // in a marker leaves an empty part, which is checked and dropped at the end.
    std::vector<std::vector<uint8_t>> out(1);
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == 0xFF) {
            EXPECT_LT(i + 1, s.size());
            // A stuffed 0xFF 0x00 pair is kept as two bytes, so the caller can tell its zero from
            // a plain trailing zero.
            if (s[i + 1] == 0x00) {
                out.back().push_back(0xFF);
                out.back().push_back(0x00);
            } else {
                EXPECT_EQ(0x02, s[i + 1]);
                out.emplace_back();
            }
            ++i;
        } else {
            out.back().push_back(s[i]);
        }
    }
    EXPECT_TRUE(out.back().empty());
    out.pop_back();
    return out;
}

TEST(JbigEncoder, StripesEndInSdnormAndNeverInZero) {
    for (uint8_t options : {uint8_t(0), uint8_t(0x08), uint8_t(0x40), uint8_t(0x48)}) {
        Engine en;
        rst_jbig_set_size(en.get(), 13, 300);
        rst_jbig_set_options(en.get(), options);
        ASSERT_EQ(0u, rst_jbig_enc_write_header(en.get()));
        ASSERT_EQ(0u, rst_jbig_enc_begin(en.get()));
        uint32_t seed = 7;
        for (int y = 0; y < 300; ++y) {
            seed = seed * 1103515245u + 12345u;
            uint8_t line[2] = {uint8_t(seed >> 16), uint8_t(seed >> 24)};
            if (y % 3 == 0)
                line[0] = line[1] = 0xFF;
            ASSERT_EQ(0u, rst_jbig_enc_put_line(en.get(), line));
        }
        auto parts = stripes(en.out, RST_JBIG_BIH_SIZE);
        // 300 lines at the default 128 lines a stripe give 128, 128 and 44.
        ASSERT_EQ(3u, parts.size()) << int(options);
        for (const auto& p : parts) {
            ASSERT_FALSE(p.empty());
            // A zero that completes a stuffed 0xFF pair is allowed, so it is swapped for 0xFF
            // before the comparison. A part ending in FF 00 passes, one ending in 12 00 fails.
            EXPECT_NE(0x00, p.back() == 0x00 && p.size() >= 2 && p[p.size() - 2] == 0xFF
                                ? 0xFF
                                : p.back());
        }
    }
}

TEST(JbigEncoder, WidthPaddingBitsAreIgnored) {
    auto code = [](uint8_t pad) {
        Engine en;
        rst_jbig_set_size(en.get(), 13, 4);
        rst_jbig_enc_begin(en.get());
        for (int y = 0; y < 4; ++y) {
            // At 13 pixels the second byte has three unused low bits. 0xA8 leaves them clear and
            // pad 7 sets them, so the two pages differ in padding alone.
            uint8_t line[2] = {uint8_t(0x3C + y), uint8_t(0xA8 | pad)};
            rst_jbig_enc_put_line(en.get(), line);
        }
        return en.out;
    };
    EXPECT_EQ(code(0), code(7));
}

TEST(JbigEncoder, EndBeforeLastLineLeavesStripeOpen) {
    Engine en;
    rst_jbig_set_size(en.get(), 8, 10);
    rst_jbig_enc_begin(en.get());
    uint8_t line = 0x5A;
    rst_jbig_enc_put_line(en.get(), &line);
    EXPECT_EQ(0u, rst_jbig_enc_end(en.get()));
    // One line of ten does not fill the stripe, so ending here must not add the closing FF 02.
    EXPECT_TRUE(en.out.size() < 2 || en.out[en.out.size() - 2] != 0xFF || en.out.back() != 0x02);
    EXPECT_EQ(3u, rst_jbig_enc_put_line(en.get(), &line));
}

TEST(JbigEncoder, FailedWriteIsStickyError4) {
    auto e = std::make_unique<RstJBIGEngine>();
    *e = RstJBIGEngine{};
    ASSERT_EQ(0u, rst_jbig_enc_init(e.get(), 0, 1, 4, sizeof(RstJBIGEngine)));
    // The callback returns nothing, so it reports a failed write by setting error 4 on the engine
    // itself.
    rst_jbig_enc_set_output(
        e.get(), [](RstJBIGEngine* en, uint8_t, void*) { rst_jbig_set_error(en, 4); }, nullptr);
    rst_jbig_set_size(e.get(), 8, 2);
    EXPECT_EQ(4u, rst_jbig_enc_write_header(e.get()));
    EXPECT_EQ(4u, rst_jbig_enc_begin(e.get()));
    EXPECT_EQ(-11, rst_jbig_status(rst_jbig_error(e.get())));
}

} // namespace
