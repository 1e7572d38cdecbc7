// Objects stored in object streams. A document's objects are resolved anew
// at every use, so an object stream's decoded bytes and its table of offsets
// are kept once decoded (a few streams, on the heap, until the reader closes
// or fails) rather than inflated and parsed again for each of its objects.
#pragma once

#include <cstddef>
#include <cstdint>

struct PdfObject;

// The object at `index` of the object stream `stream_object` (resolved from
// the file by the caller).
PdfObject* pdf_object_in_stream(int32_t stream_number, PdfObject* stream_object, int32_t index);
// Whether the stream's decoded bytes are kept already (no need to read it).
bool pdf_object_stream_cached(int32_t stream_number);
PdfObject* pdf_object_in_cached_stream(int32_t stream_number, int32_t index);
void pdf_forget_object_streams();

// Decoded object streams larger than this fail with 13.
constexpr size_t kPdfObjectStreamLimit = size_t(64) << 20;
