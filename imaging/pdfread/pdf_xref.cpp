/*
 * Reads a PDF's chain of cross-reference sections from the newest to the oldest and uses it to
 * find and parse objects by number. pdf_read_structure has to run first: it makes the context
 * g_doc, starts at the startxref offset, follows Prev and fills the section list and the trailer.
 * What is read first wins, so newer updates hide older ones. pdf_resolve then looks a number up,
 * seeks g_doc and parses there. The state is file-wide and taken without a lock here, and the
 * checks rely on pdf_fail not returning, as the lines after them use what was checked.
 */
#include "imaging/pdfread/pdf_xref.h"

#include <cstring>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_lexer.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_object_stream.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

// One cursor serves both the section reader and pdf_resolve, and a resolution does not put its
// position back. Code that reads on after resolving something must seek again.
PdfStream* g_doc = nullptr;
// Sections hang in the order they were read, which is also the order pdf_find_entry searches.
PdfXrefSection* g_first = nullptr;
PdfXrefSection* g_last = nullptr;
PdfTrailer g_trailer;
int g_depth = 0;

// Offsets of the sections read, to stop a Prev chain that comes back.
struct SeenOffset {
    int64_t offset;
    SeenOffset* next;
};
SeenOffset* g_seen = nullptr;

struct DepthGuard {
    DepthGuard() {
        // With a limit of 32, the 32nd nested resolution passes and the 33rd fails. The count is
        // taken back before failing because the destructor does not run for an object whose
        // constructor did not finish.
        if (++g_depth > kPdfResolveDepth) {
            --g_depth;
            pdf_fail_hard(PDF_E_SYNTAX);
        }
    }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

bool keyword_is(const char* word) {
    return std::strcmp(reinterpret_cast<const char*>(pdf_token_text()), word) == 0;
}

// Gives 0, 2 and 3 to the words the callers must tell apart; every other keyword gives 1,
// "trailer" among them.
int keyword_code() {
    if (keyword_is("xref")) {
        return 0;
    }
    if (keyword_is("startxref")) {
        return 2;
    }
    if (keyword_is("obj")) {
        return 3;
    }
    return 1;
}

// Converts the lexer's current token, so it must be called before the next pdf_next_token replaces
// the text.
int64_t token_integer() {
    PdfObject* o = pdf_number_object(reinterpret_cast<const char*>(pdf_token_text()),
                                     pdf_token_length(), false);
    if (o->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_SYNTAX);
    }
    return o->integer;
}

int64_t expect_integer(PdfStream* s) {
    if (pdf_next_token(s) != PDF_TOKEN_INTEGER) {
        pdf_fail(PDF_E_SYNTAX);
    }
    return token_integer();
}

// Leaves the context just behind "obj", where pdf_read_object can take over.
void expect_obj_header(PdfStream* s) {
    expect_integer(s);
    expect_integer(s);
    if (pdf_next_token(s) != PDF_TOKEN_KEYWORD || keyword_code() != 3) {
        pdf_fail(PDF_E_SYNTAX);
    }
}

PdfXrefSection* insert_section(int64_t first, int64_t count) {
    // Compares by subtraction, so the sum cannot overflow: first 2147483640 leaves room for 7, and
    // a count of 10 is refused. Object numbers of a section therefore fit in int32_t.
    if (first < 0 || count < 0 || first > INT32_MAX || count > INT32_MAX - first) {
        pdf_fail(PDF_E_RANGE);
    }
    PdfXrefSection* s = pdf_new<PdfXrefSection>();
    s->first = int32_t(first);
    s->count = int32_t(count);
    s->entries = pdf_new_array<PdfXrefEntry>(size_t(count));
    if (g_last) {
        g_last->next = s;
    } else {
        g_first = s;
    }
    g_last = s;
    return s;
}

// The value goes to the first section that covers the number, which may be an older-read one than
// the section just inserted. It is stored only while field2 is zero: if the newest section gave
// object 5 offset 1200, an older section's 900 is dropped.
void add_entry(int64_t number, int64_t field2, int64_t field3, char type) {
    if (number > INT32_MAX) {
        return;
    }
    PdfXrefEntry* e = pdf_find_entry(int32_t(number));
    if (e && e->field2 == 0) {
        e->field2 = field2;
        e->field3 = int32_t(field3);
        e->type = type;
    }
}

