/*
 * Checks the engine's building blocks without a whole JPEG stream: status codes, the range limit
 * table, Huffman table building, the forward transforms and the block coder. Expected values come
 * from the standard's example tables, from hand-worked cases and from a slow floating-point DCT.
 * Tables built with an engine are freed through that engine before its context goes; the
 * transforms and the block coder run on plain structs that need only their init call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "imaging/jpeg/jpeg_engine.h"

namespace {

TEST(JPEGEngine, StatusNormalisation) {
    struct Case {
        int in, out;
    } cases[] = {{1, 1},     {-1, -1},   {-2, -2},   {-3, -3}, {-11, -11}, {-12, -12}, {-14, -14},
                 {-9997, 0}, {-9998, 0}, {-9999, 0}, {0, 0},   {2, 0},     {-4, 0},    {-6, -6}};
    // Codes meant for callers pass unchanged; -9997 to -9999 and others such as 2 and -4 become 0.
    for (const Case& c : cases) {
        EXPECT_EQ(rst_jpeg_status(c.in), c.out) << c.in;
    }
}

TEST(JPEGEngine, RangeLimitTable) {
    ASSERT_EQ(rst_jpeg_global_init(), 1);
    const int32_t* t = rst_jpeg_range_limit();
    ASSERT_NE(t, nullptr);
    // The table is read at 640 + v and has the level shift built in, so v = 0 gives 128. Outside
    // -511 to 639 the lambda answers without reading it. -128 reads entry 512 and gives 0, 127
    // reads entry 767 and gives 255.
    auto sample = [&](int v) { return v <= -512 ? 0 : v >= 640 ? 255 : t[640 + v]; };
    struct Case {
        int v, want;
    } cases[] = {{-600, 0}, {700, 255}, {-128, 0}, {127, 255}, {0, 128}, {-129, 0}, {-1, 127}};
    for (const Case& c : cases) {
        EXPECT_EQ(sample(c.v), c.want) << c.v;
    }
    EXPECT_EQ(t[511], 0);
    EXPECT_EQ(t[1279], 255);
    EXPECT_EQ(t[1280], 0);
    rst_jpeg_global_cleanup();
    EXPECT_EQ(rst_jpeg_range_limit(), nullptr);
}

TEST(JPEGEngine, HuffmanTableBuild) {
    RstJPEGEngine* e = rst_jpeg_context_alloc(nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    // The braces matter: a build frees the arrays a table already holds, so its pointers must
    // start as null.
    RstJPEGHuffmanTable t{};
    ASSERT_EQ(rst_jpeg_huffman_table_build(e, &t, rst_jpeg_dc_luminance_counts,
                                           rst_jpeg_dc_luminance_values, 16),
              1);
    // The counts give one code of 2 bits and five of 3 bits. The first is 00; the next length
    // starts at (0 + 1) * 2 = 010 and ends at 110. mincode, maxcode and valptr go by length: -1
    // marks a length without codes, and valptr[3] = 1 skips the single 2-bit symbol.
    EXPECT_EQ(t.code_length[0], 2);
    EXPECT_EQ(t.code[0], 0);
    EXPECT_EQ(t.code_length[1], 3);
    EXPECT_EQ(t.code[1], 0b010);
    EXPECT_EQ(t.maxcode[1], -1);
    EXPECT_EQ(t.mincode[3], 0b010);
    EXPECT_EQ(t.maxcode[3], 0b110);
    EXPECT_EQ(t.valptr[3], 1);
    // Rebuilding over a table frees the old arrays (checked by ASan).
    ASSERT_EQ(rst_jpeg_huffman_table_build(e, &t, rst_jpeg_ac_luminance_counts,
                                           rst_jpeg_ac_luminance_values, 256),
              1);
    EXPECT_EQ(t.value_count, 162);
    uint8_t too_many[16] = {0, 0, 17};
    uint8_t values[17] = {};
    EXPECT_EQ(rst_jpeg_huffman_table_build(e, &t, too_many, values, 16), -2);
    // With a limit of 16 the symbol 16 is refused, though its single 2-bit code is fine.
    uint8_t big_value_counts[16] = {0, 1};
    uint8_t big_value[1] = {16};
    EXPECT_EQ(rst_jpeg_huffman_table_build(e, &t, big_value_counts, big_value, 16), -2);
    rst_jpeg_huffman_table_free(e, &t);
    rst_jpeg_context_free(e);
}

// Double-precision DCT of T.81 A.3.3, the reference for both transforms.
void reference_dct(const int16_t* in, double* out) {
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    s += in[y * 8 + x] * std::cos((2 * x + 1) * u * M_PI / 16) *
                         std::cos((2 * y + 1) * v * M_PI / 16);
                }
            }
            // These factors make a flat block of value v come out as 64v * 0.5 / 4 = 8v at DC.
            double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
            out[v * 8 + u] = s * cu * cv / 4;
        }
    }
}

TEST(JPEGPrimitives, ForwardDctAgainstReference) {
    std::mt19937 rng(7);
    uint8_t ones[64], coarse[64];
    for (int i = 0; i < 64; ++i) {
        ones[i] = 1;
        coarse[i] = static_cast<uint8_t>(1 + i * 3);
    }
    RstJPEGFwdQuantTable q1, qc;
    rst_jpeg_quant_fwd_table_init(ones, &q1);
    rst_jpeg_quant_fwd_table_init(coarse, &qc);
    struct Variant {
        void (*f)(int16_t*, const RstJPEGFwdQuantTable*);
        const char* name;
    } variants[] = {{rst_jpeg_dct_quant_fwd8x8_int, "int"},
                    {rst_jpeg_dct_quant_fwd8x8_float, "float"}};
    for (const Variant& var : variants) {
        // Each variant makes 400 * 2 * 64 = 51200 comparisons, and the misses must stay below
        // 1024, one in 50.
        int off_by_one = 0;
        for (int trial = 0; trial < 400; ++trial) {
            int16_t in[64];
            // Four inputs in turn: noise, a step from -128 to 127 in the middle of each row, a
            // flat 127 and a ramp from -128 to 124.
            int kind = trial % 4;
            for (int i = 0; i < 64; ++i) {
                int v = kind == 0   ? static_cast<int>(rng() % 256) - 128
                        : kind == 1 ? ((i % 8) < 4 ? -128 : 127)
                        : kind == 2 ? 127
                                    : -128 + (i * 4 % 256);
                in[i] = static_cast<int16_t>(v);
            }
            double ref[64];
            reference_dct(in, ref);
            for (const RstJPEGFwdQuantTable* t : {&q1, &qc}) {
                int16_t b[64];
                // The transforms overwrite their input, so each table starts from a fresh copy.
                std::copy(in, in + 64, b);
                var.f(b, t);
                for (int i = 0; i < 64; ++i) {
                    double want = ref[i] / t->q[i];
                    double d = std::fabs(b[i] - want);
                    ASSERT_LE(d, 1.0) << var.name << " trial " << trial << " coef " << i;
                    // A correctly rounded result is at most 0.5 off; 1e-9 absorbs the error of the
                    // reference itself. Errors up to 1.0 pass the check above but are counted
                    // here.
                    off_by_one += d > 0.5 + 1e-9;
                }
            }
        }
        // Rounding misses are rare for both transforms.
        EXPECT_LT(off_by_one, 400 * 128 / 50) << var.name;
    }
}

TEST(JPEGPrimitives, QuantisationRoundsHalfAwayFromZero) {
    uint8_t qs[64];
    for (int i = 0; i < 64; ++i) {
        qs[i] = 10;
    }
    RstJPEGFwdQuantTable t;
    rst_jpeg_quant_fwd_table_init(qs, &t);
    // A flat block of value v has DC 8v: 8 * 5 / 10 = 4 exactly; 8 * -5 -> -4;
    // 8 * 10 / 10 = 8; 8 * 63 / 10 = 50.4 -> 50; 8 * -127 / 10 = -101.6 -> -102.
    struct Case {
        int16_t v, dc;
    } cases[] = {{5, 4}, {-5, -4}, {10, 8}, {63, 50}, {-127, -102}, {0, 0}};
    for (const Case& c : cases) {
        int16_t b[64];
        std::fill(b, b + 64, c.v);
        rst_jpeg_dct_quant_fwd8x8_int(b, &t);
        EXPECT_EQ(b[0], c.dc) << c.v;
        for (int i = 1; i < 64; ++i) {
            EXPECT_EQ(b[i], 0);
        }
    }
}

TEST(JPEGPrimitives, HuffmanCodingStuffsAndFlushes) {
    RstJPEGHuffmanEncodeSpec dc, ac;
    ASSERT_EQ(rst_jpeg_huffman_spec_init(&dc, rst_jpeg_dc_luminance_counts,
                                         rst_jpeg_dc_luminance_values, 16),
              1);
    ASSERT_EQ(rst_jpeg_huffman_spec_init(&ac, rst_jpeg_ac_luminance_counts,
                                         rst_jpeg_ac_luminance_values, 256),
              1);
    RstJPEGHuffmanState st;
    uint8_t out[2048];
    int32_t pos = 0;
    int16_t pred = 0;
    int16_t block[64] = {};
    // DC difference 0 ("00") and EOB ("1010"), padded with ones: 0010 1011.
    rst_jpeg_huffman_state_init(&st);
    ASSERT_EQ(rst_jpeg_encode_huffman8x8(block, out, &pos, &pred, &dc, &ac, &st), 1);
    rst_jpeg_encode_huffman_flush(out, &pos, &st);
    ASSERT_EQ(pos, 1);
    EXPECT_EQ(out[0], 0x2B);
    // DC 2047: category 11 "111111110" and eleven 1 bits: 0xFF is stuffed.
    pos = 0;
    // Eight ones fill the first byte. The 0, the eleven ones and EOB 1010 then make 0x7F 0xFA, so
    // the output is FF 00 7F FA and flush has no bits left to pad.
    block[0] = 2047;
    ASSERT_EQ(rst_jpeg_encode_huffman8x8(block, out, &pos, &pred, &dc, &ac, &st), 1);
    EXPECT_EQ(pred, 2047);
    rst_jpeg_encode_huffman_flush(out, &pos, &st);
    ASSERT_GE(pos, 2);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x00);
    for (int32_t i = 0; i + 1 < pos; ++i) {
        if (out[i] == 0xFF) {
            EXPECT_EQ(out[i + 1], 0x00);
        }
    }
    // Out of baseline range: refused, nothing written, predictor kept.
    pos = 0;
    block[0] = 0;
    // Baseline AC values end at category 10, that is 1023. The DC difference 0 - 2047 is allowed,
    // so the refusal comes from this coefficient, and output, predictor and bit state must not
    // have moved by then.
    block[5] = 1024;
    EXPECT_EQ(rst_jpeg_encode_huffman8x8(block, out, &pos, &pred, &dc, &ac, &st), 0);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(pred, 2047);
    EXPECT_EQ(st.count, 0);
    block[5] = 0;
    pred = -2048 + 1;
    block[0] = 2047; // difference 4094 needs category 12
    EXPECT_EQ(rst_jpeg_encode_huffman8x8(block, out, &pos, &pred, &dc, &ac, &st), 0);
}

// A description that cannot be a Huffman table has its own code, apart from
// a failed allocation.
TEST(JPEGEngine, EncoderHuffmanBuildTellsBadTablesFromMissingMemory) {
    uint8_t values[256] = {};
    // One bit has room for two codes, not three.
    uint8_t three_of_one_bit[16] = {3};
    uint8_t too_many[16] = {0, 0, 17};
    struct Case {
        const char* what;
        const uint8_t* counts;
        bool memory;
        int want;
    } cases[] = {
        {"the example table", rst_jpeg_dc_luminance_counts, true, RST_JPEG_OK},
        {"codes that do not fit their length", three_of_one_bit, true, RST_JPEG_E_HUFFMAN},
        {"more codes than symbols", too_many, true, RST_JPEG_E_HUFFMAN},
        {"no memory", rst_jpeg_dc_luminance_counts, false, RST_JPEG_E_NOMEM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Budget {
            bool allow = true;
        } budget{c.memory};
        // The lambdas capture nothing and reach the budget through user. budget has to outlive the
        // context, whose memory is requested through it.
        RstJPEGEngineAllocator allocator{[](void* user, size_t size) -> void* {
                                             return static_cast<Budget*>(user)->allow
                                                        ? std::malloc(size)
                                                        : nullptr;
                                         },
                                         [](void*, void* block) { std::free(block); }, &budget};
        // The context itself needs memory, so allocation is allowed for it and shut off only
        // around the build under test.
        budget.allow = true;
        RstJPEGEngine* e = rst_jpeg_context_alloc(&allocator, nullptr);
        ASSERT_NE(e, nullptr);
        budget.allow = c.memory;
        const uint8_t* symbols =
            c.counts == rst_jpeg_dc_luminance_counts ? rst_jpeg_dc_luminance_values : values;
        EXPECT_EQ(rst_jpeg_enc_huffman_build(e, 0, c.counts, symbols, 16), c.want);
        EXPECT_EQ(rst_jpeg_status(c.want), c.want) << "the code leaves the engine";
        budget.allow = true;
        // These two are what the build may have left in the engine. They are freed in each case,
        // before the context they were allocated through.
        rst_jpeg_huffman_table_free(e, &e->huffman[0]);
        rst_jpeg_free(e, e->dc_spec[0]);
        rst_jpeg_context_free(e);
    }
}

TEST(JPEGPrimitives, HuffmanSpecRefusesImpossibleDescriptions) {
    RstJPEGHuffmanEncodeSpec s;
    uint8_t values[256] = {};
    uint8_t three_of_one_bit[16] = {3};
    EXPECT_EQ(rst_jpeg_huffman_spec_init(&s, three_of_one_bit, values, 16), -2);
    // 17 codes of 9 bits fit their length, which has room for 512, so here the limit of 16 alone
    // causes the refusal.
    uint8_t too_many[16] = {0, 0, 0, 0, 0, 0, 0, 0, 17};
    EXPECT_EQ(rst_jpeg_huffman_spec_init(&s, too_many, values, 16), -2);
}

} // namespace
