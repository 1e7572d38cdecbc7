// Tokens and objects of the file grammar, from the edge cases that decide
// how other readers' files are taken apart.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_lexer.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using pdfread_test::lex;
using pdfread_test::parse;

namespace {

// One input for the lexer and what its first token must be. When code is not 0 the lexing itself
// has to fail, and kind and value are then not looked at.
struct TokenCase {
    const char* name;
    std::string text;
    int kind; // of the first token
    std::string value;
    int code = 0;
};

TEST(PdfLexer, FirstTokenOfEachForm) {
    // Values that hold a zero byte are built with an explicit length, because a std::string made
    // from a plain literal stops at the first zero. An octal escape takes up to three digits:
    // \1011 is \101, which is 65 or A, followed by the character 1, and \777 is 511, of which the
    // low eight bits 0xff stay.
    const TokenCase cases[] = {
        {"nested parentheses", "(a(b)c)", PDF_TOKEN_STRING, "a(b)c"},
        {"octal escape", "(\\101)", PDF_TOKEN_STRING, "A"},
        {"one octal digit", "(\\7)", PDF_TOKEN_STRING, "\x07"},
        {"a zero escape before a digit 8", "(\\08)", PDF_TOKEN_STRING,
         std::string("\0"
                     "8",
                     2)},
        {"two octal digits", "(two\\11digits)", PDF_TOKEN_STRING, "two\tdigits"},
        {"one octal digit before a letter", "(nul\\0x)", PDF_TOKEN_STRING,
         std::string("nul\0x", 5)},
        {"three octal digits", "(a\\053b)", PDF_TOKEN_STRING, "a+b"},
        {"a fourth digit is the string's", "(\\1011)", PDF_TOKEN_STRING, "A1"},
        {"two-digit octal from 4", "(\\41x)", PDF_TOKEN_STRING, "!x"},
        {"an octal value past a byte keeps its low bits", "(\\777)", PDF_TOKEN_STRING, "\xff"},
        {"an escape cut by the end is bad", "(\\1", PDF_TOKEN_BAD, ""},
        {"escapes", "(\\n\\r\\t\\b\\f\\\\\\(\\))", PDF_TOKEN_STRING, "\n\r\t\b\f\\()"},
        {"backslash CR continues", "(a\\\rb)", PDF_TOKEN_STRING, "ab"},
        {"backslash LF continues", "(one\\\ntwo)", PDF_TOKEN_STRING, "onetwo"},
        {"backslash CR LF continues", "(one\\\r\ntwo)", PDF_TOKEN_STRING, "onetwo"},
        {"backslash CR then CR keeps the second", "(a\\\r\rb)", PDF_TOKEN_STRING, "a\rb"},
        {"unknown escape keeps the byte", "(\\q)", PDF_TOKEN_STRING, "q"},
        {"name with hex", "/A#42", PDF_TOKEN_NAME, "AB"},
        {"short hex in a name is bad", "/A#4 ", PDF_TOKEN_BAD, ""},
        {"hex string raised", "<4a 4b>", PDF_TOKEN_HEX, "4A4B"},
        {"real with a stray minus", "1.-5", PDF_TOKEN_REAL, "1.5"},
        {"real from a point", "-.5", PDF_TOKEN_REAL, "-.5"},
        {"integer with plus", "+5 ", PDF_TOKEN_INTEGER, "+5"},
        {"keyword", "obj<<", PDF_TOKEN_KEYWORD, "obj"},
        {"quote keyword", "'", PDF_TOKEN_KEYWORD, "'"},
        {"comment skipped", "% note\r\n7", PDF_TOKEN_INTEGER, "7"},
        {"dictionary open", "<</A 1>>", PDF_TOKEN_OPEN_DICT, ""},
        {"brace", "{", PDF_TOKEN_OPEN_BRACE, ""},
        {"end of data", "  \n ", PDF_TOKEN_END, ""},
        {"bad hex digit fails", "<4G>", 0, "", PDF_E_SYNTAX},
        {"lone > fails", "> ", 0, "", PDF_E_SYNTAX},
        {"a byte no token starts with", ")", 0, "", PDF_E_SYNTAX},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = lex(c.text);
        // Checked before any token is read, since a failed assertion leaves the test and so keeps
        // the lines below from indexing an empty list.
        ASSERT_EQ(l.code, c.code);
        if (c.code == 0) {
            ASSERT_FALSE(l.tokens.empty());
            EXPECT_EQ(l.tokens[0].first, c.kind);
            // A bad token is judged by its kind alone, so the empty value in those rows is only a
            // filler.
            if (c.kind != PDF_TOKEN_BAD) {
                EXPECT_EQ(l.tokens[0].second, c.value);
            }
        }
    }
}

TEST(PdfLexer, LiteralStringsAreBoundedAt4095Bytes) {
    // The parentheses do not count towards the limit: 4095 bytes between them still make a string,
    // and one byte more turns the same form into a bad token.
    const auto fits = lex("(" + std::string(4095, 'x') + ")");
    ASSERT_EQ(fits.code, 0);
    EXPECT_EQ(fits.tokens[0].first, PDF_TOKEN_STRING);
    EXPECT_EQ(fits.tokens[0].second.size(), 4095u);
    EXPECT_EQ(lex("(" + std::string(4096, 'x') + ")").tokens[0].first, PDF_TOKEN_BAD);
    // Other tokens are refused at the buffer's size too, never overrun.
    EXPECT_EQ(lex("/" + std::string(5000, 'n')).tokens[0].first, PDF_TOKEN_BAD);
    // This number has no delimiter after it, so the length limit has to hold for a token that runs
    // up to the end of the data as well.
    EXPECT_EQ(lex(std::string(5000, '7')).tokens[0].first, PDF_TOKEN_BAD);
    EXPECT_EQ(lex("<" + std::string(5000, 'a') + ">").tokens[0].first, PDF_TOKEN_BAD);
}

TEST(PdfParser, ObjectsOfTheFileGrammar) {
    // The lexer hands on hex digits as text and the parser pairs them into bytes. Spaces between
    // digits do not count, and an odd last digit is completed with 0, so 4 becomes 0x40.
    auto p = parse("<41 42 4>");
    EXPECT_EQ(p.kind, PDF_STRING);
    EXPECT_EQ(p.bytes, std::string("AB\x40"));

    // The three tokens 1 0 R fold into one reference, which leaves two elements in the array.
    p = parse("[1 0 R 2]");
    ASSERT_EQ(p.code, 0);
    EXPECT_EQ(p.kind, PDF_ARRAY);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.first_kind, "ref 1 0");

