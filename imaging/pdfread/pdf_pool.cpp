/*
 * Supplies the reader's memory from one fixed allocation cut into equal blocks. The pool hands out
 * runs of neighbouring blocks and links runs of one owner into a chain; arenas carve small
 * allocations from such a chain, and PdfChainStack keeps its items in one. The arena stack and the
 * operand stack both draw on the same pool, so it must be created before pdf_stacks_start. Single
 * allocations are not freed: memory returns when its arena is popped.
 */
#include "imaging/pdfread/pdf_pool.h"

#include <cstdlib>

#include "imaging/pdfread/pdf_failure.h"

bool PdfPool::create() {
    if (ready_) {
        return true;
    }
    // close keeps the allocation, so a later create only resets the descriptors; destroy is what
    // frees it.
    if (!memory_) {
        memory_ = static_cast<uint8_t*>(std::malloc(kBytes));
        if (!memory_) {
            return false;
        }
    }
    // The first 64 KiB hold the descriptors in the original layout; the
    // blocks follow them.
    for (int i = 0; i < kBlocks; ++i) {
        blocks_[i] = PdfPoolBlock{};
        blocks_[i].address = memory_ + size_t(i + 1) * kBlockSize;
        blocks_[i].size = kBlockSize;
    }
    free_ = kBlocks;
    ready_ = true;
    return true;
}

void PdfPool::close() {
    ready_ = false;
    free_ = 0;
}

void PdfPool::destroy() {
    close();
    std::free(memory_);
    memory_ = nullptr;
}

// First fit: takes the earliest stretch of free neighbours whose sizes add up to the request. With
// 64 KiB blocks, 100000 bytes need two blocks and the run offers 131072. A last of 0 or more names
// the run to chain this one behind.
bool PdfPool::take(size_t bytes, int last, PdfPoolRun& run) {
    if (!ready_ || free_ == 0) {
        return false;
    }
    int i = 0;
    while (i < kBlocks) {
        while (i < kBlocks && blocks_[i].used) {
            ++i;
        }
        if (i == kBlocks) {
            break;
        }
        const int candidate = i;
        size_t sum = 0;
        // A stretch that ends too short leaves i at the used block that cut it off, and the outer
        // loop searches on from there.
        while (i < kBlocks && !blocks_[i].used) {
            sum += blocks_[i].size;
            ++i;
            if (sum >= bytes && sum > 0) {
                const int count = i - candidate;
                for (int k = candidate; k < i; ++k) {
                    blocks_[k].used = 1;
                }
                // Only the first block of a run knows its length and its links, so free_run and
                // release must be given that block's index.
                blocks_[candidate].run = int16_t(count);
                blocks_[candidate].next = -1;
                blocks_[candidate].prev = -1;
                if (last >= 0) {
                    blocks_[last].next = int16_t(candidate);
                    blocks_[candidate].prev = int16_t(last);
                }
                free_ -= count;
                run.index = candidate;
                run.address = blocks_[candidate].address;
                run.size = sum;
                return true;
            }
        }
    }
    return false;
}

void PdfPool::free_run(int index) {
    const int count = blocks_[index].run;
    for (int k = index; k < index + count && k < kBlocks; ++k) {
        blocks_[k].used = 0;
        blocks_[k].run = 1;
        blocks_[k].next = -1;
        blocks_[k].prev = -1;
        ++free_;
    }
}

void PdfPool::release(int index, bool whole_chain) {
    if (!ready_ || index < 0 || index >= kBlocks || !blocks_[index].used) {
        return;
    }
    const int prev = blocks_[index].prev;
    const int next = blocks_[index].next;
    if (whole_chain) {
        // Cuts the chain before index, so the runs ahead of it stay valid; freeing everything
        // takes the index of the first run.
        if (prev >= 0) {
            blocks_[prev].next = -1;
        }
        for (int at = index; at >= 0;) {
            // Read before free_run, which resets the links.
            const int following = blocks_[at].next;
            free_run(at);
            at = following;
        }
        return;
    }
    // Joins the neighbours on both sides, so the chain can still be walked without this run.
    if (prev >= 0) {
        blocks_[prev].next = int16_t(next);
    }
    if (next >= 0) {
        blocks_[next].prev = int16_t(prev);
    }
    free_run(index);
}

void* pdf_arena_take(PdfPool& pool, PdfArena& arena, size_t n) {
    // Keeps the rounding below from wrapping round to a small size.
    if (n > SIZE_MAX - 8) {
        return nullptr;
    }
    if (arena.first < 0) {
        PdfPoolRun run;
        if (!pool.take(n == 0 ? 1 : n, -1, run)) {
            return nullptr;
        }
        arena.first = arena.last = run.index;
        arena.start = arena.next = run.address;
        arena.end = run.address + run.size;
    }
    if (n == 0) {
        // Hands out the current position without advancing, so the next allocation can have the
        // same address.
        return arena.next;
    }
    // Sizes go up to a multiple of 8, which keeps the following address aligned: 13 becomes 16.
    n = (n + 7) & ~size_t(7);
    if (size_t(arena.end - arena.next) >= n) {
        void* p = arena.next;
        arena.next += n;
        return p;
    }
    PdfPoolRun run;
    // The rest of the old run stays unused until the arena is released. Linking the new run behind
    // the last one lets a single release free them all.
    if (!pool.take(n, arena.last, run)) {
        return nullptr;
    }
    arena.last = run.index;
    arena.start = run.address;
    arena.end = run.address + run.size;
    arena.next = run.address + n;
    return run.address;
}

void pdf_arena_release(PdfPool& pool, PdfArena& arena) {
    if (arena.first >= 0) {
        pool.release(arena.first, true);
    }
    arena = PdfArena{};
}

