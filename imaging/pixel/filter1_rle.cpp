/*
 * Keeps 2r + 1 input rows as lists of runs and merges them for each output row, by union to grow
 * and by intersection to shrink. initiate() allocates the lines and fills the window; read() and
 * skip() go through advance(), which rotates the window and has load() bring in one row, already
 * changed by the shift; combine() then makes the output. While nothing has failed, next_input_
 * equals position_ + r_, or height_ if that is smaller. The packed shrink instead chains AND nodes
 * over shifted copies.
 */
#include "imaging/pixel/filter1_rle.h"

#include <algorithm>
#include <new>

#include "imaging/color/pixel_not.h"
#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"
#include "imaging/pixel/label_runs.h"
#include "imaging/pixel/pixel_binary_operation.h"

namespace {

// Closes every line of runs. Run counts leave it out, which is why byte lengths are n * 8 + 8.
constexpr RstRun kEnd{RST_RUN_END, RST_RUN_END};
constexpr const char* kInitiate = "RstFilter1RLE::initiate()";

// The union of two ascending lists of apart runs; touching runs join.
int union_runs(const RstRun* a, int na, const RstRun* b, int nb, RstRun* out) {
    int i = 0, j = 0, n = 0;
    while (i < na || j < nb) {
        const RstRun r = (j >= nb || (i < na && a[i].first <= b[j].first)) ? a[i++] : b[j++];
        // Runs are taken in order of their start, so only the last one written can meet the next:
        // 2..4 followed by 5..7 becomes 2..7, since 5 <= 4 + 1. The sum is 64-bit so that a last
        // column of INT32_MAX cannot overflow.
        if (n > 0 && int64_t(r.first) <= int64_t(out[n - 1].last) + 1) {
            out[n - 1].last = std::max(out[n - 1].last, r.last);
        } else {
            out[n++] = r;
        }
    }
    return n;
}

// The intersection of two ascending lists of apart runs.
int intersect_runs(const RstRun* a, int na, const RstRun* b, int nb, RstRun* out) {
    int i = 0, j = 0, n = 0;
    while (i < na && j < nb) {
        const int32_t lo = std::max(a[i].first, b[j].first);
        const int32_t hi = std::min(a[i].last, b[j].last);
        if (lo <= hi) {
            out[n++] = {lo, hi};
        }
        // The run that ends first can meet nothing further, so its list moves on; with equal ends
        // both do. For 0..5 and 3..9 the overlap is 3..5, and only the first list advances.
        const bool next_a = a[i].last <= b[j].last;
        const bool next_b = b[j].last <= a[i].last;
        i += next_a;
        j += next_b;
    }
    return n;
}

bool bilevel_runs(const RstHeader& h) {
    return h.bits == 1 && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT &&
           h.encoding_form == RST_ENCODE_RLE_BILEVEL;
}

} // namespace

RstFilter1RLE::RstFilter1RLE(RstRoot* input, uint32_t r, int64_t shift)
    : RstProcess(input), r_(r), size_(0), shift_(shift) {}

bool RstFilter1RLE::initiate() {
    RstHeader h(*input());
    width_ = uint32_t(std::max(h.width, 0));
    height_ = uint32_t(std::max(h.height, 0));
    // Every entering line would be refused the change: say so once and make
    // no node, rather than deliver lines that were never changed.
    if (r_ >= width_) {
        rst_report(RST_E_INVALID, "RstRLELineEx::sifht_x()");
        return false;
    }
    // Cannot wrap: r_ is below width_, which came from an int.
    size_ = 2 * r_ + 1;
    input_bytes_ = source()->line_bytes();
    // A slot first receives the raw input line and is then changed in place, so it needs room for
    // the larger of the two sizes.
    const int64_t bytes = std::max<int64_t>(input_bytes_, rst_rle_max_bytes(width_));
    // Counted in runs of 8 bytes, with the division rounded up or one run to spare: 20 bytes take
    // 3 runs, 24 bytes take 4.
    const uint64_t stride = uint64_t(bytes) / 8 + 1;
    // One line more than the window holds; it becomes work_, the scratch line of combine().
    const uint64_t lines = uint64_t(size_) + 1;
    if (bytes <= INT32_MAX && stride * lines <= (uint64_t(SIZE_MAX) >> 4)) {
        line_bytes_ = int(bytes);
        block_.reset(new (std::nothrow) RstRun[size_t(stride * lines)]);
        try {
            window_.resize(size_);
            counts_.assign(size_, 0);
        } catch (const std::bad_alloc&) {
            block_.reset();
        }
    }
    if (!block_) {
        rst_report(RST_E_NOMEM, kInitiate);
        return false;
    }
    for (uint32_t k = 0; k < size_; ++k) {
        window_[k] = block_.get() + size_t(k) * stride;
    }
    work_ = block_.get() + size_t(size_) * stride;
    return fill_window(kInitiate);
}

