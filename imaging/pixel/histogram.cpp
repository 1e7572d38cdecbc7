#include "imaging/pixel/histogram.h"

#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstHistogramData::RstHistogramData(int bits) {
    if (bits <= 0) {
        rst_report(RST_E_INVALID, "RstHistogramData");
        return;
    }
    if (bits > 31) {
        rst_report(RST_E_NOMEM, "RstHistogramData");
        return;
    }
    try {
        bins_.assign(size_t(1) << bits, 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstHistogramData");
        return;
    }
    bin_count_ = uint32_t(1) << bits;
}

double RstHistogramData::mean() const {
    if (total_ == 0) {
        return 0;
    }
    long double sum = 0;
    for (size_t i = 0; i < bins_.size(); ++i) {
        sum += (long double)(uint64_t(i) * bins_[i]);
    }
    return double(sum / total_);
}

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
    try {
        histograms_.assign(labels, RstHistogramData(bits));
    } catch (const std::bad_alloc&) {
        label_count_ = 0;
        rst_report(RST_E_NOMEM, "RstHistogramDataList::RstHistogramDataList()");
    }
}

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
            output_->clear();
            rst_report(RST_E_HEADER, where);
            return false;
        }
        count_line(line_.get());
    }
    reset_due_ = true;
    return true;
}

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
