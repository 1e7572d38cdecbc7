// An image stream's records and the stream that holds their data become an
// MRC canvas again: every record before the page end becomes a canvas
// object in stream order, its raster read from its window of the data
// stream. The PDF page reader builds such an IMT record stream for a
// rendered page, its data stream being the PDF file itself.
//
// The data stream is the caller's: it must outlive the canvas, whose
// objects read from it. Each object reads its own window of it with a
// position of its own, so objects may be read in any order and at their
// own pace. A record that fails makes the whole conversion fail: no partial
// canvas ever comes back.
#pragma once

#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/formats/read_imt_header.h"
#include "imaging/mrc/mrc_canvas.h"

class RstReadIMSToMRCCanvasCore {
public:
    // The canvas of the header reader's records, or null after a report
    // with "RstReadIMSToMRCCanvasCore::convert_to_canvas()": -3 no complete
    // list of records, a page size not above 0, a record whose type,
    // compression and colour space do not go together, a mask without its
    // image, a box whose matrix is not a finite size within the page
    // coordinates, or data that is not where the record says; -50 a type no
    // object is made of; -1 no memory. The background is 8-bit white gray,
    // or 1-bit white when the first record is a bilevel image.
    static RstMRCCanvas* convert_to_canvas(InputStorage* data, const RstReadIMSHeaderCore* header);

    // A reader of the record's data as a raster of `header`, over the
    // NumBytes bytes at Data_offset of `data`, or null: -3
    // "RstReadIMSToMRCCanvasCore::create_object_reader()" when that window
    // does not lie within the stream, or uncompressed rows of Row_bytes (the
    // raster's line size when 0) are shorter than a line or do not all fit
    // in NumBytes; -1 with the same text without memory; null without a
    // report for an encoding form other than raw, MH, MMR and JPEG.
    static RstRoot* create_object_reader(InputStorage* data,
                                         const RstReadIMSHeaderCore::Record& record,
                                         const RstHeader& header);

    // The check of every reader of a record's data: true when the NumBytes
    // bytes at Data_offset lie within `data` and, for raw lines, rows of
    // Row_bytes (the line size when 0) hold a whole line each and all H of
    // them fit in NumBytes; `stride` then holds the row distance.
    static bool data_fits(InputStorage* data, const RstReadIMSHeaderCore::Record& record,
                          const RstHeader& header, int64_t& stride);
};

class RstReadIMTToMRCCanvas : public RstReadIMSToMRCCanvasCore {
public:
    // The header reader of an IMT record stream: -2
    // "RstReadIMTToMRCCanvas::private_header()" without a usable stream,
    // -1 without memory. A reader whose status is 1 is returned; one above
    // 1 is reported with the same text and returned; -12 (not this format)
    // gives null without a report; any other status is reported and gives
    // null.
    static RstReadIMTHeader* private_header(InputStorage* records);

    // The canvas of an IMT stream: -2 "RstReadIMTToMRCCanvas::create()"
    // unless both streams exist and are usable; without a header reader
    // (which stays the caller's) one is read from the record stream, and
    // none is -12 with the same text; then convert_to_canvas.
    static RstMRCCanvas* create(InputStorage* records, InputStorage* data,
                                const RstReadIMSHeaderCore* header);
};
