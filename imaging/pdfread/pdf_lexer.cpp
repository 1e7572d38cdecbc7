/*
 * Splits a stream's bytes into tokens, whose text goes to one shared buffer while the function
 * returns the kind. The first byte after white space and comments selects the scanner; most
 * scanners read one byte too far and put it back, so the next call starts exactly after the token.
 * Because the buffer is shared, every new token overwrites the last one's text. Oversized tokens
 * come back as bad, whereas bytes that fit no syntax fail hard. The line and backward-search
 * helpers work on the same stream position but leave the token buffer alone.
 */
#include "imaging/pdfread/pdf_lexer.h"

#include <cstring>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_stream.h"

namespace {

uint8_t g_token[kPdfTokenBufferSize];
int g_length = 0;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

int hex_value(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool is_regular(int c) {
    // The end of data, being negative, is not regular and so ends a name or keyword. Bytes from
    // 128 up are regular.
    return c >= 33 && c <= 255 && !pdf_is_delimiter(c) && c != 127;
}

// Stores one byte; false when the buffer is full (the token is then bad).
bool store(int& n, int c) {
    // The last place is kept for the zero byte that finish writes, so a token holds at most 4095
    // bytes.
    if (n >= kPdfTokenBufferSize - 1) {
        return false;
    }
    g_token[n++] = uint8_t(c);
    return true;
}

int finish(int n, int kind) {
    g_token[n] = 0;
    g_length = n;
    return kind;
}

int bad(int n) {
    return finish(n < kPdfTokenBufferSize ? n : kPdfTokenBufferSize - 1, PDF_TOKEN_BAD);
}

void skip_comment(PdfStream* s) {
    for (;;) {
        const int c = pdf_stream_read(s);
        if (c < 0 || c == '\n') {
            return;
        }
        if (c == '\r') {
            const int d = pdf_stream_read(s);
            // A CR may stand alone; the byte after it then belongs to what follows the comment and
            // is put back.
            if (d != '\n') {
                pdf_stream_unread(s, d);
            }
            return;
        }
    }
}

int literal_string(PdfStream* s) {
    int n = 0;
    // Counts open parentheses, the opening one included. Balanced inner pairs stay in the text:
    // (a(b)c) gives a(b)c.
    int depth = 1;
    for (;;) {
        int c = pdf_stream_read(s);
        if (c < 0) {
            return bad(n);
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                return finish(n, PDF_TOKEN_STRING);
            }
        } else if (c == '\\') {
            c = pdf_stream_read(s);
            if (c < 0) {
                return bad(n);
            }
            switch (c) {
            case 'n':
                c = 10;
                break;
            case 'r':
                c = 13;
                break;
            case 't':
                c = 9;
                break;
            case 'b':
                c = 8;
                break;
            case 'f':
                c = 12;
                break;
            case '\r': {
                // A line continued: the backslash and its end of line go.
                const int d = pdf_stream_read(s);
                if (d != '\n') {
                    pdf_stream_unread(s, d);
                }
                continue;
            }
            case '\n':
                continue;
            // A backslash before a backspace byte removes the byte stored last, if there is one.
            case 8:
                if (n > 0) {
                    --n;
                }
                continue;
            // Other bytes stand for themselves without the backslash, so an escaped parenthesis is
            // stored and does not change the depth.
            default:
                if (c >= '0' && c <= '7') {
                    // One to three digits; the byte after fewer is the
                    // string's own.
                    int value = c - '0';
                    for (int i = 1; i < 3; ++i) {
                        const int d = pdf_stream_read(s);
                        if (d < '0' || d > '7') {
                            pdf_stream_unread(s, d);
                            break;
                        }
                        value = value * 8 + (d - '0');
                    }
                    // Three octal digits can exceed a byte, and the high bit is dropped: \777 is
                    // 511 and becomes 255. \53 before an 8 gives 43, and the 8 is stored next.
                    c = value & 0xff;
                }
                break;
            }
        }
        if (!store(n, c)) {
            return bad(n);
        }
    }
}

// Stores the digits as upper-case text and does not decode them: <4a 6F> gives "4A6F" with length
// 4. White space and comments between digits are skipped.
int hex_string(PdfStream* s) {
    int n = 0;
    for (;;) {
        const int c = pdf_skip_white(s);
        if (c == '>') {
            return finish(n, PDF_TOKEN_HEX);
        }
        const int v = hex_value(c);
        // The end of data arrives here as well, so an unclosed string fails hard where an unclosed
        // literal string is merely bad.
        if (v < 0) {
            pdf_fail_hard(PDF_E_SYNTAX);
        }
        if (!store(n, c >= 'a' ? c - 32 : c)) {
            return bad(n);
        }
    }
}

int name(PdfStream* s) {
    int n = 0;
    for (;;) {
        int c = pdf_stream_read(s);
        if (!is_regular(c)) {
            pdf_stream_unread(s, c);
            return finish(n, PDF_TOKEN_NAME);
        }
        if (c == '#') {
            const int h = hex_value(pdf_stream_read(s));
            // The second digit is read only if the first was valid. The decoded byte is stored
            // without the regular test, so #20 puts a space into the name.
            const int l = h < 0 ? -1 : hex_value(pdf_stream_read(s));
            if (l < 0) {
                return bad(n);
            }
            c = h * 16 + l;
        }
        if (!store(n, c)) {
            return bad(n);
        }
    }
}

int number(PdfStream* s, int first) {
    int n = 0;
    store(n, first);
    // Tracks whether a point was seen; this decides the token's kind and whether a minus is
    // dropped: 1.2-3 is stored as 1.23.
    bool real = first == '.';
    for (;;) {
        const int c = pdf_stream_read(s);
        if (is_digit(c)) {
            if (!store(n, c)) {
                return bad(n);
            }
        } else if (c == '.' && !real) {
            real = true;
            if (!store(n, c)) {
                return bad(n);
            }
        } else if (c == '-' && real) {
            // A minus inside a real is dropped, as other readers do.
        } else {
            // A second point, or a minus after an integer, starts the next token: 12-3 reads as 12
            // and then -3.
            pdf_stream_unread(s, c);
            return finish(n, real ? PDF_TOKEN_REAL : PDF_TOKEN_INTEGER);
        }
    }
}

} // namespace

