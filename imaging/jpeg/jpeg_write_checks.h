// What every JPEG writer asks of its lines and its option before it writes
// a byte, and the options the writers take when given none. The push
// writer, the file writers over it and the encoder node all check here, so
// that none of them codes what another refuses.
#pragma once

#include "imaging/core/header.h"
#include "imaging/jpeg/jpeg_option.h"

// The option of RstWriteJFIF, RstWriteJPEG and RstPushWriteJPEG when given
// none: 200 x 200 dpi, quality 75, 4:4:4.
RstWriteJPEGOption rst_jpeg_default_write_option();
// The option of RstEncodeJPEG when given none: quality 75, 4:2:2.
RstEncodeJPEGOption rst_jpeg_default_encode_option();

// Lines the encoder codes: 8-bit unsigned raw lines of one or three samples
// without a colormap.
bool rst_jpeg_codable_header(const RstHeader& header);
// An option the encoder codes with: a quality of 0 to 100 (any other value
// would become the scale code of another quality, or fail only once the
// stream has begun) and an RGB conversion it knows (none, or the 12-bit
// matrix).
bool rst_jpeg_codable_option(const RstEncodeJPEGOption& option);
