/*
 * Checks how a lookup table of 2^B entries is built from Huffman codes. The tests fill an
 * RstHuffmanTable, by hand or from DHT counts and value groups, hand it to RstDecodeHuffmanLUT
 * with a bit count and an unmatched value, and read single entries back. An index stands for the
 * next B bits of input, and length 0 marks an index that no code matches.
 */
#include <gtest/gtest.h>

#include "imaging/core/decode_huffman_lut.h"
#include "imaging/core/status.h"

namespace {

constexpr int32_t kUnmatched = -1;

// The braces list code, length, value, while add() takes the value first: {2, 2, 9} is code 10 of
// two bits for value 9.
RstHuffmanTable table_of(std::initializer_list<RstHuffmanTable::Entry> entries) {
    RstHuffmanTable t;
    for (const auto& e : entries) {
        t.add(e.value, e.code, e.length);
    }
    return t;
}

TEST(DecodeHuffmanLUT, ShortCodesFillTheirRanges) {
    // Code 0 (length 1) -> 7, code 10 (length 2) -> 9.
    RstDecodeHuffmanLUT lut(4, table_of({{0, 1, 7}, {2, 2, 9}}), kUnmatched);
    ASSERT_EQ(lut.size(), 16);
    for (int i = 0; i < 16; ++i) {
        RstDecodeHuffmanLUT::Entry want = i < 8    ? RstDecodeHuffmanLUT::Entry{1, 7}
                                          : i < 12 ? RstDecodeHuffmanLUT::Entry{2, 9}
                                                   : RstDecodeHuffmanLUT::Entry{0, kUnmatched};
        EXPECT_EQ(lut[i].length, want.length) << i;
        EXPECT_EQ(lut[i].value, want.value) << i;
    }
}

TEST(DecodeHuffmanLUT, LongCodesAndExactLengths) {
    // B = 3: code 1 (length 3) exactly fits; codes 0000 and 0001 (length 4)
    // share the index 000, the later one wins; 11 (length 2) covers 110, 111.
    RstDecodeHuffmanLUT lut(3, table_of({{1, 3, 5}, {0, 4, 20}, {1, 4, 21}, {3, 2, 6}}),
                            kUnmatched);
    struct Case {
        int index, length, value;
    } cases[] = {{0, 4, 21},         {1, 3, 5}, {2, 0, kUnmatched},
                 {5, 0, kUnmatched}, {6, 2, 6}, {7, 2, 6}};
    for (const Case& c : cases) {
        EXPECT_EQ(lut[c.index].length, c.length) << c.index;
        EXPECT_EQ(lut[c.index].value, c.value) << c.index;
    }
}

TEST(DecodeHuffmanLUT, FromADhtTable) {
    // The standard DC luminance table: 00 -> 0 (2 bits), 010 -> 1, ..., 111111110 -> 11.
    std::vector<uint8_t> counts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::vector<uint8_t>> groups(16);
    groups[1] = {0};
    groups[2] = {1, 2, 3, 4, 5};
    // groups[l] holds the codes of length l + 1, so values 6 to 11 get lengths 4 to 9.
    for (int l = 3, v = 6; l < 9; ++l, ++v) {
        groups[l] = {static_cast<uint8_t>(v)};
    }
    RstHuffmanTable t(counts, groups);
    RstDecodeHuffmanLUT lut(9, t, kUnmatched);
    EXPECT_EQ(lut[0b000000000].value, 0);
    EXPECT_EQ(lut[0b000000000].length, 2);
    // The top three bits, 010, pick the code; the six ones after it must not matter.
    EXPECT_EQ(lut[0b010111111].value, 1);
    EXPECT_EQ(lut[0b111111110].value, 11);
    EXPECT_EQ(lut[0b111111110].length, 9);
    EXPECT_EQ(lut[0b111111111].length, 0);
}

TEST(DecodeHuffmanLUT, BadArgumentsGiveAnEmptyTable) {
    struct Quiet : RstObserver {
        int notify(void*, int* code, const std::string&) override { return *code; }
    };
    RstObserver* old = rst_status_context()->replace_observer(new Quiet);
    RstDecodeHuffmanLUT zero(0, table_of({{0, 1, 1}}), kUnmatched);
    RstDecodeHuffmanLUT big(17, table_of({{0, 1, 1}}), kUnmatched);
    // Putting the old observer back returns the Quiet one, which is deleted here.
    delete rst_status_context()->replace_observer(old);
    EXPECT_TRUE(zero.empty());
    EXPECT_TRUE(big.empty());
    // Entries that cannot name an index are passed over, not written outside.
    RstDecodeHuffmanLUT odd(2, table_of({{7, 1, 1}, {-1, 3, 2}, {0, 40, 3}, {1, 2, 4}}),
                            kUnmatched);
    ASSERT_EQ(odd.size(), 4);
    EXPECT_EQ(odd[1].value, 4);
    EXPECT_EQ(odd[0].length, 0);
}

} // namespace
