// The LZH encoder's streaming: pieces of any size give one output, counting
// without a callback gives its length, the output goes out in 1024-byte
// pieces, and the check word follows the output.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/lzh_test_support.h"

namespace {

using lzh_test::code;

uint32_t xor_of_groups(const std::vector<uint8_t>& b) {
    uint32_t x = 0;
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
        x ^= uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 |
             uint32_t(b[i + 3]) << 24;
    }
    return x;
}

TEST(LzhEncoder, EmptyStreamIsOneEmptyBlock) {
    lzh_test::Coded c = code({}, 0);
    // 16 bits of symbol count 0, single-symbol trees (5 + 5, 9 + 9, 4 + 4
    // bits of zeros): 52 bits, padded to 7 bytes.
    EXPECT_EQ(c.bytes, std::vector<uint8_t>(7, 0));
    EXPECT_EQ(c.count, 7);
    EXPECT_EQ(c.check, 0u);
}

TEST(LzhEncoder, RepeatsCodeShort) {
    lzh_test::Coded c = code(std::vector<uint8_t>(10000, 'A'), 0);
    EXPECT_GT(c.bytes.size(), 0u);
    EXPECT_LE(c.bytes.size(), 64u);
}

TEST(LzhEncoder, PiecesOfAnySizeGiveTheSameOutput) {
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    } inputs[] = {
        {"random", lzh_test::random_bytes(70000, 3)},
        {"text", lzh_test::text_bytes(50000)},
        {"bitmap", lzh_test::bitmap_bytes(160, 110)},
        {"short", {1, 2, 3, 1, 2, 3, 1, 2}},
    };
    for (const Input& in : inputs) {
        lzh_test::Coded whole = code(in.bytes, 0);
        for (size_t piece : {size_t(1), size_t(7), size_t(4096), size_t(5000)}) {
            if (piece == 1 && in.bytes.size() > 20000) {
                continue; // one byte at a time is covered by the shorter inputs
            }
            EXPECT_EQ(code(in.bytes, piece).bytes, whole.bytes) << in.name << " by " << piece;
        }
        lzh_test::Coded counted = code(in.bytes, 0, false);
        EXPECT_EQ(counted.count, int64_t(whole.bytes.size())) << in.name;
        EXPECT_EQ(whole.count, int64_t(whole.bytes.size())) << in.name;
        EXPECT_EQ(counted.check, whole.check) << in.name;
        EXPECT_EQ(whole.check, xor_of_groups(whole.bytes)) << in.name;
        // Every piece but the last is 1024 bytes.
        for (size_t i = 0; i + 1 < whole.pieces.size(); ++i) {
            ASSERT_EQ(whole.pieces[i], 1024u) << in.name;
        }
    }
}

TEST(LzhEncoder, ShortOutputHasCheckWordZero) {
    lzh_test::Coded c = code({'x'}, 0);
    ASSERT_LT(c.bytes.size(), 8u);
    EXPECT_EQ(c.check, xor_of_groups(c.bytes));
    lzh_test::Coded tiny = code({}, 0);
    std::vector<uint8_t> three(tiny.bytes.begin(), tiny.bytes.begin() + 3);
    EXPECT_EQ(xor_of_groups(three), 0u);
}

int refuse(void*, const uint8_t*, int count) {
    return count - 1;
}

TEST(LzhEncoder, ShortCallbackFailsTheStream) {
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    encoder.start(refuse, nullptr);
    std::vector<uint8_t> input = lzh_test::random_bytes(100000, 9);
    int r = 0;
    size_t at = 0;
    while (at < input.size() &&
           (r = encoder.write(input.data() + at, int(input.size() - at))) > 0) {
        at += size_t(r);
    }
    if (r >= 0) {
        r = encoder.finish();
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(encoder.finish(), -1);
    // A new start codes again.
    encoder.start(nullptr, nullptr);
    EXPECT_EQ(encoder.write("abc", 3), 3);
    EXPECT_EQ(encoder.finish(), 0);
    EXPECT_GT(encoder.output_count(), 0);
}

} // namespace
