// The JPEG engine's decoder behind a line-codec record: the reader nodes
// decode through it, over a codec stream.
#pragma once

#include <cstdint>

#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"
#include "imaging/jpeg/jpeg_decoder.h"

// The decoder's colour kind of a line-codec colour code (99999 for none)
// and back (0xFFFF for a kind outside 1..7).
int32_t rst_jpeg_kind_of_color_code(int code);
int rst_jpeg_color_code_of_kind(int32_t kind);

// Makes the decoder and reads the headers; the record's status says how
// that went (the normalised engine code). Never null: no memory gives a
// failed record with -1. `tables` (or null) lends its tables to the decoder.
RstInstanceTamvir* rst_jpeg_line_decoder_create(RuvalinStream* stream, int32_t unused1,
                                                int32_t unused2, int32_t unused3,
                                                RstJPEGEngine* tables, int requested_color_code,
                                                int32_t accepted_kinds, int32_t unused4,
                                                int luminance_only, int32_t unused5,
                                                int32_t data_length, int32_t unused6,
                                                int32_t scale_denominator, int32_t lines_wanted);
// Fills an RstTamvirDescription; 1.
int rst_jpeg_line_decoder_begin(RstInstanceTamvir* instance, void* description);
// The record's next line in RGB, as the record's line function would give
// it and the colour layer's kernels convert it (rst_jpeg_dec_get_rgb_line);
// the line function's results.
int rst_jpeg_line_decoder_rgb_line(RstInstanceTamvir* instance, void* line);
// Whether the record is a started decoder of YCbCr lines, which it can also
// give as RGB.
bool rst_jpeg_line_decoder_has_rgb_lines(const RstInstanceTamvir* instance);