void read_xref_stream_entries(PdfObject* xs);

// The trailer entries of a classic trailer or a cross-reference stream's
// dictionary; returns Prev or -1.
int64_t take_trailer(PdfObject* dict, bool classic) {
    int64_t prev = -1;
    if (PdfObject* p = pdf_dict_get(dict, "Prev")) {
        if (p->kind != PDF_INTEGER) {
            pdf_fail(PDF_E_KIND);
        }
        prev = p->integer;
    }
    // Root, Encrypt and Info come from the first dictionary that reaches this point, the newest
    // one; those of older sections are not looked at.
    if (!g_trailer.root) {
        // Fetched raw to keep the reference itself, since objects are parsed again at each use.
        PdfObject* root = pdf_dict_get_raw(dict, "Root");
        if (!root) {
            pdf_fail(PDF_E_MISSING);
        }
        if (root->kind != PDF_REFERENCE) {
            pdf_fail(PDF_E_KIND);
        }
        g_trailer.root = root;
        // ID is checked for form only; nothing of it is kept.
        if (PdfObject* id = pdf_dict_get(dict, "ID")) {
            PdfObject* first = id->kind == PDF_ARRAY ? pdf_array_get(id, 0) : nullptr;
            if (!first || first->kind != PDF_STRING) {
                pdf_fail(PDF_E_KIND);
            }
        }
        if (!g_trailer.encrypt) {
            g_trailer.encrypt = pdf_dict_get_raw(dict, "Encrypt");
        }
        g_trailer.info = pdf_dict_get_raw(dict, "Info");
    }
    if (classic) {
        // Read after the classic table's own entries and before the Prev section, so it fills gaps
        // the table left but still comes ahead of older sections.
        if (PdfObject* x = pdf_dict_get(dict, "XRefStm")) {
            if (x->kind != PDF_INTEGER) {
                pdf_fail(PDF_E_KIND);
            }
            pdf_stream_seek(g_doc, x->integer, 0);
            expect_obj_header(g_doc);
            PdfObject* xs = pdf_read_object(g_doc);
            if (!pdf_is_stream(xs)) {
                pdf_fail(PDF_E_SYNTAX);
            }
            read_xref_stream_entries(xs);
        }
    }
    return prev;
}

// Joins the bytes with the highest first: 01 02 gives 258. A width of 0 reads nothing and sets out
// to 0.
int read_field(PdfStream* s, int width, int64_t& out) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const int c = pdf_stream_read(s);
        if (c < 0) {
            pdf_fail(PDF_E_SYNTAX);
        }
        v = (v << 8) | uint64_t(c);
    }
    // Clearing the top bit keeps an eight-byte field from turning negative.
    out = int64_t(v & 0x7fffffffffffffffULL);
    return width;
}

