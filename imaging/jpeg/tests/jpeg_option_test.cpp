/*
 * Checks how JPEG coding options are built and cloned, and how quantisation and Huffman tables are
 * laid out in memory, without coding any image. The option tests follow the counted pointers to
 * see which clones share a table set and which get a set of their own. The table tests feed small
 * made-up tables whose values reveal their own positions, so a wrong order shows up as a wrong
 * number.
 */
#include <gtest/gtest.h>

#include "imaging/jpeg/jpeg_option.h"

namespace {

TEST(JPEGOption, EncodeOptionDefaults) {
    RstEncodeJPEGOption o(75, RST_JPEG_SAMPLING_422);
    EXPECT_EQ(o.kind(), RST_ENCODE_JPEG);
    EXPECT_EQ(o.chroma_filter, 1);
    EXPECT_TRUE(o.tables.is_null());
    EXPECT_EQ(o.color_type, nullptr);
    RstWriteJPEGOption w(o);
    EXPECT_EQ(w.x_resolution, 200);
    EXPECT_EQ(w.application_segment, 1);
    EXPECT_EQ(w.write_color_type, rst_color_type_none());
    RstReadJPEG23Option r;
    EXPECT_EQ(r.scale_denominator, 1);
    EXPECT_EQ(r.output_request, nullptr);
}

// The clone is the plain encode option, so what only the write option holds is not carried over.
// It points to the very same table set, and the caller owns it and must delete it.
TEST(JPEGOption, WriteOptionCloneIsEncodeOptionSharingTables) {
    RstJPEGTableSet set;
    set.qtables = RstJPEGQTableArray(2);
    RstWriteJPEGOption w(300, 300, 60, RST_JPEG_SAMPLING_420);
    w.tables = RstCountedPtr<RstJPEGTableSet>(new RstJPEGTableSet(set));
    w.chroma_filter = 2;
    RstCodingOption* c = w.clone();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(dynamic_cast<RstWriteJPEGOption*>(c), nullptr);
    auto* e = dynamic_cast<RstEncodeJPEGOption*>(c);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->quality, 60);
    EXPECT_EQ(e->sampling, RST_JPEG_SAMPLING_420);
    EXPECT_EQ(e->chroma_filter, 2);
    EXPECT_EQ(e->tables.get(), w.tables.get());
    delete c;
}

TEST(JPEGOption, CloneOfBaseOptionHasNewSetSharingTables) {
    uint8_t values[64] = {};
    RstJPEGTableSet set;
    set.qtables = RstJPEGQTableArray(1);
    set.qtables[0] = RstCountedPtr<RstJPEGQTable>(new RstJPEGQTable(values, true));
    RstJPEGQTable* table = set.qtables[0].get();
    auto* source = new RstJPEGOption(&set, rst_color_type_gray(), 0, 8);
    RstCodingOption* c = source->clone();
    auto* clone = dynamic_cast<RstJPEGOption*>(c);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->tables.get(), source->tables.get());
    EXPECT_EQ(clone->tables->qtables[0].get(), table);
    EXPECT_EQ(clone->strip_lines, 8);
    delete source;
    // With the source deleted and this local reference dropped, the clone must be the one owner
    // left. A count above 1 would mean a leaked reference, and a freed table would mean the clone
    // never took its own.
    set.qtables[0].reset();
    // The clone still holds the table.
    EXPECT_EQ(clone->tables->qtables[0].use_count(), 1);
    EXPECT_NE(clone->tables->qtables[0]->values(), nullptr);
    delete c;
}

TEST(JPEGOption, SamplingDivisors) {
    struct Case {
        uint32_t code;
        uint8_t d[6];
        bool known;
    } cases[] = {
        {RST_JPEG_SAMPLING_444, {1, 1, 1, 1, 1, 1}, true},
        {RST_JPEG_SAMPLING_422, {1, 2, 2, 1, 1, 1}, true},
        {RST_JPEG_SAMPLING_420, {1, 2, 2, 1, 2, 2}, true},
        {RST_JPEG_SAMPLING_411, {1, 4, 4, 1, 1, 1}, true},
        {0x12101110, {0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Left uninitialised on purpose: for an unknown code the function must still write six
        // zeros, not just return false.
        uint8_t d[6];
        EXPECT_EQ(rst_jpeg_sampling_divisors(c.code, d), c.known);
        EXPECT_EQ(0, memcmp(d, c.d, 6)) << std::hex << c.code;
    }
}

TEST(JPEGTables, QTableZigzag) {
    uint8_t v8[64];
    uint16_t v16[64];
    for (int i = 0; i < 64; ++i) {
        v8[i] = static_cast<uint8_t>(i);
        v16[i] = static_cast<uint16_t>(i * 100);
    }
    RstJPEGQTable a(v8, true);
    // With true the input is taken in zigzag order and stored in natural order. Natural position 2
    // is sixth in the zigzag, so it holds 5, and position 8, the start of the second row, holds 2.
    EXPECT_EQ(a.values()[2], 5u);
    EXPECT_EQ(a.values()[8], 2u);
    EXPECT_EQ(a.values()[63], 63u);
    RstJPEGQTable b(v16, false);
    EXPECT_EQ(b.values()[2], 200u);
}

TEST(JPEGTables, HuffmanCanonicalCodes) {
    // Entry l counts the codes of length l + 1, here 12 in all. Each code is the one before plus
    // 1, shifted left when the length grows: 00 gives 01, then 010.
    std::vector<uint8_t> counts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::vector<uint8_t>> groups(16);
    int v = 0;
    for (int l = 0; l < 16; ++l) {
        for (int i = 0; i < counts[l]; ++i) {
            groups[l].push_back(static_cast<uint8_t>(v++));
        }
    }
    RstHuffmanTable t(counts, groups);
    ASSERT_EQ(t.entry_count(), 12);
    const auto& e = t.entries();
    EXPECT_EQ(e[0].length, 2);
    EXPECT_EQ(e[0].code, 0b00);
    // Table K.3: 010, 011, 100, 101, 110, then 1110, 11110, ... 111111110.
    const int32_t codes[] = {0b00,   0b010,   0b011,    0b100,     0b101,      0b110,
                             0b1110, 0b11110, 0b111110, 0b1111110, 0b11111110, 0b111111110};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(e[i].code, codes[i]) << i;
        EXPECT_EQ(e[i].value, i);
        EXPECT_EQ(t.find(i), &e[i]);
    }
    EXPECT_EQ(e[1].length, 3);
    EXPECT_EQ(e[11].length, 9);

    // The groups still hold 12 values; the zero counts alone decide that nothing is entered.
    RstHuffmanTable empty(std::vector<uint8_t>(16, 0), groups);
    EXPECT_EQ(empty.entry_count(), 0);
    EXPECT_TRUE(empty.entries().empty());
}

TEST(JPEGTables, AddNegativeValueIsNotIndexed) {
    RstHuffmanTable t;
    t.add(3, 5, 4);
    EXPECT_EQ(t.value_bound(), 4);
    // The entry is appended, but a negative value can't be an index, so the bound stays at 3 + 1
    // and value 3 still maps to entry 0.
    t.add(-1, 7, 4);
    EXPECT_EQ(t.entries().size(), 2u);
    EXPECT_EQ(t.value_bound(), 4);
    EXPECT_EQ(t.value_index()[3], 0);
    EXPECT_EQ(t.entry_count(), 0);
}

} // namespace
