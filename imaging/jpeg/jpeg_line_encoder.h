// The JPEG engine's encoder behind a line-codec record, with the marker hook
// that writes the JFIF, G3FAX or a caller's APP1 segment.
#pragma once

#include <cstdint>

#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"
#include "imaging/jpeg/jpeg_engine.h"

// Marker kinds: which application segment the encoder writes.
constexpr int32_t RST_JPEG_MARKER_JFIF = 1;
constexpr int32_t RST_JPEG_MARKER_G3FAX = 4;
constexpr int32_t RST_JPEG_MARKER_NONE = 8;

// Colour codes of the format word read by the marker hook.
constexpr int RST_JPEG_CODE_RGB = 8;
constexpr int RST_JPEG_CODE_ITULAB = 39;
constexpr int RST_JPEG_CODE_YCBCR = 40;
constexpr int RST_JPEG_CODE_LSTAR = 71;
constexpr int RST_JPEG_CODE_GRAY = 72;

// The image description an encoder's begin receives (32-bit words 0..18),
// followed by the writer's own base quantisation pair.
struct RstJPEGEncodeHeaderRecord {
    int32_t width;
    int32_t height;  // 0 while still open
    uint32_t format; // bits per pixel << 16 | colour code
    uint32_t flags;
    int32_t x_resolution;
    int32_t y_resolution;
    // v <= 0: quality -v; v > 0: a scale in sixteenths, quality (v / 16 + 0.5) * 100.
    int32_t quality_code;
    uint8_t divisors[6]; // horizontal 0..2, vertical 0..2
    uint8_t padding[2];
    int32_t restart_interval;   // out: MCUs per row
    int32_t table_positions[9]; // out: stream offsets of the tables
    // The base tables this writer resolved (null: the standard table).
    const int32_t* base_luminance;
    const int32_t* base_chrominance;
};

// Writes the body of a caller's APP1 segment to the stream; > 0 on success.
typedef int (*RstJPEGSegmentWriter)(intptr_t data, RuvalinStream* stream, int n);

// The encoder record. With a segment writer, `kind_or_data` is the writer's
// data word; otherwise the marker kind (any value outside 1, 4, 8 chooses by
// the colour code). Never null: no memory gives a failed record with -1.
RstInstanceTamvir* rst_jpeg_line_encoder_create(RuvalinStream* stream, RstJPEGSegmentWriter writer,
                                                intptr_t kind_or_data, int32_t unused,
                                                int32_t pass_through, int rgb_conversion);
int rst_jpeg_line_encoder_begin(RstInstanceTamvir* instance, void* record);

// The quality of a quality code (see RstJPEGEncodeHeaderRecord).
int32_t rst_jpeg_quality_from_code(int32_t code);
