// The T.85 writer and reader nodes: the BIH and stripes the writer makes from
// options and headers, what it refuses, and the reader's header, lines,
// reset, NEWLEN end and failures.
#include <gtest/gtest.h>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/bilevel/tests/jbig_support.h"
#include "imaging/core/bit_reverse.h"
#include "imaging/core/color_type.h"
#include "imaging/core/read_code.h"

namespace {

using namespace jbig_test;
using kv::test::StatusRecorder;

// The page is sized so that the last stripe is short: 17 stripes of 128 lines cover 2176 of the
// 2287 lines, which leaves 111 for the eighteenth.
TEST(JbigT85Writer, FaxPageWithTheDefaultOption) {
    Page pg = text_page(1728, 2287);
    Bytes s = write_t85(page_raster(pg, rst_color_type_gray()));
    ASSERT_GT(s.size(), 20u);
    Bytes bih(s.begin(), s.begin() + 20);
    // All fields are big-endian: bytes 4 to 7 hold the width (0x06C0 = 1728), 8 to 11 the height
    // (0x08EF = 2287) and 12 to 15 the lines per stripe (0x80 = 128). Bytes 16 and 19 hold mx and
    // the options, both 0 by default.
    EXPECT_EQ((Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0xC0, 0x00, 0x00,
                     0x08, 0xEF, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00}),
              bih);
    std::vector<size_t> ends = stripe_ends(s);
    EXPECT_EQ(18u, ends.size()); // 17 of 128 lines and one of 111
    EXPECT_EQ(s.size(), ends.back());
    // A coded 0xFF is always stuffed, and no stripe's data ends in 0x00.
    size_t from = 20;
    // Each end lies just past a stripe's two-byte end marker, so end - 3 is the last data byte and
    // the inner loop stops before the marker, whose own 0xFF is not stuffed. The extra step of i
    // jumps over the 0x00 that was just checked.
    for (size_t end : ends) {
        EXPECT_NE(0x00, s[end - 3]);
        for (size_t i = from; i + 2 < end; ++i) {
            if (s[i] == 0xFF) {
                EXPECT_EQ(0x00, s[i + 1]) << i;
                ++i;
            }
        }
        from = end;
    }
    EXPECT_EQ(pg.bits, decode(s).bits);
}

// Each option is given as stripe lines, mx and flags. Stripe lines of 0 become 128, and of the
// flags only the bits in 0x68 reach the BIH: 0x18 gives 0x08 and 0xFF gives 0x68. The page must
// still decode to the same bits under each setting.
TEST(JbigT85Writer, OptionsReachTheBih) {
    Page pg = text_page(100, 30);
    struct Case {
        RstEncodeJBIGT85Option option;
        uint32_t l0;
        uint8_t mx, options;
    };
    for (const Case& c : {Case{{0, 0, 0x18}, 128, 0, 0x08}, Case{{0, 0, 0x48}, 128, 0, 0x48},
                          Case{{16, 12, 0x20}, 16, 12, 0x20}, Case{{0, 0, 0xFF}, 128, 0, 0x68}}) {
        Bytes s = write_t85(page_raster(pg, rst_color_type_gray_reverse()), &c.option);
        ASSERT_GE(s.size(), 20u);
        // The first byte is widened before the shift because it would otherwise be promoted to a
        // signed int, where a value of 0x80 or more does not fit after 24 places.
        EXPECT_EQ(c.l0, uint32_t(s[12]) << 24 | s[13] << 16 | s[14] << 8 | s[15]);
        EXPECT_EQ(c.mx, s[16]);
        EXPECT_EQ(c.options, s[19]);
        EXPECT_EQ(pg.bits, decode(s).bits);
    }
}

// The writer codes the raster's bits as they stand, so gray and reversed gray give identical
// streams. Bit reversal works on the finished output: every byte is mirrored, those of the BIH
// included, and the length stays the same.
TEST(JbigT85Writer, BitsPassWhateverTheColourType) {
    Page pg = text_page(77, 20);
    Bytes gray = write_t85(page_raster(pg, rst_color_type_gray()));
    EXPECT_EQ(gray, write_t85(page_raster(pg, rst_color_type_gray_reverse())));
    Bytes reversed = write_t85(page_raster(pg, rst_color_type_gray()), nullptr, 1);
    ASSERT_EQ(gray.size(), reversed.size());
    for (size_t i = 0; i < gray.size(); ++i)
        ASSERT_EQ(rst_bit_reverse_table()[gray[i]], reversed[i]) << i;
}

