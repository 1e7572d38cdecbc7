// The prepared-block Huffman coders (portable and vector preparation, the
// 64-bit writer) must give the bytes and refusals of the reference coder
// rst_jpeg_encode_huffman8x8, and the very state of the 64-bit writer's
// checked coder, for every block, every pending bit count and every table,
// complete or with gaps. (The two writers hold back different amounts of
// pending bits, so their states meet only once flushed; the reference writer
// holds at most 32 between blocks, the 64-bit one up to 63.)
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/simd/jpeg_simd.h"

namespace {

const int kNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

struct Block {
    std::string name;
    int16_t v[64];
    int16_t pred; // DC predictor before the block
};

Block make(const std::string& name, int16_t pred, const std::function<int(int)>& zigzag_value) {
    Block b{name, {}, pred};
    for (int k = 0; k < 64; ++k) {
        b.v[kNatural[k]] = static_cast<int16_t>(zigzag_value(k));
    }
    return b;
}

std::vector<Block> block_table() {
    std::vector<Block> t;
    t.push_back(make("all zero", 0, [](int) { return 0; }));
    t.push_back(make("all 63 AC set", 3, [](int k) { return k % 2 ? k : -k; }));
    t.push_back(make("last coefficient only (run 62)", 0, [](int k) { return k == 63 ? 5 : 0; }));
    t.push_back(make("runs of 16, 17, 31 and 32", 0,
                     [](int k) { return k == 17 || k == 35 || k == 63 || k == 1 ? -3 : 0; }));
    t.push_back(
        make("run of exactly 15 then 16", 0, [](int k) { return k == 16 || k == 33 ? 1 : 0; }));
    t.push_back(make("AC at +-1023", 0, [](int k) {
        return k == 0 ? 0 : (k % 3 == 0 ? 1023 : (k % 3 == 1 ? -1023 : 0));
    }));
    t.push_back(make("every AC size", 0, [](int k) {
        if (k == 0) {
            return 0;
        }
        int size = 1 + (k - 1) % 10;
        int mag = (1 << (size - 1)) + (k * 7) % (1 << (size - 1));
        return k % 2 ? mag : -mag;
    }));
    t.push_back(make("powers of two and their neighbours", 0, [](int k) {
        int mag = 1 << ((k / 3) % 10);
        return (k % 3 == 0 ? mag : (k % 3 == 1 ? mag - 1 : -mag));
    }));
    // Out of the baseline range: refused.
    t.push_back(make("AC -1024", 0, [](int k) { return k == 9 ? -1024 : (k == 2 ? 4 : 0); }));
    t.push_back(make("AC 1024 last", 0, [](int k) { return k == 63 ? 1024 : 0; }));
    t.push_back(make("AC -32768", 0, [](int k) { return k == 40 ? -32768 : 0; }));
    t.push_back(make("AC 32767", 0, [](int k) { return k == 40 ? 32767 : 0; }));
    // DC differences of every category, both signs, at both ends of each.
    for (int size = 0; size <= 12; ++size) {
        int lo = size ? 1 << (size - 1) : 0;
        int hi = size ? (1 << size) - 1 : 0;
        for (int mag : {lo, hi}) {
            for (int sign : {1, -1}) {
                int diff = sign * mag;
                int16_t pred = static_cast<int16_t>(diff > 0 ? -1024 : 1024);
                if (diff + pred < -32768 || diff + pred > 32767) {
                    continue;
                }
                t.push_back(make("DC difference " + std::to_string(diff), pred,
                                 [&](int k) { return k == 0 ? diff + pred : (k == 1 ? -1 : 0); }));
            }
        }
    }
    // Random blocks: sparse with small values, like quantised photographs,
    // and dense with wide ones.
    std::mt19937 rng(2024);
    for (int i = 0; i < 200; ++i) {
        bool dense = i % 4 == 0;
        std::vector<int> z(64);
        for (int k = 0; k < 64; ++k) {
            unsigned r = rng();
            bool set = dense ? r % 3 != 0 : r % (4 + 2 * k) == 0;
            int mag = dense ? static_cast<int>(rng() % 1024) : static_cast<int>(1 + rng() % 12);
            z[k] = set ? ((rng() & 1) ? mag : -mag) : 0;
        }
        z[0] = static_cast<int>(rng() % 2047) - 1023;
        t.push_back(make("random " + std::to_string(i), static_cast<int16_t>(rng() % 2047 - 1023),
                         [&](int k) { return z[k]; }));
    }
    return t;
}

typedef int (*Coder)(const int16_t block[64], uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                     const RstJPEGHuffmanEncodeSpec* dc, const RstJPEGHuffmanEncodeSpec* ac,
                     RstJPEGHuffmanState* state);

int prepared_portable(const int16_t block[64], uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                      const RstJPEGHuffmanEncodeSpec* dc, const RstJPEGHuffmanEncodeSpec* ac,
                      RstJPEGHuffmanState* state) {
    RstJPEGHuffmanBlockPrep prep;
    rst_jpeg_huffman_prepare(block, &prep);
    return rst_jpeg_encode_huffman_prepared(block, &prep, dst, pos, dc_pred, dc, ac, state);
}

// The same preparation with the sizes left for the coding loop to work out
// from the block.
int prepared_portable_unsized(const int16_t block[64], uint8_t* dst, int32_t* pos, int16_t* dc_pred,
                              const RstJPEGHuffmanEncodeSpec* dc,
                              const RstJPEGHuffmanEncodeSpec* ac, RstJPEGHuffmanState* state) {
    RstJPEGHuffmanBlockPrep prep;
    rst_jpeg_huffman_prepare(block, &prep);
    std::memset(prep.size, 0xA5, sizeof prep.size);
    std::memset(prep.extra, 0xA5, sizeof prep.extra);
    prep.max_ac = 0;
    prep.sizes = 0;
    return rst_jpeg_encode_huffman_prepared(block, &prep, dst, pos, dc_pred, dc, ac, state);
}

struct NamedCoder {
    const char* name;
    Coder coder;
    Coder same_state_as; // the coder whose state after each block it must have
};

std::vector<NamedCoder> coders() {
    Coder chosen = rst_jpeg_kernels().huffman8x8;
    Coder wide = rst_jpeg_encode_huffman8x8_wide;
    std::vector<NamedCoder> c = {
        {"wide", wide, wide},
        {"prepared portable", prepared_portable, wide},
        {"prepared portable, sizes from the block", prepared_portable_unsized, wide},
        {"chosen kernels", chosen, chosen == rst_jpeg_encode_huffman8x8 ? chosen : wide}};
    if (rst_jpeg_avx2_kernels()) {
        c.push_back({"avx2", rst_jpeg_encode_huffman8x8_avx2, wide});
    }
    return c;
}

struct Tables {
    const char* name;
    RstJPEGHuffmanEncodeSpec dc, ac;
};

// The example tables, and tables with gaps: a DC table for sizes 0 to 5
// only, and an AC table without ZRL and with few run/size symbols.
Tables make_tables(const char* name, const uint8_t* dc_counts, const uint8_t* dc_values,
                   const uint8_t* ac_counts, const uint8_t* ac_values) {
    Tables t{name, {}, {}};
    EXPECT_EQ(rst_jpeg_huffman_spec_init(&t.dc, dc_counts, dc_values, 16), 1) << name;
    EXPECT_EQ(rst_jpeg_huffman_spec_init(&t.ac, ac_counts, ac_values, 256), 1) << name;
    return t;
}

std::vector<Tables> table_sets() {
    static const uint8_t gap_dc_counts[16] = {0, 2, 4};
    static const uint8_t gap_dc_values[] = {0, 1, 2, 3, 4, 5};
    static const uint8_t gap_ac_counts[16] = {0, 1, 2, 3, 6};
    static const uint8_t gap_ac_values[] = {0x00, 0x01, 0x02, 0x11, 0x03, 0x21,
                                            0x04, 0x31, 0x12, 0x05, 0x0A, 0xF1};
    return {make_tables("luminance", rst_jpeg_dc_luminance_counts, rst_jpeg_dc_luminance_values,
                        rst_jpeg_ac_luminance_counts, rst_jpeg_ac_luminance_values),
            make_tables("chrominance", rst_jpeg_dc_chrominance_counts,
                        rst_jpeg_dc_chrominance_values, rst_jpeg_ac_chrominance_counts,
                        rst_jpeg_ac_chrominance_values),
            make_tables("tables with gaps", gap_dc_counts, gap_dc_values, gap_ac_counts,
                        gap_ac_values)};
}

TEST(JPEGHuffmanPrepared, CompletenessFlagsFollowTheTables) {
    std::vector<Tables> sets = table_sets();
    EXPECT_TRUE(sets[0].dc.dc_complete && sets[0].ac.ac_complete);
    EXPECT_TRUE(sets[1].dc.dc_complete && sets[1].ac.ac_complete);
    EXPECT_FALSE(sets[2].dc.dc_complete);
    EXPECT_FALSE(sets[2].ac.ac_complete);
    // A DC table is no AC table and the other way round.
    EXPECT_FALSE(sets[0].dc.ac_complete);
    EXPECT_FALSE(sets[0].ac.dc_complete);
}

TEST(JPEGHuffmanPrepared, VectorPreparationMatchesPortable) {
    if (!rst_jpeg_avx2_kernels()) {
        GTEST_SKIP() << "no AVX2";
    }
    int sparse = 0, dense = 0;
    for (const Block& b : block_table()) {
        SCOPED_TRACE(b.name);
        RstJPEGHuffmanBlockPrep want, got;
        std::memset(&want, 0, sizeof want);
        std::memset(&got, 0xA5, sizeof got);
        rst_jpeg_huffman_prepare(b.v, &want);
        rst_jpeg_huffman_prepare_avx2(b.v, &got);
        EXPECT_EQ(got.nonzero, want.nonzero);
        int count = __builtin_popcountll(want.nonzero);
        // Sizes are worked out for blocks with more than a few coefficients.
        ASSERT_EQ(got.sizes != 0, count > 8) << count;
        if (!got.sizes) {
            ++sparse;
            continue;
        }
        ++dense;
        EXPECT_EQ(got.max_ac, want.max_ac);
        for (int k = 0; k < 64; ++k) {
            EXPECT_EQ(got.size[k], want.size[k]) << "zigzag " << k;
            EXPECT_EQ(got.extra[k], want.extra[k]) << "zigzag " << k;
        }
    }
    EXPECT_GT(sparse, 10);
    EXPECT_GT(dense, 10);
}

// Every block after pending bits of every count (random bits, so that 0xFF
// bytes arise across the word boundaries), then a flush: against the
// reference from the counts it can hold, against the 64-bit writer's checked
// coder from every count.
TEST(JPEGHuffmanPrepared, CodersMatchTheReferenceBlockByBlock) {
    std::vector<Block> blocks = block_table();
    std::mt19937_64 rng(7);
    for (const Tables& tables : table_sets()) {
        for (const NamedCoder& c : coders()) {
            SCOPED_TRACE(std::string(tables.name) + ", " + c.name);
            int refused = 0;
            for (size_t i = 0; i < blocks.size(); ++i) {
                const Block& b = blocks[i];
                for (int count : {static_cast<int>(i % 33), 33 + static_cast<int>(i % 31)}) {
                    uint64_t bits = count ? rng() >> (64 - count) : 0;
                    bool reference = count <= 32;
                    uint8_t want[1100], got[1100];
                    int32_t want_pos = 3, got_pos = 3;
                    int16_t want_pred = b.pred, got_pred = b.pred;
                    RstJPEGHuffmanState want_st{bits, count}, got_st{bits, count};
                    int w = (reference ? rst_jpeg_encode_huffman8x8 : c.same_state_as)(
                        b.v, want, &want_pos, &want_pred, &tables.dc, &tables.ac, &want_st);
                    int g = c.coder(b.v, got, &got_pos, &got_pred, &tables.dc, &tables.ac, &got_st);
                    ASSERT_EQ(g, w) << b.name;
                    ASSERT_EQ(got_pred, want_pred) << b.name;
                    uint8_t same[1100];
                    int32_t same_pos = 3;
                    int16_t same_pred = b.pred;
                    RstJPEGHuffmanState same_st{bits, count};
                    c.same_state_as(b.v, same, &same_pos, &same_pred, &tables.dc, &tables.ac,
                                    &same_st);
                    ASSERT_EQ(got_pos, same_pos) << b.name;
                    ASSERT_EQ(got_st.count, same_st.count) << b.name;
                    ASSERT_EQ(got_st.bits, same_st.bits) << b.name;
                    ASSERT_EQ(0, std::memcmp(got + 3, same + 3, static_cast<size_t>(same_pos - 3)))
                        << b.name;
                    if (w == 0) {
                        // Refused: not a bit of the block is left behind.
                        ASSERT_EQ(got_pos, 3) << b.name;
                        ASSERT_EQ(got_st.count, count) << b.name;
                        ASSERT_EQ(got_st.bits, bits) << b.name;
                    }
                    refused += w == 0 && reference;
                    rst_jpeg_encode_huffman_flush(want, &want_pos, &want_st);
                    rst_jpeg_encode_huffman_flush(got, &got_pos, &got_st);
                    ASSERT_EQ(got_pos, want_pos) << b.name;
                    ASSERT_EQ(0, std::memcmp(got + 3, want + 3, static_cast<size_t>(want_pos - 3)))
                        << b.name;
                }
            }
            // The table holds blocks both coded and refused.
            EXPECT_GT(refused, 0);
            EXPECT_LT(refused, static_cast<int>(blocks.size()));
        }
    }
}

// A long run of blocks into one buffer, as the encoder codes them: the state
// carried from block to block must stay that of the reference.
TEST(JPEGHuffmanPrepared, StreamsOfBlocksMatchTheReference) {
    std::vector<Block> blocks = block_table();
    std::vector<Tables> sets = table_sets();
    const Tables& tables = sets[0];
    for (const NamedCoder& c : coders()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> want(blocks.size() * 1100), got(blocks.size() * 1100);
        int32_t want_pos = 0, got_pos = 0;
        int16_t want_pred = 0, got_pred = 0;
        RstJPEGHuffmanState want_st, got_st;
        rst_jpeg_huffman_state_init(&want_st);
        rst_jpeg_huffman_state_init(&got_st);
        for (int pass = 0; pass < 3; ++pass) {
            for (const Block& b : blocks) {
                int w = rst_jpeg_encode_huffman8x8(b.v, want.data(), &want_pos, &want_pred,
                                                   &tables.dc, &tables.ac, &want_st);
                int g =
                    c.coder(b.v, got.data(), &got_pos, &got_pred, &tables.dc, &tables.ac, &got_st);
                ASSERT_EQ(g, w) << b.name;
            }
        }
        rst_jpeg_encode_huffman_flush(want.data(), &want_pos, &want_st);
        rst_jpeg_encode_huffman_flush(got.data(), &got_pos, &got_st);
        ASSERT_EQ(got_pos, want_pos);
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), static_cast<size_t>(want_pos)));
    }
}

} // namespace
