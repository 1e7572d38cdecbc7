/*
 * Runs the CCITT decoders on pages coded by encode() and on bit strings written by hand, and
 * compares the rows and the collected reports with what is expected. The good pages must come back
 * bit for bit without a report. The damaged ones fix which code and text is reported, which line
 * and pixel it names, and how much of the page survives. The reports gather over a whole test, so
 * tests that decode several times clear them before looking at the first or the count.
 */
#include "imaging/bilevel/tests/ccitt_support.h"

namespace {

using namespace ccitt_test;
using codec_test::QuietReports;
using codec_test::Report;

class CCITTDecode : public QuietReports {};

// A bit string ("0000 0000 0001 1011", spaces ignored) as bytes, zero-padded.
Bytes bits(const std::string& s) {
    Bytes out;
    int n = 0;
    for (char c : s) {
        if (c != '0' && c != '1') {
            continue;
        }
        // `n` counts digits only, so spaces do not shift the bits. A byte is opened at each eighth
        // digit and filled from its top bit: "1011" becomes 0xB0.
        if (n % 8 == 0) {
            out.push_back(0);
        }
        if (c == '1') {
            out.back() |= uint8_t(0x80 >> (n % 8));
        }
        ++n;
    }
    return out;
}

// Eleven zeros and a one; kept as text so that it can be joined at any bit position, not just at a
// byte border.
const std::string kEOL = "000000000001";

TEST_F(CCITTDecode, APageOfExactlyItsHeightIsReadWithoutItsEndCode) {
    Page page = text_page(100, 20, 8);
    for (Kind kind : {Kind::MH, Kind::MR, Kind::MMR}) {
        // Without an option the encoder adds an end code. The decoder has its 20 rows before
        // reaching it and must stop there without a report.
        Bytes code = encode(page, kind);
        Decoded d = decode(kind, 100, 20, code);
        EXPECT_EQ(join(d.rows), page.bits);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(CCITTDecode, AnEarlyRTCIsReportedOnceAndTheRestIsWhite) {
    Page page = text_page(40, 3, 2);
    Bytes code = encode(page, Kind::MH);
    Decoded d = decode(Kind::MH, 40, 6, code);
    ASSERT_EQ(d.rows.size(), 6u);
    EXPECT_EQ(join({d.rows[0], d.rows[1], d.rows[2]}), page.bits);
    for (int y = 3; y < 6; ++y) {
        // 40 pixels take 5 bytes, and a zero bit is white.
        EXPECT_EQ(d.rows[size_t(y)], Bytes(5, 0)) << y;
    }
    ASSERT_EQ(reports().size(), 1u);
    // Three lines were coded, so the end code turns up where the 4th should start. The two lines
    // after it are white as well but add no report.
    EXPECT_EQ(
        reports()[0],
        Report(202, "RstDecodeMH::read() - unexpected RTC or EOB around 1th pixel in 4th line."));

    reports().clear();
    Decoded mr = decode(Kind::MR, 40, 5, encode(page, Kind::MR));
    EXPECT_EQ(mr.rows.size(), 5u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].first, 202);

    reports().clear();
    Decoded mmr = decode(Kind::MMR, 40, 5, encode(page, Kind::MMR));
    EXPECT_EQ(mmr.rows.size(), 5u);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(
        reports()[0],
        Report(202, "RstDecodeMMR::read() - unexpected RTC or EOB around 1th pixel in 4th line."));
}

TEST_F(CCITTDecode, GarbageBeforeAnEOLIsSkippedWithAWarning) {
    // White 4 (1011) on a 4-pixel line, after junk and after fill bits.
    Bytes code = bits("1101 0110 " + kEOL + "1011" + "0000000" + kEOL + "1011");
    // The seven fill zeros run into the eleven of the second EOL, which makes eighteen zeros
    // before its one. An EOL may be preceded by any number of zeros, so only the junk is reported.
    Decoded d = decode(Kind::MH, 4, 2, code);
    ASSERT_EQ(d.rows.size(), 2u);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(
        reports()[0],
        Report(4, "RstDecodeCCITT1DLine::get_eol() - can't find eol, but try to search eol."));
    EXPECT_EQ(reports().size(), 1u) << "the fill bits before the second EOL are no fault";
}

TEST_F(CCITTDecode, FaultsInALineKeepWhatDecodedAndNameThePlace) {
    // The first line of each code is faulty and an EOL leads to the second. In the first case the
    // runs would reach 2 + 3 + 8 = 13 in a width of 8; the row keeps 2 white and 3 black pixels,
    // 0011 1000 or 0x38, and the report names the 6th pixel, the one after the five kept.
    struct Case {
        const char* name;
        std::string code;
        int width;
        Bytes row;
        Report report;
    } cases[] = {
        // White 2, black 3, then white 8 passes the width of 8.
        {"run past the width", kEOL + "0111" + "10" + "10011" + kEOL + "00110101" + "11", 8,
         Bytes{0x38},
         Report(4,
                "RstDecodeMH::read() - bad code recoverable by EOL around 6th pixel in 1th line.")},
        // An EOL where the black run was due.
        {"EOL in the line", kEOL + "0111" + kEOL + "1011" + "1011", 8, Bytes{0x00},
         Report(201, "RstDecodeMH::read() - unexpected EOL around 1th pixel in 1th line.")},
    };
    for (const Case& c : cases) {
        reports().clear();
        Decoded d = decode(Kind::MH, c.width, 2, bits(c.code));
        // At least one row is asserted before rows[0] is read; the full count is checked last, so
        // a lost second line still shows the other results.
        ASSERT_GE(d.rows.size(), 1u) << c.name;
        EXPECT_EQ(d.rows[0], c.row) << c.name;
        ASSERT_FALSE(reports().empty()) << c.name;
        EXPECT_EQ(reports()[0], c.report) << c.name;
        EXPECT_EQ(d.rows.size(), 2u) << c.name << ": the next line decodes after the EOL";
    }
}

TEST_F(CCITTDecode, MMRDataThatEndsEarlyReportsEOFOnEveryFurtherLine) {
    Page page = text_page(64, 4, 1);
    Bytes code = encode(page, Kind::MMR);
    // This option leaves out the end code, so the data simply stops after the 4th line and the
    // decoder meets the end of its input instead of an EOFB.
    RstMMROption plain(0, 0, 0);
    Bytes cut = encode(page, Kind::MMR, &plain);
    Decoded d = decode(Kind::MMR, 64, 7, cut, &plain);
    ASSERT_EQ(d.rows.size(), 7u);
    EXPECT_EQ(join({d.rows[0], d.rows[1], d.rows[2], d.rows[3]}), page.bits);
    ASSERT_EQ(reports().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reports()[size_t(i)],
                  Report(4, "RstDecodeMMR::read() - unexpected EOF around 1th pixel in " +
                                std::to_string(5 + i) + "th line."));
    }
}

TEST_F(CCITTDecode, MissingEOLAtTheEndIsAnError) {
    Bytes code = encode(blank_page(16, 2), Kind::MH);
    // A line here is an EOL (12 bits) and white 16 (101010), 18 bits in all. Three bytes hold the
    // first line and six zeros of the second EOL, which never completes.
    Decoded d = decode(Kind::MH, 16, 2, Bytes(code.begin(), code.begin() + 3));
    EXPECT_EQ(d.rows.size(), 1u);
    bool error = false;
    // Other reports may come along with the error, so it is searched for and not expected at a
    // fixed place.
    for (const Report& r : reports()) {
        error |= r == Report(-11, "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
    }
    EXPECT_TRUE(error);
}

TEST_F(CCITTDecode, MRResynchronisesOnAOneDimensionalLine) {
    // Line 1 (1D): white 4. Line 2 (2D): junk then an EOL with tag 0 (a 2D
    // line, skipped), then EOL with tag 1 and white 4 for line 3.
    std::string c = kEOL + "1" + "1011" + kEOL + "0" + "0000011 0000011 1110" + kEOL + "0" + "1" +
                    kEOL + "1" + "1011";
    // The bit after an EOL is the tag, 1 for a one-dimensional line. Only such a line can be
    // decoded after a fault, since a two-dimensional one depends on the line above, which is
    // damaged.
    Decoded d = decode(Kind::MR, 4, 3, bits(c));
    EXPECT_EQ(d.rows.size(), 3u);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0].first, 4);
}