    // A repeated key is no error.
    p = parse("<< /A 1 /A 2 >>");
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(p.first_kind, "int 1") << "the first entry wins";

    p = parse("(a\\000b)");
    EXPECT_EQ(p.bytes, std::string("a\0b", 3)) << "strings keep zero bytes";

    // The limits are not symmetric: 2147483648 is one more than INT32_MAX and becomes a real,
    // while -2147483648 is exactly INT32_MIN and stays an integer.
    p = parse("2147483648");
    EXPECT_EQ(p.kind, PDF_REAL) << "an integer beyond 32 bits becomes a real";
    EXPECT_FLOAT_EQ(p.real, 2147483648.0f);
    p = parse("-2147483648");
    EXPECT_EQ(p.kind, PDF_INTEGER);
    EXPECT_EQ(p.integer, INT32_MIN);
    p = parse("1.-5");
    EXPECT_FLOAT_EQ(p.real, 1.5f);
    p = parse("-.5");
    EXPECT_FLOAT_EQ(p.real, -0.5f);
    // Sixty nines come to about 1e60, far beyond the 3.4e38 or so a float can hold. The value is
    // left open, but it must not be infinity.
    p = parse(std::string(60, '9') + ".5");
    EXPECT_TRUE(std::isfinite(p.real));
}

TEST(PdfParser, GrammarFaultsHaveTheirCodes) {
    // PDF_E_KIND stands for an object of the wrong type in a readable structure, such as a number
    // used as a key or a real as an object number. Text that forms no object gives PDF_E_SYNTAX.
    // The cut escape in the last row is a bad token with code 0 in the lexer, and it is the parser
    // that turns it into a failure.
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"]", PDF_E_SYNTAX},          {">>", PDF_E_SYNTAX},      {"[1 2", PDF_E_SYNTAX},
        {"<< 1 2 >>", PDF_E_KIND},    {"[1.5 0 R]", PDF_E_KIND}, {"{", PDF_E_SYNTAX},
        {"frobnicate", PDF_E_SYNTAX}, {"(\\1", PDF_E_SYNTAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text).code, c.code);
    }
}

TEST(PdfParser, DeepNestingEndsWithACodeNotTheStack) {
    // Nesting of 256 arrays is the deepest accepted, and both this line and the next close every
    // bracket, so depth is the only difference between them.
    EXPECT_EQ(parse(std::string(256, '[') + std::string(256, ']')).code, 0);
    EXPECT_EQ(parse(std::string(257, '[') + std::string(257, ']')).code, PDF_E_SYNTAX);
    // These brackets are unclosed and would be a syntax fault at any depth. What counts here is
    // that the parser returns at all and does not use up the call stack.
    EXPECT_EQ(parse(std::string(100000, '[')).code, PDF_E_SYNTAX);
}

} // namespace
