/*
 * Lays out a packed DIB in one global-memory block and passes its ownership on. Create allocates
 * the block, writes header and palette, and keeps it locked so that Row can give pointers into it.
 * Release unlocks the block and gives it up; one never released is freed by the destructor.
 * DibHandle owns a block without locking it.
 */
#include "platform/twain/dib.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kv::twain {

int32_t PelsPerMeter(double dpi) {
    // An inch is 254/10000 m, so 300 dpi gives 11811.02, stored as 11811.
    return static_cast<int32_t>(std::lround(dpi * 10000.0 / 254.0));
}

size_t DibStride(int32_t width, int bitsPerPixel) {
    size_t bits = static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel);
    // Rounds up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, 8 words, 32 bytes.
    return ((bits + 31) / 32) * 4;
}

DibWriter::~DibWriter() {
    if (mem_ != nullptr) {
        GlobalUnlock(mem_);
        GlobalFree(mem_);
    }
}

bool DibWriter::Create(int32_t width, int32_t height, int bitsPerPixel, double xdpi, double ydpi,
                       bool clearRows) {
    if (mem_ != nullptr || width <= 0 || height <= 0)
        return false;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24)
        return false;
    const size_t colours = bitsPerPixel == 1 ? 2 : bitsPerPixel == 8 ? 256 : 0;
    const size_t stride = DibStride(width, bitsPerPixel);
    // Dividing first keeps stride * height within the 32 bits of biSizeImage without overflowing.
    if (stride > std::numeric_limits<uint32_t>::max() / static_cast<size_t>(height))
        return false;
    const size_t image = stride * static_cast<size_t>(height);
    const size_t total = sizeof(BitmapInfoHeader) + colours * 4 + image;
    // Header and palette are written below either way, so clearRows matters only for the rows.
    mem_ = GlobalAlloc(clearRows ? GHND : GMEM_MOVEABLE, total);
    if (mem_ == nullptr)
        return false;
    auto* base = static_cast<uint8_t*>(GlobalLock(mem_));
    BitmapInfoHeader h{};
    h.biSize = sizeof(BitmapInfoHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitsPerPixel);
    h.biCompression = 0;
    h.biSizeImage = static_cast<uint32_t>(image);
    h.biXPelsPerMeter = PelsPerMeter(xdpi);
    h.biYPelsPerMeter = PelsPerMeter(ydpi);
    h.biClrUsed = static_cast<uint32_t>(colours);
    h.biClrImportant = 0;
    std::memcpy(base, &h, sizeof h);
    uint8_t* palette = base + sizeof h;
    for (size_t i = 0; i < colours; ++i) {
        uint8_t level = colours == 2 ? static_cast<uint8_t>(i ? 255 : 0) : static_cast<uint8_t>(i);
        palette[i * 4 + 0] = level;
        palette[i * 4 + 1] = level;
        palette[i * 4 + 2] = level;
        palette[i * 4 + 3] = 0;
    }
    pixels_ = palette + colours * 4;
    height_ = height;
    stride_ = stride;
    return true;
}

uint8_t* DibWriter::Row(int32_t topDownIndex) {
    if (pixels_ == nullptr || topDownIndex < 0 || topDownIndex >= height_)
        return nullptr;
    // Rows are stored bottom-up: with height 3, index 0 is stored row 2.
    return pixels_ + static_cast<size_t>(height_ - 1 - topDownIndex) * stride_;
}

HGLOBAL DibWriter::Release() {
    HGLOBAL out = mem_;
    if (out != nullptr)
        GlobalUnlock(out);
    // With both pointers null, Row returns null and Create may run again.
    mem_ = nullptr;
    pixels_ = nullptr;
    return out;
}

DibHandle& DibHandle::operator=(DibHandle&& other) noexcept {
    // Moving onto itself must not free the block it keeps.
    if (this != &other) {
        if (mem_ != nullptr)
            GlobalFree(mem_);
        mem_ = other.Release();
    }
    return *this;
}

DibHandle::~DibHandle() {
    if (mem_ != nullptr)
        GlobalFree(mem_);
}

HGLOBAL DibHandle::Release() {
    HGLOBAL out = mem_;
    mem_ = nullptr;
    return out;
}

} // namespace kv::twain