// Items do not move when the stack grows, because a full run is followed by a new one instead of
// being copied. Pointers such as the one from pdf_current_arena therefore hold until their item is
// popped.
void* PdfChainStack::push() {
    if (!run_ || run_->count == run_->capacity) {
        const int last = run_ ? run_->index : -1;
        PdfPoolRun run;
        if (!pool_ || !pool_->take(sizeof(RunHeader) + item_, last, run)) {
            return nullptr;
        }
        auto* header = reinterpret_cast<RunHeader*>(run.address);
        header->index = run.index;
        // The request was for one item, but runs come in whole blocks, so the capacity follows
        // from the size received.
        header->capacity = uint32_t((run.size - sizeof(RunHeader)) / item_);
        header->count = 0;
        header->spare = 0;
        run_ = header;
    }
    ++total_;
    return item(run_, run_->count++);
}

void* PdfChainStack::top() const {
    // A count of zero means the whole stack is empty, since pop drops a later run once it empties.
    if (!run_ || run_->count == 0) {
        return nullptr;
    }
    return item(run_, run_->count - 1);
}

bool PdfChainStack::pop() {
    if (!run_ || run_->count == 0) {
        return false;
    }
    --run_->count;
    --total_;
    if (run_->count == 0) {
        // An empty run that follows another goes back to the pool; the first
        // run stays for the next push.
        const int prev = pool_->block(run_->index).prev;
        if (prev >= 0) {
            pool_->release(run_->index, false);
            run_ = reinterpret_cast<RunHeader*>(pool_->block(prev).address);
        }
    }
    return true;
}

void PdfChainStack::release() {
    if (run_ && pool_) {
        int first = run_->index;
        // run_ is the newest run, so the way back through prev leads to the head of the chain.
        while (pool_->block(first).prev >= 0) {
            first = pool_->block(first).prev;
        }
        pool_->release(first, true);
    }
    run_ = nullptr;
    total_ = 0;
}

namespace {

PdfPool g_pool;
PdfChainStack g_arenas;
PdfChainStack g_operands;
bool g_stacks_ready = false;
PdfObject* g_resources[kPdfResourceDepth];
int g_resource_depth = 0;

} // namespace

PdfPool& pdf_pool() {
    return g_pool;
}

PdfArena* pdf_current_arena() {
    return static_cast<PdfArena*>(g_arenas.top());
}

void pdf_push_arena() {
    void* room = g_arenas.push();
    if (!room) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    // Pool memory keeps whatever it held before, so the arena has to be constructed in place.
    new (room) PdfArena();
}

void pdf_pop_arena() {
    if (PdfArena* a = pdf_current_arena()) {
        // The arena record itself lies in the stack's slot, so its runs are released before the
        // slot is popped.
        pdf_arena_release(g_pool, *a);
        g_arenas.pop();
    }
}

void pdf_release_arenas() {
    while (pdf_current_arena()) {
        pdf_pop_arena();
    }
}

// Takes a value obtained earlier from pdf_arena_depth and unwinds to it; a depth of 1 leaves just
// the base arena.
void pdf_release_arenas_above(size_t depth) {
    while (g_arenas.size() > depth) {
        pdf_pop_arena();
    }
}

size_t pdf_arena_depth() {
    return g_arenas.size();
}

// Never returns null: an exhausted pool or a missing arena fails hard, so callers use the result
// unchecked.
void* pdf_alloc(size_t n) {
    PdfArena* arena = pdf_current_arena();
    void* p = arena ? pdf_arena_take(g_pool, *arena, n) : nullptr;
    if (!p) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    return p;
}

void pdf_push_operand(PdfObject* object) {
    void* room = g_operands.push();
    if (!room) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    *static_cast<PdfObject**>(room) = object;
}

PdfObject* pdf_pop_operand() {
    auto* top = static_cast<PdfObject**>(g_operands.top());
    if (!top) {
        pdf_fail(PDF_E_STACK_EMPTY);
    }
    // Copied out first, because pop may give the run holding this slot back to the pool.
    PdfObject* object = *top;
    g_operands.pop();
    return object;
}

size_t pdf_operand_count() {
    return g_operands.size();
}

void pdf_clear_operands() {
    while (g_operands.pop()) {
    }
}

void pdf_push_resources(PdfObject* resources) {
    if (g_resource_depth == kPdfResourceDepth) {
        pdf_fail_hard(PDF_E_STACK_FULL);
    }
    g_resources[g_resource_depth++] = resources;
}

void pdf_pop_resources() {
    if (g_resource_depth == 0) {
        pdf_fail(PDF_E_STACK_EMPTY);
    }
    --g_resource_depth;
}

PdfObject* pdf_current_resources() {
    // Null means either no entry or an entry pushed as null.
    return g_resource_depth ? g_resources[g_resource_depth - 1] : nullptr;
}

void pdf_clear_resources() {
    g_resource_depth = 0;
}

bool pdf_stacks_start() {
    if (g_stacks_ready) {
        return true;
    }
    g_arenas.init(&g_pool, sizeof(PdfArena));
    g_operands.init(&g_pool, sizeof(PdfObject*));
    g_resource_depth = 0;
    // The base arena, alive from the start of the parser to its end.
    void* room = g_arenas.push();
    if (!room) {
        // The ready flag is still false here, so a later call starts over.
        return false;
    }
    new (room) PdfArena();
    g_stacks_ready = true;
    return true;
}

void pdf_stacks_end() {
    // Needs the arena stack intact to find each arena's runs, so it comes before that stack gives
    // up its own run.
    pdf_release_arenas();
    g_arenas.release();
    g_operands.release();
    g_resource_depth = 0;
    g_stacks_ready = false;
}

bool pdf_stacks_ready() {
    return g_stacks_ready;
}
