// The rewriting of a page's node list into the IMT stream the canvas reader
// takes: geometry re-expressed in pixels of a reference image and relative
// to the images' bounding box, row sizes and colour spaces of the canvas.
#pragma once

#include <cstdint>
#include <vector>

struct PdfImtNode;

struct PdfImtGeometry {
    int32_t page_width = 0; // the page box in pixels of the reference image
    int32_t page_height = 0;
    int32_t left = 0; // the bounding box's origin in those pixels
    int32_t top = 0;
    int32_t rotate = 0; // the page's Rotate, 0 when absent
};

// Rewrites the list in place. Returns 1, or the status of the refusal:
// -105 an empty list, -3 no image object, a zero scale, a rotated, skewed or
// mirrored image, -50 an uncompressed object whose size does not match. A
// page whose only object is its thumbnail is left unscaled and gives 1.
int pdf_imt_rewrite(PdfImtNode* head, PdfImtGeometry& geometry);

// The IMT stream of a list: the header's 7 words, each object's 24 and the
// end node's 2, little-endian.
std::vector<uint8_t> pdf_imt_stream(const PdfImtNode* head);
