// The cross-reference sections of the document, the trailer entries kept
// from them and the resolution of indirect references, objects inside object
// streams included. Objects are never cached: each resolution seeks and
// parses again, into the arena current at that time.
#pragma once

#include <cstdint>

struct PdfObject;
struct PdfStream;

struct PdfXrefEntry {
    int64_t field2 = 0; // offset, or the number of the object stream
    int32_t field3 = 0; // generation, or the index in the object stream
    char type = 0;      // 'n', 'f', 'i'; 0 while no section gave it
};

struct PdfXrefSection {
    int32_t first = 0;
    int32_t count = 0;
    PdfXrefEntry* entries = nullptr;
    PdfXrefSection* next = nullptr; // the section read after this one
};

struct PdfTrailer {
    PdfObject* root = nullptr;
    PdfObject* encrypt = nullptr;
    PdfObject* info = nullptr;
};

// The document context: the stream over the whole file through which
// objects are read. Made by pdf_read_structure.
PdfStream* pdf_document_context();
void pdf_forget_structure();

// Reads the header line, finds startxref and reads the chain of sections.
// Returns the version (major × 10 + minor).
int pdf_read_structure();
const PdfTrailer& pdf_trailer();

// The entry of an object number, null when no section covers it.
PdfXrefEntry* pdf_find_entry(int32_t number);
// The object a reference designates; fails with 7 when none does.
PdfObject* pdf_resolve(const PdfObject* reference);

// Resolutions nested deeper than this fail with 1.
constexpr int kPdfResolveDepth = 32;
