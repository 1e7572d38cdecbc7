/*
 * Turns the coded bits of one line into a list of black runs by table look-up, and finds the way
 * back to an EOL after a fault. Every look-up leaves a trace of the bits it saw. When a line stops
 * early, that trace picks the status in part and is boiled down into `pending`, which the next
 * search uses up, so the search has to come before another line is decoded. RstDecodeCCITT2DLine
 * only fills its own `pending`, while the search reads that of the one-dimensional decoder. White
 * is never stored; it is what lies between the runs.
 */
#include "imaging/bilevel/decode_ccitt_line.h"

#include "imaging/core/status.h"

namespace {

// Each width is also the index width of its table: look_up indexes with exactly that many bits, so
// 12 means entries 0..4095, and width and table must change together.
constexpr int kWhiteBits = 12;
constexpr int kBlackBits = 13;
constexpr int kModeBits = 7;
constexpr int32_t kRunEnded = -1; // no data, or data that ends inside a code

// The pointer carries no use count, so it is good only while something else keeps the table alive.
// Null stands for a missing table or look-up array.
const RstDecodeHuffmanLUT::Entry* lut_of(const RstCountedPtr<RstDecodeHuffmanTable>& table) {
    return table && table->lut() ? table->lut()->data() : nullptr;
}

// One code through a look-up table of width w. Codes of the table's width
// are found at once; near the end of the data the bits left are looked up
// shifted into place and count only when the code fits in them.
inline int32_t look_up(RstBitsGettableCodeBuffer& bits, const RstDecodeHuffmanLUT::Entry* lut,
                       int w, int32_t no_data, int32_t truncated, RstCCITTTrace& t) {
    int available;
    uint32_t b = bits.peek(w, available);
    t.bits = b;
    t.available = available;
    t.length = 0;
    if (available == w) {
        const RstDecodeHuffmanLUT::Entry& e = lut[b];
        if (e.length > 0) {
            bits.consume(e.length);
            t.length = e.length;
        }
        return t.value = e.value;
    }
    if (available == 0) {
        return t.value = no_data;
    }
    // With 5 bits left of a 12-bit window the index is b << 7. The seven low zeros are invented,
    // so a 4-bit code found there is real, but a 6-bit one would rest on bits that do not exist
    // and is refused.
    const RstDecodeHuffmanLUT::Entry& e = lut[b << (w - available)];
    if (e.length > 0 && e.length <= available) {
        bits.consume(e.length);
        t.length = e.length;
        return t.value = e.value;
    }
    return t.value = truncated;
}

// A run: make-up values add up until a terminating value; a negative value
// fails the run (and is returned).
inline int64_t decode_run(RstBitsGettableCodeBuffer& bits, const RstDecodeHuffmanLUT::Entry* lut,
                          int w, RstCCITTTrace& t) {
    // A run of 200 arrives as 192 and then 8: the first value is 64 or more and keeps the loop
    // going, the second ends it. The sum is 64 bits wide because damaged data can chain make-up
    // codes without limit.
    int64_t run = 0;
    for (;;) {
        int32_t v = look_up(bits, lut, w, kRunEnded, kRunEnded, t);
        if (v < 0) {
            return v;
        }
        run += v;
        if (v < 64) {
            return run;
        }
    }
}

// Zeros with no code among them are taken as the beginning of an EOL or of the fill before it, not
// as a bad code.
bool all_zero(const RstCCITTTrace& t) {
    return t.available > 0 && t.bits == 0;
}

} // namespace

void RstCCITTPending::take(const RstCCITTTrace& t) {
    eol = false;
    zeros = 0;
    if (t.length <= 0) {
        // Nothing was taken: the bits are still in the stream.
        return;
    }
    if (t.value == RST_CCITT_EOL) {
        eol = true;
        return;
    }
    // Cuts the code out of the window to count the zeros it ends with, since they may belong to
    // the next EOL. With 12 bits peeked and the 5-bit code 10100 taken, the shift is 7 and `zeros`
    // becomes 2.
    uint32_t code = t.bits >> (t.available - t.length);
    if (code == 0) {
        zeros = t.length;
    } else {
        zeros = __builtin_ctz(code);
    }
}

// Either table pointer may come out null. decode_line indexes them unchecked, so valid() has to be
// asked first.
RstDecodeCCITT1DLine::RstDecodeCCITT1DLine(int width)
    : white_(lut_of(RstDecodeCCITTBWTables::white_huffman_table(RST_CCITT_UNMATCHED))),
      black_(lut_of(RstDecodeCCITTBWTables::black_huffman_table(RST_CCITT_UNMATCHED))),
      width_(width) {}

