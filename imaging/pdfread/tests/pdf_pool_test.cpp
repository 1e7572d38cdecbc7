// The reader's pool: first-fit runs, chains released whole or run by run,
// arenas that round to 8 bytes and chain new runs, and the stacks on them.
#include <gtest/gtest.h>

#include "imaging/pdfread/pdf_pool.h"

namespace {

TEST(PdfPool, RunsAreFirstFitAndReleasedByChain) {
    PdfPool pool;
    ASSERT_TRUE(pool.create());
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks);
    PdfPoolRun a, b, c, d;
    // A previous index of -1 starts a new chain, and the index of an earlier run links the new one
    // behind it, as e, f and g do below.
    ASSERT_TRUE(pool.take(1, -1, a));
    // One byte more than a block rounds up to two, so b covers blocks 1 and 2 and the next run
    // starts at 3.
    ASSERT_TRUE(pool.take(PdfPool::kBlockSize + 1, -1, b)); // two blocks
    ASSERT_TRUE(pool.take(10, -1, c));
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    EXPECT_EQ(b.size, 2 * size_t(PdfPool::kBlockSize));
    EXPECT_EQ(c.index, 3);
    // With true the whole chain goes. Here b is a chain of its own, so blocks 1 and 2 come free,
    // and the next small run lands in that gap and not behind c.
    pool.release(b.index, true);
    ASSERT_TRUE(pool.take(100, -1, d));
    EXPECT_EQ(d.index, 1) << "the first free run that fits";
    // A chain of three runs: releasing the middle one alone links the others.
    PdfPoolRun e, f, g;
    ASSERT_TRUE(pool.take(1, -1, e));
    ASSERT_TRUE(pool.take(1, e.index, f));
    ASSERT_TRUE(pool.take(1, f.index, g));
    EXPECT_EQ(pool.block(e.index).next, f.index);
    pool.release(f.index, false);
    EXPECT_EQ(pool.block(e.index).next, g.index);
    EXPECT_EQ(pool.block(g.index).prev, e.index);
    // The middle run f is already back in the pool, so releasing the chain from e adds just the
    // single blocks of e and g.
    const int before = pool.free_blocks();
    pool.release(e.index, true);
    EXPECT_EQ(pool.free_blocks(), before + 2);
    PdfPoolRun all;
    // The runs a, c and d are still taken at this point, so a run of all blocks cannot be found.
    EXPECT_FALSE(pool.take(size_t(PdfPool::kBlocks) * PdfPool::kBlockSize, -1, all))
        << "no run of every block while some are used";
    pool.destroy();
}

TEST(PdfPool, ArenasRoundAndChain) {
    PdfPool pool;
    ASSERT_TRUE(pool.create());
    PdfArena arena;
    // Three bytes take up eight, which puts the next piece at p + 8. The single byte at q is
    // rounded in the same way, so the next free address is q + 8.
    auto* p = static_cast<uint8_t*>(pdf_arena_take(pool, arena, 3));
    auto* q = static_cast<uint8_t*>(pdf_arena_take(pool, arena, 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(q - p, 8);
    EXPECT_EQ(pdf_arena_take(pool, arena, 0), q + 8) << "0 bytes: the next free address";
    // Three whole blocks do not fit in what is left of the first run, so the arena chains another
    // one and its first and last differ.
    auto* big = pdf_arena_take(pool, arena, 3 * size_t(PdfPool::kBlockSize));
    ASSERT_NE(big, nullptr);
    EXPECT_NE(arena.first, arena.last);
    // A request the pool cannot meet returns null and leaves the arena usable: the release below
    // still gives back every block.
    EXPECT_EQ(pdf_arena_take(pool, arena, size_t(PdfPool::kBlocks) * PdfPool::kBlockSize), nullptr);
    pdf_arena_release(pool, arena);
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks);
    pool.destroy();
}

TEST(PdfPool, ChainStacksGrowAcrossRuns) {
    PdfPool pool;
    ASSERT_TRUE(pool.create());
    PdfChainStack stack;
    stack.init(&pool, 4096);
    // How many items of 4096 bytes fit in a block once 16 bytes are taken off. Three times as many
    // fill exactly three blocks.
    const int per_run = int((PdfPool::kBlockSize - 16) / 4096);
    for (int i = 0; i < 3 * per_run; ++i) {
        auto* item = static_cast<int*>(stack.push());
        ASSERT_NE(item, nullptr);
        *item = i;
    }
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks - 3);
    // Popping crosses the run borders backwards, and a run that empties goes back to the pool,
    // except for the first, which is held until release.
    for (int i = 3 * per_run - 1; i >= 0; --i) {
        ASSERT_EQ(*static_cast<int*>(stack.top()), i);
        ASSERT_TRUE(stack.pop());
    }
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks - 1) << "the first run stays";
    stack.release();
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks);
    pool.destroy();
}

// Closing keeps the memory: the next create hands out the same blocks, every
// one free again whatever the last use left taken; a closed pool serves nothing.
TEST(PdfPool, CloseKeepsTheMemoryForTheNextCreate) {
    PdfPool pool;
    ASSERT_TRUE(pool.create());
    PdfPoolRun a, b;
    ASSERT_TRUE(pool.take(1, -1, a));
    // Both runs are left taken on purpose, so that the next create has something to reset.
    ASSERT_TRUE(pool.take(3 * size_t(PdfPool::kBlockSize), a.index, b));
    pool.close();
    EXPECT_FALSE(pool.ready());
    EXPECT_EQ(pool.free_blocks(), 0);
    PdfPoolRun none;
    EXPECT_FALSE(pool.take(1, -1, none));
    ASSERT_TRUE(pool.create());
    EXPECT_EQ(pool.free_blocks(), PdfPool::kBlocks);
    PdfPoolRun all;
    // A single run over every block can only be had when none is still marked as taken.
    ASSERT_TRUE(pool.take(size_t(PdfPool::kBlocks) * PdfPool::kBlockSize, -1, all));
    EXPECT_EQ(all.index, 0);
    EXPECT_EQ(all.address, a.address) << "the memory of the first create";
    // Blocks lie one after another in a single piece of memory, so block i starts i block sizes
    // after the first.
    for (int i = 0; i < PdfPool::kBlocks; ++i) {
        ASSERT_EQ(pool.block(i).address, a.address + size_t(i) * PdfPool::kBlockSize);
        ASSERT_EQ(pool.block(i).size, PdfPool::kBlockSize);
    }
    pool.destroy();
    EXPECT_FALSE(pool.ready());
}

} // namespace
