/*
 * Turns the run-length lines of one page into MH, MR or MMR code, one line per call. Each
 * encode_line() counts the line, has take_line() fetch and normalise its runs, then codes them
 * through a bit writer that resumes from partial_ and used_, the unfinished byte of the call
 * before. Bits that fill no byte stay there until a later call completes or flushes them. The
 * two-dimensional coders swap their two run buffers after every line but the last, which makes the
 * line just coded the next reference. init() must succeed first, because it sets the buffers and
 * max_code_bytes_.
 */
#include "imaging/bilevel/encode_rle_to_ccitt_bw.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "imaging/core/status.h"

namespace {

// A list holding just this pair has no black run, so it stands for an all-white line.
constexpr RstRun kEndPair{RST_RUN_END, RST_RUN_END};

uint32_t bytes_for_bits(int64_t bits) {
    return uint32_t((bits + 7) / 8);
}

// A run list of the buffer's capacity holding only the end pair.
RstRun* make_runs(int capacity) {
    auto* runs = static_cast<RstRun*>(std::malloc(size_t(capacity) * sizeof(RstRun)));
    if (runs) {
        runs[0] = kEndPair;
    }
    return runs;
}

} // namespace

// Worst cases, in bits. A one-dimensional line costs at most 4.5 bits a
// pixel (white 1 and black 1 alternating) plus 9.5 (a leading white 0 and a
// trailing white 1). A two-dimensional line moves a0 by at least one pixel
// per code, at most 7 bits a pixel, plus one horizontal code at the end whose
// runs cost 19 bits for one pixel. Carried and fill bits together stay below
// 12 (MH) or 11 (MR), because the fill completes the carried bits.
uint32_t RstEncodeRLEToCCITTBW::mh_max_code_bytes(int width) {
    int64_t w = width > 0 ? width : 0;
    int64_t formula = (5 * w + 85) >> 3;
    int64_t line = (9 * w + 19 + 1) / 2;
    // Carry and fill take 12 bits, the EOL 12 and the six EOLs of an RTC 72. For w = 8 that makes
    // 12 + 12 + 46 + 72 = 142 bits, 18 bytes, against 15 from the formula; for w = 1728 the
    // formula's 1090 beats 986, so neither bound can be dropped.
    int64_t worst = bytes_for_bits(12 + 12 + line + 72);
    // The nodes return this as an int from line_bytes(), hence the clamp.
    return uint32_t(std::min<int64_t>(std::max(formula, worst), INT_MAX));
}

uint32_t RstEncodeRLEToCCITTBW::mr_max_code_bytes(int width) {
    int64_t w = width > 0 ? width : 0;
    int64_t formula = (7 * w + 85) >> 3;
    int64_t one_d = (9 * w + 19 + 1) / 2;
    int64_t two_d = 7 * (w + 1) + 12;
    // The tag bit makes an EOL 13 bits and an RTC 6 * 13 = 78. For w = 8 the sum is 11 + 13 + 75 +
    // 78 = 177 bits, 23 bytes. MMR shares the bound: its 24-bit EOFB fits in the RTC's part.
    int64_t worst = bytes_for_bits(11 + 13 + std::max(one_d, two_d) + 78);
    return uint32_t(std::min<int64_t>(std::max(formula, worst), INT_MAX));
}

RstEncodeRLEToCCITTBW::RstEncodeRLEToCCITTBW(int width, uint32_t height)
    : width_(width), height_(height) {}

bool RstEncodeRLEToCCITTBW::init(int run_bytes) {
    int64_t own = rst_rle_max_bytes(width_);
    // take_line() reads straight into this buffer, so it must hold the larger of the two sizes.
    int64_t bytes = std::max<int64_t>(own, run_bytes);
    if (width_ <= 0 || bytes > INT_MAX / 2) {
        rst_report(RST_E_INVALID, "RstEncodeRLEToCCITTBW::init()");
        return false;
    }
    run_capacity_ = int(bytes / 8);
    current_runs_.reset(make_runs(run_capacity_));
    if (!current_runs_.get()) {
        rst_report(RST_E_NOMEM, "RstEncodeRLEToCCITTBW::init()");
        return false;
    }
    return true;
}

void RstEncodeRLEToCCITTBW::reset_lines() {
    lines_coded_ = 0;
    partial_ = 0;
    used_ = 0;
    failed_ = false;
    finish_pending_ = false;
}

// Setting lines_coded_ to height_ makes later encode_line() calls return 0 until reset_lines().
// The state is set before the report, so it holds even if the report does not return.
int RstEncodeRLEToCCITTBW::fail(int code, const char* text) {
    failed_ = true;
    lines_coded_ = height_;
    rst_report(code, text);
    return 0;
}

