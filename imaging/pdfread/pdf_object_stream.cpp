/*
 * Decodes an object stream once into one of a few static slots and parses single objects out of
 * the kept bytes on request. The first access goes through pdf_object_in_stream, which checks the
 * dictionary, inflates the data and reads the offset table; later ones can ask whether the number
 * is cached and skip all that. Both ways end in object_at, which parses the object afresh each
 * time.
 */
#include "imaging/pdfread/pdf_object_stream.h"

#include <cstddef>
#include <vector>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

struct Kept {
    // Stays -1 while a slot is empty or still being filled.
    int32_t number = -1;
    int64_t first = 0;
    std::vector<uint8_t> bytes;
    std::vector<int64_t> offsets; // of each object, relative to First
};

constexpr int kKept = 8;
Kept g_kept[kKept];
int g_next = 0;

Kept* find(int32_t number) {
    for (Kept& k : g_kept) {
        if (k.number == number) {
            return &k;
        }
    }
    return nullptr;
}

PdfObject* object_at(const Kept& k, int32_t index) {
    if (index < 0 || size_t(index) >= k.offsets.size()) {
        pdf_fail(PDF_E_MISSING);
    }
    // With First 20 and an offset of 15 the object starts at byte 35 of the decoded data.
    const int64_t at = k.first + k.offsets[size_t(index)];
    if (at < 0 || uint64_t(at) > k.bytes.size()) {
        pdf_fail(PDF_E_SYNTAX);
    }
    PdfStream* s = pdf_memory_stream_create(k.bytes.data() + at, k.bytes.size() - size_t(at));
    // The parser copies strings and names into the arena, so the result does not point into the
    // slot and outlives its reuse.
    return pdf_parse_object(s);
}

} // namespace

bool pdf_object_stream_cached(int32_t number) {
    return find(number) != nullptr;
}

PdfObject* pdf_object_in_cached_stream(int32_t number, int32_t index) {
    Kept* k = find(number);
    if (!k) {
        pdf_fail(PDF_E_MISSING);
    }
    return object_at(*k, index);
}

PdfObject* pdf_object_in_stream(int32_t number, PdfObject* o, int32_t index) {
    if (!pdf_is_stream(o)) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* type = pdf_dict_get(o, "Type");
    if (!type) {
        pdf_fail(PDF_E_MISSING);
    }
    if (!pdf_is_name(type, "ObjStm")) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* n = pdf_dict_get(o, "N");
    PdfObject* first = pdf_dict_get(o, "First");
    if (!n || !first) {
        pdf_fail(PDF_E_MISSING);
    }
    if (n->kind != PDF_INTEGER || first->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
    if (n->integer < 0 || first->integer < 0) {
        pdf_fail(PDF_E_RANGE);
    }
    // Slots are reused in turn: the ninth stream decoded replaces the first, however recently that
    // one was used.
    Kept& k = g_kept[g_next];
    g_next = (g_next + 1) % kKept;
    k = Kept{};
    uint8_t block[4096];
    int got;
    while ((got = pdf_stream_read_block(o->stream, block, sizeof block)) > 0) {
        // Tested before the insert, so the slot's bytes never grow past the limit.
        if (k.bytes.size() + size_t(got) > kPdfObjectStreamLimit) {
            pdf_fail_hard(PDF_E_MEMORY);
        }
        k.bytes.insert(k.bytes.end(), block, block + got);
    }
    pdf_stream_close(o->stream);
    k.first = first->integer;
    // The table of pairs: object number, then offset relative to First.
    PdfStream* table = pdf_memory_stream_create(k.bytes.data(), k.bytes.size());
    for (int32_t i = 0; i < n->integer; ++i) {
        PdfObject* number_object = pdf_parse_object(table);
        PdfObject* offset = pdf_parse_object(table);
        if (number_object->kind == PDF_END || offset->kind == PDF_END) {
            break; // a table shorter than N: the objects it lists
        }
        if (number_object->kind != PDF_INTEGER || offset->kind != PDF_INTEGER) {
            pdf_fail(PDF_E_KIND);
        }
        // The object number of the pair is checked but not kept, since lookups go by index.
        k.offsets.push_back(offset->integer);
    }
    // Set last, so that a failure while reading the data or the table leaves a slot that find does
    // not return for this number.
    k.number = number;
    return object_at(k, index);
}

void pdf_forget_object_streams() {
    for (Kept& k : g_kept) {
        k = Kept{};
    }
    g_next = 0;
}
