// The PDF reader module: the four entry points every caller uses, in this
// order, under the process-wide PDF-reader mutex (pdf_reader_mutex):
// pdf_reader_open, pdf_reader_read_document, at most one
// pdf_reader_load_page, and pdf_reader_close, which is called after any
// failure too. Each returns 0 or a failure code of pdf_failure.h.
//
// A document read from a file storage without a failure is kept after the
// close, and the next open of the same file (device, inode, size and times
// unchanged) takes it as it was: callers that open the file once per page
// read its structure once. Any other file or storage, or a failure, lets it
// go; a storage in memory is read afresh every time.
#pragma once

#include <cstdint>

class InputStorage;
class RstHandle;
struct PdfImtNode;

struct pdf_document_info {
    int32_t page_count = 0;
    int32_t version = 0; // major × 10 + minor
    // Raw bytes of the Info entries followed by two zero bytes; null when absent.
    const uint8_t* title = nullptr;
    const uint8_t* author = nullptr;
    const uint8_t* subject = nullptr;
    const uint8_t* keywords = nullptr;
    const uint8_t* producer = nullptr;
    const uint8_t* creator = nullptr;
    const uint8_t* creation_date = nullptr;
    const uint8_t* mod_date = nullptr;
    // Byte counts of the texts above (they may hold zero bytes).
    int32_t lengths[8] = {};
};

// Takes the pool and the storage (a file storage is read through its
// descriptor and must be a regular file; every storage must hold less than
// 2 GiB) and starts the parser. -1 when the storage cannot be read, 11 when
// it is too large, 13 without a pool. The storage must stay open until
// pdf_reader_close, which puts it back where it stood.
int pdf_reader_open(InputStorage* storage);
int pdf_reader_read_document(pdf_document_info* info);
// Interprets page `page` (1 to the page count; 7 for any other) into the node
// list, whose header node goes to head. The list lives until pdf_reader_close.
int pdf_reader_load_page(int page, PdfImtNode** head);
int pdf_reader_close();

// The process-wide mutex around every use of the module (recursive: a
// holder may take it again on the same thread).
RstHandle& pdf_reader_mutex();
