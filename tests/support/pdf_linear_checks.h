// Checks of linearised PDF files by independent readers: qpdf's
// linearisation check, and a Python reader of the hint tables written from
// the published standard (pdf_hint_tables.py).
#pragma once

#include <map>
#include <string>

namespace kv::test {

// `qpdf --check-linearization` exits 0 and says "no linearization errors"
// without a warning; the empty string then, else what it said.
std::string pdf_linearization_check(const std::string& path);

// The hint tables and linearisation parameters of the file, one entry per
// value ("linearized.E", "page_offset.pages.0.objects",
// "thumbnails.entries.1.run", ...); empty when the reader failed (its error
// is under "error").
std::map<std::string, std::string> pdf_hint_tables(const std::string& path);

} // namespace kv::test
