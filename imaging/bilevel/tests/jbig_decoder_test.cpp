// The JBIG decoder: our encoder's streams back to the page for every
// template and option, the marker segments between stripes (NEWLEN, ATMOVE,
// COMMENT, ABORT), stripe ends (SDNORM, SDRST, missing markers) and streams
// that end or break anywhere.
#include <gtest/gtest.h>

#include "imaging/bilevel/tests/jbig_support.h"

namespace {

using namespace jbig_test;

TEST(JbigDecoder, RoundTripOverTemplatesOptionsAndStripes) {
    struct Case {
        uint32_t w, h, l0;
    };
    for (Case c : {Case{1728, 300, 128}, Case{13, 40, 1}, Case{13, 40, 128}, Case{2550, 70, 16},
                   Case{32768, 6, 4}, Case{1, 9, 2}}) {
        Page pg = text_page(c.w, c.h);
        for (uint8_t options : {0x00, 0x08, 0x40, 0x48}) {
            Bytes s = encode(pg, {c.l0, options});
            Decoded d = decode(s);
            std::string tag = std::to_string(c.w) + "x" + std::to_string(c.h) + " L0 " +
                              std::to_string(c.l0) + " options " + std::to_string(options);
            EXPECT_EQ(0u, d.error) << tag;
            EXPECT_EQ(c.h, d.lines) << tag;
            EXPECT_EQ(pg.bits, d.bits) << tag;
        }
    }
}

TEST(JbigDecoder, DroppedTrailingZerosDecodeAsZeros) {
    // The encoder drops the 0x00 bytes that end a stripe's data; putting them
    // back must not change what is decoded.
    Page pg = text_page(200, 64);
    // A white tail makes the coder end its stripes in zero bytes.
    for (uint32_t y = 20; y < 64; ++y)
        std::fill(pg.row(y), pg.row(y) + pg.stride(), 0);
    Bytes s = encode(pg, {32, 0});
    Bytes padded = s;
    std::vector<size_t> ends = stripe_ends(padded);
    ASSERT_EQ(2u, ends.size());
    insert(padded, ends[1] - 2, {0, 0});
    insert(padded, ends[0] - 2, {0, 0});
    Decoded a = decode(s), b = decode(padded);
    EXPECT_EQ(0u, a.error);
    EXPECT_EQ(0u, b.error);
    EXPECT_EQ(pg.bits, a.bits);
    EXPECT_EQ(pg.bits, b.bits);
}

// 160 lines announced as 0xFFFFFFFF with VLENGTH; a NEWLEN after the data of
// the second stripe, which ends after line 159.
Bytes newlen_stream(const Page& pg, uint32_t newlen, uint8_t options = 0x20) {
    Bytes s = encode(pg, {128, 0});
    put32(s, 8, 0xFFFFFFFFu);
    s[19] = options;
    Bytes seg = {0xFF, 0x05};
    Bytes v = be32(newlen);
    seg.insert(seg.end(), v.begin(), v.end());
    s.insert(s.end(), seg.begin(), seg.end());
    return s;
}

TEST(JbigDecoder, NewlenEndsAnImageOfOpenHeight) {
    Page pg = text_page(300, 160);
    Decoded d = decode(newlen_stream(pg, 160));
    EXPECT_EQ(0u, d.error);
    EXPECT_EQ(160u, d.lines);
    EXPECT_EQ(160u, d.height);
    EXPECT_EQ(pg.bits, d.bits);
}

TEST(JbigDecoder, NewlenRefusals) {
    Page pg = text_page(300, 160);
    // Without VLENGTH: 9.
    EXPECT_EQ(uint32_t(RST_JBIG_E_NEWLEN), decode(newlen_stream(pg, 160, 0)).error);
    // Below the lines already delivered: refused, not a height the engine
    // has passed.
    EXPECT_EQ(uint32_t(RST_JBIG_E_NEWLEN_VALUE), decode(newlen_stream(pg, 100)).error);
    // Above the height the BIH announced.
    Bytes s = encode(pg, {128, 0x20});
    put32(s, 8, 200);
    Bytes seg = {0xFF, 0x05, 0, 0, 1, 0x2C};
    insert(s, stripe_ends(s)[0], seg);
    EXPECT_EQ(uint32_t(RST_JBIG_E_NEWLEN_VALUE), decode(s).error);
    EXPECT_EQ(-3, rst_jbig_status(RST_JBIG_E_NEWLEN_VALUE));
}

TEST(JbigDecoder, CommentSkippedAbortStops) {
    Page pg = text_page(300, 300);
    Bytes s = encode(pg, {128, 0x08});
    Bytes comment = {0xFF, 0x07, 0, 0, 0, 10, 1, 2, 3, 0xFF, 0x02, 6, 7, 8, 9, 10};
    Bytes with_comment = s;
    insert(with_comment, stripe_ends(s)[0], comment);
    Decoded d = decode(with_comment);
    EXPECT_EQ(0u, d.error);
    EXPECT_EQ(pg.bits, d.bits);

    Bytes aborted = s;
    insert(aborted, stripe_ends(s)[0], {0xFF, 0x04});
    d = decode(aborted);
    EXPECT_EQ(uint32_t(RST_JBIG_E_ABORT), d.error);
    // The lines before stay delivered; the call that met the ABORT reports it.
    EXPECT_EQ(127u, d.lines);
    EXPECT_EQ(-11, rst_jbig_status(d.error));
}

// Encoders that move the AT pixel the way the ATMOVE segments say.
void at_5_from_line_3(RstJBIGEngine* e, uint32_t y) {
    if (y == 3)
        e->planes[0].tx = 5;
}
void at_30_from_line_3(RstJBIGEngine* e, uint32_t y) {
    if (y == 3)
        e->planes[0].tx = 30;
}
void at_40_from_line_3(RstJBIGEngine* e, uint32_t y) {
    if (y == 3)
        e->planes[0].tx = 40;
}

Bytes atmove(uint32_t yat, uint8_t tx, uint8_t ty = 0) {
    Bytes seg = {0xFF, 0x06};
    Bytes v = be32(yat);
    seg.insert(seg.end(), v.begin(), v.end());
    seg.push_back(tx);
    seg.push_back(ty);
    return seg;
}

TEST(JbigDecoder, AtmoveMovesTheAtPixelForLaterStripesToo) {
    Page pg = column_page(400, 300, 5);
    struct Case {
        uint8_t mx;
        uint8_t options;
        void (*before)(RstJBIGEngine*, uint32_t);
        std::vector<uint8_t> moves; // tx values for YAT 3, in segment order
    };
    for (const Case& c :
         {Case{40, 0x40, at_5_from_line_3, {5}}, Case{40, 0x40, at_30_from_line_3, {5, 30}},
          Case{40, 0x00, at_5_from_line_3, {5}}, Case{127, 0x08, at_40_from_line_3, {40}},
          Case{127, 0x48, at_40_from_line_3, {40}}}) {
        Bytes s = encode(pg, {128, c.options, c.mx, 0, c.before});
        Bytes segs;
        for (uint8_t tx : c.moves) {
            Bytes m = atmove(3, tx);
            segs.insert(segs.end(), m.begin(), m.end());
        }
        insert(s, RST_JBIG_BIH_SIZE, segs);
        Decoded d = decode(s);
        EXPECT_EQ(0u, d.error) << int(c.mx) << " " << int(c.moves.back());
        EXPECT_EQ(pg.bits, d.bits) << int(c.mx) << " " << int(c.moves.back());
    }
}

TEST(JbigDecoder, AtmoveLimits) {
    Page pg = text_page(100, 20);
    Bytes s = encode(pg, {128, 0x40, 40});
    Bytes bad_tx = s;
    insert(bad_tx, RST_JBIG_BIH_SIZE, atmove(3, 41));
    EXPECT_EQ(uint32_t(RST_JBIG_E_TX), decode(bad_tx).error);
    Bytes bad_ty = s;
    insert(bad_ty, RST_JBIG_BIH_SIZE, atmove(3, 5, 1));
    EXPECT_EQ(uint32_t(RST_JBIG_E_TY), decode(bad_ty).error);
    Bytes many = s;
    for (int i = 0; i < 65; ++i)
        insert(many, RST_JBIG_BIH_SIZE, atmove(uint32_t(1000 + i), 0));
    Decoded d = decode(many);
    EXPECT_EQ(uint32_t(RST_JBIG_E_ATMOVES), d.error);
    EXPECT_EQ(-3, rst_jbig_status(d.error));
    EXPECT_EQ(-2, rst_jbig_status(RST_JBIG_E_TX));
}

void reset_after_first_stripe(RstJBIGEngine* e, uint32_t y) {
    if (y == 128)
        e->planes[0].reset_pending = 1;
}

TEST(JbigDecoder, SdrstRestartsThePlanesNextStripe) {
    Page pg = text_page(500, 300);
    for (uint8_t options : {0x08, 0x40}) {
        Bytes s = encode(pg, {128, options, 0, 0, reset_after_first_stripe});
        size_t end = stripe_ends(s)[0];
        s[end - 1] = 0x03;
        Decoded d = decode(s);
        EXPECT_EQ(0u, d.error);
        EXPECT_EQ(pg.bits, d.bits);
        // Read as SDNORM, the second stripe is decoded with the wrong contexts.
        s[end - 1] = 0x02;
        EXPECT_NE(pg.bits, decode(s).bits);
    }
}

TEST(JbigDecoder, GetLineAfterTheLastLeavesTheBufferAlone) {
    Page pg = text_page(64, 3);
    Bytes s = encode(pg, {128, 0});
    BytesDecoder en(s);
    ASSERT_EQ(0u, rst_jbig_dec_read_header(en.get()));
    ASSERT_EQ(0u, rst_jbig_dec_begin(en.get()));
    uint8_t line[8];
    for (int y = 0; y < 3; ++y)
        ASSERT_EQ(0u, rst_jbig_dec_get_line(en.get(), line));
    std::fill(line, line + 8, 0xEE);
    EXPECT_EQ(0u, rst_jbig_dec_get_line(en.get(), line));
    EXPECT_EQ(0xEE, line[0]);
    EXPECT_EQ(3u, rst_jbig_current_line(en.get()));
    EXPECT_EQ(0u, rst_jbig_dec_end(en.get()));
    EXPECT_EQ(uint32_t(RST_JBIG_DEC_ENDED), en->state);
    EXPECT_EQ(s.size(), en.in.at); // nothing read beyond the last stripe
}

TEST(JbigDecoder, BrokenStripeEnds) {
    // Noise keeps the coder busy to the stripe's end.
    Page pg{256, 40, Bytes(32 * 40)};
    std::mt19937 rng(9);
    for (auto& b : pg.bits)
        b = uint8_t(rng());
    Bytes s = encode(pg, {40, 0});
    // A byte other than ESC where the marker must be: 7, status -3.
    Bytes no_marker(s.begin(), s.end() - 2);
    no_marker.insert(no_marker.end(), 8, 0x55);
    Decoded d = decode(no_marker);
    EXPECT_EQ(uint32_t(RST_JBIG_E_NO_SDNORM), d.error);
    EXPECT_EQ(-3, rst_jbig_status(d.error));
    // The stream ends before the marker: the input failure, -11.
    Bytes cut(s.begin(), s.end() - 2);
    d = decode(cut);
    EXPECT_EQ(uint32_t(RST_JBIG_E_IO), d.error);
    EXPECT_EQ(-11, rst_jbig_status(d.error));
}

TEST(JbigDecoder, StreamsCutAnywhereEndInAStatus) {
    Page pg = text_page(700, 300);
    Bytes s = encode(pg, {64, 0x08});
    for (size_t n = 0; n < s.size(); n += 29) {
        Decoded d = decode(Bytes(s.begin(), s.begin() + long(n)));
        EXPECT_NE(0u, d.error) << n;
        EXPECT_LE(d.lines, 300u);
    }
}

TEST(JbigDecoder, HostileHeaders) {
    struct Case {
        uint8_t p;
        uint32_t xd, yd, l0;
        uint8_t mx, my;
        uint32_t error;
    };
    for (Case c :
         {Case{35, 32767, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, RST_JBIG_E_P},
          Case{1, 32769, 10, 10, 0, 0, RST_JBIG_E_XD}, Case{1, 10, 0, 10, 0, 0, RST_JBIG_E_YD},
          Case{1, 10, 10, 0, 0, 0, RST_JBIG_E_L0}, Case{1, 10, 10, 10, 128, 0, RST_JBIG_E_MX},
          Case{1, 10, 10, 10, 0, 1, RST_JBIG_E_MY}}) {
        Bytes bih = {0, 0, c.p, 0};
        for (uint32_t v : {c.xd, c.yd, c.l0}) {
            Bytes b = be32(v);
            bih.insert(bih.end(), b.begin(), b.end());
        }
        bih.insert(bih.end(), {c.mx, c.my, 0, 0});
        EXPECT_EQ(c.error, decode(bih).error);
    }
    // A huge announced page decodes only as far as its data goes.
    Bytes big = {0, 0, 1, 0};
    for (uint32_t v : {32767u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
        Bytes b = be32(v);
        big.insert(big.end(), b.begin(), b.end());
    }
    big.insert(big.end(), {0, 0, 0, 0x20, 1, 2, 3});
    Decoded d = decode(big);
    EXPECT_EQ(uint32_t(RST_JBIG_E_IO), d.error);
}

} // namespace
