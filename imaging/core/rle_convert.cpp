#include "imaging/core/rle_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// 64 columns of a packed line from byte `at` on, the first column in the
// most significant bit; bytes past `size` read as zeros.
inline uint64_t load_columns(const uint8_t* line, int64_t size, int64_t at) {
    uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t* p = line + at;
    if (at + 8 > size) {
        if (at < size) {
            std::memcpy(b, p, size_t(size - at));
        }
        p = b;
    }
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// The first column from `col` on whose bit is set (`one`) or clear, or
// `limit` when there is none before it. A word at a time: text lines change
// colour every few pixels, and a column at a time was most of the scan.
inline int64_t next_column(const uint8_t* line, int64_t size, int64_t col, bool one,
                           int64_t limit) {
    while (col < limit) {
        const int shift = int(col & 7);
        uint64_t w = load_columns(line, size, col >> 3) << shift;
        if (!one) {
            // The zeros shifted in are not columns of the line.
            w = ~w & (~uint64_t(0) << shift);
        }
        if (w != 0) {
            return std::min(limit, col + __builtin_clzll(w));
        }
        col += 64 - shift;
    }
    return limit;
}

// ORs the bits of columns first..last into a packed line; the caller has
// clipped the run to the line.
void fill_run_bits(uint8_t* line, int32_t first, int32_t last) {
    int b = first / 8;
    int e = last / 8;
    uint8_t head = uint8_t(0xFF >> (first % 8));
    uint8_t tail = uint8_t(0xFF << (7 - last % 8));
    if (b == e) {
        line[b] |= uint8_t(head & tail);
        return;
    }
    line[b] |= head;
    if (e - b > 1) {
        std::memset(line + b + 1, 0xFF, size_t(e - b - 1));
    }
    line[e] |= tail;
}

} // namespace

RstBitsToRuns::RstBitsToRuns(int width) : width_(std::max(width, 0)) {
    const int64_t bytes = (int64_t(width_) + 7) / 8;
    const int last_bits = width_ % 8;
    last_mask_ = last_bits == 0 ? 0xFF : (0xFF << (8 - last_bits)) & 0xFF;
    last_index_ = int(bytes - 1);
}

int RstBitsToRuns::scan(unsigned char* line, void* runs) const {
    auto* out = static_cast<RstRun*>(runs);
    if (width_ == 0) {
        out[0] = {RST_RUN_END, RST_RUN_END};
        return 8;
    }
    // With the pad bits cleared, every run of ones ends at the width at the
    // latest.
    unsigned char saved = line[last_index_];
    line[last_index_] = static_cast<unsigned char>(saved & last_mask_);
    const int64_t size = int64_t(last_index_) + 1;
    int count = 0;
    for (int64_t col = 0;;) {
        const int64_t first = next_column(line, size, col, true, width_);
        if (first >= width_) {
            break;
        }
        col = next_column(line, size, first, false, width_);
        out[count++] = {int32_t(first), int32_t(col - 1)};
    }
    out[count] = {RST_RUN_END, RST_RUN_END};
    line[last_index_] = saved;
    return count * 8 + 8;
}

// --- packed lines to runs ----------------------------------------------------

RstEncodeRLE::RstEncodeRLE(RstRoot* input, int width) : RstProcess(input), scanner_(width) {}

RstEncodeRLE::~RstEncodeRLE() {
    std::free(line_);
}

RstRoot* RstEncodeRLE::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstEncodeRLE::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 1 || h.samples != 1 || h.encoding_form != RST_FORM_RAW || h.width < 0) {
        rst_report(RST_E_HEADER, "RstEncodeRLE::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstEncodeRLE(input, h.width), guard);
}

void RstEncodeRLE::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_ENCODE_RLE_BILEVEL;
}

bool RstEncodeRLE::initiate() {
    RstHeader h(*input());
    int64_t run_bytes = rst_rle_max_bytes(h.width);
    input_line_bytes_ = input_reader()->line_bytes();
    // The scan looks at (width + 7) / 8 bytes whatever the input delivers.
    int64_t size = std::max<int64_t>(input_line_bytes_, (int64_t(h.width) + 7) / 8);
    if (run_bytes > INT32_MAX || input_line_bytes_ <= 0 ||
        !(line_ = static_cast<uint8_t*>(std::calloc(size_t(size), 1)))) {
        rst_report(RST_E_NOMEM, "RstEncodeRLE::initiate()");
        return false;
    }
    run_line_bytes_ = int(run_bytes);
    return true;
}

int RstEncodeRLE::read(uint8_t* runs) {
    if (input_reader()->read(line_) != input_line_bytes_) {
        return 0;
    }
    return scanner_.scan(line_, runs);
}

uint32_t RstEncodeRLE::skip(uint32_t n) {
    return n == 0 ? 0 : input_reader()->skip(n);
}

void RstEncodeRLE::reset() {
    input_reader()->reset();
}

// --- runs to packed lines ----------------------------------------------------

RstDecodeRLE::~RstDecodeRLE() {
    std::free(runs_);
}

RstRoot* RstDecodeRLE::create(RstRoot* input) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDecodeRLE::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 1 || h.samples != 1 || h.encoding_form != RST_ENCODE_RLE_BILEVEL || h.width < 0) {
        rst_report(RST_E_HEADER, "RstDecodeRLE::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstDecodeRLE(input), guard);
}

void RstDecodeRLE::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_FORM_RAW;
}

bool RstDecodeRLE::initiate() {
    RstHeader h(*input());
    width_ = h.width;
    int64_t out = h.raw_line_bytes();
    run_buffer_bytes_ = input_reader()->line_bytes();
    if (out < 0 || out > INT32_MAX || run_buffer_bytes_ <= 0 ||
        !(runs_ = static_cast<RstRun*>(std::calloc(size_t(run_buffer_bytes_) / 8 + 1, 8)))) {
        rst_report(RST_E_NOMEM, "RstDecodeRLE::initiate()");
        return false;
    }
    output_line_bytes_ = int(out);
    return true;
}

int RstDecodeRLE::read(uint8_t* line) {
    int n = input_reader()->read(reinterpret_cast<uint8_t*>(runs_));
    if (n <= 0) {
        return 0;
    }
    std::memset(line, 0, size_t(output_line_bytes_));
    int entries = std::min(n, run_buffer_bytes_) / 8;
    for (int i = 0; i < entries && !rst_run_is_end(runs_[i]); ++i) {
        // Runs from codecs and files are not trusted to stay in the line.
        int32_t first = std::max(runs_[i].first, 0);
        int32_t last = std::min(runs_[i].last, width_ - 1);
        if (first <= last) {
            fill_run_bits(line, first, last);
        }
    }
    return output_line_bytes_;
}

uint32_t RstDecodeRLE::skip(uint32_t n) {
    return n == 0 ? 0 : input_reader()->skip(n);
}

void RstDecodeRLE::reset() {
    input_reader()->reset();
}