// Rows past the bottom load as empty lines and count as success, so the window can run r rows
// beyond the image. On failure the slot is left as a valid empty line.
bool RstFilter1RLE::load(uint32_t k, const char* where) {
    RstRun* line = window_[k];
    counts_[k] = 0;
    if (next_input_ >= height_) {
        line[0] = kEnd;
        return true;
    }
    int n = source()->read(reinterpret_cast<uint8_t*>(line));
    if (n <= 0) {
        line[0] = kEnd;
        // Compares addresses, not text: fill_window() is handed kInitiate itself, so a failed read
        // is reported while the window is being filled but not during read() or skip().
        if (where == kInitiate) {
            rst_report(RST_E_HEADER, where);
        }
        return false;
    }
    ++next_input_;
    int count = rst_take_runs(line, std::min(n, line_bytes_), int(width_));
    if (count < 0) {
        line[0] = kEnd;
        rst_report(RST_E_HEADER, where);
        return false;
    }
    line[count] = kEnd;
    RstRLELineEx changed(line, int(width_), count * 8 + 8, line_bytes_);
    changed.sifht_x(int(shift_));
    // The change can alter the number of runs, so the count is taken back from the length in use,
    // less the end mark: 32 bytes are 32 / 8 - 1 = 3 runs.
    counts_[k] = changed.used_length / 8 - 1;
    return true;
}

// Leaves the window one step before row 0. With r = 1 the slots are empty, empty, row 0; the first
// advance() makes them empty, row 0, row 1, with row 0 in the middle.
bool RstFilter1RLE::fill_window(const char* where) {
    position_ = 0;
    next_input_ = 0;
    failed_ = false;
    for (uint32_t k = 0; k <= r_; ++k) {
        window_[k][0] = kEnd;
        counts_[k] = 0;
    }
    for (uint32_t k = r_ + 1; k < size_; ++k) {
        if (!load(k, where)) {
            failed_ = true;
            return false;
        }
    }
    return true;
}

bool RstFilter1RLE::advance(const char* where) {
    // Only pointers move. The storage of the oldest line ends up in the last slot, where load()
    // overwrites it; the counts must rotate in step.
    std::rotate(window_.begin(), window_.begin() + 1, window_.end());
    std::rotate(counts_.begin(), counts_.begin() + 1, counts_.end());
    ++position_;
    if (!load(size_ - 1, where)) {
        failed_ = true;
        return false;
    }
    return true;
}

int RstFilter1RLE::read(uint8_t* line) {
    if (failed_ || position_ >= height_ || !advance("RstFilter1RLE::read()")) {
        return 0;
    }
    return combine(reinterpret_cast<RstRun*>(line));
}

uint32_t RstFilter1RLE::skip(uint32_t n) {
    const char* where = "RstFilter1RLE::read()";
    if (failed_ || position_ >= height_) {
        return 0;
    }
    // position_ is below height_ here, so the subtraction cannot wrap.
    n = std::min(n, height_ - position_ - 1);
    uint32_t rounds = n;
    // With r = 1, position 0 and n = 10, target is 7 and next is 8; the input skips from row 1 to
    // row 8, and three advances read rows 8, 9 and 10. That leaves position 10, ready for the next
    // read() to bring in row 11.
    if (n >= size_) {
        // Past rows leave the window whole: skip the input up to the rows
        // the last 2r + 1 advances read.
        const uint32_t target = position_ + (n - size_);
        const uint32_t next = uint32_t(std::min<uint64_t>(uint64_t(target) + r_, height_));
        const uint32_t ask = next - next_input_;
        if (ask > 0 && source()->skip(ask) != ask) {
            failed_ = true;
            return 0;
        }
        next_input_ = next;
        position_ = target;
        rounds = size_;
    }
    for (uint32_t i = 0; i < rounds; ++i) {
        if (!advance(where)) {
            // The rows jumped over plus the advances that succeeded.
            return n - rounds + i;
        }
    }
    return n;
}

void RstFilter1RLE::reset() {
    // The input must be rewound first, because fill_window() reads from it at once. If that fails,
    // failed_ stays set and read() returns 0.
    source()->reset();
    fill_window(kInitiate);
}

// --- the two combinations ---------------------------------------------------------------

