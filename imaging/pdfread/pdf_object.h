// The objects of the PDF reader, made in the current arena. Lists (arrays,
// dictionaries) are singly linked; a parser builds them by inserting at the
// front while it pops the operand stack, so they end in file order.
#pragma once

#include <cstdint>

struct PdfStream;
struct PdfOperator;

enum PdfKind : int {
    PDF_OPERATOR = 0,
    PDF_BOOLEAN = 1,
    PDF_INTEGER = 2,
    PDF_REAL = 3,
    PDF_STRING = 4,
    PDF_NAME = 5,
    PDF_ARRAY = 6,
    PDF_DICTIONARY = 7,
    PDF_STREAM_OBJECT = 8,
    PDF_NULL = 9,
    PDF_REFERENCE = 10,
    PDF_MARK = 11,
    PDF_END = 12,
};

struct PdfObject;

struct PdfEntry {
    PdfObject* value = nullptr;
    const char* key = nullptr; // dictionaries only
    PdfEntry* next = nullptr;
};

struct PdfObject {
    int kind = PDF_NULL;
    int32_t integer = 0; // boolean, integer; object number of a reference
    int32_t generation = 0;
    float real = 0;
    int32_t length = 0;             // bytes of a string or a name
    const uint8_t* bytes = nullptr; // followed by a zero byte
    PdfEntry* entries = nullptr;    // array elements, dictionary or stream dictionary entries
    PdfStream* stream = nullptr;    // a stream's decoding context
    int64_t data_start = 0;         // a stream's first data byte in the file
    int64_t data_length = 0;        // its Length
    const PdfOperator* op = nullptr;
    bool marker = false; // a bare R or stream keyword not yet combined
};

PdfObject* pdf_make_object(int kind);

bool pdf_is_number(const PdfObject* o);
// A stream with data to read. The bare "stream" keyword parses to an object
// of the stream's kind too, but has no dictionary and no data: whatever
// takes an object as a stream asks this, never the kind alone.
bool pdf_is_stream(const PdfObject* o);
bool pdf_is_name(const PdfObject* o, const char* name);
// The number as a 32-bit float; fails with 2 for anything else.
float pdf_number(const PdfObject* o);

// Entries of an array or a dictionary.
int pdf_count(const PdfObject* list);
// The value of the first entry with the key, a reference resolved; null when absent.
PdfObject* pdf_dict_get(const PdfObject* dict, const char* key);
// As pdf_dict_get, without resolving.
PdfObject* pdf_dict_get_raw(const PdfObject* dict, const char* key);
// The element, a reference resolved; null past the end.
PdfObject* pdf_array_get(const PdfObject* array, int index);
// The first n elements as floats; fails with 2 for a non-number or a short array.
void pdf_numbers(const PdfObject* array, int n, float* out);
// The value resolved when it is a reference.
PdfObject* pdf_deref(PdfObject* o);