TEST(JbigT85Writer, Refusals) {
    StatusRecorder status;
    MemoryOutputStorage storage;
    RstHeader gray8(100, 10, 8, 1, rst_color_type_gray());
    EXPECT_EQ(nullptr, RstPushWriteT85::create(&storage, &gray8, nullptr, 0));
    EXPECT_TRUE(status.saw(-3, "RstPushWriteT85:create()"));
    // The header is still the refused 8-bit one, yet the status is -2 and not -3, because the
    // storage is checked before the header's format.
    EXPECT_EQ(nullptr, RstPushWriteT85::create(nullptr, &gray8, nullptr, 0));
    EXPECT_TRUE(status.saw(-2, "RstPushWriteT85:create()"));
    // Height still open: the engine refuses the header before any byte.
    RstHeader open(100, 0, 1, 1, rst_color_type_gray());
    // One bit and one sample pass create's own checks, so the refusal comes later, from the base
    // class, and is reported under that class's name.
    EXPECT_EQ(nullptr, RstPushWriteT85::create(&storage, &open, nullptr, 0));
    EXPECT_TRUE(status.saw(-2, "RstPushWriteTamvir::initiate()"));
    EXPECT_EQ(0, storage.size());
    // A coded input: -5.
    Bytes code = {1, 2, 3};
    ByteArrayInputStorage in(code.data(), 3);
    RstRoot* coded =
        RstReadCode::create(&in, RstHeader(8, 1, 1, 1, rst_color_type_gray()), 3, false);
    ASSERT_NE(nullptr, coded);
    // The input is recognised by its reader type before a header is taken from it, hence -5 and
    // not the -3 that the push writer gives for a coded header.
    EXPECT_EQ(nullptr, RstWriteJBIGT85::create(coded, &storage, nullptr, 0));
    EXPECT_TRUE(status.saw(-5, "RstWriteJBIGT85::create()"));
    // A refused create leaves the input with its caller, who still has to end it.
    coded->end();
    EXPECT_EQ(nullptr, RstWriteJBIGT85::create(nullptr, &storage, nullptr, 0));
    EXPECT_TRUE(status.saw(-2, "RstWriteJBIGT85::create()"));
}

// The raster goes in as gray but comes back as reversed gray, since the stream keeps no colour
// type. A line takes 1728 / 8 = 216 bytes.
TEST(JbigT85Reader, HeaderAndLines) {
    Page pg = text_page(1728, 100);
    Bytes s = write_t85(page_raster(pg, rst_color_type_gray()));
    ReadBack rb = read_jbig<RstReadJBIGT85>(s);
    ASSERT_TRUE(rb.node);
    EXPECT_EQ(1728, rb.header.width);
    EXPECT_EQ(100, rb.header.height);
    EXPECT_EQ(1, rb.header.bits);
    EXPECT_EQ(1, rb.header.samples);
    EXPECT_EQ(rst_color_type_gray_reverse(), rb.header.color_type);
    EXPECT_EQ(216, rb.line_bytes);
    EXPECT_EQ(100u, rb.lines.size()); // the 101st read gives 0
    EXPECT_EQ(pg.bits, rb.joined());

    ByteArrayInputStorage in(s.data(), int(s.size()));
    RstReadJBIGT85Header* h = RstReadJBIGT85::private_header(&in);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1, h->status);
    EXPECT_EQ(1728, h->width);
    EXPECT_EQ(20, in.tell()); // the storage stands after the BIH
    // The reader goes on from where the header parse left the storage. The header object is
    // deleted straight after this call, so the reader must not need it for the later reads or the
    // reset.
    RstReadJBIGT85* r = RstReadJBIGT85::create(&in, h);
    delete h;
    ASSERT_NE(nullptr, r);
    Bytes line(216);
    for (int y = 0; y < 50; ++y)
        ASSERT_EQ(216, r->read(line.data()));
    // After 50 lines the next read would give row 50; after the reset it must give row 0 again.
    r->reset();
    ASSERT_EQ(216, r->read(line.data()));
    EXPECT_EQ(Bytes(pg.row(0), pg.row(0) + 216), line);
    r->end();
}

TEST(JbigT85Reader, NotAnImageOfOnePlane) {
    StatusRecorder status;
    Page pg = text_page(64, 10);
    Bytes s = write_t85(page_raster(pg, rst_color_type_gray()));
    // Byte 2 of the BIH is the number of bit planes, and T.85 allows just one.
    s[2] = 3;
    ByteArrayInputStorage in(s.data(), int(s.size()));
    RstReadJBIGT85Header h(&in);
    EXPECT_EQ(-2, h.status);
    EXPECT_EQ(nullptr, RstReadJBIGT85::private_header(&in));
    EXPECT_TRUE(status.saw(-2, "RstReadJBIGT85::private_header()"));
    // A missing header gives -12, but with the storage missing as well the status is -2, so the
    // storage is checked first.
    EXPECT_EQ(nullptr, RstReadJBIGT85::create(&in, nullptr));
    EXPECT_TRUE(status.saw(-12, "RstReadJBIGT85::create()"));
    EXPECT_EQ(nullptr, RstReadJBIGT85::create(nullptr, nullptr));
    EXPECT_TRUE(status.saw(-2, "RstReadJBIGT85::create()"));
}

