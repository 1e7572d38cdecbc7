// The PDF file the module reads and the windows over its byte ranges. The
// file is the caller's input storage: read at the module's own positions
// through its descriptor (pread) when it is a file storage, which leaves the
// storage where it stands, else through the storage itself, which is put
// back where it stood when the module lets it go. Every window keeps a
// buffer of its own, so reading one stream never disturbs the position of
// another; positions are absolute file offsets.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "imaging/pdfread/pdf_source.h"

class InputStorage;

// Who a file is, as far as the system tells: while every field stays the
// same (and the file was not changed in the clock tick it was read in), its
// bytes are the ones read before.
struct PdfFileIdentity {
    bool known = false; // false for a storage that is no file
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;

    bool same_as(const PdfFileIdentity& o) const {
        return known && o.known && device == o.device && inode == o.inode && size == o.size &&
               modified_ns == o.modified_ns && changed_ns == o.changed_ns;
    }
};

// Takes the storage for reading: 0, -1 when it cannot be read or is no
// regular file, 11 when it holds 2 GiB or more (it is then held until
// pdf_file_close all the same).
int pdf_file_open(InputStorage* storage);
// Lets the storage go (back where it stood): 0, or -1 when it could not be
// put back; nothing happens when none is held.
int pdf_file_close();
bool pdf_file_is_open();
int64_t pdf_file_size();
const PdfFileIdentity& pdf_file_identity();

struct PdfFileWindow {
    PdfSource source; // first: a window is the bottom source of a stream
    int64_t range_start = 0;
    int64_t limit = 0;        // start + length, at most the file's size
    int64_t buffer_start = 0; // file position of buffer[0]
    int64_t buffer_end = 0;   // file position after the buffer's last byte
    int64_t position = 0;
    int last_fill = 0;
    int capacity = 0;
    uint8_t* buffer = nullptr;
};

// The buffer of a window over a stream, and that of the document's window,
// through which every object of the file is read: one read there serves
// the objects that lie near each other.
constexpr int kPdfWindowBytes = 4096;
constexpr int kPdfDocumentWindowBytes = 65536;

// A window over [start, start + length), or over the whole file for a
// negative length, with a buffer of `capacity` bytes, made in the current
// arena.
PdfFileWindow* pdf_window_create(int64_t start, int64_t length, int capacity = kPdfWindowBytes);
// The next byte, -1 at the range limit; fails hard with 11 when the file
// cannot be read.
int pdf_window_read_byte(PdfFileWindow* w);
// Up to n bytes; the count copied.
int pdf_window_read_block(PdfFileWindow* w, uint8_t* out, int n);
// The byte before the position, moving back by one; -1 at the range start.
int pdf_window_previous_byte(PdfFileWindow* w);
// Sets the position (clamped to the range) and refills the buffer there.
void pdf_window_seek(PdfFileWindow* w, int64_t position);
