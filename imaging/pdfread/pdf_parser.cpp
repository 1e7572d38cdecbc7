/*
 * Turns lexer tokens into arena objects, with the operand stack as working space. An opening
 * bracket puts a mark on that stack, values pile up above it, and the closing bracket makes build
 * pop down to the mark. The file grammar loops until one whole object is complete, while the
 * content grammar hands back one piece per call and relies on its caller to push marks and values.
 * pdf_read_object adds the step from a dictionary to a stream over the file's data.
 */
#include "imaging/pdfread/pdf_parser.h"

#include <charconv>
#include <cstring>

#include "imaging/pdfread/pdf_content.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_filters.h"
#include "imaging/pdfread/pdf_lexer.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

// The token text belongs to the lexer, so it is copied; the added zero byte lets names be compared
// as C strings.
uint8_t* copy_bytes(const uint8_t* from, int n) {
    auto* to = static_cast<uint8_t*>(pdf_alloc(size_t(n) + 1));
    if (n > 0) {
        std::memcpy(to, from, size_t(n));
    }
    to[n] = 0;
    return to;
}

PdfObject* hex_object() {
    const uint8_t* t = pdf_token_text();
    const int digits = pdf_token_length();
    PdfObject* o = pdf_make_object(PDF_STRING);
    // Rounds up, because an odd last digit is read as if a 0 followed: ABC gives the two bytes AB
    // and C0.
    const int n = (digits + 1) / 2;
    auto* b = static_cast<uint8_t*>(pdf_alloc(size_t(n) + 1));
    // Expects just 0-9 and upper-case A-F; a lower-case letter would give a wrong value.
    auto value = [](uint8_t c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (int i = 0; i < n; ++i) {
        const int hi = value(t[2 * i]);
        const int lo = 2 * i + 1 < digits ? value(t[2 * i + 1]) : 0;
        b[i] = uint8_t(hi * 16 + lo);
    }
    b[n] = 0;
    o->bytes = b;
    o->length = n;
    return o;
}

// The object of a scalar token, or null for a token that opens or closes a
// container; fails with 1 on a token no object is made of.
PdfObject* scalar(int token, bool content, bool compatible) {
    const char* text = reinterpret_cast<const char*>(pdf_token_text());
    switch (token) {
    case PDF_TOKEN_KEYWORD: {
        if (std::strcmp(text, "null") == 0) {
            return pdf_make_object(PDF_NULL);
        }
        if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0) {
            PdfObject* o = pdf_make_object(PDF_BOOLEAN);
            o->integer = text[0] == 't';
            return o;
        }
        if (std::strcmp(text, "R") == 0) {
            PdfObject* o = pdf_make_object(PDF_REFERENCE);
            // The two numbers before R are on the operand stack by now, not here; the marker tells
            // combine to fetch them when the container closes.
            o->marker = true;
            return o;
        }
        if (std::strcmp(text, "stream") == 0) {
            PdfObject* o = pdf_make_object(PDF_STREAM_OBJECT);
            o->marker = true;
            return o;
        }
        const PdfOperator* op = pdf_find_operator(text);
        if (!op) {
            // Only content streams may pass over an unknown operator, and only when the caller
            // asks for it; in the file grammar it always fails.
            if (content && compatible) {
                return pdf_make_object(PDF_NULL);
            }
            pdf_fail_hard(PDF_E_SYNTAX);
        }
        PdfObject* o = pdf_make_object(PDF_OPERATOR);
        o->op = op;
        return o;
    }
    case PDF_TOKEN_INTEGER:
    case PDF_TOKEN_REAL:
        return pdf_number_object(text, pdf_token_length(), token == PDF_TOKEN_REAL);
    case PDF_TOKEN_STRING: {
        PdfObject* o = pdf_make_object(PDF_STRING);
        o->length = pdf_token_length();
        o->bytes = copy_bytes(pdf_token_text(), o->length);
        return o;
    }
    case PDF_TOKEN_HEX:
        return hex_object();
    case PDF_TOKEN_NAME: {
        PdfObject* o = pdf_make_object(PDF_NAME);
        o->length = pdf_token_length();
        o->bytes = copy_bytes(pdf_token_text(), o->length);
        return o;
    }
    case PDF_TOKEN_END:
        return pdf_make_object(PDF_END);
    default:
        pdf_fail_hard(PDF_E_SYNTAX);
    }
}

// A popped value: a reference marker takes the generation and the number
// below it.
PdfObject* combine(PdfObject* v) {
    if (v->kind == PDF_REFERENCE && v->marker) {
        // For 12 0 R the stack holds 12, 0 and the marker from bottom to top, so the generation
        // comes off first and then the number.
        PdfObject* gen = pdf_pop_operand();
        PdfObject* num = pdf_pop_operand();
        if (gen->kind != PDF_INTEGER || num->kind != PDF_INTEGER) {
            pdf_fail_hard(PDF_E_KIND);
        }
        v->marker = false;
        v->integer = num->integer;
        v->generation = gen->integer;
    }
    return v;
}

// Pops values until the mark of the innermost open container. With no mark below, the pops run the
// stack empty and pdf_pop_operand fails.
PdfObject* build(bool dictionary) {
    PdfObject* o = pdf_make_object(dictionary ? PDF_DICTIONARY : PDF_ARRAY);
    for (;;) {
        PdfObject* v = pdf_pop_operand();
        if (v->kind == PDF_MARK) {
            return o;
        }
        v = combine(v);
        PdfEntry* e = pdf_new<PdfEntry>();
        e->value = v;
        if (dictionary) {
            // The key was pushed before its value, so it comes off after it; for a reference
            // value, combine must first have removed its two numbers, or the generation would be
            // taken for the key.
            PdfObject* k = pdf_pop_operand();
            if (k->kind != PDF_NAME) {
                pdf_fail_hard(PDF_E_KIND);
            }
            e->key = reinterpret_cast<const char*>(k->bytes);
        }
        // Values come off last first, so inserting each at the front restores file order.
        e->next = o->entries;
        o->entries = e;
    }
}

} // namespace

