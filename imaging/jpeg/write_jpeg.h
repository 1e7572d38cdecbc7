// Writer nodes of JPEG streams and JFIF files, and the encoder node whose
// lines are the bytes of a JPEG stream.
#pragma once

#include "imaging/core/encode_by_push_writer.h"
#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/jpeg/jpeg_option.h"

struct RstWriteJPEG {
    // A writer node over a pull-to-push bridge, or null after a report:
    // -2 no input or storage, or an option the encoder does not code with
    // (rst_jpeg_codable_option), -5 a coded input. With
    // chroma filter 2 and a sub-sampling code the chroma planes of the image
    // as coded are low-pass filtered first; images coded without chroma
    // (gray, RGB without conversion) are written as they are.
    static RstRoot* create(RstRoot* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                           int bit_reverse);
};

struct RstWriteJFIF {
    // A JFIF file: gray or YCbCr data always behind a JFIF APP0 segment.
    static RstRoot* create(RstRoot* input, OutputStorage* storage, const RstWriteJPEGOption* option,
                           int bit_reverse);
};

class RstEncodeJPEG : public RstEncodeByPushWriter {
public:
    // -2 no input or an option the encoder does not code with; -3 lines it
    // does not code (jpeg_write_checks.h). With the option's
    // RST_JPEG_RGB_MATRIX12, RGB lines are coded as YCbCr (and the header
    // says so).
    static RstEncodeJPEG* create(RstRoot* input, const RstEncodeJPEGOption* option);

    void header(RstHeader& header) const override;
    RstPushWrite* create_push_writer() override;
    int chunk_size() override;

private:
    RstEncodeJPEG(RstRoot* input, const RstEncodeJPEGOption& option)
        : RstEncodeByPushWriter(input), option_(option) {}

    RstEncodeJPEGOption option_;
    int head_bytes_ = 0;
};
