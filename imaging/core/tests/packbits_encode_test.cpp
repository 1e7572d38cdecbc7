/*
 * Checks the PackBits encoder on single lines and as a node in a chain. The line tests compare
 * exact codes and the size bound; the node test encodes an image, feeds the code to the decoder
 * and expects the original bytes.
 */
#include "imaging/core/packbits.h"

#include <gtest/gtest.h>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/unpackbits.h"
#include "tests/support/imaging/packbits_support.h"

#include <random>

namespace {

using codec_test::Bytes;

Bytes pack(const Bytes& in) {
    // The eight extra bytes catch a small overrun, so the check below reports it instead of the
    // heap being damaged.
    Bytes out(rst_packbits_max_code_size(uint32_t(in.size())) + 8, 0xEE);
    uint32_t n = rst_packbits_encode_line(out.data(), in.data(), uint32_t(in.size()));
    EXPECT_LE(n, rst_packbits_max_code_size(uint32_t(in.size())));
    out.resize(n);
    return out;
}

TEST(PackBitsEncode, TheCodesOfShortLines) {
    Bytes b130(130, 0x5A);
    Bytes d129;
    for (int i = 0; i < 129; ++i) {
        d129.push_back(uint8_t(i));
    }
    Bytes expected129{0x7F};
    expected129.insert(expected129.end(), d129.begin(), d129.begin() + 128);
    expected129.push_back(0x00);
    expected129.push_back(128);
    // A control byte up to 0x7F precedes that many plus one literal bytes; a higher one repeats
    // the next byte 257 minus its value times. So 130 equal bytes become 0x81 (128 times) and 0xFF
    // (twice).
    struct Case {
        Bytes in, out;
    } cases[] = {
        {{1, 1}, {0xFF, 1}},
        {{1, 2}, {0x01, 1, 2}},
        {{1, 2, 2, 3}, {0x00, 1, 0xFF, 2, 0x00, 3}},
        {b130, {0x81, 0x5A, 0xFF, 0x5A}},
        {d129, expected129},
        {{9}, {0x00, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pack(c.in), c.out);
    }
    EXPECT_EQ(rst_packbits_max_code_size(1), 2u);
}

TEST(PackBitsEncode, TheWorstPatternFillsTheBoundExactly) {
    Bytes in;
    for (int i = 0; i < 1000; ++i) {
        // Each A, B, B costs four bytes, a literal of one and a run of two. The 333 groups give
        // 1332, and the last A adds 2, which makes 1334.
        in.push_back(i % 3 == 0 ? 'A' : 'B');
    }
    EXPECT_EQ(pack(in).size(), 1334u);
    EXPECT_EQ(rst_packbits_max_code_size(1000), 1334u);
}

TEST(PackBitsEncode, TheNodeCodesLinesThatOurDecoderGivesBack) {
    std::mt19937 rng(3);
    const int width = 123, height = 17;
    Bytes raw;
    for (int i = 0; i < width * height; ++i) {
        // Mostly stretches of 40 equal bytes, with about a quarter replaced by random values, so
        // lines mix runs and literals.
        raw.push_back(rng() % 4 == 0 ? uint8_t(rng()) : uint8_t(i / 40));
    }
    RstHeader h(width, height, 8, 1, rst_color_type_gray());
    RstNodePtr node(
        RstPackBits::create(RstReadRawFromByteArray::create(raw.data(), h, width, false, false)));
    ASSERT_TRUE(node);
    auto* r = node.as<RstRead>();
    EXPECT_EQ(RstHeader(*r).encoding_form, RST_ENCODE_PACKBITS);
    Bytes code, buf(size_t(r->line_bytes()));
    int n;
    while ((n = r->read(buf.data())) > 0) {
        code.insert(code.end(), buf.begin(), buf.begin() + n);
    }
    // Chunks of 7 bytes ignore packet borders, so the decoder has to carry a packet from one read
    // to the next.
    RstNodePtr back(RstUnPackBits::create(codec_test::ChunkReader::create(RstHeader(*r), code, 7)));
    ASSERT_TRUE(back);
    Bytes decoded;
    auto* d = back.as<RstRead>();
    Bytes line(size_t(d->line_bytes()));
    while ((n = d->read(line.data())) > 0) {
        decoded.insert(decoded.end(), line.begin(), line.begin() + n);
    }
    EXPECT_EQ(decoded, raw);
}

} // namespace
