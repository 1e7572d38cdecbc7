// Tokens of PDF files and content streams. Every token's text lands in the
// one module-level token buffer, ended by a zero byte; parsers copy what they
// keep before they read the next token.
#pragma once

#include <cstdint>

struct PdfStream;

enum PdfToken : int {
    PDF_TOKEN_END = -1,
    PDF_TOKEN_BAD = 0,
    PDF_TOKEN_KEYWORD = 1,
    PDF_TOKEN_INTEGER = 2,
    PDF_TOKEN_REAL = 3,
    PDF_TOKEN_STRING = 4,
    PDF_TOKEN_HEX = 5,
    PDF_TOKEN_NAME = 6,
    PDF_TOKEN_OPEN_ARRAY = 7,
    PDF_TOKEN_CLOSE_ARRAY = 8,
    PDF_TOKEN_OPEN_DICT = 9,
    PDF_TOKEN_CLOSE_DICT = 10,
    PDF_TOKEN_OPEN_BRACE = 11,
    PDF_TOKEN_CLOSE_BRACE = 12,
};

constexpr int kPdfTokenBufferSize = 4096;

// The token buffer and the length of the last token's text (for a literal
// string, which may hold zero bytes, its byte count).
const uint8_t* pdf_token_text();
int pdf_token_length();

// The next token's kind; fails hard with 1 on a byte no token starts with.
int pdf_next_token(PdfStream* s);
// The first byte that is neither white space nor inside a comment (consumed).
int pdf_skip_white(PdfStream* s);
// One line, its end-of-line included, into buffer (zero-ended); fails hard
// with 6 when it does not fit into size - 1 bytes. The count stored.
int pdf_read_line(PdfStream* s, char* buffer, int size);
// Consumes bytes up to and including the next LF, CR LF or lone CR.
void pdf_skip_line(PdfStream* s);
// Moves backwards until the bytes just passed spell text; the position is
// then at text's first byte. False when the start comes first.
bool pdf_search_backwards(PdfStream* s, const char* text);

bool pdf_is_white(int c);
bool pdf_is_delimiter(int c);
