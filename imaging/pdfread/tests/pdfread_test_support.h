// Fixtures of the PDF reader's tests: small PDF files written from object
// bodies, and runs of the reader's stages over bytes in a scratch file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/pdfread/pdf_reader.h"

namespace pdfread_test {

// A classic PDF: objects 1..n from their bodies (the text between "obj" and
// "endobj"), a cross-reference table, a trailer with Size, Root 1 0 R and
// `trailer_extra`.
std::string classic_pdf(const std::vector<std::string>& bodies,
                        const std::string& trailer_extra = "",
                        const std::string& header = "%PDF-1.4");

// A one-page document: catalogue 1, pages 2, page 3 (`page_extra` added to
// its dictionary, Resources `resources`), content 4 (`content`), then
// `more` objects from 5 on.
std::string one_page_pdf(const std::string& content, const std::string& resources,
                         const std::vector<std::string>& more = {},
                         const std::string& page_extra = "/MediaBox [0 0 612 792]");

// `pdf` with an incremental update appended: the objects (number, body),
// a cross-reference section of one subsection per object, and a trailer
// of `trailer_entries` with Prev pointing at the section before.
std::string incremental_update(const std::string& pdf,
                               const std::vector<std::pair<int, std::string>>& objects,
                               const std::string& trailer_entries);

// `count` pages of `box` points ("W H"), each drawing an 8-bit gray image of
// `width` × 1 pixels over the whole page: one image and one content stream
// for all of them, or with `image_per_page` an image of each page's own
// (the byte 'a' + page % 26) right after its page object, so that the page
// objects lie apart in the file.
std::string pages_pdf(int count, int width, const std::string& box = "612 792",
                      bool image_per_page = false);

// Waits until the clock that stamps files has passed the file's times: a
// file that changed in the current tick of that clock is not kept by the
// reader after its read.
void settle(const std::string& path);

// The read calls this thread has made so far (pread counts as one).
long long thread_read_calls();

// A stream object body: << dict /Length n >> stream ... endstream.
std::string stream_body(const std::string& dict_entries, const std::string& data);

// The file's offset of "N 0 obj" in a PDF written by classic_pdf.
int64_t object_offset(const std::string& pdf, int number);

// The bytes a stream delivers through its filter, and the reader's code.
struct Decoded {
    int code = 0;
    std::string bytes;
};
Decoded decode(const std::string& dict_entries, const std::string& data);

// The tokens of a text: (kind, text) pairs up to the end, and the code.
struct Lexed {
    int code = 0;
    std::vector<std::pair<int, std::string>> tokens;
};
Lexed lex(const std::string& text);

// One object of the file grammar read from text (in the reader's terms:
// kind, integer, real, bytes), and the code.
struct Parsed {
    int code = 0;
    int kind = -1;
    int32_t integer = 0;
    float real = 0;
    std::string bytes;
    int count = 0;          // entries of an array or dictionary
    std::string first_kind; // "ref 1 0", "int 2", ... of the first entry
};
Parsed parse(const std::string& text);

// The whole reader run over a file: the codes of open, read and load, the
// document information (texts copied) and the page's node words.
struct PageRun {
    int open = 0;
    int read = 0;
    int load = 0;
    int close = 0;
    int page_count = 0;
    int version = 0;
    std::vector<std::string> texts; // Title .. ModDate, "<null>" when absent
    std::vector<uint32_t> header;   // 8 words
    std::vector<std::array<uint32_t, 24>> objects;
    std::vector<uint32_t> end;
    // With rewrite: the rewriting's status, its geometry and the IMT stream.
    int rewrite_status = 0;
    int32_t page_width = 0, page_height = 0, left = 0, top = 0, rotate = 0;
    std::vector<uint8_t> stream;
    int first_failure() const { return open ? open : (read ? read : load); }
};
PageRun run_reader(const std::string& path, int page = 1, bool rewrite = false);
// The same over PDF bytes written to a scratch file.
PageRun run_bytes(const std::string& pdf, int page = 1, bool rewrite = false);

float as_float(uint32_t word);

} // namespace pdfread_test