bool RstEncodeRLEToCCITTBW::take_line(const char* where) {
    auto* runs = current_runs_.as<RstRun>();
    int n = read_line(reinterpret_cast<uint8_t*>(runs));
    // Even an all-white line carries its end pair of 8 bytes, so a shorter read cannot be a line.
    if (n < 8) {
        // Coding the previous line's runs again would hide the loss.
        fail(RST_E_IO, where);
        return false;
    }
    rst_ccitt_normalize_runs(runs, std::min(run_capacity_, n / 8), width_);
    return true;
}

// The reference runs and the MR count of 2D lines are left alone, so the next 2D line still refers
// to the last line that was coded.
void RstEncodeRLEToCCITTBW::skip_lines(uint32_t n) {
    // The inner min keeps the unsigned subtraction from wrapping. With height 100, 98 lines coded
    // and n = 5, m is 2 and the page end is reached.
    uint32_t m = std::min(n, height_ - std::min(height_, lines_coded_));
    lines_coded_ += m;
    if (m > 0 && lines_coded_ == height_ && !failed_) {
        finish_pending_ = true;
    }
}

int RstEncodeRLEToCCITTBW::finish(uint8_t* out) {
    RstCCITTBits bits(out, max_code_bytes_, partial_, used_);
    bool ok = put_end_code(bits) && bits.flush();
    // The carried bits are dropped whether or not the write succeeded, so they cannot be written
    // twice.
    partial_ = 0;
    used_ = 0;
    lines_coded_ = height_;
    finish_pending_ = false;
    if (!ok) {
        return fail(RST_FAIL, "RstEncodeRLEToCCITTBW::finish()");
    }
    return int(bits.count);
}

// ---------------------------------------------------------------------------

bool RstEncodeMMRAndMRLineBase::init(int run_bytes) {
    // The base goes first because it sets run_capacity_; both buffers need that same capacity
    // since they trade places.
    if (!RstEncodeRLEToCCITTBW::init(run_bytes)) {
        return false;
    }
    reference_runs_.reset(make_runs(run_capacity_));
    if (!reference_runs_.get()) {
        rst_report(RST_E_NOMEM, "RstEncodeCCITT2D::init()");
        return false;
    }
    return true;
}

void RstEncodeMMRAndMRLineBase::reset_lines() {
    RstEncodeRLEToCCITTBW::reset_lines();
    // A reset may come before init() has allocated the buffer. The current runs need no clearing,
    // as the next read overwrites them.
    if (reference_runs_.get()) {
        reference_runs_.as<RstRun>()[0] = kEndPair;
    }
}

// The lists are built anew for each line because swap_lines() changes which buffer is which.
// Returns 1, or the coder's failure code.
int RstEncodeMMRAndMRLineBase::code_2d(RstCCITTBits& bits, const RstEncodeCCITT2DLine& coder) {
    RstCPList coding(current_runs_.as<RstRun>(), width_, run_capacity_);
    RstCPList reference(reference_runs_.as<RstRun>(), width_, run_capacity_);
    return coder.code_line(bits, coding, reference);
}

// ---------------------------------------------------------------------------

RstEncodeMHLine::RstEncodeMHLine(int width, uint32_t height, const RstMHOption& option)
    : RstEncodeRLEToCCITTBW(width, height), core_(width), option_(option) {}

bool RstEncodeMHLine::init(int run_bytes) {
    if (!core_.valid() || !RstEncodeRLEToCCITTBW::init(run_bytes)) {
        return false;
    }
    max_code_bytes_ = mh_max_code_bytes(width_);
    return true;
}

int RstEncodeMHLine::encode_line(uint8_t* out) {
    if (failed_ || lines_coded_ >= height_) {
        return 0;
    }
    ++lines_coded_;
    if (!take_line("RstEncodeMHLine::encode_line() - the input ended before the last line.")) {
        return 0;
    }
    RstCCITTBits bits(out, max_code_bytes_, partial_, used_);
    bool ok = true;
    if (option_.eol) {
        if (option_.byte_align) {
            // Zero fill puts the 12-bit EOL's end on a byte boundary: with 6 bits used, (4 - 6) &
            // 7 = 6 fill bits, and 6 + 6 + 12 = 24.
            ok = bits.put_bits(0, (4u - bits.used) & 7u) > 0;
        }
        ok = ok && core_.put_eol(bits);
    } else if (option_.byte_align) {
        // Without an EOL, alignment means that the line's own code starts on a new byte.
        ok = bits.flush();
    }
    ok = ok && core_.code_runs(bits, current_runs_.as<RstRun>());
    if (lines_coded_ == height_) {
        if (option_.end_code) {
            ok = ok && core_.put_rtc(bits);
        }
        ok = ok && bits.flush();
    }
    partial_ = bits.partial;
    used_ = bits.used;
    if (!ok) {
        return fail(RST_FAIL, "RstEncodeMHLine::encode_line()");
    }
    return int(bits.count);
}

