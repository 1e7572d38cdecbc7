// The stages of the PDF page writer that other node families provide: the
// CCITT encoders, the splitter that lets the thumbnail and the page image
// read one input, and the geometry of the thumbnail. Each function answers
// what this build can do; connecting a node family is a change in
// write_pdf_stages.cpp alone.
#pragma once

#include <cstdint>

class RstRoot;

// The thumbnail of a W x H image: its size (105 on the long side, at least 1
// on the other) and the integer factor of the area reduction before the
// final scaling. The factor never takes a side below the thumbnail's.
struct RstPDFThumbnailPlan {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t factor = 1;
};
RstPDFThumbnailPlan rst_pdf_thumbnail_plan(uint32_t width, uint32_t height);

// The MH (1), MR (2) or MMR (3) encoder over a reversed-gray bilevel input,
// or null after a report (-3 for another type).
RstRoot* rst_write_pdf_ccitt_encoder(RstRoot* input, int encode_type);

// The splitter over the page's prepared input: the first reader of it, which
// the page writer reads as its own input, or null after a report. The
// readers keep the splitter.
RstRoot* rst_write_pdf_divide(RstRoot* input, int mode, int lines);
// True when every line of the page `input` still has to deliver lies in
// memory: the page needs no splitter, since a second reader can take the
// lines where they lie (a scanned page held whole, as a DIB).
bool rst_write_pdf_page_in_memory(RstRoot* input);
// One more reader of the page's lines (for the thumbnail): of the splitter
// that `input` reads, or of the lines where they lie when `input` holds the
// page in memory; null when it is neither.
RstRoot* rst_write_pdf_divide_reader(RstRoot* input);

// The thumbnail's three-sample image as YCbCr, as RstTransformColorTo
// makes it; RGB lines are converted in place by the matrix the JPEG encoder
// shares with the colour transform, which gives the transform's samples for
// every colour at a fraction of its cost (the thumbnail reads every pixel of
// the page). Null after a report; the input is left to the caller then.
RstRoot* rst_write_pdf_thumbnail_ycbcr(RstRoot* image);
// The same lines reduced in height by `factor` as the thumbnail's area
// reduction reduces them (RstScaleHeightIAR), in one pass that reads each
// converted line where it lies. Only for 8-bit RGB and factors 2 to 257;
// null otherwise (without a report: the caller takes the plain stages) and
// after a report, the image left to the caller either way.
RstRoot* rst_write_pdf_thumbnail_ycbcr_rows(RstRoot* image, uint32_t factor);

// Widens a 1-bit image to 8 bits (0 -> 0, 1 -> 255), reduces it by the
// plan's factor (in width only when `rows_reduced`: its height was reduced
// by the factor already), scales it to the plan's size and turns it by the
// rotation (a multiple of 90); `image` is left to the caller when a step
// fails. Null after a report: the page then gets no thumbnail.
RstRoot* rst_write_pdf_thumbnail_geometry(RstRoot* image, const RstPDFThumbnailPlan& plan,
                                          uint32_t rotation, bool rows_reduced = false);
