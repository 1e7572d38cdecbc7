/*
 * Counts sample values into bins, for one histogram or for a list of them by label. Both keep a
 * running total and a running sum of value times count beside the bins, so a mean costs one
 * division. The list finds its bins through a table of chunk numbers into a shared pool that grows
 * as values arrive. The image node reads its whole input in initiate() and hands each line to
 * count_line(); the first read or skip afterwards rewinds the input, so that the lines can be
 * delivered from the top.
 */
#include "imaging/pixel/histogram.h"

#include <algorithm>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

// Accepts 1 to 31. At 32 the shift that gives a uint32_t bin count would be as wide as its type,
// which is undefined.
bool RstHistogramData::bits_ok(int bits) {
    if (bits <= 0) {
        rst_report(RST_E_INVALID, "RstHistogramData");
        return false;
    }
    if (bits > 31) {
        rst_report(RST_E_NOMEM, "RstHistogramData");
        return false;
    }
    return true;
}

RstHistogramData::RstHistogramData(int bits) {
    if (!bits_ok(bits)) {
        return;
    }
    try {
        bins_.assign(size_t(1) << bits, 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstHistogramData");
        return;
    }
    // Set after the bins exist, so that a bin count of 0 marks a histogram that could not be made.
    bin_count_ = uint32_t(1) << bits;
}

namespace {

// Sum / total as the sum of i x bin[i] in long double gives it: exact while
// the sum stays below 2^64.
double mean_of(uint64_t weighted, uint32_t total) {
    return total == 0 ? 0 : double((long double)weighted / total);
}

} // namespace

double RstHistogramData::mean() const {
    return mean_of(weighted_, total_);
}

// The mean of the squares less the square of the mean, over all values counted. Values 1 and 3
// give 10 / 2 - 2 x 2 = 1. Unlike mean(), this passes over every bin.
double RstHistogramData::variance() const {
    if (total_ == 0) {
        return 0;
    }
    long double squares = 0;
    for (size_t i = 0; i < bins_.size(); ++i) {
        // i^2 x bin can pass 64 bits only for bins beyond 2^16 values.
        squares += (long double)(uint64_t(i) * i) * bins_[i];
    }
    long double m = mean();
    return double(squares / total_ - m * m);
}

RstHistogramDataList::RstHistogramDataList(uint32_t labels, int bits)
    : label_count_(labels), bits_(bits) {
    // Histograms of a bin count that cannot be made have no bins, as a
    // single one would not.
    if (RstHistogramData::bits_ok(bits)) {
        bin_count_ = uint32_t(1) << bits;
        // Rounded up, so that fewer than 16 bins still get a chunk: 8 bits make 256 / 16 = 16
        // chunks a label, 2 bits make 1.
        chunks_per_label_ = (bin_count_ + kChunk - 1) / kChunk;
    }
    try {
        // Dividing keeps the test itself from overflowing, and the first half keeps it from
        // dividing by 0. The throw lands in the handler below, like any failed allocation.
        if (chunks_per_label_ > 0 && labels > chunks_.max_size() / chunks_per_label_) {
            throw std::bad_alloc();
        }
        chunks_.assign(size_t(labels) * chunks_per_label_, 0);
        totals_.assign(labels, 0);
        weighted_.assign(labels, 0);
        // Room for a chunk a label at first: most hold a few values.
        capacity_ = size_t(labels) + 1;
        pool_ = rst_page_array<uint32_t>(capacity_ * kChunk);
        if (!pool_) {
            throw std::bad_alloc();
        }
        // Must come before any other chunk: number 0 in the table means "none yet", and bin_at()
        // reads its zeros from here.
        new_chunk(); // chunk 0, zeros
    } catch (const std::bad_alloc&) {
        chunks_.clear();
        totals_.clear();
        weighted_.clear();
        pool_.reset();
        used_ = capacity_ = 0;
        // No labels is how a caller recognises a list that could not be made.
        label_count_ = 0;
        rst_report(RST_E_NOMEM, "RstHistogramDataList::RstHistogramDataList()");
    }
}

// Chunks keep their numbers when they move, so the table stays valid; pointers into the pool do
// not. A list of 10 labels starts with room for 11 chunks, then goes to 64 and 128.
void RstHistogramDataList::grow_pool() {
    // A pool past 2^32 chunks would wrap their numbers.
    if (capacity_ >= UINT32_MAX / 2) {
        throw std::bad_alloc();
    }
    const size_t capacity = std::max<size_t>(capacity_ * 2, 64);
    RstPageArray<uint32_t> grown = rst_page_array<uint32_t>(capacity * kChunk);
    if (!grown) {
        throw std::bad_alloc();
    }
    std::copy_n(pool_.get(), used_ * kChunk, grown.get());
    // The old pool is let go after the copy, so a throw above leaves the list as it was.
    pool_ = std::move(grown);
    capacity_ = capacity;
}

// The copy gets room for just the chunks in use, so its next new chunk grows the pool. A failed
// allocation is thrown to the caller, not reported.
RstHistogramDataList::RstHistogramDataList(const RstHistogramDataList& other)
    : label_count_(other.label_count_), bits_(other.bits_), bin_count_(other.bin_count_),
      chunks_per_label_(other.chunks_per_label_), chunks_(other.chunks_), used_(other.used_),
      capacity_(other.used_), totals_(other.totals_), weighted_(other.weighted_) {
    if (used_ > 0) {
        pool_ = rst_page_array<uint32_t>(capacity_ * kChunk);
        if (!pool_) {
            throw std::bad_alloc();
        }
        std::copy_n(other.pool_.get(), used_ * kChunk, pool_.get());
    }
}

// The argument is already a copy or a moved list, so a failed copy leaves this list untouched; the
// old contents go with the argument.
RstHistogramDataList& RstHistogramDataList::operator=(RstHistogramDataList other) noexcept {
    swap(other);
    return *this;
}

// Move construction and assignment both rest on this, so a new data member has to be swapped here
// too.
void RstHistogramDataList::swap(RstHistogramDataList& other) noexcept {
    std::swap(label_count_, other.label_count_);
    std::swap(bits_, other.bits_);
    std::swap(bin_count_, other.bin_count_);
    std::swap(chunks_per_label_, other.chunks_per_label_);
    chunks_.swap(other.chunks_);
    totals_.swap(other.totals_);
    weighted_.swap(other.weighted_);
    pool_.swap(other.pool_);
    std::swap(used_, other.used_);
    std::swap(capacity_, other.capacity_);
}

double RstHistogramDataList::value_at(uint32_t label) const {
    return mean_of(weighted_[label - 1], totals_[label - 1]);
}

// Visits just the chunks the range touches and passes over those not made. Bins 10 to 40 are
// summed as 10-15, 16-31 and 32-40. `last` is inclusive and must be below the bin count.
uint64_t RstHistogramDataList::range_at(uint32_t label, uint32_t first, uint32_t last) const {
    uint64_t sum = 0;
    for (uint32_t c = first / kChunk; c <= last / kChunk; ++c) {
        const uint32_t chunk = chunks_[size_t(label - 1) * chunks_per_label_ + c];
        if (chunk == 0) {
            continue;
        }
        const uint32_t lo = std::max(first, c * kChunk),
                       hi = std::min(last, c * kChunk + kChunk - 1);
        const uint32_t* bins = pool_.get() + size_t(chunk) * kChunk;
        for (uint32_t v = lo; v <= hi; ++v) {
            sum += bins[v % kChunk];
        }
    }
    return sum;
}

// Refills through add(), which rebuilds the total and the weighted sum along with the bins.
RstHistogramData RstHistogramDataList::entry_at(uint32_t label) const {
    RstHistogramData h(bits_);
    for (uint32_t v = 0; v < h.bin_count(); ++v) {
        if (const uint32_t n = bin_at(label, v)) {
            h.add(v, n);
        }
    }
    return h;
}

// Both ends are inclusive: width 640 gives columns 0 to 639. Width and height must be at least 1,
// since 0 - 1 wraps.
RstRectangleRange::RstRectangleRange(uint32_t w, uint32_t h)
    : width(w), height(h), first_row(0), last_row(h - 1) {
    try {
        begin_.assign(h, 0);
        end_.assign(h, w - 1);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstRectangleRange::RstRectangleRange()");
    }
}

RstHistogramCore::RstHistogramCore(RstRoot* input, std::vector<RstHistogramData>* output)
    : RstProcess(input), output_(output) {
    RstHeader h(*input);
    samples_ = h.samples;
    width_ = h.width;
    line_bytes_ = source()->line_bytes();
}

bool RstHistogramCore::initiate() {
    const char* where = "RstHistogram::initiate()";
    line_.reset(new (std::nothrow) uint8_t[size_t(line_bytes_ > 0 ? line_bytes_ : 1)]);
    if (!line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    try {
        // Without this, resize() would keep histograms already there, with their old counts.
        output_->clear();
        output_->resize(size_t(samples_), RstHistogramData(bits_));
    } catch (const std::bad_alloc&) {
        output_->clear();
    }
    if (output_->size() != size_t(samples_)) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    RstHeader h(*input());
    for (int y = 0; y < h.height; ++y) {
        if (source()->read(line_.get()) != line_bytes_) {
            // A short line fails the count, and no partial histograms are left behind.
            output_->clear();
            rst_report(RST_E_HEADER, where);
            return false;
        }
        count_line(line_.get());
    }
    reset_due_ = true;
    return true;
}

// Clears the flag first, so later reads go on from where the input stands.
void RstHistogramCore::rewind_once() {
    if (reset_due_) {
        reset_due_ = false;
        source()->reset();
    }
}

int RstHistogramCore::read(uint8_t* line) {
    rewind_once();
    return source()->read(line) == line_bytes_ ? line_bytes_ : 0;
}

uint32_t RstHistogramCore::skip(uint32_t n) {
    rewind_once();
    return source()->skip(n);
}

void RstHistogramCore::reset() {
    reset_due_ = false;
    source()->reset();
}

RstRoot* RstHistogram::create(RstRoot* input, std::vector<RstHistogramData>* output) {
    const char* where = "RstHistogram::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, output != nullptr)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.encoding_form != RST_FORM_RAW || h.sample_format != RST_SAMPLE_UINT ||
        h.samples <= 0 || h.width < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(static_cast<RstRoot*>(new (std::nothrow) RstHistogram(input, output)),
                          guard);
}

// Tallies a line per channel on the stack, then adds each value met once, so totals are updated at
// most 256 times a line rather than per pixel. Samples are interleaved: with 3 channels, pixel 2
// of channel 1 is byte 7.
void RstHistogram::count_line(const uint8_t* line) {
    const int s = samples_;
    for (int c = 0; c < s; ++c) {
        RstHistogramData& hist = (*output_)[size_t(c)];
        uint32_t counts[256] = {};
        for (int x = 0; x < width_; ++x) {
            ++counts[line[size_t(x) * size_t(s) + size_t(c)]];
        }
        for (uint32_t v = 0; v < 256; ++v) {
            if (counts[v]) {
                hist.add(v, counts[v]);
            }
        }
    }
}
