// One scanned page as a data source's device side hands it to the source
// core: rows top-down in the order scanners deliver them (1 bit with 1 for
// black, 8-bit gray, or 24-bit RGB), each row `rowBytes` long (at least the
// bytes its pixels use).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/twain/dib.h"
#include "platform/twain/twain.h"

namespace kv::twain {

struct SourcePage {
    int width = 0;
    int height = 0;
    int bits = 0; // 1, 8 or 24
    size_t rowBytes = 0;
    std::vector<uint8_t> bytes;
    double xdpi = 300.0;
    double ydpi = 300.0;
    // The page already laid out as its native transfer's DIB, when the
    // device side built it while reading (SourcePageDibBuilder); `bytes` and
    // `rowBytes` are then unused.
    DibHandle dib;
};

// Bytes one row's pixels use.
size_t SourceRowBytes(int width, int bits);

// False when the page's size, depth or byte count do not agree.
bool SourcePageValid(const SourcePage& page);

// Dots per inch as TW_FIX32, rounded to the nearest 1/65536.
TW_FIX32 DpiToFix32(double dpi);

// The image information of the page.
TW_IMAGEINFO SourceImageInfo(const SourcePage& page);

// The page as a packed DIB in global memory (black at palette index 0, BGR
// pixels, rows bottom-up); null when memory is short.
HGLOBAL SourcePageToDib(const SourcePage& page);

// The DIB of the page for its transfer: the one it holds, handed over, or
// else one made from its rows. Null when memory is short.
HGLOBAL SourcePageTakeDib(SourcePage& page);

// Lays a page out as its DIB while the scanner's rows arrive (top-down, as
// SourcePage::bytes holds them): each row goes straight to its bottom-up
// place, in BGR, with its padding cleared. The block is allocated once at the
// page's size and its rows are written, never cleared first, so the page is
// in memory once and walked once. A 24-bit page may come instead as its red,
// green and blue planes, one after another in any order (a three-pass
// scanner's frames), each sample going to its place in its pixel.
class SourcePageDibBuilder {
public:
    // False for a shape SourcePage does not take or when memory is short.
    bool Begin(int width, int height, int bits);
    // The bytes that follow are the rows of one plane of a 24-bit page
    // (0 red, 1 green, 2 blue), a byte a pixel. False when the page is not
    // 24-bit, the plane has come before, or the plane or rows before it are
    // not complete.
    bool BeginPlane(int channel);
    // The next `n` bytes of rows, split anywhere. False when they go past
    // the last row (nothing of them is taken then).
    bool Put(const uint8_t* bytes, size_t n);
    // Every row has arrived (of every plane, for a page sent by planes).
    bool Complete() const {
        return rows_ == height_ && carried_ == 0 && (plane_ < 0 || planes_ == 7);
    }
    // Hands the finished page over with its resolution (a scanner may tell
    // it only once the frame has ended); false (the page untouched) unless
    // complete.
    bool Finish(SourcePage* page, double xdpi, double ydpi);

private:
    void PutRow(const uint8_t* row);
    void Reset();

    std::optional<DibWriter> dib_;
    int width_ = 0;
    int height_ = 0;
    int bits_ = 0;
    size_t lineBytes_ = 0; // of the rows arriving: a row's, or a plane's row's
    int rows_ = 0;
    int plane_ = -1;      // the plane arriving, -1 for whole rows
    unsigned planes_ = 0; // the planes begun, a bit each
    // A row split between two Put calls.
    std::vector<uint8_t> carry_;
    size_t carried_ = 0;
};

} // namespace kv::twain
