// Line encoders of CCITT fax coding: each keeps the state of one page (the
// runs of the current and the reference line, the unfinished output byte,
// the count of lines) and codes one run-length line per call straight into
// the caller's buffer.
#pragma once

#include <cstdint>
#include <utility>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_ccitt_line.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/rle_line.h"

class RstEncodeRLEToCCITTBW {
public:
    RstEncodeRLEToCCITTBW(int width, uint32_t height);
    virtual ~RstEncodeRLEToCCITTBW() = default;
    RstEncodeRLEToCCITTBW(const RstEncodeRLEToCCITTBW&) = delete;
    RstEncodeRLEToCCITTBW& operator=(const RstEncodeRLEToCCITTBW&) = delete;

    // Codes the next line into out (max_code_bytes() bytes); 0 when all lines
    // are coded or after a failure (failed() then tells).
    virtual int encode_line(uint8_t* out) = 0;
    // Writes the end code (when the option asks for one) and the unfinished
    // byte, and counts every line as coded.
    int finish(uint8_t* out);
    // Counts min(n, lines left) lines as coded without coding them. A skip
    // that reaches the end leaves the end code and the unfinished byte to the
    // next read (finish_pending()).
    void skip_lines(uint32_t n);
    virtual void reset_lines();
    // Allocates the run buffers; run_bytes is the most a read of the input
    // may deliver.
    virtual bool init(int run_bytes);
    // Reads the next run-length line; supplied by the node.
    virtual int read_line(uint8_t* buffer) = 0;

    uint32_t max_code_bytes() const { return max_code_bytes_; }
    uint32_t lines_coded() const { return lines_coded_; }
    bool failed() const { return failed_; }
    bool finish_pending() const { return finish_pending_; }

    // The most bytes one line may produce, its end code included, for a page
    // width: at least (5w + 85) / 8 (MH) or (7w + 85) / 8 (MR, MMR), and never
    // less than the worst line with its carried bits, fill bits and EOL needs.
    static uint32_t mh_max_code_bytes(int width);
    static uint32_t mr_max_code_bytes(int width);

protected:
    virtual bool put_end_code(RstCCITTBits& bits) = 0;
    // Reads the line into current runs and normalises it; false (reported)
    // when the input ended before the page's height.
    bool take_line(const char* where);
    // Stops the page after a reported failure.
    int fail(int code, const char* text);

    RstBufferPtr current_runs_;
    int run_capacity_ = 0; // runs the buffers hold, end pair included
    uint32_t max_code_bytes_ = 0;
    uint8_t partial_ = 0;
    uint32_t used_ = 0;
    uint32_t lines_coded_ = 0;
    int width_;
    uint32_t height_;
    bool failed_ = false;
    bool finish_pending_ = false;
};

// MR and MMR: the reference line, all white at the start of a page.
class RstEncodeMMRAndMRLineBase : public RstEncodeRLEToCCITTBW {
public:
    using RstEncodeRLEToCCITTBW::RstEncodeRLEToCCITTBW;
    bool init(int run_bytes) override;
    void reset_lines() override;

protected:
    // The line just coded becomes the reference.
    void swap_lines() { std::swap(current_runs_, reference_runs_); }
    int code_2d(RstCCITTBits& bits, const RstEncodeCCITT2DLine& coder);

    RstBufferPtr reference_runs_;
};

class RstEncodeMHLine : public RstEncodeRLEToCCITTBW {
public:
    RstEncodeMHLine(int width, uint32_t height, const RstMHOption& option);
    int encode_line(uint8_t* out) override;
    bool init(int run_bytes) override;

protected:
    bool put_end_code(RstCCITTBits& bits) override {
        return !option_.end_code || core_.put_rtc(bits);
    }

    RstEncodeCCITT1DLineCoreMH core_;
    RstMHOption option_;
};

class RstEncodeMRLine : public RstEncodeMMRAndMRLineBase {
public:
    RstEncodeMRLine(int width, uint32_t height, const RstMROption& option);
    int encode_line(uint8_t* out) override;
    void reset_lines() override;
    bool init(int run_bytes) override;

protected:
    bool put_end_code(RstCCITTBits& bits) override {
        return !option_.end_code || core_.put_rtc(bits);
    }

    int32_t two_d_due_ = 0;
    RstEncodeCCITT1DLineCoreMR core_;
    RstEncodeCCITT2DLine coder_;
    RstMROption option_;
};

class RstEncodeMMRLine : public RstEncodeMMRAndMRLineBase {
public:
    RstEncodeMMRLine(int width, uint32_t height, const RstMMROption& option);
    int encode_line(uint8_t* out) override;
    bool init(int run_bytes) override;

protected:
    bool put_end_code(RstCCITTBits& bits) override { return !option_.end_code || put_eofb(bits); }

    RstEncodeCCITT2DLine coder_;
    RstMMROption option_;
};
