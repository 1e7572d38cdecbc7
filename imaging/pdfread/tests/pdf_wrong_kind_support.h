// Pages that lead the PDF reader to objects of the wrong kind, and what the
// reader makes of each: the unit tests hold it to the code, the peer tests
// hold the pages it draws to poppler's view of the same file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pdfread_test {

struct KindCase {
    const char* name;
    std::string page_entries;         // of page 3, beside its MediaBox
    std::vector<std::string> objects; // 4, 5, ...
    int read;                         // the document's code
    int load;                         // the page's code
    size_t nodes = 0;                 // object nodes of a page read
};

// Catalogue 1, pages 2, page 3 with `entries`, then `objects` from 4 on.
std::string kind_document(const std::string& entries, const std::vector<std::string>& objects);

std::vector<KindCase> wrong_kind_cases();

} // namespace pdfread_test
