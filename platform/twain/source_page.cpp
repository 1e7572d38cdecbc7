#include "platform/twain/source_page.h"

#include <cmath>
#include <cstring>

#include "platform/twain/dib.h"

namespace kv::twain {

size_t SourceRowBytes(int width, int bits) {
    const auto w = static_cast<size_t>(width);
    return bits == 1 ? (w + 7) / 8 : bits == 8 ? w : w * 3;
}

bool SourcePageValid(const SourcePage& page) {
    if (page.width <= 0 || page.height <= 0)
        return false;
    if (page.bits != 1 && page.bits != 8 && page.bits != 24)
        return false;
    if (page.rowBytes < SourceRowBytes(page.width, page.bits))
        return false;
    return page.bytes.size() / page.rowBytes >= static_cast<size_t>(page.height);
}

TW_FIX32 DpiToFix32(double dpi) {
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

HGLOBAL SourcePageToDib(const SourcePage& page) {
    DibWriter dib;
    if (!SourcePageValid(page) ||
        !dib.Create(page.width, page.height, page.bits, page.xdpi, page.ydpi))
        return nullptr;
    const size_t used = SourceRowBytes(page.width, page.bits);
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.bytes.data() + static_cast<size_t>(y) * page.rowBytes;
        uint8_t* dst = dib.Row(y);
        if (page.bits == 1) {
            // Scanners mark black with 1; the DIB's palette has black at 0.
            for (size_t i = 0; i < used; ++i)
                dst[i] = static_cast<uint8_t>(~src[i]);
            if (int tail = page.width % 8)
                dst[used - 1] &= static_cast<uint8_t>(0xff << (8 - tail));
        } else if (page.bits == 8) {
            std::memcpy(dst, src, used);
        } else {
            for (int x = 0; x < page.width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        }
    }
    return dib.Release();
}

} // namespace kv::twain
