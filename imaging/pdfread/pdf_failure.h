// How the PDF reader fails: a code of the table below, raised by pdf_fail
// anywhere inside the reader and caught by the entry point that was called
// (pdf_reader.h), which releases every arena and returns the code.
//
// Failures are of two weights. Most are a refusal of what an operator or an
// object asks for; inside a text object the content interpreter drops such a
// failure where it called the operator's handler, and the page goes on. The
// lexer, the file, the filters, the pool and the stack limits fail hard: the
// reader cannot go on from where they stopped, so they end the page even
// inside a text object.
#pragma once

enum PdfFailCode : int {
    PDF_OK = 0,
    PDF_E_SYNTAX = 1,      // a byte or token that does not fit the grammar
    PDF_E_KIND = 2,        // an object of the wrong kind
    PDF_E_RANGE = 3,       // a value out of range
    PDF_E_STACK_FULL = 4,  // the graphics-state or resource stack is full
    PDF_E_STACK_EMPTY = 5, // too few operands, or a resource stack popped too often
    PDF_E_LINE = 6,        // the header line does not fit its buffer
    PDF_E_MISSING = 7,     // a required entry or object is missing
    PDF_E_FILE = 11,       // positioning in or reading from the file failed
    PDF_E_MEMORY = 13,     // the pool or the heap has no room
    PDF_E_DATA = 14,       // a decoding filter met broken data
    PDF_E_ROTATE = 16,     // the page's Rotate is not a multiple of 90
    PDF_E_UNSUPPORTED = 20,
};

// What pdf_fail throws. Private to the reader: the entry points catch it.
struct PdfFailure {
    int code;
    bool hard;
};

// A refusal that a text object tolerates.
[[noreturn]] void pdf_fail(int code);
// A failure of the lexer, the file, a filter, the pool or a stack limit.
[[noreturn]] void pdf_fail_hard(int code);