TEST_F(CCITTDecode, ByteAlignedRowsWithoutEOLs) {
    // Rows under this option have no EOL; each starts on a new byte. The width of 21 makes the
    // codes end inside a byte, so the decoder has to skip the padding, and it needs the same
    // option to know that.
    RstMHOption c2(0, 0, 0, 0, 1);
    Page page = text_page(21, 9, 6);
    Bytes code = encode(page, Kind::MH, &c2);
    EXPECT_EQ(join(decode(Kind::MH, 21, 9, code, &c2).rows), page.bits);
    EXPECT_TRUE(reports().empty());
}

// Hostile strips: every decoded line stays within line_bytes (checked by
// decode()), holds ascending runs within the width, and nothing crashes.
TEST_F(CCITTDecode, HostileStripsNeverBreakALine) {
    Page page = text_page(333, 40, 12);
    RstMHOption mh(1, 0, 1, 0, 0), c2(0, 0, 0, 0, 1);
    RstMROption mr(1, 0, 1, 0, 0);
    RstMMROption mmr(1, 0, 0);
    struct Case {
        Kind kind;
        const RstCCITTBWOption* option;
    } cases[] = {{Kind::MH, &mh}, {Kind::MH, &c2}, {Kind::MR, &mr}, {Kind::MMR, &mmr}};
    // The seed is fixed, so each run damages the same bits and a failure can be repeated.
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        // MR is coded with every fourth line one-dimensional, which leaves the decoder lines to
        // resynchronise on.
        RstMROption enc_mr(1, 0, 0, 0, 4);
        Bytes code = encode(page, c.kind, c.kind == Kind::MR ? &enc_mr : c.option);
        for (int trial = 0; trial < 40; ++trial) {
            Bytes bad = code;
            // One to six bits are flipped, as `f` runs up to and including trial % 6. The same bit
            // may be drawn twice and so be restored.
            for (int f = 0; f <= trial % 6; ++f) {
                size_t bit = rng() % (bad.size() * 8);
                bad[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            }
            decode(c.kind, page.width, page.height, bad, c.option, 1 + trial % 50);
        }
        // The first cut is at 0, so input without a single byte is covered too.
        for (size_t cut = 0; cut < code.size(); cut += 37) {
            decode(c.kind, page.width, page.height, Bytes(code.begin(), code.begin() + cut),
                   c.option);
        }
    }
    // Runs past the width and touching runs, coded by hand: white 0, black 3
    // on a 2-pixel line; black 1, white 0, black 1 (touching) on 4 pixels.
    decode(Kind::MH, 2, 1, bits(kEOL + "00110101" + "10"), &mh);
    Decoded touching = decode(Kind::MH, 4, 1, bits(kEOL + "00110101 010 00110101 010 0111"), &mh);
    ASSERT_EQ(touching.rows.size(), 1u);
    // White 0 between the two black pixels joins them: black, black, then white 2 gives 1100 0000.
    EXPECT_EQ(touching.rows[0], Bytes{0xC0});
    // MMR: vertical codes that make zero-length and touching stretches.
    Decoded v = decode(Kind::MMR, 8, 2, bits("011 010 011 010 011 010 1 1"), &mmr);
    // Only the upper bound is checked, as the decoder may give up before the second line.
    EXPECT_LE(v.rows.size(), 2u);
}