TEST(JbigT85Reader, DataCutInAStripe) {
    StatusRecorder status;
    Page pg = text_page(500, 300);
    Bytes s = write_t85(page_raster(pg, rst_color_type_gray()));
    // The cut falls 200 bytes before the end of the second stripe. That stripe must be longer than
    // this for the first one to stay whole, which gives at least 128 lines, while fewer than 256
    // can come out because the second never completes.
    s.resize(stripe_ends(s)[1] - 200);
    ReadBack rb = read_jbig<RstReadJBIGT85>(s);
    ASSERT_TRUE(rb.node);
    EXPECT_GE(rb.lines.size(), 128u);
    EXPECT_LT(rb.lines.size(), 256u);
    EXPECT_EQ(-11, status.last().first);
    EXPECT_EQ("RstReadJBIGT85::read()", status.last().second);
}

TEST(JbigT85Reader, NewlenEndsTheReads) {
    // Announced as 0xFFFFFFFF: the header says 2^31 - 1 lines, and the reads
    // end (0) where the NEWLEN puts the last line, not 2^31 reads later.
    Page pg = text_page(300, 160);
    // The encoder knows the true height, so it writes a full stripe of 128 lines and one of 32.
    // Only then is the height at offset 8 overwritten, and a NEWLEN carrying 160 as four
    // big-endian bytes is put after the last stripe.
    Bytes s = encode(pg, {128, 0x20});
    put32(s, 8, 0xFFFFFFFFu);
    s.insert(s.end(), {0xFF, 0x05, 0, 0, 0, 160});
    ReadBack rb = read_jbig<RstReadJBIGT85>(s, 1000);
    ASSERT_TRUE(rb.node);
    EXPECT_EQ(2147483647, rb.header.height);
    EXPECT_EQ(160u, rb.lines.size());
    EXPECT_EQ(pg.bits, rb.joined());
}

TEST(JbigT85Reader, HostileStreamsGiveTheirStatus) {
    StatusRecorder status;
    Page pg = text_page(300, 300);
    Bytes good = write_t85(page_raster(pg, rst_color_type_gray()));
    struct Case {
        const char* what;
        Bytes data;
        int status;
    };
    // A bare BIH of 20 bytes with no data behind it: 35 planes, a width of 32767, and the largest
    // 32-bit value for both height and stripe lines. It has to be refused from these fields alone.
    Bytes huge = {0, 0, 35, 0};
    for (uint32_t v : {32767u, 0xFFFFFFFFu, 0xFFFFFFFFu}) {
        Bytes b = be32(v);
        huge.insert(huge.end(), b.begin(), b.end());
    }
    huge.insert(huge.end(), {0, 0, 0, 0});
    Bytes atmoves = good;
    // Each ATMOVE is 8 bytes: the marker, a four-byte line number (9) and two offset bytes. All
    // are inserted at 20, between the BIH and the first stripe's data.
    for (int i = 0; i < 65; ++i)
        insert(atmoves, 20, {0xFF, 0x06, 0, 0, 0, 9, 0, 0});
    Bytes abort = good;
    insert(abort, stripe_ends(good)[0], {0xFF, 0x04});
    Bytes no_sdnorm = good;
    // Removing the two marker bytes makes the first stripe's data run straight into the second's.
    no_sdnorm.erase(no_sdnorm.begin() + long(stripe_ends(good)[0]) - 2,
                    no_sdnorm.begin() + long(stripe_ends(good)[0]));
    for (const Case& c : {Case{"huge planes", huge, -2}, Case{"65 ATMOVEs", atmoves, -3},
                          Case{"ABORT", abort, -11}, Case{"no SDNORM", no_sdnorm, -3}}) {
        // The recorder is shared by the cases, so without this a report from an earlier case could
        // satisfy a later one; two of them expect -3.
        status.clear();
        ReadBack rb = read_jbig<RstReadJBIGT85>(c.data);
        bool saw = false;
        // A matching report anywhere in the list is enough, as it need not be the last one made.
        for (const auto& r : status.reports())
            saw = saw || r.first == c.status;
        EXPECT_TRUE(saw) << c.what << ": last " << status.last().first;
        EXPECT_LE(rb.lines.size(), 300u) << c.what;
    }
    // Prefixes are tried in steps of 29 bytes, starting with an empty stream. Each lacks at least
    // the final byte, so none may yield all 300 lines.
    for (size_t n = 0; n < good.size(); n += 29) {
        ReadBack rb = read_jbig<RstReadJBIGT85>(Bytes(good.begin(), good.begin() + long(n)));
        EXPECT_LT(rb.lines.size(), 300u) << n;
    }
}

} // namespace
