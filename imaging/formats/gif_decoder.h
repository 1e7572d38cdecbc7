// The GIF decoder: plain functions over a codec stream that parse a GIF
// file's header, colour tables and extension blocks up to the first image,
// and a line codec (tamvir.h) that delivers that image's lines as palette
// indices, one byte a pixel, top to bottom whether or not the file holds
// them interlaced. The LZW data is decoded by the TIFF family's LZW engine
// in its GIF flavour. Compiled as C++ so that status reports pass through.
#pragma once

#include <cstdint>

#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"

// What the parse finds up to the first image descriptor.
struct RstGIFHeaderRecord {
    int32_t width = 0;
    int32_t height = 0; // 0 when the file holds no image
    // Low 16 bits the colour code, high 16 bits the bits per pixel: 1 bit and
    // 72 (gray) or 73 (gray reverse) for a 2-entry table whose entry 0 is or
    // is not black, else 8 bits and 8 (RGB through the table).
    uint32_t color_word = 0;
    int16_t interlaced = 0;
    // 768 bytes in planes (256 red, 256 green, 256 blue), entries beyond the
    // table's size 0; owned by the caller (std::free), or null.
    uint8_t* color_table = nullptr;
};

// The information record of rst_gif_read_info: sixteen 32-bit words.
enum RstGIFInfoWord : int {
    RST_GIF_INFO_STATUS = 1,
    RST_GIF_INFO_WIDTH = 3,
    RST_GIF_INFO_HEIGHT = 4,
    RST_GIF_INFO_COLOR_WORD = 5,
    RST_GIF_INFO_WORDS = 16,
};

// Parses the stream from its position up to and including the first image
// descriptor and its colour table, little-endian, and restores the stream's
// byte order. 1; -12 no GIF signature; -1 no memory for a table; -3 an image
// without a colour table, a block byte of no kind, or a header, table or
// extension cut off. With `keep_table` false the table is freed again.
int rst_gif_read_header(RuvalinStream* stream, RstGIFHeaderRecord* record, bool keep_table);

// A new information record (std::free) from the stream's position, which
// is left where it was: 0, status, 0, width, height, colour word, 0, 0, 2048,
// 7 and six zeros, the image's words filled only for a positive status.
// Null when memory runs out.
int32_t* rst_gif_read_info(RuvalinStream* stream);

// A new 768-byte table (std::free) of `entries` red-green-blue triples read
// from the stream, or null with `*status` -1 (no memory) or -3 (cut off).
uint8_t* rst_gif_read_color_table(RuvalinStream* stream, int entries, int* status);

// Skips an extension's label and its data sub-blocks up to the terminator:
// 1, or -3 when the stream ends first.
int rst_gif_skip_extension(RuvalinStream* stream);

// The decoder of the first image: `skip` lines dropped (at most height - 1),
// then at most `count` lines. Never null but when memory runs out: a failure
// is a failed instance carrying its status, the stream moved back to where
// it was. Its begin fills {width, lines to deliver, 0x80008, 0, colour
// table}; line fills width bytes and gives 1, 0 after the last line, or the
// failure, which every later line gives too; end frees it all.
RstInstanceTamvir* rst_gif_decoder_create(RuvalinStream* stream, int32_t skip, int32_t count);
