// The code tables of CCITT fax coding: the one-dimensional white and black
// run codes and the two-dimensional mode codes, on the encoding side as
// value-to-code tables, on the decoding side with a look-up table indexed by
// the next bits of the stream. Each table is built once per process, on its
// first use, and never changes afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/decode_huffman_lut.h"
#include "imaging/core/huffman_table.h"

// Values that stand for something other than a run or a mode.
constexpr int32_t RST_CCITT_EOL = -1000;       // the EOL code 000000000001
constexpr int32_t RST_CCITT_UNMATCHED = -9999; // no code begins with these bits
constexpr int32_t RST_CCITT_NO_DATA = -9998;   // the mode look-up found no bits at all

// Mode values of the two-dimensional codes: -3..3 vertical, then these.
constexpr int32_t RST_CCITT_MODE_HORIZONTAL = 4;
constexpr int32_t RST_CCITT_MODE_PASS = 5;

// White terminating codes 0..63, white make-up codes 64..1728, the extended
// make-up codes 1792..2560 and EOL.
class RstMHWhiteTable : public RstHuffmanTable {
public:
    RstMHWhiteTable();
};

// The same ranges with the black codes.
class RstMHBlackTable : public RstHuffmanTable {
public:
    RstMHBlackTable();
};

// The vertical modes -3..3 first (the encoder takes entry d + 3 directly),
// then horizontal (4) and pass (5).
class RstMRModeTable : public RstHuffmanTable {
public:
    RstMRModeTable();
};

// Per code length 1 to 16, the smallest and largest code of that length; made
// only for tables defined by per-length counts (the JPEG form).
class RstHuffmanMinMaxCodeTable {
public:
    struct Range {
        int32_t min_code = -1;
        int32_t max_code = -1;
    };
    explicit RstHuffmanMinMaxCodeTable(const RstHuffmanTable& table);
    bool empty() const { return ranges_.empty(); }
    const std::vector<Range>& ranges() const { return ranges_; }

private:
    std::vector<Range> ranges_; // index: length - 1
};

// A code table with its decoding look-up table.
class RstDecodeHuffmanTable : public RstHuffmanTable {
public:
    // Shares the source's entries; `bits` 1 to 16.
    RstDecodeHuffmanTable(const RstHuffmanTable& source, int bits, int32_t unmatched);

    // Replaces the look-up table by one of 2^bits entries. Bits 0 or above 16
    // report -2, a failed allocation -1; both return false.
    bool create_lut(int bits, int32_t unmatched);

    const RstDecodeHuffmanLUT* lut() const { return lut_.get(); }
    int lut_bits() const { return lut_ ? lut_->bits() : 0; }
    const RstHuffmanMinMaxCodeTable& min_max() const { return min_max_; }

private:
    RstOwnerPtr<RstDecodeHuffmanLUT> lut_;
    RstHuffmanMinMaxCodeTable min_max_;
};

// The encoding tables. Each getter takes the process-wide table mutex, builds
// its table on the first call and returns the process-wide pointer (empty only
// when building failed and the observer returned). The tables stay alive until
// the process exits, so coders may keep the raw pointer.
class RstCCITTBWTables {
public:
    static const RstCountedPtr<RstHuffmanTable>& mr_mode_table();
    static const RstCountedPtr<RstHuffmanTable>& mh_black_table();
    static const RstCountedPtr<RstHuffmanTable>& mh_white_table();
};

// The decoding tables: mode codes with a 7-bit look-up, black with 13 bits,
// white with 12. The unmatched value is fixed by the first call.
class RstDecodeCCITTBWTables {
public:
    static const RstCountedPtr<RstDecodeHuffmanTable>& mode_huffman_table(int32_t unmatched);
    static const RstCountedPtr<RstDecodeHuffmanTable>& black_huffman_table(int32_t unmatched);
    static const RstCountedPtr<RstDecodeHuffmanTable>& white_huffman_table(int32_t unmatched);
};