void read_xref_stream_entries(PdfObject* xs) {
    PdfObject* type = pdf_dict_get(xs, "Type");
    if (!type) {
        pdf_fail(PDF_E_MISSING);
    }
    if (!pdf_is_name(type, "XRef")) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* size = pdf_dict_get(xs, "Size");
    if (!size) {
        pdf_fail(PDF_E_MISSING);
    }
    if (size->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* index = pdf_dict_get(xs, "Index");
    if (index) {
        if (index->kind != PDF_ARRAY || pdf_count(index) % 2 != 0) {
            pdf_fail(PDF_E_KIND);
        }
        // Checking every element here lets the loop below take the integers without testing their
        // kind.
        for (PdfEntry* e = index->entries; e; e = e->next) {
            if (pdf_deref(e->value)->kind != PDF_INTEGER) {
                pdf_fail(PDF_E_KIND);
            }
        }
    }
    PdfObject* w = pdf_dict_get(xs, "W");
    if (!w) {
        pdf_fail(PDF_E_MISSING);
    }
    if (w->kind != PDF_ARRAY || pdf_count(w) != 3) {
        pdf_fail(PDF_E_KIND);
    }
    int widths[3];
    for (int i = 0; i < 3; ++i) {
        PdfObject* v = pdf_array_get(w, i);
        if (!v || v->kind != PDF_INTEGER) {
            pdf_fail(PDF_E_KIND);
        }
        // Eight bytes fill the 64-bit value in read_field; a ninth would push the first one out.
        if (v->integer < 0 || v->integer > 8) {
            pdf_fail(PDF_E_RANGE);
        }
        widths[i] = v->integer;
    }
    PdfStream* data = xs->stream;
    // Index [0 3 10 2] gives two pairs, objects 0 to 2 and 10 to 11. Without Index there is one
    // run, from 0 to Size.
    const int pairs = index ? pdf_count(index) / 2 : 1;
    for (int p = 0; p < pairs; ++p) {
        const int64_t first = index ? pdf_array_get(index, 2 * p)->integer : 0;
        PdfObject* c = index ? pdf_array_get(index, 2 * p + 1) : size;
        if (!c) {
            pdf_fail(PDF_E_MISSING);
        }
        const int64_t count = c->integer;
        // Must come before the entries, as add_entry can only fill slots that a section already
        // covers.
        insert_section(first, count);
        for (int64_t i = 0; i < count; ++i) {
            int64_t t = 1, f2 = 0, f3 = 0;
            // A missing type field means type 1. Calling read_field with width 0 would overwrite
            // that default with 0 and mark the entry free.
            if (widths[0] > 0) {
                read_field(data, widths[0], t);
            }
            read_field(data, widths[1], f2);
            read_field(data, widths[2], f3);
            const char kind = t == 0 ? 'f' : (t == 1 ? 'n' : 'i');
            add_entry(first + i, f2, f3, kind);
        }
    }
    pdf_stream_close(data);
}

// Reads the section at the document context's position; returns Prev or -1.
int64_t read_section() {
    // The first token tells the two forms apart: the word "xref" opens a classic table, while an
    // integer is the object number of a cross-reference stream.
    const int token = pdf_next_token(g_doc);
    if (token == PDF_TOKEN_KEYWORD && keyword_code() == 0) {
        int t = pdf_next_token(g_doc);
        while (t == PDF_TOKEN_INTEGER) {
            // Taken before expect_integer moves the lexer on. A header "0 3" is followed by three
            // entries, and another integer after them opens the next run.
            const int64_t first = token_integer();
            const int64_t count = expect_integer(g_doc);
            insert_section(first, count);
            for (int64_t i = 0; i < count; ++i) {
                const int64_t offset = expect_integer(g_doc);
                const int64_t generation = expect_integer(g_doc);
                if (pdf_next_token(g_doc) != PDF_TOKEN_KEYWORD || pdf_token_length() != 1 ||
                    (!keyword_is("f") && !keyword_is("n"))) {
                    pdf_fail(PDF_E_SYNTAX);
                }
                add_entry(first + i, offset, generation, char(pdf_token_text()[0]));
            }
            t = pdf_next_token(g_doc);
        }
        if (t != PDF_TOKEN_KEYWORD || keyword_code() != 1) {
            pdf_fail(PDF_E_SYNTAX);
        }
        PdfObject* trailer = pdf_read_object(g_doc);
        if (trailer->kind != PDF_DICTIONARY) {
            pdf_fail(PDF_E_SYNTAX);
        }
        return take_trailer(trailer, true);
    }
    if (token == PDF_TOKEN_INTEGER) {
        expect_integer(g_doc);
        if (pdf_next_token(g_doc) != PDF_TOKEN_KEYWORD || keyword_code() != 3) {
            pdf_fail(PDF_E_SYNTAX);
        }
        PdfObject* xs = pdf_read_object(g_doc);
        if (!pdf_is_stream(xs)) {
            pdf_fail(PDF_E_SYNTAX);
        }
        read_xref_stream_entries(xs);
        return take_trailer(xs, false);
    }
    pdf_fail(PDF_E_SYNTAX);
}

} // namespace

PdfStream* pdf_document_context() {
    return g_doc;
}

// Only drops the pointers; no memory is freed here. The object streams go too, because their cache
// is asked by number alone and another document may use the same numbers.
void pdf_forget_structure() {
    g_doc = nullptr;
    g_first = g_last = nullptr;
    g_trailer = PdfTrailer{};
    g_depth = 0;
    g_seen = nullptr;
    pdf_forget_object_streams();
}

const PdfTrailer& pdf_trailer() {
    return g_trailer;
}