TEST_F(CCITTDecode, AFirstHorizontalRunThatDoesNotDecodeIsABadCode) {
    // Horizontal mode, then a white code that does not exist (00000000 1...).
    Bytes code = bits("001 0000 0000 1000 0000" + kEOL + kEOL);
    Decoded d = decode(Kind::MMR, 16, 2, code);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0].first, 4);
    // Position 0 means the text starts this way; the pixel and line it goes on to name are left
    // open.
    EXPECT_EQ(reports()[0].second.find("RstDecodeMMR::read() - bad code around"), 0u);
}

TEST_F(CCITTDecode, ResetStartsThePageAgain) {
    Page page = text_page(50, 6, 3);
    Bytes code = encode(page, Kind::MR);
    RstHeader h(50, 6, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MR);
    RstNodePtr node(RstDecodeMR::create(ChunkReader::create(h, code, 5)));
    auto* r = node.as<RstRead>();
    Bytes buf(size_t(r->line_bytes()));
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<Bytes> rows;
        for (int y = 0; y < 6; ++y) {
            int n = r->read(buf.data());
            ASSERT_GT(n, 0);
            // The decoder delivers a line as runs in `n` bytes, not as pixels, so it is expanded
            // to 50 pixels before the comparison.
            rows.push_back(runs_to_row(buf.data(), n, 50));
        }
        // The page is read to its end before the reset, so the second pass shows that the end
        // state is cleared as well.
        EXPECT_EQ(r->read(buf.data()), 0);
        EXPECT_EQ(join(rows), page.bits) << "pass " << pass;
        r->reset();
    }
    // The header's encoding form must match the decoder: an MH source is refused by the MMR
    // decoder with -3.
    RstHeader wrong(50, 6, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MH);
    RstNodePtr src(ChunkReader::create(wrong, code));
    EXPECT_EQ(RstDecodeMMR::create(src.get()), nullptr);
    EXPECT_EQ(reports().back(), Report(-3, "RstDecodeMMR::create()"));
}

} // namespace
