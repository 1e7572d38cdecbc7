// The CCITT code emitters: one-dimensional run coding (MH), two-dimensional
// coding (MR, MMR) and the fixed sequences EOL, RTC and EOFB, written through
// a bit output over the caller's bounded buffer.
#pragma once

#include <cstdint>

#include "imaging/bilevel/ccitt_bw_tables.h"
#include "imaging/bilevel/cp_list.h"
#include "imaging/core/encode_buffer.h"
#include "imaging/core/rle_line.h"

using RstCCITTBits = RstBitsPuttableEncodeBuffer;

// The run codes of one colour, looked up once: terminating codes 0..63 and
// make-up codes 64..2560 by value / 64 - 1.
class RstCCITTRunCodes {
public:
    explicit RstCCITTRunCodes(const RstHuffmanTable* table);
    bool valid() const { return valid_; }
    // The T.4 rule for a run of n pixels: 2560 make-up codes, one make-up
    // code of the rest rounded down to 64, a terminating code.
    template <class Bits> bool put_run(Bits& bits, uint32_t n) const {
        while (n >= 2560) {
            if (bits.put_bits(code_[63 + 40], length_[63 + 40]) <= 0) {
                return false;
            }
            n -= 2560;
        }
        if (n >= 64) {
            uint32_t i = 63 + n / 64;
            if (bits.put_bits(code_[i], length_[i]) <= 0) {
                return false;
            }
        }
        uint32_t t = n & 63;
        return bits.put_bits(code_[t], length_[t]) > 0;
    }

private:
    uint32_t code_[104] = {};
    uint8_t length_[104] = {};
    bool valid_ = false;
};

bool rst_ccitt_put_eol(RstCCITTBits& bits);
// EOL with the tag bit 0: the next line is coded two-dimensionally.
bool put_eol_2d(RstCCITTBits& bits);
// EOL twice.
bool put_eofb(RstCCITTBits& bits);

class RstEncodeCCITT1DLineCore {
public:
    explicit RstEncodeCCITT1DLineCore(int width);
    virtual ~RstEncodeCCITT1DLineCore() = default;

    virtual bool put_eol(RstCCITTBits& bits) = 0;
    // One line of runs (ascending, apart, within the width, ended by (-1, -1)).
    bool code_runs(RstCCITTBits& bits, const RstRun* runs) const;
    // Six EOLs (for MR each with the tag bit 1).
    bool put_rtc(RstCCITTBits& bits);
    bool valid() const { return white_.valid() && black_.valid(); }

protected:
    int width_;
    // The process-wide tables outlive every coder; plain pointers keep
    // coders on several threads off the shared use count.
    const RstHuffmanTable* white_table_;
    const RstHuffmanTable* black_table_;
    RstCCITTRunCodes white_;
    RstCCITTRunCodes black_;
};

class RstEncodeCCITT1DLineCoreMH : public RstEncodeCCITT1DLineCore {
public:
    using RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore;
    bool put_eol(RstCCITTBits& bits) override { return rst_ccitt_put_eol(bits); }
};

class RstEncodeCCITT1DLineCoreMR : public RstEncodeCCITT1DLineCore {
public:
    using RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore;
    // EOL and the tag bit 1: the next line is coded one-dimensionally.
    bool put_eol(RstCCITTBits& bits) override { return bits.put_bits(3, 13) > 0; }
};

class RstEncodeCCITT2DLine {
public:
    // Reports -1 when the mode table is missing (valid() is then false).
    explicit RstEncodeCCITT2DLine(int width);
    bool valid() const { return valid_; }
    // 1 on success, 0 as soon as a code did not fit.
    int code_line(RstCCITTBits& bits, RstCPList& coding, RstCPList& reference) const;

private:
    uint32_t pass_code_ = 0, pass_length_ = 0;
    uint32_t horizontal_code_ = 0, horizontal_length_ = 0;
    uint32_t vertical_code_[7] = {};
    uint32_t vertical_length_[7] = {};
    int width_;
    const RstHuffmanTable* black_table_;
    const RstHuffmanTable* white_table_;
    const RstHuffmanTable* mode_table_;
    RstCCITTRunCodes white_;
    RstCCITTRunCodes black_;
    bool valid_ = false;
};