PdfObject* pdf_number_object(const char* text, int length, bool real) {
    const char* first = text;
    const char* last = text + length;
    // std::from_chars accepts a leading minus but not a plus, so +5 is read from the 5 on.
    if (first < last && *first == '+') {
        ++first;
    }
    if (!real) {
        int64_t v = 0;
        const auto r = std::from_chars(first, last, v);
        // Parsed in 64 bits to tell apart what fits: 2147483647 stays an integer, while 2147483648
        // falls through and becomes a real. Digits too many even for 64 bits take the same path.
        if (r.ec == std::errc() && v >= INT32_MIN && v <= INT32_MAX) {
            PdfObject* o = pdf_make_object(PDF_INTEGER);
            o->integer = int32_t(v);
            return o;
        }
        if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) {
            PdfObject* o = pdf_make_object(PDF_INTEGER); // a lone sign reads as 0
            return o;
        }
    }
    PdfObject* o = pdf_make_object(PDF_REAL);
    float f = 0;
    const auto r = std::from_chars(first, last, f);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large for a float: the sign decides which infinity it is not.
        f = (*first == '-') ? -3.4028235e38f : 3.4028235e38f;
    } else if (r.ec != std::errc()) {
        f = 0;
    }
    o->real = f;
    return o;
}

// Returns as soon as no container is open, so 12 0 R outside an array or dictionary yields the
// integer 12 and leaves the rest unread. References come together only inside a container.
PdfObject* pdf_parse_object(PdfStream* s) {
    int depth = 0;
    for (;;) {
        const int token = pdf_next_token(s);
        if (token == PDF_TOKEN_OPEN_ARRAY || token == PDF_TOKEN_OPEN_DICT) {
            // 256 open containers are accepted and the next one fails. The count is shared by
            // arrays and dictionaries.
            if (++depth > kPdfNestingLimit) {
                pdf_fail_hard(PDF_E_SYNTAX);
            }
            pdf_push_operand(pdf_make_object(PDF_MARK));
            continue;
        }
        PdfObject* o;
        if (token == PDF_TOKEN_CLOSE_ARRAY || token == PDF_TOKEN_CLOSE_DICT) {
            if (depth == 0) {
                pdf_fail_hard(PDF_E_SYNTAX);
            }
            --depth;
            o = build(token == PDF_TOKEN_CLOSE_DICT);
        } else {
            o = scalar(token, false, false);
            // The data ended inside an open container.
            if (o->kind == PDF_END && depth > 0) {
                pdf_fail_hard(PDF_E_SYNTAX);
            }
        }
        if (depth == 0) {
            return o;
        }
        pdf_push_operand(o);
    }
}

PdfObject* pdf_read_object(PdfStream* s) {
    PdfObject* o = pdf_parse_object(s);
    if (o->kind != PDF_DICTIONARY || !pdf_stream_unfiltered(s)) {
        return o;
    }
    // The lexer may have read one byte ahead and pushed it back; tell counts that byte as
    // consumed, so a position of 120 with a pushed byte means 119.
    const int64_t back = pdf_stream_tell(s) - (s->pushed ? 1 : 0);
    const int token = pdf_next_token(s);
    if (token != PDF_TOKEN_KEYWORD ||
        std::strcmp(reinterpret_cast<const char*>(pdf_token_text()), "stream") != 0) {
        // The token read ahead belongs to whatever follows the dictionary, so the position goes
        // back to let the next read see it.
        pdf_stream_seek(s, back, 0);
        return o;
    }
    pdf_skip_line(s);
    // Taken before Length is looked up, because resolving a reference may read elsewhere in the
    // file.
    const int64_t start = pdf_stream_tell(s) - (s->pushed ? 1 : 0);
    PdfObject* length = pdf_dict_get(o, "Length");
    if (!length) {
        pdf_fail(PDF_E_MISSING);
    }
    if (length->kind != PDF_INTEGER) {
        pdf_fail(PDF_E_KIND);
    }
    if (length->integer < 0) {
        pdf_fail(PDF_E_RANGE);
    }
    // The object changes kind only after Length has passed its checks. Its entries stay, so
    // dictionary lookups go on working on the stream.
    o->kind = PDF_STREAM_OBJECT;
    o->data_start = start;
    o->data_length = length->integer;
    o->stream = pdf_stream_create(start, length->integer);
    pdf_set_up_filter(o->stream, o);
    return o;
}

// Does not loop: the caller pushes each mark and value itself, which is what build finds when the
// closing token comes.
PdfObject* pdf_parse_content_object(PdfStream* s, bool compatible) {
    const int token = pdf_next_token(s);
    switch (token) {
    case PDF_TOKEN_OPEN_ARRAY:
    case PDF_TOKEN_OPEN_DICT:
        return pdf_make_object(PDF_MARK);
    case PDF_TOKEN_CLOSE_ARRAY:
    case PDF_TOKEN_CLOSE_DICT:
        return build(token == PDF_TOKEN_CLOSE_DICT);
    default:
        return scalar(token, true, compatible);
    }
}