// ---------------------------------------------------------------------------

RstEncodeMRLine::RstEncodeMRLine(int width, uint32_t height, const RstMROption& option)
    : RstEncodeMMRAndMRLineBase(width, height), core_(width), coder_(width), option_(option) {}

bool RstEncodeMRLine::init(int run_bytes) {
    if (!core_.valid() || !coder_.valid() || !RstEncodeMMRAndMRLineBase::init(run_bytes)) {
        return false;
    }
    max_code_bytes_ = mr_max_code_bytes(width_);
    return true;
}

void RstEncodeMRLine::reset_lines() {
    RstEncodeMMRAndMRLineBase::reset_lines();
    two_d_due_ = 0;
}

int RstEncodeMRLine::encode_line(uint8_t* out) {
    if (failed_ || lines_coded_ >= height_) {
        return 0;
    }
    ++lines_coded_;
    if (!take_line("RstEncodeMRLine::encode_line() - the input ended before the last line.")) {
        return 0;
    }
    RstCCITTBits bits(out, max_code_bytes_, partial_, used_);
    bool ok = true;
    if (option_.byte_align) {
        // As in MH, but for 13 bits of EOL and tag: with 7 bits used, 4 fill bits give 7 + 4 + 13
        // = 24.
        ok = bits.put_bits(0, (3u - bits.used) & 7u) > 0;
    }
    if (two_d_due_ != 0) {
        // K of 0 or below: the count stays negative, every later line 2D.
        if (two_d_due_ > 0) {
            --two_d_due_;
        }
        ok = ok && put_eol_2d(bits) && code_2d(bits, coder_) == 1;
    } else {
        // With K = 4 the count becomes 3, so three 2D lines follow before the next 1D line; with K
        // = 1 it stays 0 and every line is 1D.
        two_d_due_ = option_.k - 1;
        ok = ok && core_.put_eol(bits) && core_.code_runs(bits, current_runs_.as<RstRun>());
    }
    bool last = lines_coded_ == height_;
    if (last) {
        if (option_.end_code) {
            ok = ok && core_.put_rtc(bits);
        }
        ok = ok && bits.flush();
    }
    partial_ = bits.partial;
    used_ = bits.used;
    if (!ok) {
        return fail(RST_FAIL, "RstEncodeMRLine::encode_line()");
    }
    // A 1D line is swapped in too, since the line after it may be 2D.
    if (!last) {
        swap_lines();
    }
    return int(bits.count);
}

// ---------------------------------------------------------------------------

RstEncodeMMRLine::RstEncodeMMRLine(int width, uint32_t height, const RstMMROption& option)
    : RstEncodeMMRAndMRLineBase(width, height), coder_(width), option_(option) {}

bool RstEncodeMMRLine::init(int run_bytes) {
    if (!coder_.valid() || !RstEncodeMMRAndMRLineBase::init(run_bytes)) {
        return false;
    }
    max_code_bytes_ = mr_max_code_bytes(width_);
    return true;
}

int RstEncodeMMRLine::encode_line(uint8_t* out) {
    if (failed_ || lines_coded_ >= height_) {
        return 0;
    }
    ++lines_coded_;
    if (!take_line("RstEncodeMMRLine::encode_line() - the input ended before the last line.")) {
        return 0;
    }
    RstCCITTBits bits(out, max_code_bytes_, partial_, used_);
    // There is no EOL and no 1D line here; the first line is coded against the all-white reference
    // that init() or reset_lines() leaves.
    int result = code_2d(bits, coder_);
    bool last = lines_coded_ == height_;
    bool ok = result == 1;
    if (ok && last) {
        if (option_.end_code) {
            ok = put_eofb(bits);
        }
        ok = ok && bits.flush();
    }
    partial_ = bits.partial;
    used_ = bits.used;
    if (!ok) {
        // A result other than 1 is the coder's own code and is passed on; RST_FAIL covers a failed
        // EOFB or flush.
        return fail(result == 1 ? RST_FAIL : result, "RstEncodeMMRLine::encode_line()");
    }
    if (!last) {
        swap_lines();
    }
    // An all-white line under an all-white reference costs one bit in T.6, so the count can be 0
    // before the page ends.
    return int(bits.count);
}
