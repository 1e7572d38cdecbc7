/*
 * Counts the run pixels in each column and row of a bilevel page and passes its lines on
 * unchanged. create() sizes and clears the caller's data, initiate() reads the whole page to fill
 * it, and the first read or skip afterwards rewinds the source.
 */
#include "imaging/mrc/projection_distribution.h"

#include <algorithm>
#include <new>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"
#include "imaging/pixel/label_runs.h"

RstProjectionDistribution::RstProjectionDistribution(RstRoot* input, RstProjectionData* data)
    : RstProcess(input), data_(data), line_bytes_(source()->line_bytes()),
      runs_(RstHeader(*input).encoding_form == RST_ENCODE_RLE_BILEVEL) {}

RstProjectionDistribution* RstProjectionDistribution::create(RstRoot* input,
                                                             RstProjectionData* data) {
    const char* where = "RstProjectionDistribution::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, data != nullptr)) {
        return nullptr;
    }
    const RstHeader h(*input);
    if (h.bits != 1 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL) ||
        h.width < 0 || h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (!data->set_dimension(h.width, h.height)) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    // initiate() only adds to the counts, so they must start at zero.
    data->clear();
    return rst_create_end(new (std::nothrow) RstProjectionDistribution(input, data), guard);
}

bool RstProjectionDistribution::initiate() {
    const char* where = "RstProjectionDistribution::initiate()";
    const int width = int(data_->width);
    // The buffer takes either form of line, raw bytes or the longest run list the width allows.
    const size_t room = size_t(std::max<int64_t>(line_bytes_, rst_rle_max_bytes(width)));
    std::vector<uint8_t> line, runs;
    try {
        line.resize(std::max<size_t>(room, 1));
        runs.resize(size_t(rst_rle_max_bytes(width)));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    RstBitsToRuns scanner(width);
    for (uint32_t y = 0; y < data_->height; ++y) {
        const int n = source()->read(line.data());
        int count = 0;
        RstRun* r = nullptr;
        if (runs_) {
            r = reinterpret_cast<RstRun*>(line.data());
            // Here n is the byte length of a run list already in the buffer, and an empty read
            // counts as a failure.
            count = n > 0 ? rst_take_runs(r, n, width) : -1;
        } else if (n >= (width + 7) / 8) {
            // Raw lines need their full bytes, 2 for a width of 10, and are turned into runs in
            // the second buffer.
            r = reinterpret_cast<RstRun*>(runs.data());
            count = rst_take_runs(r, scanner.scan(line.data(), r), width);
        } else {
            count = -1;
        }
        if (count < 0) {
            rst_report(RST_E_HEADER, where);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            // Both ends are inclusive: a run from 3 to 5 adds 1 to columns 3, 4 and 5, and 3 to
            // the row.
            for (int32_t x = r[i].first; x <= r[i].last; ++x) {
                ++data_->columns[size_t(x)];
            }
            data_->rows[y] += uint32_t(r[i].last - r[i].first + 1);
        }
    }
    // The source now stands at the page's end; the rewind waits for the first use.
    reset_due_ = true;
    return true;
}

void RstProjectionDistribution::rewind_once() {
    if (reset_due_) {
        reset_due_ = false;
        source()->reset();
    }
}

int RstProjectionDistribution::read(uint8_t* line) {
    rewind_once();
    return source()->read(line);
}

uint32_t RstProjectionDistribution::skip(uint32_t n) {
    rewind_once();
    return source()->skip(n);
}

void RstProjectionDistribution::reset() {
    // This reset serves as the pending rewind, which would otherwise be repeated at the next read
    // or skip.
    reset_due_ = false;
    source()->reset();
}
