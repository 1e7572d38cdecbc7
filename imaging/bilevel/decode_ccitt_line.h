// CCITT line decoders: one-dimensional (MH, and the 1D lines of MR) and
// two-dimensional (MR, MMR) decoding of one line into a bilevel run list, the
// EOL search after a fault and the checks for RTC and EOFB.
#pragma once

#include <cstdint>

#include "imaging/bilevel/bits_gettable_code_buffer.h"
#include "imaging/bilevel/ccitt_bw_tables.h"
#include "imaging/bilevel/cp_list.h"
#include "imaging/core/rle_line.h"

// The outcome of a line operation: status 1 success, 4 EOL found after bits
// that were not one, -4 bad code, -11 data ended, -201 an EOL (or the zeros
// that begin one) where a code of the line was expected; the pixel position
// that goes with it.
struct RstCCITTResult {
    int32_t status;
    int32_t position;
};

// What the last look-up saw: the bits peeked, how many, how many of them made
// the code taken (0: nothing taken) and the value.
struct RstCCITTTrace {
    uint32_t bits = 0;
    int available = 0;
    int length = 0;
    int32_t value = 0;
};

// What a line that stopped early leaves to the EOL search: an EOL already
// taken, or the zero bits that ended the last code taken.
struct RstCCITTPending {
    bool eol = false;
    int zeros = 0;
    void clear() {
        eol = false;
        zeros = 0;
    }
    void take(const RstCCITTTrace& t);
};

// Bounded output of a decoded line. Runs that touch or overlap (damaged data
// gives them) are joined, so a line never holds more runs than its width
// allows.
class RstRunAppender {
public:
    // `bytes`: the size of the buffer, the end pair included.
    RstRunAppender(RstRun* runs, int bytes) : runs_(runs), capacity_(bytes / 8 - 1) {}
    bool add(int32_t first, int32_t last) {
        if (n_ > 0 && first <= runs_[n_ - 1].last + 1) {
            if (last > runs_[n_ - 1].last) {
                runs_[n_ - 1].last = last;
            }
            return true;
        }
        if (n_ >= capacity_) {
            return false;
        }
        runs_[n_++] = RstRun{first, last};
        return true;
    }
    void finish() { runs_[n_] = RstRun{RST_RUN_END, RST_RUN_END}; }
    int bytes() const { return n_ * 8 + 8; }
    int runs() const { return n_; }

private:
    RstRun* runs_;
    int capacity_;
    int n_ = 0;
};

class RstDecodeCCITT1DLine {
public:
    explicit RstDecodeCCITT1DLine(int width);
    virtual ~RstDecodeCCITT1DLine() = default;
    bool valid() const { return white_ && black_; }

    RstCCITTResult decode_line(RstBitsGettableCodeBuffer& bits, RstRunAppender& out);
    // Called before a line when EOLs are expected.
    RstCCITTResult get_eol(RstBitsGettableCodeBuffer& bits);
    // Reads up to and including the next EOL.
    virtual RstCCITTResult search_eol(RstBitsGettableCodeBuffer& bits);
    RstCCITTResult search_eol_base(RstBitsGettableCodeBuffer& bits);

    RstCCITTPending pending;

protected:
    const RstDecodeHuffmanLUT::Entry* white_ = nullptr;
    const RstDecodeHuffmanLUT::Entry* black_ = nullptr;
    int width_;
};

class RstDecodeCCITT1DLineMH : public RstDecodeCCITT1DLine {
public:
    using RstDecodeCCITT1DLine::RstDecodeCCITT1DLine;
};

class RstDecodeCCITT1DLineMR : public RstDecodeCCITT1DLine {
public:
    using RstDecodeCCITT1DLine::RstDecodeCCITT1DLine;
    // Resynchronises on an EOL followed by the tag bit 1 (left unread).
    RstCCITTResult search_eol(RstBitsGettableCodeBuffer& bits) override;
};

class RstDecodeCCITT2DLine {
public:
    explicit RstDecodeCCITT2DLine(int width);
    bool valid() const { return mode_ && white_ && black_; }

    RstCCITTResult decode_line(RstBitsGettableCodeBuffer& bits, RstRunAppender& out,
                               RstCPList& reference);

    RstCCITTPending pending;

private:
    const RstDecodeHuffmanLUT::Entry* mode_ = nullptr;
    const RstDecodeHuffmanLUT::Entry* white_ = nullptr;
    const RstDecodeHuffmanLUT::Entry* black_ = nullptr;
    int width_;
};

// n EOLs follow (those matched stay taken).
bool check_eols(RstBitsGettableCodeBuffer& bits, int n);
// n EOLs each with the tag bit 1 follow.
bool check_eols_1d(RstBitsGettableCodeBuffer& bits, int n);
