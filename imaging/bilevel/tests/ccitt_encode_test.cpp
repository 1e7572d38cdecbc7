/*
 * Codes pages with the MH, MR and MMR encoders and checks the result in three ways: against bytes
 * worked out by hand, by walking the bit string for its EOLs and tags, and by decoding it again. A
 * page reader feeds the encoder node, and drain() or single reads fetch the code. The remaining
 * tests fix how the node behaves at its edges: reads that span several lines, the buffer bound,
 * refused inputs, a page of height 0, input that stops early, and skip and reset.
 */
#include "imaging/bilevel/tests/ccitt_support.h"

#include "imaging/core/rle_convert.h"

namespace {

using namespace ccitt_test;
using codec_test::QuietReports;

class CCITTEncode : public QuietReports {};

Bytes B(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) {
        b.push_back(uint8_t(x));
    }
    return b;
}

TEST_F(CCITTEncode, TheBytesOfSmallWhitePages) {
    RstMHOption mh_aligned(1, 0, 1, 0, 1);
    RstMHOption compression2(0, 0, 0, 0, 1);
    // In MMR a blank line costs the single bit 1: eight give FF, and the end code, two EOLs, gives
    // 00 10 01. After one line the end code starts at the second bit, hence 80 08 00 80. MH 4x1 is
    // an EOL, white 4 (1011) and six EOLs. Its aligned form puts four zeros in front so that the
    // first EOL ends a byte. Compression 2 has no EOLs, just 1011 and four zeros of padding a row.
    struct Case {
        const char* name;
        Kind kind;
        const RstCCITTBWOption* option;
        int width, height;
        Bytes expected;
    } cases[] = {
        {"MMR 8x8", Kind::MMR, nullptr, 8, 8, B({0xFF, 0x00, 0x10, 0x01})},
        {"MMR 8x1", Kind::MMR, nullptr, 8, 1, B({0x80, 0x08, 0x00, 0x80})},
        {"MH 4x1", Kind::MH, nullptr, 4, 1,
         B({0x00, 0x1B, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01})},
        {"MH 4x1 aligned", Kind::MH, &mh_aligned, 4, 1,
         B({0x00, 0x01, 0xB0, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10, 0x01, 0x00, 0x10})},
        {"MR 4x2", Kind::MR, nullptr, 4, 2,
         B({0x00, 0x1D, 0x80, 0x0A, 0x00, 0x30, 0x01, 0x80, 0x0C, 0x00, 0x60, 0x03, 0x00, 0x18})},
        {"Compression 2 4x2", Kind::MH, &compression2, 4, 2, B({0xB0, 0xB0})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(encode(blank_page(c.width, c.height), c.kind, c.option)), hex(c.expected))
            << c.name;
    }
}

TEST_F(CCITTEncode, MMRKeepsCodingUntilAByteIsOut) {
    RstNodePtr node(RstEncodeMMR::create(PageReader::create(blank_page(8, 8))));
    std::vector<int> sizes;
    // A read that returns 0 means the end of the data, so the encoder cannot return after a line
    // that has produced only one bit.
    Bytes out = drain(node.as<RstRead>(), &sizes);
    EXPECT_EQ(sizes, std::vector<int>({4})) << "one read: lines 1 to 8, then EOFB";
}

