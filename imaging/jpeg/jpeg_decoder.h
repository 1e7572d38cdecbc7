// The JPEG engine's decoder: reads a JPEG stream (baseline and progressive
// Huffman frames of 8-bit precision, one or three components) through the
// engine's byte-stream callbacks and delivers it line by line in the coded
// colour space (YCbCr stays YCbCr; a frame the stream marks as RGB, as
// libjpeg tells it, stays RGB), optionally reduced by 2, 4 or 8, or as the
// luminance alone (the luminance component, or the luminance of the RGB
// samples). Results are 1 or the engine's codes.
#pragma once

#include <cstdint>

#include "imaging/jpeg/jpeg_engine.h"

// Colour kinds of the decoder's image and output.
enum RstJPEGColorKind : int32_t {
    RST_JPEG_KIND_RGB = 1,
    RST_JPEG_KIND_YCBCR = 2,
    RST_JPEG_KIND_ITULAB = 3,
    RST_JPEG_KIND_GRAY = 4,
    RST_JPEG_KIND_GRAY_REVERSE = 5,
    RST_JPEG_KIND_LSTAR = 6,
    RST_JPEG_KIND_CMYK = 7,
    RST_JPEG_KIND_NONE = 99999,
};

// Marker kinds found in the stream (bits of the accepted mask).
constexpr int32_t RST_JPEG_FOUND_JFIF = 1; // JFIF, or no application segment
constexpr int32_t RST_JPEG_FOUND_G3FAX = 4;
constexpr int32_t RST_JPEG_ACCEPT_ALL = 0xFFFF;

// The largest coefficient buffer a progressive frame may ask for.
constexpr int64_t RST_JPEG_COEFFICIENT_BUDGET = int64_t(1) << 30;

// Whether a three-component frame is RGB rather than YCbCr, as libjpeg tells
// them apart: a JFIF APP0 segment means YCbCr; else an Adobe APP14 segment's
// transform (-1: no such segment) 0 means RGB and any other YCbCr; with
// neither, the component identifiers 'R', 'G', 'B' mean RGB.
bool rst_jpeg_rgb_coded(bool jfif, int adobe_transform, const int ids[3]);

// The marker hook is called for APP0 (n = 0) and APP1 (n = 1) with the
// storage just after the marker; it reads the segment with the functions
// below. A result of 0 or less ends header reading with it.
RstJPEGEngine* rst_jpeg_dec_create(const RstJPEGEngineIO* io,
                                   const RstJPEGEngineAllocator* allocator, RstJPEGMarkerHook hook,
                                   void* user, RstJPEGEngine* predefined_tables,
                                   int32_t requested_kind, int32_t accepted_kinds,
                                   int luminance_only, int32_t data_length, int32_t unused,
                                   int32_t scale_denominator, int32_t lines_wanted,
                                   int* status_out);
int rst_jpeg_dec_start(RstJPEGEngine* e);
// One line of output width x output samples bytes: 1, or 3 (the line is
// delivered) for the first line of the first row whose entropy data ended
// at a marker for good, a truncated image.
int rst_jpeg_dec_get_line(RstJPEGEngine* e, uint8_t* line);
// The same line in RGB (3 bytes a pixel), converted by the colour layer's
// YCbCr kernels straight from the decoder's planes: byte for byte what
// rst_jpeg_dec_get_line and then the interleaved kernel give. Only for
// YCbCr output (rst_jpeg_dec_has_rgb_lines); otherwise -2.
int rst_jpeg_dec_get_rgb_line(RstJPEGEngine* e, uint8_t* line);
// Whether the started decoder delivers YCbCr lines, which it can also give
// as RGB.
int rst_jpeg_dec_has_rgb_lines(const RstJPEGEngine* e);
// Frees the decoder (or a table holder); null is fine. 1.
int rst_jpeg_dec_destroy(RstJPEGEngine* e);

int32_t rst_jpeg_dec_output_color_kind(const RstJPEGEngine* e);
int32_t rst_jpeg_dec_image_color_kind(const RstJPEGEngine* e);
int32_t rst_jpeg_dec_width(const RstJPEGEngine* e);  // delivered width
int32_t rst_jpeg_dec_height(const RstJPEGEngine* e); // delivered height
int32_t rst_jpeg_dec_output_bpp(const RstJPEGEngine* e);
int32_t rst_jpeg_dec_image_bpp(const RstJPEGEngine* e);
// The marker kind the headers set (1 JFIF or none, 4 G3FAX).
int32_t rst_jpeg_dec_marker_kind(const RstJPEGEngine* e);

// Segment readers for marker hooks: JFIF/JFXX (APP0) and G3FAX (APP1).
int rst_jpeg_dec_read_jfif(RstJPEGEngine* e);
int rst_jpeg_dec_read_g3fax(RstJPEGEngine* e);

// Tables a decoder can borrow (JPEG data whose tables come apart, as in TIFF
// files). The holder is made by rst_jpeg_table_holder_create; values are in
// natural order. 1, -3 for a table that cannot be (bad index, codes that
// overflow their lengths, symbols outside the symbol space), -1 for memory.
int rst_jpeg_table_holder_set_qtable(RstJPEGEngine* holder, int index, const int32_t values[64]);
int rst_jpeg_table_holder_set_huffman(RstJPEGEngine* holder, int ac, int index,
                                      const uint8_t counts[16], const uint8_t* values);
