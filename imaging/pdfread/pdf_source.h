// A source of bytes of the PDF reader: a file window at the bottom of a
// stream, or a decoding filter stacked on another source. Sources live in an
// arena, so they are plain records with three functions.
#pragma once

#include <cstdint>

struct PdfSource {
    // The next byte (0 to 255), or -1 at the end.
    int (*read_byte)(PdfSource* self) = nullptr;
    // Up to n bytes into out; the count, 0 or -1 at the end.
    int (*read_block)(PdfSource* self, uint8_t* out, int n) = nullptr;
    // Ends the source and then the one below it.
    void (*close)(PdfSource* self) = nullptr;
};