TEST_F(CCITTEncode, EveryEOLOfAnAlignedPageEndsOnAByteBoundary) {
    Page page = text_page(77, 40, 3);
    struct Case {
        Kind kind;
        RstMHOption* mh;
        RstMROption* mr;
        uint32_t tail; // the EOL's last bits, read as a number
        int bits;
    };
    // Neither option asks for an end code, so the EOLs in the code are just those of the lines.
    RstMHOption mh(0, 0, 1, 0, 1);
    RstMROption mr(0, 0, 0, 1, 3);
    for (const Case& c :
         {Case{Kind::MH, &mh, nullptr, 0x001, 12}, Case{Kind::MR, nullptr, &mr, 0, 13}}) {
        Bytes code = encode(page, c.kind, c.mh ? static_cast<RstCCITTBWOption*>(c.mh) : c.mr);
        // Walk the bit string: every EOL (eleven zeros and a one) must end a byte.
        int zeros = 0, eols = 0;
        for (size_t i = 0; i < code.size() * 8; ++i) {
            // The shift binds tighter than the `&`, so this takes bit i of the string, counted
            // from the top bit of the first byte.
            int bit = code[i / 8] >> (7 - i % 8) & 1;
            if (!bit) {
                ++zeros;
                continue;
            }
            // Fill zeros stand directly before the EOL, so its one may follow more than eleven
            // zeros.
            if (zeros >= 11) {
                ++eols;
                // For i = 14 in MR the tag is bit 15, the last of its byte, and the check holds.
                size_t end = c.kind == Kind::MH ? i : i + 1; // MR: the tag bit follows
                EXPECT_EQ(end % 8, 7u) << "EOL " << eols;
            }
            zeros = 0;
        }
        // One EOL a line; a code word or fill mistaken for an EOL would show up here as well.
        EXPECT_EQ(eols, page.height);
        Decoded d = decode(c.kind, page.width, page.height, code,
                           c.mh ? static_cast<RstCCITTBWOption*>(c.mh) : c.mr);
        EXPECT_EQ(join(d.rows), page.bits);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(CCITTEncode, MRCodesEveryKthLineOneDimensionally) {
    Page page = text_page(40, 11, 5);
    RstMROption mr(0, 0, 0, 0, 4);
    Bytes code = encode(page, Kind::MR, &mr);
    std::vector<int> tags;
    int zeros = 0;
    // Stops one bit short of the end because the tag is read at i + 1.
    for (size_t i = 0; i + 1 < code.size() * 8; ++i) {
        int bit = code[i / 8] >> (7 - i % 8) & 1;
        if (bit && zeros >= 11) {
            tags.push_back(code[(i + 1) / 8] >> (7 - (i + 1) % 8) & 1);
        }
        zeros = bit ? 0 : zeros + 1;
    }
    EXPECT_EQ(tags, std::vector<int>({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
}

TEST_F(CCITTEncode, RoundTripsEveryCoderOverManyWidths) {
    RstMHOption mh_plain(1, 0, 1, 0, 0), mh_aligned(1, 0, 1, 0, 1), c2(0, 0, 0, 0, 1);
    RstMROption mr2(1, 0, 0, 0, 2), mr_aligned(1, 0, 0, 1, 4), mr1(1, 0, 0, 0, 1),
        mr0(0, 0, 0, 0, 0);
    RstMMROption mmr(1, 0, 0), mmr_plain(0, 0, 0);
    struct Case {
        Kind kind;
        const RstCCITTBWOption* option;
    } cases[] = {{Kind::MH, &mh_plain}, {Kind::MH, &mh_aligned}, {Kind::MH, &c2},
                 {Kind::MR, &mr2},      {Kind::MR, &mr_aligned}, {Kind::MR, &mr1},
                 {Kind::MR, &mr0},      {Kind::MMR, &mmr},       {Kind::MMR, &mmr_plain}};
    // The widths lie around the places where the coding changes: byte borders (7, 8), the first
    // make-up code at 64, and 2561, one more than the longest make-up code of 2560. A run over all
    // 5300 pixels would need 2560 twice, then 128 and a terminating 52.
    for (int width : {1, 2, 3, 7, 8, 13, 63, 64, 65, 200, 1728, 2561, 5300}) {
        Page pages[] = {text_page(width, 30, unsigned(width)),
                        noise_page(width, 12, unsigned(width) + 9, 500),
                        noise_page(width, 6, unsigned(width) + 2, 30)};
        for (const Page& page : pages) {
            for (const Case& c : cases) {
                Bytes code = encode(page, c.kind, c.option);
                Decoded d = decode(c.kind, width, page.height, code, c.option, 7);
                // The pointer difference is the index of the failing entry in `cases`, as several
                // entries share a kind.
                ASSERT_EQ(join(d.rows), page.bits) << "width " << width << " kind " << int(c.kind)
                                                   << " option " << int(&c - cases);
            }
        }
    }
    EXPECT_TRUE(reports().empty());
}

// The worst one-dimensional lines (alternating single pixels, with a black
// first pixel or not) and the worst two-dimensional ones must fit the bound
// with every carried bit and the end code.
TEST_F(CCITTEncode, TheWorstLastLineFitsAtEveryWidth) {
    RstMHOption mh_aligned(1, 0, 1, 0, 1);
    RstMROption mr_aligned(1, 0, 0, 1, 1), mr2d(1, 0, 0, 1, 0);
    for (int width = 1; width <= 120; ++width) {
        for (int phase = 0; phase < 2; ++phase) {
            Page page = blank_page(width, 3);
            for (int y = 0; y < 3; ++y) {
                // The start moves by one pixel from line to line, so each line is the inverse of
                // the one above and MR and MMR gain nothing from it. Both phases are needed
                // because a line starting with black first codes white 0, which takes 8 bits where
                // white 1 takes 6 and black 1 takes 3.
                for (int x = (y + phase) % 2; x < width; x += 2) {
                    page.set(x, y);
                }
            }
            for (auto [kind, option] :
                 {std::pair<Kind, const RstCCITTBWOption*>{Kind::MH, &mh_aligned},
                  {Kind::MR, &mr_aligned},
                  {Kind::MR, &mr2d},
                  {Kind::MMR, nullptr}}) {
                Bytes code = encode(page, kind, option);
                ASSERT_FALSE(code.empty());
                ASSERT_EQ(join(decode(kind, width, 3, code, option).rows), page.bits)
                    << "width " << width;
            }
        }
    }
    // The message is built only when the check fails, and then there is a first report to show.
    EXPECT_TRUE(reports().empty()) << reports().front().second;
    // For 1728 this is 8725 >> 3 = 1090 bytes.
    EXPECT_EQ(RstEncodeRLEToCCITTBW::mh_max_code_bytes(1728), (5u * 1728 + 85) >> 3)
        << "the formula stands where it suffices";
    // For width 1 the formula gives 11 bytes. An aligned black pixel needs more: 4 fill bits, a
    // 12-bit EOL, white 0 and black 1 (11 bits) and six EOLs (72 bits) make at least 99 bits, or
    // 13 bytes.
    EXPECT_GT(RstEncodeRLEToCCITTBW::mh_max_code_bytes(1), (5u + 85) >> 3);
}

TEST_F(CCITTEncode, RunLengthInputIsCodedAsItComesAndBadInputIsRefused) {
    Page page = text_page(50, 9, 4);
    RstRoot* rle = RstEncodeRLE::create(PageReader::create(page));
    RstNodePtr node(RstEncodeMMR::create(rle));
    ASSERT_TRUE(node);
    // Input that already comes as runs must give the same code as the page's raw lines.
    EXPECT_EQ(drain(node.as<RstRead>()), encode(page, Kind::MMR));

    // Each entry departs from the accepted input in one respect only: the bits per sample, the
    // color type or the encoding form.
    struct Bad {
        int bits;
        const RstColorType* type;
        int form;
    } bad[] = {{8, rst_color_type_gray_reverse(), 0},
               {1, rst_color_type_gray(), 0},
               {1, rst_color_type_gray_reverse(), RST_ENCODE_PACKBITS}};
    for (const Bad& b : bad) {
        RstHeader h(16, 4, b.bits, 1, b.type, b.form);
        RstNodePtr src(ChunkReader::create(h, Bytes(64, 0)));
        reports().clear();
        EXPECT_EQ(RstEncodeMH::create(src.get()), nullptr);
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports().back(), codec_test::Report(-3, "RstEncodeMH::create()"));
    }
    // A missing input has its own code, -2, apart from the -3 for an input of the wrong kind.
    EXPECT_EQ(RstEncodeMR::create(nullptr), nullptr);
    EXPECT_EQ(reports().back(), codec_test::Report(-2, "RstEncodeMR::create()"));
}

TEST_F(CCITTEncode, AHeightOfZeroGivesNoCode) {
    RstNodePtr node(RstEncodeMMR::create(PageReader::create(blank_page(8, 0))));
    ASSERT_TRUE(node);
    uint8_t buf[64];
    // Not even the end code is written, so the very first read reports the end.
    EXPECT_EQ(node.as<RstRead>()->read(buf), 0);
}

TEST_F(CCITTEncode, AnInputThatEndsEarlyFailsInsteadOfRepeatingALine) {
    for (Kind kind : {Kind::MH, Kind::MR, Kind::MMR}) {
        reports().clear();
        // The header promises 10 lines, but the reader is limited to 3.
        RstRoot* src = PageReader::create(text_page(30, 10, 2), 3);
        RstNodePtr node(kind == Kind::MH   ? static_cast<RstRoot*>(RstEncodeMH::create(src))
                        : kind == Kind::MR ? static_cast<RstRoot*>(RstEncodeMR::create(src))
                                           : static_cast<RstRoot*>(RstEncodeMMR::create(src)));
        Bytes code = drain(node.as<RstRead>());
        ASSERT_FALSE(reports().empty());
        EXPECT_EQ(reports().back().first, -11);
        uint8_t buf[256];
        // The failure lasts: a further read gives no code, and in particular no end code that
        // would make the short page look complete.
        EXPECT_EQ(node.as<RstRead>()->read(buf), 0);
    }
}

TEST_F(CCITTEncode, ASkipToTheEndStillWritesTheEndCodeAndTheLastByte) {
    RstNodePtr node(RstEncodeMMR::create(PageReader::create(blank_page(8, 16))));
    auto* r = node.as<RstRead>();
    std::vector<uint8_t> buf(size_t(r->line_bytes()));
    // Lines 1 to 9: the byte of lines 1 to 8 leaves, line 9's bit stays.
    ASSERT_EQ(r->read(buf.data()), 1);
    EXPECT_EQ(buf[0], 0xFF);
    // Nine of the 16 lines have been taken, so only 7 are left to skip, whatever number is asked
    // for.
    EXPECT_EQ(r->skip(100), 7u);
    ASSERT_EQ(r->read(buf.data()), 4);
    EXPECT_EQ(hex(Bytes(buf.begin(), buf.begin() + 4)), "80 08 00 80");
    EXPECT_EQ(r->read(buf.data()), 0);
    r->reset();
    // After the reset all 16 lines are coded again, two bytes of ones and the end code, so neither
    // the skip nor the waiting bit carries over.
    EXPECT_EQ(hex(drain(r)), "FF FF 00 10 01");
}

} // namespace