bool pdf_is_white(int c) {
    // Wider than the PDF standard's six white-space characters: every control code below the space
    // counts too.
    return c >= 0 && c <= 32;
}

bool pdf_is_delimiter(int c) {
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

const uint8_t* pdf_token_text() {
    return g_token;
}

int pdf_token_length() {
    return g_length;
}

int pdf_skip_white(PdfStream* s) {
    for (;;) {
        const int c = pdf_stream_read(s);
        if (c == '%') {
            skip_comment(s);
        } else if (!pdf_is_white(c) || c < 0) {
            return c;
        }
    }
}

int pdf_next_token(PdfStream* s) {
    const int c = pdf_skip_white(s);
    if (c < 0) {
        return finish(0, PDF_TOKEN_END);
    }
    // Only the first byte must be a letter; any regular byte may follow, so an operator such as T*
    // is one keyword.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        int n = 0;
        store(n, c);
        for (;;) {
            const int d = pdf_stream_read(s);
            if (!is_regular(d)) {
                pdf_stream_unread(s, d);
                return finish(n, PDF_TOKEN_KEYWORD);
            }
            if (!store(n, d)) {
                return bad(n);
            }
        }
    }
    // These two content-stream operators are whole tokens by themselves, so whatever follows
    // begins a new one.
    if (c == '\'' || c == '"') {
        g_token[0] = uint8_t(c);
        return finish(1, PDF_TOKEN_KEYWORD);
    }
    if (c == '+' || c == '-' || c == '.' || is_digit(c)) {
        return number(s, c);
    }
    switch (c) {
    case '(':
        return literal_string(s);
    case '<': {
        // One byte of lookahead tells a dictionary from a hex string, whose scanner must see that
        // byte again.
        const int d = pdf_stream_read(s);
        if (d == '<') {
            return finish(0, PDF_TOKEN_OPEN_DICT);
        }
        pdf_stream_unread(s, d);
        return hex_string(s);
    }
    case '>':
        // A hex string consumes its own closing bracket, so one met here has to be half of a
        // dictionary's end.
        if (pdf_stream_read(s) != '>') {
            pdf_fail_hard(PDF_E_SYNTAX);
        }
        return finish(0, PDF_TOKEN_CLOSE_DICT);
    case '/':
        return name(s);
    case '[':
        return finish(0, PDF_TOKEN_OPEN_ARRAY);
    case ']':
        return finish(0, PDF_TOKEN_CLOSE_ARRAY);
    case '{':
        return finish(0, PDF_TOKEN_OPEN_BRACE);
    case '}':
        return finish(0, PDF_TOKEN_CLOSE_BRACE);
    default:
        pdf_fail_hard(PDF_E_SYNTAX);
    }
}

int pdf_read_line(PdfStream* s, char* buffer, int size) {
    int n = 0;
    for (;;) {
        const int c = pdf_stream_read(s);
        if (c < 0) {
            break;
        }
        // Tested after reading and before storing, so data that ends exactly at size - 1 bytes
        // still passes.
        if (n >= size - 1) {
            pdf_fail_hard(PDF_E_LINE);
        }
        buffer[n++] = char(c);
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            const int d = pdf_stream_read(s);
            // The LF of a CR LF pair is stored only if room is left; otherwise it is put back for
            // the next read.
            if (d == '\n' && n < size - 1) {
                buffer[n++] = '\n';
            } else {
                pdf_stream_unread(s, d);
            }
            break;
        }
    }
    // A count of 0 means that the stream was already at its end, since an empty line still stores
    // its line end.
    buffer[n] = 0;
    return n;
}

void pdf_skip_line(PdfStream* s) {
    for (;;) {
        const int c = pdf_stream_read(s);
        if (c < 0 || c == '\n') {
            return;
        }
        if (c == '\r') {
            const int d = pdf_stream_read(s);
            if (d != '\n') {
                pdf_stream_unread(s, d);
            }
            return;
        }
    }
}

bool pdf_search_backwards(PdfStream* s, const char* text) {
    const int len = int(std::strlen(text));
    int matched = 0;
    for (;;) {
        const int c = pdf_stream_previous(s);
        if (c < 0) {
            return false;
        }
        // Compares from text's last character towards its first, with matched counting those
        // already found. text must not be empty, as its last character is indexed.
        if (c == uint8_t(text[len - 1 - matched])) {
            if (++matched == len) {
                pdf_stream_seek(s, pdf_stream_tell(s), 0);
                return true;
            }
        } else {
            // The byte that broke the match may itself be text's last character, and then it
            // begins a new match.
            matched = c == uint8_t(text[len - 1]) ? 1 : 0;
        }
    }
}
