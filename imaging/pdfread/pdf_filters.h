// The decoding filters of the streams the reader parses itself (content,
// object and cross-reference streams), and the image-coding record that the
// image filters only note: image data stays in the file for the canvas reader.
#pragma once

#include "imaging/pdfread/pdf_source.h"

struct PdfStream;
struct PdfObject;

enum PdfImageCoding : int {
    PDF_CODING_NONE = 0,
    PDF_CODING_JPEG = 1,
    PDF_CODING_MH = 2,
    PDF_CODING_MMR = 4,
};

struct PdfImageCodingRecord {
    int kind = PDF_CODING_NONE;
    int black_is_1 = -1; // -1 when the entry is absent
};

PdfImageCodingRecord& pdf_image_coding();
void pdf_reset_image_coding();

// Stacks the filter that the stream dictionary's Filter entry names on the
// stream's context (or notes an image coding).
void pdf_set_up_filter(PdfStream* s, const PdfObject* dict);

// Each filter is made in the current arena over `below` and is the source to
// stack on the context.
PdfSource* pdf_ascii_hex_filter(PdfSource* below);
PdfSource* pdf_ascii85_filter(PdfSource* below);
PdfSource* pdf_run_length_filter(PdfSource* below);
PdfSource* pdf_flate_filter(PdfSource* below);
PdfSource* pdf_lzw_filter(PdfSource* below);
// The predictor layer over a Flate or LZW source, from the DecodeParms
// dictionary; `below` itself when the predictor is 1.
PdfSource* pdf_predictor_filter(PdfSource* below, const PdfObject* parms);

// read_block for filters that deliver byte by byte.
int pdf_filter_block_by_bytes(PdfSource* self, uint8_t* out, int n);
