// The IMS stream writer: one MRC canvas, and optionally its page thumbnail,
// written as the library's IMS stream (ims_header.h) into an output storage.
// The writer is a node without input and, at the same time, the visitor
// that the canvas's objects call one by one: an unmasked image becomes one
// record (type 7 when it has 1 bit per sample, else 1), a masked image its
// mask record (2) and then its image record (1), a masked colour its mask
// record (3) carrying the colour. The thumbnail follows as a type 6 record,
// then the page end.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/data_io.h"
#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/mrc/mrc_canvas.h"

class RstWriteIMS : public RstWrite, public RstMRCCanvas::ObjectVisitor {
public:
    // Takes the canvas and the thumbnail (null for none) over whatever the
    // answer: a refused create deletes the canvas and ends the thumbnail.
    // No canvas, no storage, a storage in its failed state or a resolution
    // not above 0: -2 "RstWriteIMS::create()". The storage stays the
    // caller's and must outlive the writer.
    static RstWriteIMS* create(RstMRCCanvas* canvas, OutputStorage* storage, RstRoot* thumbnail,
                               int32_t x_resolution, int32_t y_resolution);
    ~RstWriteIMS() override;

    // The canvas: its size, and its background's depth and colour type.
    void header(RstHeader& header) const override;
    // The whole stream at the first call: its length in bytes from the
    // header's start, or 0 after a failure (status() then holds it). Later
    // calls write nothing and answer 0. A failed header, thumbnail or page
    // end -11 "RstWriteIMS::write()"; an object whose record fails has its
    // answer reported with the same text. A stream cut short by a failure is
    // left as it is.
    int write() override;

    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedImage& object) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedColor& object) override;

    // One record and its data, padded to whole words. Takes the raster over
    // (it is ended whatever the answer). 1 written; -3 no raster, a colour
    // of neither one nor three samples ("RstWriteIMS::write_object()") or
    // uncompressed data of 2^31 bytes or more (same text), which the signed
    // NumBytes cannot tell; -13 a record that is not valid (nothing is
    // written); -11 "RstWriteIMS::write_object()" for a failed write or no
    // data. The colour (null for none) decides Color_space and Sep.
    int write_object(RstRoot* raster, const RstMRCCanvas::Rectangle& box, int32_t type,
                     const RstMRCCanvas::ConstantColor* color);

    // The stream's sub-sampling word: 1 until a first JPEG image of a stream
    // without thumbnail has told its own.
    int32_t sub_sampling() const { return sub_sampling_; }
    int records_written() const { return records_; }

private:
    RstWriteIMS(OutputStorage* storage, int32_t x_resolution, int32_t y_resolution);

    // The raster's data after its record (the raster is taken over): the
    // bytes written, 0 when nothing could be written, or below 0 a status
    // already reported. The first record of a stream without thumbnail, when
    // it is JPEG, also gives the stream its sub-sampling word.
    int64_t write_image(RstRoot* raster);
    // Drives a writer into `storage` to its end and ends it: the bytes it
    // put there, or -1 when they did not all arrive.
    static int64_t drive(RstWrite* writer, OutputStorage* storage);
    bool put_word(int32_t word);
    bool put_zeros(int n);
    // Sets the status and reports `code` with the write's text; answers 0.
    int fail(int code);

    DataOutput out_;
    OutputStorage* storage_;
    std::unique_ptr<RstMRCCanvas> canvas_;
    RstNodePtr thumbnail_;
    bool has_thumbnail_ = false;
    int32_t x_resolution_;
    int32_t y_resolution_;
    int records_ = 0;
    int32_t sub_sampling_ = 1;
    bool written_ = false;
};
