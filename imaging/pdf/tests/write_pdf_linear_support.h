// Fixtures of the linearised-output tests: the mixed pages, documents written
// by the plain and the linearising manager from the same pages, and the
// objects of a file with their numbers masked.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "imaging/pdf/tests/pdf_test_support.h"

namespace pdf_test {

// An 8-bit page drawn through a 256-entry RGB palette.
Page palette_page(int width, int height);

// Pages of every kind the linearising pass takes, each with its option:
// JPEG RGB and gray, MMR, uncompressed 1-bit and gray; 200 and 300 dpi,
// one page rotated by 90 and placed on A4 media with offsets. (Indexed
// images the reader cannot read back, so a palette page is no page the
// rewrite can take.)
// With `thumbnails` the pages whose option asks for one get one; `only`
// (a list of page indexes from 0) makes the others go without.
struct MixedPages {
    std::vector<Page> pages;
    std::vector<RstWritePDFOption> options;
};
MixedPages mixed_pages(bool thumbnails, const std::vector<int>& only = {});

struct Written {
    int status = 0;        // the manager's release
    bool complete = false; // document_complete() after close()
    std::string bytes;
    int pages = 0; // pages the page writer wrote
};
// The pages through the plain manager or the linearising one.
Written write_pages(const MixedPages& pages, bool linearise, const RstPDFInfo* info = nullptr);

// Each object "N 0 obj ... endobj" of the file by number, from its first
// byte to the line feed after "endobj".
std::map<int, std::string> objects_of(const std::string& pdf);
// The object's text with every object number masked ("N 0 obj", "N 0 R")
// before its stream data, which stays as it is.
std::string masked(const std::string& object);

} // namespace pdf_test
