// Packed device-independent bitmaps as native transfers hand them over: a
// 40-byte BITMAPINFOHEADER, the palette (2 entries for 1 bit, 256 for 8 bits,
// none for 24), then the rows bottom-up, each padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/twain/global_memory.h"

namespace kv::twain {

#pragma pack(push, 2)
struct BitmapInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// Dots per inch to pixels per metre, rounded.
int32_t PelsPerMeter(double dpi);

// Bytes of one DIB row.
size_t DibStride(int32_t width, int bitsPerPixel);

// Writes one DIB into global memory. Rows are addressed top-down; the
// samples follow the DIB's own order: 1-bit and 8-bit values are palette
// indices with 0 black (gray ramp), 24-bit pixels are blue, green, red.
class DibWriter {
public:
    DibWriter() = default;
    DibWriter(const DibWriter&) = delete;
    DibWriter& operator=(const DibWriter&) = delete;
    ~DibWriter();

    // False when the depth is not 1, 8 or 24, the size is not positive, or
    // the memory cannot be had. `clearRows` false leaves the rows as the
    // allocator gives them, for a caller that writes every byte of them.
    bool Create(int32_t width, int32_t height, int bitsPerPixel, double xdpi, double ydpi,
                bool clearRows = true);
    uint8_t* Row(int32_t topDownIndex);
    size_t Stride() const { return stride_; }
    // Hands the (unlocked) handle to the caller.
    HGLOBAL Release();

private:
    HGLOBAL mem_ = nullptr;
    uint8_t* pixels_ = nullptr;
    int32_t height_ = 0;
    size_t stride_ = 0;
};

// The owner of one global-memory block: frees it unless it was released.
class DibHandle {
public:
    DibHandle() = default;
    explicit DibHandle(HGLOBAL mem) : mem_(mem) {}
    DibHandle(DibHandle&& other) noexcept : mem_(other.Release()) {}
    DibHandle& operator=(DibHandle&& other) noexcept;
    DibHandle(const DibHandle&) = delete;
    DibHandle& operator=(const DibHandle&) = delete;
    ~DibHandle();

    HGLOBAL Get() const { return mem_; }
    HGLOBAL Release();
    explicit operator bool() const { return mem_ != nullptr; }

private:
    HGLOBAL mem_ = nullptr;
};

} // namespace kv::twain
