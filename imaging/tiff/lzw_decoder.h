// The LZW decoding engine, a line codec (tamvir.h) that reads its codes
// through a codec stream. Two flavours:
//  - TIFF (Compression 5): codes most significant bit first, the code width
//    growing one code early;
//  - GIF: data in sub-blocks of a length byte and that many bytes, codes
//    least significant bit first, no early change. An encoder may go on
//    with a full table (4096 entries) without a clear code; decoding goes
//    on with the table as it stands.
// Lines are the decoded bytes, `line_size` of them each.
#pragma once

#include <cstdint>

#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"

inline constexpr int32_t RST_LZW_TIFF = 1;
inline constexpr int32_t RST_LZW_GIF = 7;

// A decoder over `stream`: `first_line` lines are decoded and dropped at
// once, then at most `lines` lines (no more than the description's height
// leaves) are delivered, `line_size` bytes each. The clear code is
// 1 << code_size (1 to 8). Least significant bit first when `lsb_first` is 1
// or the flavour is GIF. Never null: bad arguments give a failed record of
// -2, no memory one of -1, data that fails while the first lines are
// dropped one of that failure.
//
// Begin copies the description out, its height the lines delivered; line
// gives 1 for a line, 0 after the last, -3 when the data ends (an end code,
// a code the table does not hold, the end of the stream) before the line is
// full, -1 when memory runs out; end frees the decoder.
RstInstanceTamvir* rst_lzw_decoder_create(RuvalinStream* stream, int32_t first_line, int32_t lines,
                                          const RstTamvirDescription* description,
                                          int32_t line_size, int32_t code_size, int32_t variant,
                                          int32_t lsb_first);
