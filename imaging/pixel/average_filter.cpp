/*
 * Averages each sample with its neighbours in a window of w_ by h_ pixels, channel by channel, one
 * line per read(). next_sums() keeps a running sum for each column of the widened rows, so going
 * down a line costs one subtraction and one addition per column. read() slides a total across
 * those sums and divides through the reciprocal that initiate() prepares, so initiate() must have
 * succeeded first. Sums and delivered_ carry over from line to line, which is why skip() has to
 * read the lines it drops.
 */
#include "imaging/pixel/average_filter.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

template <int N>
RstRoot* RstAverageFilterN<N>::create(RstRoot* input, const RstFilterWindow& window,
                                      const uint8_t* fill) {
    const char* where = "RstAverageFilterN::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where)) {
        return nullptr;
    }
    // A window of one pixel changes nothing, so the input itself is returned before its header is
    // checked; disarming the guard keeps it from being ended here.
    if (window.width == 1 && window.height == 1) {
        guard.disarm();
        return input;
    }
    if (!rst_filter_input_ok(RstHeader(*input), N)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    return rst_create_end(
        static_cast<RstRoot*>(new (std::nothrow) RstAverageFilterN(input, window, fill)), guard);
}

template <int N> bool RstAverageFilterN<N>::initiate() {
    // The window's rows and the column sums, counted before either is made:
    // a window far wider than the page must not be allocated at all.
    const uint64_t row = (uint64_t(this->width_) + w_ - 1) * N;
    if (w_ > 0 && h_ > 0 && !rst_fits_storage(row * h_ + row * sizeof(uint32_t))) {
        rst_report(RST_E_NOMEM, "RstAverageFilterN::initiate()");
        return false;
    }
    if (!RstFilter<N>::initiate()) {
        return false;
    }
    // The window has been built, so these sizes fit an int.
    uint64_t count = (uint64_t(this->width_) + w_ - 1) * N;
    uint64_t area = uint64_t(w_) * h_;
    sums_.reset(area <= UINT32_MAX ? new (std::nothrow) uint32_t[size_t(count ? count : 1)]()
                                   : nullptr);
    // An area beyond 32 bits also arrives here as a null pointer and is reported as out of memory.
    if (!sums_) {
        rst_report(RST_E_NOMEM, "RstAverageFilterN::initiate()");
        return false;
    }
    sum_count_ = int32_t(count);
    // floor((2^64 - 1) / area) + 1: (n x c) >> 64 is n / area for every
    // 32-bit n and area (Lemire, Kaser and Kurz, 2019).
    reciprocal_ = area > 1 ? UINT64_MAX / area + 1 : 0;
    return true;
}

template <int N> bool RstAverageFilterN<N>::next_sums() {
    if (this->delivered_ >= this->height_) {
        return false;
    }
    uint32_t* sums = sums_.get();
    const size_t count = size_t(sum_count_);
    if (this->delivered_ == 0) {
        if (!this->advance()) {
            return false;
        }
        for (size_t p = 0; p < count; ++p) {
            sums[p] = 0;
        }
        for (uint32_t r = 0; r < h_; ++r) {
            const uint8_t* row = this->rows()[r];
            for (size_t p = 0; p < count; ++p) {
                sums[p] += row[p];
            }
        }
        return true;
    }
    // The top row must leave the sums before advance(), which moves the window on and makes
    // rows()[0] another row.
    const uint8_t* top = this->rows()[0];
    for (size_t p = 0; p < count; ++p) {
        sums[p] -= top[p];
    }
    if (!this->advance()) {
        return false;
    }
    const uint8_t* bottom = this->rows()[h_ - 1];
    for (size_t p = 0; p < count; ++p) {
        sums[p] += bottom[p];
    }
    return true;
}

template <int N> int RstAverageFilterN<N>::read(uint8_t* line) {
    if (!next_sums()) {
        return 0;
    }
    const uint32_t* sums = sums_.get();
    const size_t n = size_t(this->width_) * N;
    // Starting from half the area rounds to nearest: for 3 by 3, half is 4, so a total of 40 gives
    // 44 / 9 = 4 and 41 gives 45 / 9 = 5.
    const uint32_t half = uint32_t((uint64_t(w_) * h_) >> 1);
    const uint64_t c = reciprocal_;
    // The window total slides along the line per channel: add the column
    // entering on the right, drop the one leaving on the left.
    uint32_t totals[N];
    for (int ch = 0; ch < N; ++ch) {
        uint32_t t = half;
        for (uint32_t j = 0; j < w_; ++j) {
            t += sums[size_t(j) * N + size_t(ch)];
        }
        totals[ch] = t;
    }
    const size_t lead = size_t(w_) * N;
    for (size_t i = 0; i < n; i += N) {
        for (int ch = 0; ch < N; ++ch) {
            line[i + size_t(ch)] =
                c ? uint8_t((static_cast<unsigned __int128>(c) * totals[ch]) >> 64)
                  : uint8_t(totals[ch]);
            // After the last pixel there is no column left to enter: with width 100 and w_ 5 the
            // columns are 0 to 103, and the step would read column 104.
            if (i + N < n) {
                totals[ch] += sums[i + lead + size_t(ch)] - sums[i + size_t(ch)];
            }
        }
    }
    ++this->delivered_;
    return this->line_bytes();
}

template <int N> uint32_t RstAverageFilterN<N>::skip(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(this->line_bytes()) + 1]);
    if (!scratch) {
        rst_report(RST_E_NOMEM, "RstAverageFilterN::skip()");
        return 0;
    }
    uint32_t done = 0;
    while (done < n && read(scratch.get()) != 0) {
        ++done;
    }
    return done;
}

RstRoot* RstAverageFilter::create(RstRoot* input, const RstFilterWindow& window,
                                  const uint8_t* fill) {
    return rst_create_filter_for_samples<RstAverageFilterN>(
        input, true, "RstAverageFilter::create()", window, fill);
}

// The template bodies are visible only here, so other sources can link just these three sample
// counts.
template class RstAverageFilterN<1>;
template class RstAverageFilterN<3>;
template class RstAverageFilterN<4>;