int pdf_read_structure() {
    pdf_forget_structure();
    g_doc = pdf_stream_create(0, -1, kPdfDocumentWindowBytes);
    char line[80];
    pdf_read_line(g_doc, line, sizeof line);
    if (std::strncmp(line, "%PDF-", 5) != 0 || line[5] < '0' || line[5] > '9' || line[6] != '.' ||
        line[7] < '0' || line[7] > '9') {
        pdf_fail(PDF_E_SYNTAX);
    }
    // "%PDF-1.7" gives 1 * 10 + 7 = 17.
    const int version = (line[5] - '0') * 10 + (line[7] - '0');
    pdf_stream_seek(g_doc, 0, 2);
    // Searching from the end finds the last %%EOF and then the startxref before it. The next token
    // read must be that word itself, so the search has to leave the position at its start.
    if (!pdf_search_backwards(g_doc, "%%EOF") || !pdf_search_backwards(g_doc, "startxref")) {
        pdf_fail(PDF_E_SYNTAX);
    }
    if (pdf_next_token(g_doc) != PDF_TOKEN_KEYWORD || keyword_code() != 2) {
        pdf_fail(PDF_E_SYNTAX);
    }
    if (pdf_next_token(g_doc) != PDF_TOKEN_INTEGER) {
        pdf_fail(PDF_E_SYNTAX);
    }
    PdfObject* start = pdf_number_object(reinterpret_cast<const char*>(pdf_token_text()),
                                         pdf_token_length(), false);
    if (start->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_SYNTAX);
    }
    int64_t offset = start->integer;
    if (offset < 0) {
        pdf_fail(PDF_E_RANGE);
    }
    // Runs until a section has no Prev, which read_section tells with -1. The seek is absolute, so
    // it does not matter where the previous section or its XRefStm left the cursor.
    while (offset >= 0) {
        for (SeenOffset* s = g_seen; s; s = s->next) {
            if (s->offset == offset) {
                pdf_fail(PDF_E_SYNTAX); // a Prev chain that comes back
            }
        }
        SeenOffset* seen = pdf_new<SeenOffset>();
        seen->offset = offset;
        seen->next = g_seen;
        g_seen = seen;
        pdf_stream_seek(g_doc, offset, 0);
        offset = read_section();
    }
    // Tested after the whole chain, so a broken chain is reported as such before encryption is.
    if (g_trailer.encrypt) {
        pdf_fail(PDF_E_UNSUPPORTED);
    }
    return version;
}

PdfXrefEntry* pdf_find_entry(int32_t number) {
    // A returned entry may still have type 0, when its section was inserted but the slot not
    // filled, so callers must check the type.
    for (PdfXrefSection* s = g_first; s; s = s->next) {
        // With first 10 and count 3, number 12 gives slot 2 and 13 is not covered. Negative
        // numbers never match, since first is at least 0.
        if (number >= s->first && number - s->first < s->count) {
            return &s->entries[number - s->first];
        }
    }
    return nullptr;
}

PdfObject* pdf_resolve(const PdfObject* reference) {
    DepthGuard guard;
    PdfXrefEntry* e = pdf_find_entry(reference->integer);
    if (!e || (e->type != 'n' && e->type != 'i')) {
        pdf_fail(PDF_E_MISSING);
    }
    PdfXrefEntry* at = e;
    // For an object inside an object stream, the place to seek is the stream's own entry. With
    // field2 12 and field3 3, object 12 is located and the item at index 3 is taken from it.
    if (e->type == 'i') {
        if (e->field2 > INT32_MAX) {
            pdf_fail(PDF_E_MISSING);
        }
        at = pdf_find_entry(int32_t(e->field2));
        // The container must lie directly in the file, so an object stream within another is
        // refused.
        if (!at || at->type != 'n') {
            pdf_fail(PDF_E_MISSING);
        }
    }
    // A cached container spares the seek and the parsing of the stream object.
    if (e->type == 'i' && pdf_object_stream_cached(int32_t(e->field2))) {
        return pdf_object_in_cached_stream(int32_t(e->field2), e->field3);
    }
    pdf_stream_seek(g_doc, at->field2, 0);
    expect_obj_header(g_doc);
    PdfObject* o = pdf_read_object(g_doc);
    if (e->type != 'i') {
        return o;
    }
    return pdf_object_in_stream(int32_t(e->field2), o, e->field3);
}
