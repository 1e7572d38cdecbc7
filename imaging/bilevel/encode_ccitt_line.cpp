/*
 * Writes lines of black runs as CCITT codes, either run by run or as differences from a reference
 * line, along with the fixed end sequences. The code tables are copied into plain arrays at
 * construction, and valid() tells whether every code was found; it must be true before a line is
 * coded. The one-dimensional coder writes straight to the caller's sink, while the two-dimensional
 * one gathers its bits first and gives the sink its final state only at the end of the line.
 * Running out of room shows as false or 0, with the codes written so far left in the sink.
 */
#include "imaging/bilevel/encode_ccitt_line.h"

#include <cstdlib>

#include "imaging/core/status.h"

namespace {

// The two-dimensional coder's bits gathered in a 64-bit register and written
// out a few bytes at a time: a text line at 300 dpi takes hundreds of codes,
// and a byte sink per code was most of the coding. finish() hands the bits
// that do not make a byte past the last back to the sink, as its put_bits
// leaves them (1 to 8 bits pending), so the bytes stay the same.
class GatheredBits {
public:
    // The sink keeps its pending bits at the top of `partial`, the register keeps them at the
    // bottom. With 3 bits used, 101 followed by five unused bits is shifted right by 5 to give
    // 101.
    explicit GatheredBits(RstCCITTBits& sink)
        : sink_(sink), bits_(sink.used ? uint64_t(sink.partial) >> (8 - sink.used) : 0),
          count_(sink.used) {}

    int put_bits(uint32_t code, uint32_t length) {
        // Codes must be shorter than 32 bits for the mask. At most 32 bits wait here before a
        // call, so the new total stays below 64 and no unwritten bit is pushed out.
        bits_ = (bits_ << length) | (code & ((uint32_t(1) << length) - 1));
        count_ += length;
        return count_ > 32 ? write_out() : 1;
    }

    bool finish() {
        if (!write_out()) {
            return false;
        }
        // Moves the rest back to the top of the byte: with 3 bits left, 101 becomes 10100000. Bits
        // already written still sit higher in the register and are dropped by the cast.
        sink_.partial = uint8_t(bits_ << (8 - count_));
        sink_.used = count_;
        return true;
    }

private:
    // Writes whole bytes until at most 8 bits are left.
    int write_out() {
        // The test is > 8 and not >= 8, so a last full byte stays pending, as the sink expects: 16
        // bits write one byte and leave 8.
        while (count_ > 8) {
            count_ -= 8;
            if (sink_.put(uint8_t(bits_ >> count_)) < 0) {
                return 0;
            }
        }
        return 1;
    }

    RstCCITTBits& sink_;
    uint64_t bits_;
    uint32_t count_;
};

} // namespace

RstCCITTRunCodes::RstCCITTRunCodes(const RstHuffmanTable* table) {
    if (!table) {
        return;
    }
    for (int i = 0; i < 104; ++i) {
        // Index 63 is the run of 63, index 64 the make-up code 64 and index 103 the make-up code
        // 2560, the layout put_run relies on. One missing value leaves the whole object invalid.
        int32_t value = i < 64 ? i : (i - 63) * 64;
        const RstHuffmanTable::Entry* e = table->find(value);
        if (!e) {
            return;
        }
        code_[i] = uint32_t(e->code);
        length_[i] = uint8_t(e->length);
    }
    valid_ = true;
}

bool rst_ccitt_put_eol(RstCCITTBits& bits) {
    return bits.put_bits(1, 12) > 0;
}

bool put_eol_2d(RstCCITTBits& bits) {
    // The value 2 in 13 bits is eleven zeros, the 1 of the EOL and the tag bit 0.
    return bits.put_bits(2, 13) > 0;
}

bool put_eofb(RstCCITTBits& bits) {
    return bits.put_bits(1, 12) > 0 && bits.put_bits(1, 12) > 0;
}

// The table pointers must be declared before the run codes in the class, because members are
// initialised in that order and white_ and black_ read them.
RstEncodeCCITT1DLineCore::RstEncodeCCITT1DLineCore(int width)
    : width_(width), white_table_(RstCCITTBWTables::mh_white_table().get()),
      black_table_(RstCCITTBWTables::mh_black_table().get()), white_(white_table_),
      black_(black_table_) {}

