// The open PDF file and the windows over its byte ranges. Every window keeps
// a 4 KiB buffer of its own over the module's one open file, so reading one
// stream never disturbs the position of another; positions are absolute file
// offsets.
#pragma once

#include <cstdint>

#include "imaging/pdfread/pdf_source.h"

// Opens the file for reading: 0, -1 when it cannot be opened or is not a
// regular file, 11 when it holds 2 GiB or more (it then stays open until
// pdf_file_close).
int pdf_file_open(const char* path);
// 0, or -1 when closing failed; nothing happens when no file is open.
int pdf_file_close();
bool pdf_file_is_open();
int64_t pdf_file_size();

struct PdfFileWindow {
    PdfSource source; // first: a window is the bottom source of a stream
    int64_t range_start = 0;
    int64_t limit = 0;        // start + length, at most the file's size
    int64_t buffer_start = 0; // file position of buffer[0]
    int64_t buffer_end = 0;   // file position after the buffer's last byte
    int64_t position = 0;
    int last_fill = 0;
    uint8_t buffer[4096];
};

// A window over [start, start + length), or over the whole file for a
// negative length, made in the current arena.
PdfFileWindow* pdf_window_create(int64_t start, int64_t length);
// The next byte, -1 at the range limit; fails hard with 11 when the file
// cannot be read.
int pdf_window_read_byte(PdfFileWindow* w);
// Up to n bytes; the count copied.
int pdf_window_read_block(PdfFileWindow* w, uint8_t* out, int n);
// The byte before the position, moving back by one; -1 at the range start.
int pdf_window_previous_byte(PdfFileWindow* w);
// Sets the position (clamped to the range) and refills the buffer there.
void pdf_window_seek(PdfFileWindow* w, int64_t position);
