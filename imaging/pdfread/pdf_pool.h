// The PDF reader's memory: one pool of 511 blocks of 64 KiB, taken from the
// heap at the first open and kept for the next ones (a header reader opens
// the file once per page, and fresh memory costs a page fault per 4 KiB
// touched), arenas that serve every object, string, table and buffer of the
// reader by moving a pointer through runs of pool blocks, and the stacks that
// live in the pool (operands, arenas) or beside it (resources).
//
// Nothing is freed singly: an arena gives back its whole chain of runs at
// once. Everything an arena hands out must therefore be trivially
// destructible; what holds outside resources (an inflate stream) takes its
// memory from the arena too, so that a failure that drops the arena leaks
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

struct PdfObject;

// One block of the pool.
struct PdfPoolBlock {
    uint8_t* address = nullptr;
    uint32_t size = 0;
    int16_t run = 1;   // blocks of the run that starts here; 1 when free
    int16_t next = -1; // next run of the same chain
    int16_t prev = -1; // previous run of the chain
    int16_t used = 0;
};

// A run handed out: its first block, its address and its size.
struct PdfPoolRun {
    int index = -1;
    uint8_t* address = nullptr;
    size_t size = 0;
};

class PdfPool {
public:
    static constexpr int kBlocks = 511;
    static constexpr uint32_t kBlockSize = 65536;
    // The whole block taken from the heap: the descriptor room, then the blocks.
    static constexpr size_t kBytes = 0x2000000;

    PdfPool() = default;
    PdfPool(const PdfPool&) = delete;
    PdfPool& operator=(const PdfPool&) = delete;
    ~PdfPool() { destroy(); }

    // Makes every block free, taking the pool's memory when it holds none;
    // false when the heap refuses it.
    bool create();
    // Ends the pool's use and keeps its memory for the next create.
    void close();
    // Ends the pool's use and gives its memory back.
    void destroy();
    bool ready() const { return ready_; }

    // First fit over runs of free blocks: a run of at least `bytes`, chained
    // behind the run `last` when that is not -1. False when none fits.
    bool take(size_t bytes, int last, PdfPoolRun& run);
    // Gives back the run `index` and every run after it in its chain
    // (`whole_chain`), or that run alone, its neighbours linked together.
    void release(int index, bool whole_chain);

    int free_blocks() const { return free_; }
    const PdfPoolBlock& block(int i) const { return blocks_[i]; }

private:
    void free_run(int index);

    uint8_t* memory_ = nullptr;
    bool ready_ = false;
    PdfPoolBlock blocks_[kBlocks];
    int free_ = 0;
};

// An arena: the chain of runs it took and the current run's free room.
struct PdfArena {
    int first = -1;
    int last = -1;
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    uint8_t* next = nullptr;
};

// `n` bytes (rounded up to a multiple of 8) from the arena; null when the
// pool has no run for them. 0 bytes gives the next free address.
void* pdf_arena_take(PdfPool& pool, PdfArena& arena, size_t n);
// Gives back the arena's whole chain.
void pdf_arena_release(PdfPool& pool, PdfArena& arena);

// A stack of fixed-size items in chained pool runs, each run a small header
// and then as many items as fit. Items keep their address while they are on
// the stack.
class PdfChainStack {
public:
    void init(PdfPool* pool, size_t item_size) {
        pool_ = pool;
        item_ = (item_size + 7) & ~size_t(7);
    }
    // Room for one more item on top; null when the pool has no run for it.
    void* push();
    // The top item; null when the stack is empty.
    void* top() const;
    // False when the stack was empty.
    bool pop();
    size_t size() const { return total_; }
    // Gives back every run.
    void release();

private:
    struct RunHeader {
        int32_t index;
        uint32_t capacity;
        uint32_t count;
        uint32_t spare;
    };
    uint8_t* item(RunHeader* run, uint32_t i) const {
        return reinterpret_cast<uint8_t*>(run) + sizeof(RunHeader) + size_t(i) * item_;
    }

    PdfPool* pool_ = nullptr;
    size_t item_ = 8;
    RunHeader* run_ = nullptr;
    size_t total_ = 0;
};

// The pool of the open reader, the arena stack and the operand stack.
PdfPool& pdf_pool();

// The current arena (the top of the arena stack).
PdfArena* pdf_current_arena();
// Pushes a fresh arena and makes it current (13 when the pool is full).
void pdf_push_arena();
// Releases the current arena and pops it.
void pdf_pop_arena();
// Releases every arena, popping the stack to its bottom.
void pdf_release_arenas();
// Releases the arenas above the lowest `depth` ones.
void pdf_release_arenas_above(size_t depth);
// Number of arenas on the stack.
size_t pdf_arena_depth();

// `n` bytes from the current arena; fails hard with 13 when there is no room.
void* pdf_alloc(size_t n);
template <class T> T* pdf_new() {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (pdf_alloc(sizeof(T))) T();
}
template <class T> T* pdf_new_array(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    if (n > (SIZE_MAX / 2) / sizeof(T)) {
        pdf_alloc(SIZE_MAX / 2); // fails with 13
    }
    T* a = static_cast<T*>(pdf_alloc(n * sizeof(T)));
    for (size_t i = 0; i < n; ++i) {
        new (a + i) T();
    }
    return a;
}

// The operand stack of object pointers.
void pdf_push_operand(PdfObject* object);
// Pops the top operand; fails with 5 when the stack is empty.
PdfObject* pdf_pop_operand();
size_t pdf_operand_count();
void pdf_clear_operands();

// The resource stack of the content levels: 16 entries.
constexpr int kPdfResourceDepth = 16;
// Fails hard with 4 when full.
void pdf_push_resources(PdfObject* resources);
// Fails with 5 when empty.
void pdf_pop_resources();
// The top entry, null when the stack is empty.
PdfObject* pdf_current_resources();
void pdf_clear_resources();

// The stacks are made by the parser's start and released by its end.
// False when the pool has no room for them.
bool pdf_stacks_start();
void pdf_stacks_end();
bool pdf_stacks_ready();
