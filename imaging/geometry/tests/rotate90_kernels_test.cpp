// Every form of the RGB turn's pixel move writes the portable form's bytes,
// and nothing outside the tile's pixels, over random blocks in both reading
// directions of the turns and across the edges that leave no whole 8 x 8
// block.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/geometry/rotate90_kernels.h"
#include "tests/support/scoped_env.h"

namespace {

std::vector<const RstTurnKernels*> kernel_sets() {
    std::vector<const RstTurnKernels*> sets = {&rst_turn_portable_kernels()};
    if (const RstTurnKernels* avx2 = rst_turn_avx2_kernels()) {
        sets.push_back(avx2);
    }
    return sets;
}

struct Move {
    int lines, count;
    int src_line;  // +3 or -3 (the turns), or a wider pixel step
    bool up;       // the source walked from its last row up (clockwise)
    bool dst_down; // destination lines walked from the last up (block-wise anticlockwise)
};

// The move of `m` from a random source into a destination of a known
// pattern: the whole destination buffer afterwards.
std::vector<uint8_t> moved(const RstTurnKernels& k, const Move& m, uint32_t seed) {
    std::mt19937 rng(seed);
    const int src_row = 3 * 40 + 7; // bytes between source rows
    const int rows = m.count + 2;
    std::vector<uint8_t> src(size_t(src_row) * rows + 64);
    for (uint8_t& b : src) {
        b = uint8_t(rng());
    }
    const int dst_row = 3 * m.count + 5;
    std::vector<uint8_t> dst(size_t(dst_row) * (m.lines + 2));
    for (size_t i = 0; i < dst.size(); ++i) {
        dst[i] = uint8_t(i * 37 + 11);
    }
    // The first pixel of line 0 sits where every pixel of the move stays
    // inside the buffers, whichever way the steps go.
    const int reach = (m.src_line < 0 ? -m.src_line : m.src_line) * (m.lines - 1);
    const uint8_t* from = src.data() + 8 + (m.src_line < 0 ? reach : 0) +
                          (m.up ? size_t(src_row) * (rows - 1) : size_t(src_row));
    const ptrdiff_t step = m.up ? -src_row : src_row;
    uint8_t* to = dst.data() + 1 + (m.dst_down ? size_t(dst_row) * m.lines : 0);
    const ptrdiff_t dst_line = m.dst_down ? -dst_row : dst_row;
    k.turn3(to, dst_line, from, m.src_line, step, m.lines, m.count);
    return dst;
}

TEST(Rotate90Kernels, EveryFormMovesRandomBlocksAsThePortableOne) {
    const Move moves[] = {
        {8, 8, 3, true, false},   {8, 8, -3, false, false},   {8, 8, 3, true, true},
        {32, 32, 3, true, false}, {32, 32, -3, false, false}, {32, 32, 3, false, true},
        {9, 17, 3, true, false},  {15, 8, -3, false, false},  {8, 31, 3, true, true},
        {7, 7, 3, true, false},   {1, 32, -3, false, false},  {32, 1, 3, true, false},
        {24, 16, 6, true, false}, {16, 24, -9, false, false}, {5, 40, 3, false, false},
        {40, 5, -3, true, true},
    };
    const RstTurnKernels& portable = rst_turn_portable_kernels();
    for (const RstTurnKernels* k : kernel_sets()) {
        int seed = 1;
        for (const Move& m : moves) {
            SCOPED_TRACE(std::string(k->name) + ": " + std::to_string(m.lines) + " lines of " +
                         std::to_string(m.count) + ", source pixel step " +
                         std::to_string(m.src_line) + (m.up ? ", upwards" : "") +
                         (m.dst_down ? ", destination upwards" : ""));
            for (int round = 0; round < 4; ++round, ++seed) {
                EXPECT_EQ(moved(*k, m, uint32_t(seed)), moved(portable, m, uint32_t(seed)));
            }
        }
    }
}

TEST(Rotate90Kernels, ChosenSetFollowsProcessorAndSwitch) {
    const RstTurnKernels* avx2 = rst_turn_avx2_kernels();
    const RstTurnKernels* best = avx2 ? avx2 : &rst_turn_portable_kernels();
    {
        kv::test::ScopedEnv env;
        env.set("RST_PORTABLE", "1");
        EXPECT_EQ(&rst_turn_choose_kernels(), &rst_turn_portable_kernels());
    }
    {
        kv::test::ScopedEnv env;
        env.unset("RST_PORTABLE");
        EXPECT_EQ(&rst_turn_choose_kernels(), best) << rst_turn_choose_kernels().name;
    }
    EXPECT_EQ(&rst_turn_kernels(), &rst_turn_choose_kernels()) << rst_turn_kernels().name;
}

} // namespace