RstCCITTResult RstDecodeCCITT1DLine::decode_line(RstBitsGettableCodeBuffer& bits,
                                                 RstRunAppender& out) {
    RstCCITTTrace t;
    int64_t position = 0;
    int64_t run = 0;
    auto stop = [&](int32_t status, int64_t at) {
        // The end pair is written on failure too, so the runs decoded before the fault form a
        // complete list.
        out.finish();
        pending.take(t);
        return RstCCITTResult{status, int32_t(at)};
    };
    auto failed = [&]() {
        out.finish();
        pending.take(t);
        // This test comes before the one for ended data: a few zero bits at the very end give
        // kRunEnded as well, but are reported as -201.
        if (t.value == RST_CCITT_EOL || all_zero(t)) {
            return RstCCITTResult{-201, 0};
        }
        if (t.value == kRunEnded) {
            return RstCCITTResult{-11, 0};
        }
        return RstCCITTResult{-4, 0};
    };
    while (position < width_) {
        int64_t p = position;
        run = decode_run(bits, white_, kWhiteBits, t);
        if (run < 0) {
            return failed();
        }
        position += run;
        // A line that ends in white has no black code after it; reading one here would eat into
        // the next line or its EOL.
        if (position == width_) {
            break;
        }
        if (position > width_) {
            return stop(-4, p);
        }
        run = decode_run(bits, black_, kBlackBits, t);
        if (run < 0) {
            return failed();
        }
        if (position + run > width_) {
            return stop(-4, p);
        }
        // A black run of 0 is legal and only joins two white runs. It must not reach add(), where
        // its last pixel would lie before its first.
        if (run > 0 && !out.add(int32_t(position), int32_t(position + run - 1))) {
            return stop(-4, p);
        }
        position += run;
    }
    out.finish();
    return RstCCITTResult{1, 0};
}

