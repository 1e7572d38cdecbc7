// The stream context through which the lexer reads: a file window at the
// bottom, the source on top (the window itself or the last filter stacked on
// it), and one byte of push-back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/pdfread/pdf_file_window.h"
#include "imaging/pdfread/pdf_source.h"

struct PdfStream {
    PdfFileWindow* window = nullptr;
    PdfSource* top = nullptr;
    bool pushed = false;
    int pushed_byte = 0;
    bool closed = false;
};

// A context over [start, start + length) of the file, or over the whole file
// for a negative length, with a window of `capacity` bytes, made in the
// current arena.
PdfStream* pdf_stream_create(int64_t start, int64_t length, int capacity = kPdfWindowBytes);
// A context over bytes in memory (no file window below it): what the lexer
// reads from a decoded object stream. Made in the current arena; the bytes
// must outlive it.
PdfStream* pdf_memory_stream_create(const uint8_t* data, size_t size);

// The pushed-back byte, else the top source's next byte; -1 at the end.
int pdf_stream_read(PdfStream* s);
// Up to n bytes, the pushed-back byte first; the count.
int pdf_stream_read_block(PdfStream* s, uint8_t* out, int n);
// The next read gives `byte` (a second push-back replaces the first).
void pdf_stream_unread(PdfStream* s, int byte);
// Reads the bottom window backwards; -1 at its start.
int pdf_stream_previous(PdfStream* s);
// origin 0: absolute, 1: from the current position, 2: from the range limit.
// Drops a pushed-back byte.
void pdf_stream_seek(PdfStream* s, int64_t offset, int origin);
// The bottom window's position.
int64_t pdf_stream_tell(const PdfStream* s);
// True when no filter is stacked on the window.
bool pdf_stream_unfiltered(const PdfStream* s);
// Makes `filter` the top source.
void pdf_stream_stack(PdfStream* s, PdfSource* filter);
// Closes the top source (and through it every source below); once.
void pdf_stream_close(PdfStream* s);
