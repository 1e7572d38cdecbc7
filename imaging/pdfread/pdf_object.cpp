/*
 * Answers questions about parsed objects and walks their linked entry lists. Lookups by key or
 * index pass what they find through pdf_deref, so callers get the resolved object unless they ask
 * for the raw one. Absent input gives false, zero or null from the tests, the count and the
 * lookups, while the two number readers fail with PDF_E_KIND.
 */
#include "imaging/pdfread/pdf_object.h"

#include <cstring>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_xref.h"

PdfObject* pdf_make_object(int kind) {
    PdfObject* o = pdf_new<PdfObject>();
    o->kind = kind;
    return o;
}

bool pdf_is_number(const PdfObject* o) {
    return o && (o->kind == PDF_INTEGER || o->kind == PDF_REAL);
}

bool pdf_is_stream(const PdfObject* o) {
    return o && o->kind == PDF_STREAM_OBJECT && o->stream;
}

bool pdf_is_name(const PdfObject* o, const char* name) {
    // The kind is tested first because bytes stays null in an object that carries no text.
    return o && o->kind == PDF_NAME &&
           std::strcmp(reinterpret_cast<const char*>(o->bytes), name) == 0;
}

float pdf_number(const PdfObject* o) {
    if (!o || (o->kind != PDF_INTEGER && o->kind != PDF_REAL)) {
        pdf_fail(PDF_E_KIND);
    }
    // A float has 24 significant bits, so the integer 16777217 comes out as 16777216.
    return o->kind == PDF_INTEGER ? float(o->integer) : o->real;
}

int pdf_count(const PdfObject* list) {
    int n = 0;
    for (const PdfEntry* e = list ? list->entries : nullptr; e; e = e->next) {
        ++n;
    }
    return n;
}

PdfObject* pdf_deref(PdfObject* o) {
    if (o && o->kind == PDF_REFERENCE) {
        return pdf_resolve(o);
    }
    return o;
}

PdfObject* pdf_dict_get_raw(const PdfObject* dict, const char* key) {
    if (!dict) {
        return nullptr;
    }
    for (const PdfEntry* e = dict->entries; e; e = e->next) {
        if (e->key && std::strcmp(e->key, key) == 0) {
            return e->value;
        }
    }
    return nullptr;
}

PdfObject* pdf_dict_get(const PdfObject* dict, const char* key) {
    return pdf_deref(pdf_dict_get_raw(dict, key));
}

PdfObject* pdf_array_get(const PdfObject* array, int index) {
    if (!array || index < 0) {
        return nullptr;
    }
    const PdfEntry* e = array->entries;
    // Walks from the front on each call; a list that ends before index leaves e null.
    for (int i = 0; e && i < index; ++i) {
        e = e->next;
    }
    return e ? pdf_deref(e->value) : nullptr;
}

void pdf_numbers(const PdfObject* array, int n, float* out) {
    if (!array || array->kind != PDF_ARRAY) {
        pdf_fail(PDF_E_KIND);
    }
    for (int i = 0; i < n; ++i) {
        PdfObject* v = pdf_array_get(array, i);
        // An array shorter than n yields null here and fails, with the earlier elements already
        // written to out.
        if (!pdf_is_number(v)) {
            pdf_fail(PDF_E_KIND);
        }
        out[i] = pdf_number(v);
    }
}