RstCCITTResult RstDecodeCCITT1DLine::get_eol(RstBitsGettableCodeBuffer& bits) {
    int available;
    uint32_t b = bits.peek(12, available);
    if (available < 12) {
        rst_report(RST_E_IO, "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
        return RstCCITTResult{RST_E_IO, width_};
    }
    if (b == 1) {
        bits.consume(12);
        return RstCCITTResult{1, 0};
    }
    // The 12 bits were only peeked and the search will count them itself, so zeros remembered from
    // an earlier line must not be added.
    pending.clear();
    bool fill = b == 0;
    RstCCITTResult r{1, 0};
    // Twelve zeros already exceed the 11 an EOL needs, so the next 1 bit completes it. The base
    // search is called directly because the MR override would pass over an EOL whose tag bit is 0,
    // which is valid here.
    if (fill) {
        r = search_eol_base(bits);
    } else {
        rst_report(RST_WARN_EOL_SEARCH,
                   "RstDecodeCCITT1DLine::get_eol() - can't find eol, but try to search eol.");
        r = search_eol(bits);
    }
    if (r.status < 1) {
        rst_report(r.status, "RstDecodeCCITT1DLine::get_eol() - can't find eol.");
        return r;
    }
    return fill ? RstCCITTResult{1, 0} : RstCCITTResult{RST_WARN_EOL_SEARCH, width_};
}

RstCCITTResult RstDecodeCCITT1DLine::search_eol_base(RstBitsGettableCodeBuffer& bits) {
    if (pending.eol) {
        pending.clear();
        return RstCCITTResult{1, 0};
    }
    // Zeros at the end of the last code count towards the 11. With 2 pending, a zero byte gives
    // 10, one more zero bit 11, and the following 1 ends the EOL.
    int zeros = pending.zeros;
    pending.clear();
    for (;;) {
        // Whole zero bytes at a time where the stream allows.
        int available;
        uint32_t b = bits.peek(8, available);
        if (available == 0) {
            return RstCCITTResult{-11, 0};
        }
        if (available == 8 && b == 0) {
            bits.consume(8);
            zeros += 8;
            continue;
        }
        int bit = bits.get_bit();
        if (bit < 0) {
            return RstCCITTResult{-11, 0};
        }
        if (bit == 0) {
            // The count may run past 11, which lets fill bits of any length precede the EOL.
            ++zeros;
        } else if (zeros >= 11) {
            return RstCCITTResult{1, 0};
        } else {
            zeros = 0;
        }
    }
}

RstCCITTResult RstDecodeCCITT1DLine::search_eol(RstBitsGettableCodeBuffer& bits) {
    return search_eol_base(bits);
}

// An EOL with tag 0 announces a line coded against a reference, which cannot be relied on after a
// fault, so the search goes on to one that stands alone. The unread 0 is counted as the first zero
// of the next round.
RstCCITTResult RstDecodeCCITT1DLineMR::search_eol(RstBitsGettableCodeBuffer& bits) {
    for (;;) {
        RstCCITTResult r = search_eol_base(bits);
        if (r.status < 1) {
            return r;
        }
        int available;
        uint32_t tag = bits.peek(1, available);
        if (available == 0) {
            return RstCCITTResult{-11, 0};
        }
        if (tag == 1) {
            return RstCCITTResult{1, 0};
        }
    }
}

bool check_eols(RstBitsGettableCodeBuffer& bits, int n) {
    for (int i = 0; i < n; ++i) {
        int available;
        // Fewer than 12 remaining bits can also have the value 1, so the number of bits is tested
        // too. The peek must stay first because it sets `available`.
        if (bits.peek(12, available) != 1 || available < 12) {
            return false;
        }
        bits.consume(12);
    }
    return true;
}

bool check_eols_1d(RstBitsGettableCodeBuffer& bits, int n) {
    for (int i = 0; i < n; ++i) {
        int available;
        // Eleven zeros, the 1 of the EOL and the tag bit 1 make the 13-bit value 3.
        if (bits.peek(13, available) != 3 || available < 13) {
            return false;
        }
        bits.consume(13);
    }
    return true;
}

// ---------------------------------------------------------------------------

RstDecodeCCITT2DLine::RstDecodeCCITT2DLine(int width)
    : mode_(lut_of(RstDecodeCCITTBWTables::mode_huffman_table(RST_CCITT_UNMATCHED))),
      white_(lut_of(RstDecodeCCITTBWTables::white_huffman_table(RST_CCITT_UNMATCHED))),
      black_(lut_of(RstDecodeCCITTBWTables::black_huffman_table(RST_CCITT_UNMATCHED))),
      width_(width) {}

RstCCITTResult RstDecodeCCITT2DLine::decode_line(RstBitsGettableCodeBuffer& bits,
                                                 RstRunAppender& out, RstCPList& reference) {
    RstCCITTTrace t;
    // -1 is an imagined white pixel before the line, which lets a change at pixel 0 lie to the
    // right of a0.
    int32_t a0 = -1;
    int colour = 0;
    int32_t black_start = 0; // where the open black stretch began
    auto stop = [&](int32_t status, int32_t at) {
        out.finish();
        pending.take(t);
        return RstCCITTResult{status, at};
    };
    while (a0 < width_) {
        int32_t v = look_up(bits, mode_, kModeBits, RST_CCITT_NO_DATA, RST_CCITT_UNMATCHED, t);
        int32_t b1, b2;
        if (v == RST_CCITT_MODE_PASS) {
            reference.b1_b2(a0, colour, b1, b2);
            // The colour stays as it is, so an open black stretch runs on and black_start must not
            // move.
            a0 = b2;
        } else if (v >= -3 && v <= 3) {
            reference.b1_b2(a0, colour, b1, b2);
            int32_t a1 = b1 + v;
            if (a1 < 0 || a1 < a0) {
                return stop(-4, a0);
            }
            if (a1 > width_) {
                return stop(-4, a0 < 0 ? 0 : a0);
            }
            // A black stretch is stored only when it closes, as pass codes may have carried a0 far
            // beyond black_start.
            if (colour) {
                if (a1 > black_start && !out.add(black_start, a1 - 1)) {
                    return stop(-4, a0);
                }
            } else {
                black_start = a1;
            }
            a0 = a1;
            colour ^= 1;
        } else if (v == RST_CCITT_MODE_HORIZONTAL) {
            int64_t start = a0 < 0 ? 0 : a0;
            int64_t r1 =
                decode_run(bits, colour ? black_ : white_, colour ? kBlackBits : kWhiteBits, t);
            if (r1 < 0) {
                return stop(-4, a0);
            }
            int64_t r2 =
                decode_run(bits, colour ? white_ : black_, colour ? kWhiteBits : kBlackBits, t);
            int64_t a1 = start + r1;
            // The line is full, so a failed second run no longer matters, and a first run that
            // overshoots is cut at the width. Clearing `colour` keeps the code after the loop from
            // adding the last run again.
            if (a1 >= width_) {
                if (colour && width_ > black_start && !out.add(black_start, width_ - 1)) {
                    return stop(-4, a0);
                }
                colour = 0;
                a0 = width_;
                break;
            }
            if (r2 < 0 || a1 + r2 > width_) {
                return stop(-4, a0);
            }
            int64_t a2 = a1 + r2;
            // With black open since 10 and a0 passed on to 20, a black run of 5 gives a1 = 25 and
            // stores 10..24. A white run of 7 then reopens black at 32, and the colour is
            // unchanged after both runs.
            if (colour) {
                if (a1 > black_start && !out.add(black_start, int32_t(a1 - 1))) {
                    return stop(-4, a0);
                }
                black_start = int32_t(a2);
            } else if (a2 > a1 && !out.add(int32_t(a1), int32_t(a2 - 1))) {
                return stop(-4, a0);
            }
            a0 = int32_t(a2);
        } else {
            // Only a full window of seven zeros counts as the start of an EOL; a shorter rest is
            // ended data, even if it is all zeros.
            if (t.available == kModeBits && t.bits == 0) {
                return stop(-201, a0);
            }
            if (v == RST_CCITT_NO_DATA || t.available < kModeBits) {
                return stop(-11, a0);
            }
            return stop(-4, a0);
        }
    }
    // A pass code can reach the right edge with black still open. If black began at the edge
    // itself, there is nothing to store.
    if (colour && width_ > black_start && !out.add(black_start, width_ - 1)) {
        return stop(-4, a0);
    }
    out.finish();
    return RstCCITTResult{1, 0};
}