int RstExpansionFilter1RLE::combine(RstRun* out) {
    const RstRun* acc = slot(0);
    int n = slot_runs(0);
    const uint32_t size = window_size();
    for (uint32_t k = 1; k < size; ++k) {
        // Results alternate between the two buffers so that a merge does not write over the list
        // it is reading. The parity puts the last one in out: for three lines, k = 1 writes work()
        // and k = 2 writes out.
        RstRun* dst = (size - 1 - k) % 2 == 0 ? out : work();
        n = union_runs(acc, n, slot(k), slot_runs(k), dst);
        acc = dst;
    }
    out[n] = kEnd;
    return n * 8 + 8;
}

int RstShrinkFilter1RLE::combine(RstRun* out) {
    const RstRun* acc = slot(0);
    int n = slot_runs(0);
    const uint32_t size = window_size();
    for (uint32_t k = 1; k < size; ++k) {
        RstRun* dst = (size - 1 - k) % 2 == 0 ? out : work();
        // One empty line empties the result, so the first and last r rows come out empty here.
        n = intersect_runs(acc, n, slot(k), slot_runs(k), dst);
        acc = dst;
    }
    out[n] = kEnd;
    return n * 8 + 8;
}

// --- creation ---------------------------------------------------------------------------

RstExpansionFilter1RLE* RstExpansionFilter1RLE::create(RstRoot* input, uint32_t r) {
    const char* where = "RstExpansionFilter1RLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, r != 0)) {
        return nullptr;
    }
    if (!bilevel_runs(RstHeader(*input))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstExpansionFilter1RLE(input, r), guard);
}

RstRoot* RstShrinkFilter1RLE::create(RstRoot* input, uint32_t r) {
    const char* where = "RstShrinkFilter1RLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, r != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (!bilevel_runs(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // The choice shows at the border: an all-set image stays whole through the complement, whose
    // runs are empty and grow to nothing, while the plain intersection clears a frame r wide.
    if (!h.color_type || !h.color_type->is_gray()) {
        return rst_create_end(new (std::nothrow) RstShrinkFilter1RLE(input, r), guard);
    }
    // Gray: white (1) is the background, so the outside of the image is set.
    RstRoot* inverse = RstPixelNotRLE::create(input);
    RstRoot* grown = inverse ? RstExpansionFilter1RLE::create(inverse, r) : nullptr;
    RstRoot* node = grown ? RstPixelNotRLE::create(grown) : nullptr;
    if (node) {
        guard.disarm();
    }
    return node;
}

RstRoot* RstShrinkFilter1::create(RstRoot* input, uint32_t r) {
    const char* where = "RstShrinkFilter1::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, r != 0)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 1 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
        h.width < 0 || h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        RstRoot* node = RstShrinkFilter1RLE::create(input, r);
        if (node) {
            guard.disarm();
        }
        return node;
    }
    // Copies placed further away than the image reaches change nothing.
    const int32_t across = int32_t(std::min<uint64_t>(r, uint64_t(h.width)));
    // This also bounds the lines kept for the column pass: with 10 rows and r = 50 it is 2 * 10 +
    // 1 = 21 instead of 101.
    const int32_t down = int32_t(std::min<uint64_t>(r, uint64_t(h.height)));
    RstPixelAndCommand and_command;

    // Rows first: the copies of one row, read together from one line kept.
    auto* rows = static_cast<RstDivide*>(RstDivide::create(input, 1, 8));
    if (!rows) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    RstRoot* p = rows->create_reader();
    // p starts as the unshifted copy, so offsets begin at 1. Doing rows and then columns gives the
    // whole square with few nodes: r = 3 takes 6 + 6 ANDs rather than 48.
    for (int32_t i = 1; p && i <= across; ++i) {
        for (int32_t dx : {i, -i}) {
            RstRoot* copy = rows->create_reader();
            p = copy ? RstPixelBinaryOperation::create(p, copy, &and_command, dx, 0) : nullptr;
            if (!p) {
                break;
            }
        }
    }
    rows->end(); // its readers keep it
    if (!p) {
        return nullptr;
    }
    // Then columns: copies up to r rows apart, from the last 2r + 1 lines.
    auto* columns = static_cast<RstDivide*>(RstDivide::create(p, 2, 2 * down + 1));
    if (!columns) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    RstRoot* q = columns->create_reader();
    for (int32_t i = 1; q && i <= down; ++i) {
        for (int32_t dy : {i, -i}) {
            RstRoot* copy = columns->create_reader();
            q = copy ? RstPixelBinaryOperation::create(q, copy, &and_command, 0, dy) : nullptr;
            if (!q) {
                break;
            }
        }
    }
    columns->end();
    // Disarmed only once the whole chain stands; the earlier returns leave the guard armed.
    if (q) {
        guard.disarm();
    }
    return q;
}