bool RstEncodeCCITT1DLineCore::code_runs(RstCCITTBits& bits, const RstRun* runs) const {
    // p is the first pixel not yet coded. With a width of 20, the single run 5..7 gives white 5,
    // black 3, white 12. A line that starts black gets a white run of 0 first, since the decoder
    // expects white.
    int32_t p = 0;
    for (const RstRun* r = runs; r->first != RST_RUN_END; ++r) {
        if (!white_.put_run(bits, uint32_t(r->first - p)) ||
            !black_.put_run(bits, uint32_t(r->last - r->first + 1))) {
            return false;
        }
        p = r->last + 1;
    }
    // A line that ends in black gets no closing white run; a line without runs becomes one white
    // run of the full width.
    if (p < width_) {
        return white_.put_run(bits, uint32_t(width_ - p));
    }
    return true;
}

bool RstEncodeCCITT1DLineCore::put_rtc(RstCCITTBits& bits) {
    for (int i = 0; i < 6; ++i) {
        // The call is virtual, so the same loop writes plain EOLs for MH and tagged ones for MR.
        if (!put_eol(bits)) {
            return false;
        }
    }
    return true;
}

RstEncodeCCITT2DLine::RstEncodeCCITT2DLine(int width)
    : width_(width), black_table_(RstCCITTBWTables::mh_black_table().get()),
      white_table_(RstCCITTBWTables::mh_white_table().get()),
      mode_table_(RstCCITTBWTables::mr_mode_table().get()), white_(white_table_),
      black_(black_table_) {
    if (!mode_table_ || mode_table_->entries().size() < 9) {
        rst_report(RST_E_NOMEM, "RstEncodeCCITT2DLine::RstEncodeCCITT2DLine()");
        return;
    }
    const auto& e = mode_table_->entries();
    // The first seven entries must be the vertical codes from -3 to 3 in order, because code_line
    // picks them by d + 3.
    for (int d = 0; d < 7; ++d) {
        vertical_code_[d] = uint32_t(e[size_t(d)].code);
        vertical_length_[d] = uint32_t(e[size_t(d)].length);
    }
    const RstHuffmanTable::Entry* h = mode_table_->find(RST_CCITT_MODE_HORIZONTAL);
    const RstHuffmanTable::Entry* p = mode_table_->find(RST_CCITT_MODE_PASS);
    if (!h || !p) {
        return;
    }
    horizontal_code_ = uint32_t(h->code);
    horizontal_length_ = uint32_t(h->length);
    pass_code_ = uint32_t(p->code);
    pass_length_ = uint32_t(p->length);
    valid_ = white_.valid() && black_.valid();
}

int RstEncodeCCITT2DLine::code_line(RstCCITTBits& sink, RstCPList& coding,
                                    RstCPList& reference) const {
    GatheredBits bits(sink);
    int32_t a0 = -1;
    int colour = 0;
    while (a0 < width_) {
        int32_t a1, a2, b1, b2;
        coding.a1_a2(a0, a1, a2);
        reference.b1_b2(a0, colour, b1, b2);
        // Pass is tested first and strictly: with b2 equal to a1 the line goes on to the other
        // modes. The colour is kept, as no change of the coded line has been reached.
        if (b2 < a1) {
            if (bits.put_bits(pass_code_, pass_length_) <= 0) {
                return 0;
            }
            a0 = b2;
            continue;
        }
        // With a1 = 10 and b1 = 8, d is 2 and entry 5 is written.
        int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            if (bits.put_bits(vertical_code_[d + 3], vertical_length_[d + 3]) <= 0) {
                return 0;
            }
            a0 = a1;
            colour ^= 1;
            continue;
        }
        // From the imagined pixel at -1 the first run is counted from 0, otherwise it would be one
        // too long.
        int32_t start = a0 < 0 ? 0 : a0;
        const RstCCITTRunCodes& first = colour ? black_ : white_;
        const RstCCITTRunCodes& second = colour ? white_ : black_;
        if (bits.put_bits(horizontal_code_, horizontal_length_) <= 0 ||
            !first.put_run(bits, uint32_t(a1 - start)) ||
            !second.put_run(bits, uint32_t(a2 - a1))) {
            return 0;
        }
        a0 = a2;
    }
    // Codes can still be waiting in the register after put_bits reported success, so a full buffer
    // may show only here.
    return bits.finish() ? 1 : 0;
}
