// The decoders of TIFF strips, one per Compression row of the coding table
// (tiff_codings.h): each makes the reader node of one strip's lines from the
// storage standing at the strip's first byte. None is called from anywhere
// but that table.
#pragma once

#include "imaging/tiff/tiff_codings.h"

// Raw lines; with a sampling code, YCbCr units upsampled to full lines.
RstRoot* rst_tiff_decode_raw(const RstTIFFStrip& strip);
// CCITT: run-length lines.
RstRoot* rst_tiff_decode_mh(const RstTIFFStrip& strip);
RstRoot* rst_tiff_decode_t4(const RstTIFFStrip& strip); // MH or MR by the strip's form
RstRoot* rst_tiff_decode_mmr(const RstTIFFStrip& strip);
RstRoot* rst_tiff_decode_lzw(const RstTIFFStrip& strip);
// Old- and new-style JPEG: the strip's stream, with the page's tables when
// it has them.
RstRoot* rst_tiff_decode_jpeg(const RstTIFFStrip& strip);
RstRoot* rst_tiff_decode_t85(const RstTIFFStrip& strip);
RstRoot* rst_tiff_decode_t43(const RstTIFFStrip& strip);
RstRoot* rst_tiff_decode_packbits(const RstTIFFStrip& strip);
