// The Vmz elements byte for byte, the document header, the page checks and
// the normalisation of DataInit's values.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/formats/tests/vmz_test_support.h"
#include "imaging/formats/vmz_doc.h"
#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_tag_buffer.h"

namespace {

// Checks the Vmz building blocks against literal bytes and numbers, from single tagged elements up
// to the document header, page limits and normalised input values. encode() runs the same writer
// function twice, first into a 64-byte buffer and then into a buffer that only counts, and expects
// both counts to agree. A case must encode to at most 64 bytes, because count() goes on growing
// past the buffer's end and the result is copied by that count. The document tests call init()
// with the page total, then start(), before asking for pages.
std::vector<uint8_t> encode(const std::function<void(VmzTagBuffer&)>& f) {
    uint8_t bytes[64];
    VmzTagBuffer b(bytes, sizeof bytes);
    f(b);
    VmzTagBuffer counter;
    f(counter);
    EXPECT_EQ(counter.count(), b.count()) << "counting and writing agree";
    return std::vector<uint8_t>(bytes, bytes + b.count());
}

TEST(VmzTagBuffer, ElementBytes) {
    using B = std::vector<uint8_t>;
    // Tags up to 30 fit in one byte; larger ones follow 0x9F or 0xDF in base 128, so 2001 = 15 ×
    // 128 + 81 gives 8F 51. A length moves to the next longer form when its bytes would all be FF:
    // 254 is 81 FE, but 255 is 82 00 FF. Integers are signed, so 128 needs a leading zero byte.
    struct Case {
        const char* name;
        std::function<void(VmzTagBuffer&)> f;
        B bytes;
    } cases[] = {
        {"T(51)", [](VmzTagBuffer& b) { b.tag(51); }, {0x9F, 0x33}},
        {"T(2001)", [](VmzTagBuffer& b) { b.tag(2001); }, {0x9F, 0x8F, 0x51}},
        {"T(30)", [](VmzTagBuffer& b) { b.tag(30); }, {0x9E}},
        {"Tp(7)", [](VmzTagBuffer& b) { b.tag(7, true); }, {0xC7}},
        {"Tp(58)", [](VmzTagBuffer& b) { b.tag(58, true); }, {0xDF, 0x3A}},
        {"L(127)", [](VmzTagBuffer& b) { b.length(127); }, {0x7F}},
        {"L(254)", [](VmzTagBuffer& b) { b.length(254); }, {0x81, 0xFE}},
        {"L(255)", [](VmzTagBuffer& b) { b.length(255); }, {0x82, 0x00, 0xFF}},
        {"L(65535)", [](VmzTagBuffer& b) { b.length(65535); }, {0x83, 0x00, 0xFF, 0xFF}},
        {"L(16777215)", [](VmzTagBuffer& b) { b.length(16777215); }, {0x84, 0, 0xFF, 0xFF, 0xFF}},
        {"I(7)", [](VmzTagBuffer& b) { b.ibody(7); }, {0x01, 0x07}},
        {"I(-1)", [](VmzTagBuffer& b) { b.ibody(-1); }, {0x01, 0xFF}},
        {"I(128)", [](VmzTagBuffer& b) { b.ibody(128); }, {0x02, 0x00, 0x80}},
        {"I(49171)", [](VmzTagBuffer& b) { b.ibody(49171); }, {0x03, 0x00, 0xC0, 0x13}},
        {"I(-8388608)", [](VmzTagBuffer& b) { b.ibody(-8388608); }, {0x04, 0xFF, 0x80, 0, 0}},
        {"CINT(4,1270)", [](VmzTagBuffer& b) { b.cint(4, 1270); }, {0x84, 0x02, 0x04, 0xF6}},
        {"XINT(3,1)", [](VmzTagBuffer& b) { b.xint(3, 1); }, {0x83, 0x02, 0x01, 0x01}},
        {"PAIR(5,1,300)",
         [](VmzTagBuffer& b) { b.pair(5, 1, 300); },
         {0x85, 0x05, 0x01, 0x01, 0x02, 0x01, 0x2C}},
        {"STR(2005)",
         [](VmzTagBuffer& b) { b.str(2005, "pf"); },
         {0x9F, 0x8F, 0x55, 0x03, 'p', 'f', 0}},
        {"REF(7,0,9)",
         [](VmzTagBuffer& b) { b.ref(7, 0, 9); },
         {0xC7, 0x06, 0x81, 0x01, 0x00, 0x82, 0x01, 0x09}},
        {"ATTRS",
         [](VmzTagBuffer& b) {
             // The body is 14 bytes (0E): the integers 2001, 2, -1 and 4, then length 4 and the
             // name with its closing zero.
             b.attrs({{2001, 2, "dpi"}});
         },
         {0x9F, 0x33, 0x0E, 0x02, 0x07, 0xD1, 0x01, 0x02, 0x01, 0xFF, 0x01, 0x04, 0x04, 'd', 'p',
          'i', 0}},
        {"RECORD",
         [](VmzTagBuffer& b) { b.record(1, 4868); },
         {0x62, 0x07, 0x80, 0x01, 0x01, 0x62, 0x02, 0x13, 0x04}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode(c.f), c.bytes) << c.name;
    }
    // 49171 takes a length byte and three value bytes. With room for two, the buffer reports
    // overflow yet still counts all 4, so the count gives the size needed.
    uint8_t small[2];
    VmzTagBuffer b(small, 2);
    b.ibody(49171);
    EXPECT_TRUE(b.overflow());
    EXPECT_EQ(b.count(), 4);
}

TEST(VmzDoc, HeaderIsTheEighteenBytes) {
    VmzDoc doc;
    VmzRing ring;
    // The header's 0E covers 3 + 5 + 6 = 14 bytes of elements; with its own two bytes and the
    // closing 61 01 that makes 18. The 7 passed to start() is the fifth byte.
    ASSERT_EQ(doc.init(3), 0);
    ASSERT_EQ(doc.start(ring, 7, false, "x", 0), 0);
    const uint8_t* p;
    const int n = ring.take(&p);
    EXPECT_EQ(std::vector<uint8_t>(p, p + n),
              (std::vector<uint8_t>{0x60, 0x0E, 0x82, 0x01, 0x07, 0x80, 0x03, 0x00, 0xC0, 0x13,
                                    0x83, 0x04, 0x01, 0x0D, 0x0A, 0x01, 0x61, 0x01}));
}

TEST(VmzDoc, PagesAreRefusedOutsideTheirLimits) {
    VmzDoc doc;
    VmzRing ring;
    ASSERT_EQ(doc.init(2), 0);
    ASSERT_EQ(doc.start(ring, 7, false, "x", 0), 0);
    // Scales run from 8 to 400 percent with both ends allowed, and a rotation must be 0, 90, 180
    // or 270: 360 and -90 are not folded into that range.
    struct Case {
        double xs, ys;
        int rotation;
    } refused[] = {
        {7.9, 100, 0}, {100, 400.1, 0}, {100, 100, 45}, {100, 100, 360}, {100, 100, -90}};
    for (const Case& c : refused) {
        VmzPageValues v;
        v.x_scale = c.xs;
        v.y_scale = c.ys;
        v.rotation = c.rotation;
        EXPECT_EQ(doc.new_page(v), nullptr) << c.xs << " " << c.ys << " " << c.rotation;
    }
    VmzPageValues v;
    v.x_scale = 8;
    v.y_scale = 400;
    v.rotation = 270;
    ASSERT_NE(doc.new_page(v), nullptr);
    VmzPage* second = doc.new_page(VmzPageValues{});
    ASSERT_NE(second, nullptr);
    // The five refused calls used up no page, so the second accepted page is number 2 and the next
    // call finds none left.
    EXPECT_EQ(second->number, 2);
    EXPECT_EQ(doc.new_page(VmzPageValues{}), nullptr) << "all pages used";
}

TEST(VmzPage, ImageChecks) {
    // The rows sit on both sides of a limit: MMR is refused at width 8 and taken at 9, JPEG stops
    // at 65500 a side and 52428800 bytes, and raw images reach 65535 a side.
    struct Case {
        int code, w, h, samples, bits;
        int64_t size;
        bool ok;
    } cases[] = {
        {VMZ_MMR, 8, 100, 1, 1, 10, false},      {VMZ_MMR, 9, 2, 1, 1, 10, true},
        {VMZ_MH, 100, 1, 1, 1, 10, false},       {VMZ_MH, 100, 100, 1, 8, 10, false},
        {VMZ_JPEG, 100, 100, 2, 8, 10, false},   {VMZ_JPEG, 65500, 10, 3, 8, 52428800, true},
        {VMZ_JPEG, 65501, 10, 3, 8, 10, false},  {VMZ_JPEG, 10, 10, 1, 8, 52428801, false},
        {VMZ_RAW, 65535, 65535, 1, 8, 10, true}, {VMZ_RAW, 0, 5, 1, 8, 10, false},
        {VMZ_RAW, 65536, 5, 1, 8, 10, false},
    };
    for (const Case& c : cases) {
        VmzInfo i;
        i.compression = c.code;
        i.width = c.w;
        i.height = c.h;
        i.samples = c.samples;
        i.bits = c.bits;
        i.size = c.size;
        EXPECT_EQ(VmzPage::check_image(i) == 0, c.ok) << c.code << " " << c.w << "x" << c.h;
    }
}

TEST(VmzPage, NormalisesDataInitValues) {
    // 100 pixels at 200 dpi are half an inch, 1270 hundredths of a millimetre; a scale of 50
    // percent halves that.
    EXPECT_EQ(VmzPage::paper_size(100, 100, 200), 1270);
    EXPECT_EQ(VmzPage::paper_size(100, 50, 200), 635);
    VmzDataBlock b;
    b.info.colour = 2;
    b.info.compression = 4;
    b.info.width = 1000;
    b.info.height = 100000;
    // A resolution of 6.9 is too low to use and is replaced by 200, which the width below is then
    // worked out from.
    b.info.x_resolution = 6.9f;
    b.info.y_resolution = 100;
    b.page.left = 10;
    b.page.top = 20;
    ASSERT_EQ(vmz_normalise(b), 0);
    EXPECT_EQ(b.info.colour, 1);
    EXPECT_EQ(b.info.compression, VMZ_MMR);
    EXPECT_EQ(b.info.x_resolution, 200);
    // 1000 px at 200 dpi: 12700 + 10.
    EXPECT_EQ(b.page.page_width, 12710);
    // 100000 px at 100 dpi is 2540000 + 20: clamped to 50000, margin moved.
    EXPECT_EQ(b.page.page_height, 50000);
    // Half of the cut is taken from the margin to keep the content centred, so it goes negative:
    // 20 - 1245010 = -1244990.
    EXPECT_EQ(b.page.top, 20 + (50000 - 2540020) / 2);
    VmzDataBlock small;
    small.page.page_width = 1000;
    small.page.page_height = 2000;
    small.page.left = 5;
    ASSERT_EQ(vmz_normalise(small), 0);
    // Paper below 3000 grows to 3000 and the margin takes half of the growth: 5 + (3000 - 1000) /
    // 2 = 1005, and 0 + (3000 - 2000) / 2 = 500 for the top.
    EXPECT_EQ(small.page.page_width, 3000);
    EXPECT_EQ(small.page.left, 1005);
    EXPECT_EQ(small.page.top, 500);
    for (auto [colour, code] : {std::pair{3, 0}, std::pair{0, 5}, std::pair{0, 1}}) {
        VmzDataBlock bad;
        bad.info.colour = colour;
        bad.info.compression = code;
        EXPECT_EQ(vmz_normalise(bad), -1) << colour << " " << code;
    }
}

} // namespace
