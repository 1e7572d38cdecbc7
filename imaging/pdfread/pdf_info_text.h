// A document-information text of a PDF turned into UTF-8 without touching
// the process's locale: UTF-16 after its byte-order mark, UTF-8 after its
// signature, else PDFDocEncoding.
#pragma once

#include <cstdint>
#include <string>

// At most 1,023 bytes, cut before a character that does not fit whole; the
// text ends at its first zero character.
constexpr size_t kPdfInfoTextLimit = 1023;
std::string pdf_info_text(const uint8_t* bytes, size_t length);
