// A few dozen bytes that announce a huge image: past the data a stripe
// decodes from zero bytes, as T.82 asks so that trailing 0x00 bytes may be
// dropped, but an image never takes more of those than a page of zeros past
// the budget; then its data has ended and the image ends with it, -11, as
// the T.85 reader ends an image of open height at the end of its data. Pages
// whose white areas come from dropped zeros read back whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/bilevel/tests/jbig_support.h"

namespace {

using namespace jbig_test;
using kv::test::StatusRecorder;

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes text(const char* s) {
    return Bytes(s, s + std::strlen(s));
}

Bytes bih(uint8_t planes, uint32_t xd, uint32_t yd, uint32_t l0, uint8_t order) {
    return cat({{0, 0, planes, 0}, be32(xd), be32(yd), be32(l0), {0, 0, order, 0}});
}

// A T.43 stream of colour mode 0 (three planes of one bit), its BIH and data.
Bytes t43(uint32_t xd, uint32_t yd, uint32_t l0, uint8_t order, const Bytes& data) {
    return cat({{0xFF, 0xA8, 0xFF, 0xE1, 0x00, 0x12},
                text("G3FAX"),
                {0, 0x07, 0xCD, 0, 200, 0, 0, 1, 1, 1, 0},
                {0xFF, 0xE1, 0x00, 0x08},
                text("G3FAX"),
                {0xFF},
                bih(3, xd, yd, l0, order),
                data});
}

// Stripes whose data is empty: each only its ESC SDNORM.
Bytes empty_stripes(int n) {
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.insert(b.end(), {0xFF, 0x02});
    return b;
}

struct Outcome {
    bool node = false;
    size_t lines = 0;
    int status = 1; // the last report
    double seconds = 0;
};

template <class Reader> Outcome read_all(const Bytes& stream) {
    StatusRecorder status;
    const auto start = std::chrono::steady_clock::now();
    ReadBack rb = read_jbig<Reader>(stream, 1u << 31);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.node = rb.node;
    o.lines = rb.lines.size();
    o.status = status.last().first;
    return o;
}

TEST(JbigTinyStreams, AHugeImageOfNoDataEndsWithItsData) {
    struct Case {
        const char* what;
        Bytes stream;
        bool t43;
        bool node;
        int status;
    } cases[] = {
        // SMID, stripes of 2730 lines: ten stripes of no data in 72 bytes.
        {"T.43, 32768 x 65535, stripes of no data", t43(32768, 65535, 2730, 3, empty_stripes(10)),
         true, true, RST_E_IO},
        // One plane, one stripe of 2147483647 lines, in 24 bytes.
        {"T.85, 32768 x 2147483647, one stripe of no data",
         cat({bih(1, 32768, 0x7FFFFFFF, 0x7FFFFFFF, 0), empty_stripes(1)}), false, true, RST_E_IO},
        {"T.85, the same of open height",
         cat({bih(1, 32768, 0xFFFFFFFF, 0x7FFFFFFF, 0), empty_stripes(1)}), false, true, RST_E_IO},
        // Wider than the engine takes: refused at the BIH, before any line.
        {"T.43, 65535 x 65535", t43(65535, 65535, 2730, 3, empty_stripes(10)), true, false,
         RST_E_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.stream.size(), 100u);
        Outcome o = c.t43 ? read_all<RstReadJBIGT43>(c.stream) : read_all<RstReadJBIGT85>(c.stream);
        EXPECT_EQ(o.node, c.node);
        EXPECT_EQ(o.status, c.status);
        // No more than the budget's lines of the widest plane come from zeros.
        EXPECT_LE(o.lines, RST_JBIG_ZERO_PIXEL_BUDGET / 32768);
        std::printf("%s: %zu bytes, %zu lines, status %d, %.2f s\n", c.what, c.stream.size(),
                    o.lines, o.status, o.seconds);
    }
}

// A page of a few dotted lines over a white area, in one stripe: the data
// ends after its dots and the white lines come from the zeros the encoder
// dropped. Below the budget the page reads back whole, with and without
// typical prediction.
TEST(JbigTinyStreams, WhiteAreasFromDroppedZerosReadBackWhole) {
    for (uint8_t options : {uint8_t(0), uint8_t(RST_JBIG_TPBON)}) {
        SCOPED_TRACE(int(options));
        Page pg{1728, 20000, Bytes(size_t(216) * 20000)};
        for (uint32_t y = 0; y < 10; ++y)
            for (uint32_t x = 0; x < 1728; x += 3)
                pg.set(x, y);
        EncodeSettings s;
        s.l0 = 20000;
        s.options = options;
        const Bytes stream = encode(pg, s);
        EXPECT_LT(stream.size(), 100u) << "the white area is dropped zeros";
        StatusRecorder status;
        ReadBack rb = read_jbig<RstReadJBIGT85>(stream);
        EXPECT_EQ(status.last().first, 1);
        EXPECT_TRUE(rb.joined() == pg.bits);
    }
}

} // namespace
