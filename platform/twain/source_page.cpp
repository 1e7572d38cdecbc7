/*
 * Turns scanner rows into a DIB, either in one go from a page's stored rows or piece by piece
 * through the builder. Both ways share the row size rule and the row conversion. In the builder,
 * Begin fixes the shape, BeginPlane goes ahead of each colour plane if the page comes by planes,
 * Put cuts the byte stream into rows, and Finish moves the block into a page and empties the
 * builder.
 */
#include "platform/twain/source_page.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "imaging/color/reverse_channel_kernels.h"
#include "platform/twain/dib.h"

namespace kv::twain {

size_t SourceRowBytes(int width, int bits) {
    const auto w = static_cast<size_t>(width);
    // One-bit rows round up to whole bytes: a width of 10 takes (10 + 7) / 8 = 2 bytes, against 10
    // in gray and 30 in RGB.
    return bits == 1 ? (w + 7) / 8 : bits == 8 ? w : w * 3;
}

bool SourcePageValid(const SourcePage& page) {
    if (page.width <= 0 || page.height <= 0)
        return false;
    if (page.bits != 1 && page.bits != 8 && page.bits != 24)
        return false;
    if (page.dib) {
        // Built by SourcePageDibBuilder at the page's own size.
        const size_t colours = page.bits == 1 ? 2 : page.bits == 8 ? 256 : 0;
        return GlobalSize(page.dib.Get()) ==
               sizeof(BitmapInfoHeader) + colours * 4 +
                   DibStride(page.width, page.bits) * static_cast<size_t>(page.height);
    }
    if (page.rowBytes < SourceRowBytes(page.width, page.bits))
        return false;
    // Dividing avoids a product of row size and height that could overflow. The check above makes
    // rowBytes at least 1, so the divisor is never zero.
    return page.bytes.size() / page.rowBytes >= static_cast<size_t>(page.height);
}

TW_FIX32 DpiToFix32(double dpi) {
    // 16.16 fixed point: 203.2 dpi becomes 13316915, which splits into Whole 203 and Frac 13107.
    auto scaled = static_cast<int32_t>(std::lround(dpi * 65536.0));
    TW_FIX32 f;
    f.Whole = static_cast<TW_INT16>(scaled >> 16);
    f.Frac = static_cast<TW_UINT16>(scaled & 0xffff);
    return f;
}

TW_IMAGEINFO SourceImageInfo(const SourcePage& page) {
    TW_IMAGEINFO info{};
    info.XResolution = DpiToFix32(page.xdpi);
    info.YResolution = DpiToFix32(page.ydpi);
    info.ImageWidth = page.width;
    info.ImageLength = page.height;
    info.SamplesPerPixel = page.bits == 24 ? 3 : 1;
    for (int i = 0; i < info.SamplesPerPixel; ++i)
        info.BitsPerSample[i] = static_cast<TW_INT16>(page.bits == 1 ? 1 : 8);
    info.BitsPerPixel = static_cast<TW_INT16>(page.bits);
    info.Planar = TW_FALSE;
    info.PixelType = static_cast<TW_INT16>(page.bits == 1   ? TWPT_BW
                                           : page.bits == 8 ? TWPT_GRAY
                                                            : TWPT_RGB);
    info.Compression = TWCP_NONE;
    return info;
}

namespace {

// One scanner row into its DIB row: 1-bit inverted (scanners mark black with
// 1, the DIB's palette has black at 0) with the bits past the width cleared,
// 8-bit as it is, 24-bit from RGB to BGR; the padding after it cleared.
void ConvertRow(const uint8_t* src, uint8_t* dst, int width, int bits, size_t stride) {
    const size_t used = SourceRowBytes(width, bits);
    if (bits == 1) {
        for (size_t i = 0; i < used; ++i)
            dst[i] = static_cast<uint8_t>(~src[i]);
        // A width of 10 has a tail of 2, so the mask is 0xc0 and only the top two bits of the
        // second byte stay. Without it the inversion would leave ones in the unused bits.
        if (int tail = width % 8)
            dst[used - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
    } else if (bits == 8) {
        std::memcpy(dst, src, used);
    } else {
        rst_swap_rgb24(src, dst, static_cast<size_t>(width));
    }
    std::memset(dst + used, 0, stride - used);
}

} // namespace

HGLOBAL SourcePageToDib(const SourcePage& page) {
    DibWriter dib;
    if (!SourcePageValid(page) || page.dib ||
        !dib.Create(page.width, page.height, page.bits, page.xdpi, page.ydpi, false))
        return nullptr;
    for (int y = 0; y < page.height; ++y)
        ConvertRow(page.bytes.data() + static_cast<size_t>(y) * page.rowBytes, dib.Row(y),
                   page.width, page.bits, dib.Stride());
    return dib.Release();
}

// The caller owns the block it gets. A page from the builder has no rows from which a second one
// could be made.
HGLOBAL SourcePageTakeDib(SourcePage& page) {
    if (page.dib)
        return page.dib.Release();
    return SourcePageToDib(page);
}

void SourcePageDibBuilder::Reset() {
    dib_.reset();
    width_ = height_ = bits_ = rows_ = 0;
    lineBytes_ = carried_ = 0;
    plane_ = -1;
    planes_ = 0;
    carry_.clear();
}

bool SourcePageDibBuilder::Begin(int width, int height, int bits) {
    // Resetting first means a refused Begin leaves lineBytes_ at 0, the mark by which BeginPlane,
    // Put and Finish refuse.
    Reset();
    if (width <= 0 || height <= 0 || (bits != 1 && bits != 8 && bits != 24))
        return false;
    dib_.emplace();
    // The resolution is provisional; Finish writes the real one into the header.
    if (!dib_->Create(width, height, bits, 300, 300, false)) {
        dib_.reset();
        return false;
    }
    width_ = width;
    height_ = height;
    bits_ = bits;
    lineBytes_ = SourceRowBytes(width, bits);
    return true;
}

bool SourcePageDibBuilder::BeginPlane(int channel) {
    if (lineBytes_ == 0 || bits_ != 24 || channel < 0 || channel > 2 ||
        (planes_ & (1u << channel)) != 0)
        return false;
    // The plane before is whole, or nothing has come yet.
    if (carried_ != 0 || (plane_ < 0 ? rows_ != 0 : rows_ != height_))
        return false;
    plane_ = channel;
    // Three different channels set bits 1, 2 and 4, which add up to the 7 that Complete asks for.
    planes_ |= 1u << channel;
    rows_ = 0;
    // A plane's row has one byte a pixel, a third of an RGB row, and each plane walks the page
    // again from row 0.
    lineBytes_ = static_cast<size_t>(width_);
    return true;
}

void SourcePageDibBuilder::PutRow(const uint8_t* row) {
    uint8_t* dst = dib_->Row(rows_);
    if (plane_ < 0) {
        ConvertRow(row, dst, width_, bits_, dib_->Stride());
    } else {
        // Blue, green, red in the DIB's pixel.
        const size_t used = SourceRowBytes(width_, bits_);
        // Red (0) starts at byte 2 and blue (2) at byte 0. With a width of 2, red fills bytes 2
        // and 5.
        for (size_t i = 0, at = static_cast<size_t>(2 - plane_); at < used; ++i, at += 3)
            dst[at] = row[i];
        std::memset(dst + used, 0, dib_->Stride() - used);
    }
    ++rows_;
}

bool SourcePageDibBuilder::Put(const uint8_t* bytes, size_t n) {
    if (lineBytes_ == 0)
        return false;
    // With 10 rows of 30 bytes, 4 rows done and 12 bytes carried, the room is 6 * 30 - 12 = 168.
    // Checking it before any copy keeps a refusal free of effects and keeps PutRow inside the
    // page.
    const size_t room = static_cast<size_t>(height_ - rows_) * lineBytes_ - carried_;
    if (n > room)
        return false;
    if (carried_ > 0) {
        const size_t take = std::min(n, lineBytes_ - carried_);
        std::memcpy(carry_.data() + carried_, bytes, take);
        carried_ += take;
        bytes += take;
        n -= take;
        if (carried_ < lineBytes_)
            return true;
        PutRow(carry_.data());
        carried_ = 0;
    }
    for (; n >= lineBytes_; bytes += lineBytes_, n -= lineBytes_)
        PutRow(bytes);
    if (n > 0) {
        carry_.resize(lineBytes_);
        std::memcpy(carry_.data(), bytes, n);
        carried_ = n;
    }
    return true;
}

bool SourcePageDibBuilder::Finish(SourcePage* page, double xdpi, double ydpi) {
    // An empty builder has 0 of 0 rows and so passes Complete; lineBytes_ tells it apart.
    if (lineBytes_ == 0 || !Complete())
        return false;
    SourcePage out;
    out.width = width_;
    out.height = height_;
    out.bits = bits_;
    out.rowBytes = SourceRowBytes(width_, bits_);
    out.xdpi = xdpi;
    out.ydpi = ydpi;
    out.dib = DibHandle(dib_->Release());
    auto* header = static_cast<uint8_t*>(GlobalLock(out.dib.Get()));
    // The two resolution fields lie next to each other in the header, so one copy sets both.
    const int32_t ppm[2] = {PelsPerMeter(xdpi), PelsPerMeter(ydpi)};
    std::memcpy(header + offsetof(BitmapInfoHeader, biXPelsPerMeter), ppm, sizeof ppm);
    GlobalUnlock(out.dib.Get());
    *page = std::move(out);
    Reset();
    return true;
}

} // namespace kv::twain
