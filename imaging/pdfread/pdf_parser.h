// The two object grammars: objects of the file (with indirect references and
// streams) and objects of content streams (arrays and dictionaries built on
// the operand stack as their closing token comes).
#pragma once

#include "imaging/pdfread/pdf_object.h"

struct PdfStream;

// Arrays and dictionaries open at once beyond this fail with 1.
constexpr int kPdfNestingLimit = 256;

// One object of the file grammar; an object of kind PDF_END at the end of
// the data. A closing "]" or ">>" with nothing open fails with 1.
PdfObject* pdf_parse_object(PdfStream* s);
// pdf_parse_object, and a dictionary followed by "stream" in an unfiltered
// context becomes a stream over its data with its decoding filter stacked.
PdfObject* pdf_read_object(PdfStream* s);
// One object of the content grammar: marks for "[" and "<<", the array or
// dictionary built from the operand stack for "]" and ">>", operators.
// `compatible` turns an unknown operator into null.
PdfObject* pdf_parse_content_object(PdfStream* s, bool compatible);

// The object of an integer or real token's text: an integer that does not fit
// 32 bits is a real; conversions never depend on the locale.
PdfObject* pdf_number_object(const char* text, int length, bool real);
