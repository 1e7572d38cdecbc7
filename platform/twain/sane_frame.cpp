/*
 * Checks a scanner frame's stated size, reads it in chunks and passes on the pixel bytes without
 * line padding. SaneReadFrame does the reading and hands pieces to a callback; SaneReadFrameBytes
 * wraps it with a callback that gathers them into a vector. Three such colour frames can then be
 * interleaved into one RGB page. Reading relies on SaneFrameParamsValid having passed first, and
 * the request helpers decide whether a large frame may have its memory reserved up front.
 */
#include "platform/twain/sane_frame.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kv::twain {

namespace {

int Samples(SaneFrameFormat f) {
    return f == SaneFrameFormat::Rgb ? 3 : 1;
}

} // namespace

// Rounds up to whole bytes: 10 one-bit gray pixels give (10 + 7) / 8 = 2.
long long SaneFrameRowBytes(const SaneFrameParams& p) {
    return (p.pixelsPerLine * Samples(p.format) * p.depth + 7) / 8;
}

bool SaneFrameParamsValid(const SaneFrameParams& p) {
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        return false;
    if (p.pixelsPerLine <= 0 || p.bytesPerLine <= 0)
        return false;
    const auto cap = static_cast<long long>(kSaneFrameCap);
    if (p.pixelsPerLine > cap || p.bytesPerLine > cap)
        return false;
    // Widths up to the cap keep this product far from overflow. A line may
    // carry padding after its pixels (SANE allows it); it may not be short
    // of them.
    if (p.bytesPerLine < SaneFrameRowBytes(p))
        return false;
    // Divides rather than multiplies, so a huge line count cannot overflow. An unknown length
    // passes here and is bounded while reading.
    if (p.lines > 0 && p.lines > cap / p.bytesPerLine)
        return false;
    return true;
}

bool SaneReadFrame(const SaneFrameParams& p, const SaneReadFn& read,
                   const std::function<void()>& beforeLastByte, const SaneTakeFn& take) {
    if (!SaneFrameParamsValid(p))
        return false;
    const auto rowBytes = static_cast<size_t>(p.bytesPerLine);
    const auto pixelBytes = static_cast<size_t>(SaneFrameRowBytes(p));
    const size_t expected = p.lines > 0 ? static_cast<size_t>(p.lines) * rowBytes : 0;
    // Without a stated length the limit is the cap cut down to whole lines: 1000-byte lines give
    // 1073741000.
    const size_t limit = expected > 0 ? expected : kSaneFrameCap / rowBytes * rowBytes;
    bool held = expected > 0 && beforeLastByte != nullptr;
    std::vector<uint8_t> buf(kSaneReadChunk);
    size_t total = 0;
    int empty = 0;
    for (;;) {
        size_t want = buf.size();
        if (held) {
            // Asks for all but the last byte first. With 10 bytes expected the first read wants 9;
            // once they are in, the callback runs and a full chunk is wanted, so surplus data
            // shows up and is refused below.
            const size_t left = expected > total ? expected - total : 0;
            if (left <= 1) {
                beforeLastByte();
                held = false;
            } else {
                want = std::min(want, left - 1);
            }
        }
        size_t got = 0;
        SaneReadStatus st = read(buf.data(), want, &got);
        if (st == SaneReadStatus::End)
            break;
        if (st != SaneReadStatus::Data || got > want)
            return false;
        if (got == 0) {
            // Only an unbroken run counts, as the next data sets the counter back to 0.
            if (++empty >= kSaneMaxEmptyReads)
                return false;
            continue;
        }
        empty = 0;
        // Bytes past the stated length (or the cap) are never taken.
        if (got > limit - total)
            return false;
        if (pixelBytes == rowBytes) {
            if (!take(buf.data(), got))
                return false;
            total += got;
            continue;
        }
        // Only the pixels of each line go on; its padding is dropped.
        for (size_t at = 0; at < got;) {
            // The column comes from the running total, so a piece may start or stop anywhere in a
            // line. With 4-byte lines holding 3 pixel bytes, a 6-byte read passes on 3, drops 1
            // and passes on 2; the next read resumes at column 2.
            const size_t column = total % rowBytes;
            const size_t n = std::min(got - at, rowBytes - column);
            if (column < pixelBytes && !take(buf.data() + at, std::min(n, pixelBytes - column)))
                return false;
            at += n;
            total += n;
        }
    }
    // For an unknown length, ending on a line boundary with some data is the only sign of a
    // complete frame.
    if (total == 0 || total % rowBytes != 0)
        return false;
    if (expected > 0 && total != expected)
        return false;
    return true;
}

bool SaneReadFrameBytes(const SaneFrameParams& p, const SaneReadFn& read,
                        const std::function<void()>& beforeLastByte, std::vector<uint8_t>* bytes,
                        const SaneScanRequest& asked) {
    bytes->clear();
    if (SaneFrameMayPreallocate(p, asked)) {
        // A frame of known length is held in one block of its size.
        try {
            // Reserved without padding, since only pixel bytes are stored.
            bytes->reserve(static_cast<size_t>(p.lines) *
                           static_cast<size_t>(SaneFrameRowBytes(p)));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    bool ok = SaneReadFrame(p, read, beforeLastByte, [bytes](const uint8_t* b, size_t n) {
        bytes->insert(bytes->end(), b, b + n);
        return true;
    });
    if (!ok) {
        bytes->clear();
        // Clearing alone would keep the capacity of a large refused frame.
        bytes->shrink_to_fit();
    }
    return ok;
}

int SaneFrameChannel(SaneFrameFormat format) {
    switch (format) {
    case SaneFrameFormat::Red:
        return 0;
    case SaneFrameFormat::Green:
        return 1;
    case SaneFrameFormat::Blue:
        return 2;
    default:
        return -1;
    }
}

bool SaneAssembleThreePass(const std::vector<SaneColourFrame>& frames, long long* lines,
                           std::vector<uint8_t>* rgb) {
    rgb->clear();
    if (frames.size() != 3)
        return false;
    const SaneColourFrame* plane[3] = {nullptr, nullptr, nullptr};
    for (const SaneColourFrame& f : frames) {
        const int i = SaneFrameChannel(f.params.format);
        // Three frames with no channel repeated must fill all three slots, so the loops below need
        // no null test.
        if (i < 0 || plane[i] != nullptr || f.params.depth != 8)
            return false;
        plane[i] = &f;
    }
    const SaneFrameParams& first = frames[0].params;
    for (const SaneColourFrame& f : frames)
        if (f.params.pixelsPerLine != first.pixelsPerLine ||
            f.params.bytesPerLine != first.bytesPerLine ||
            f.bytes.size() != frames[0].bytes.size() || f.bytes.empty())
            return false;
    const size_t n = frames[0].bytes.size();
    if (n > kSaneFrameCap / 3)
        return false;
    rgb->resize(n * 3);
    // Byte 4 of each plane lands at 12, 13 and 14 as red, green and blue.
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            (*rgb)[i * 3 + static_cast<size_t>(c)] = plane[c]->bytes[i];
    *lines = static_cast<long long>(n / static_cast<size_t>(SaneFrameRowBytes(first)));
    return true;
}

namespace {

// Pixels along one side of the request, with the allowance for rounding.
long long RequestPixels(double mm, double dpi) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(mm > 0) || !(dpi > 0))
        return 0;
    const double pixels = std::ceil(mm / 25.4 * dpi);
    // Far past any frame the cap lets through: nothing is allowed by it.
    if (!(pixels < static_cast<double>(kSaneFrameCap)))
        return static_cast<long long>(kSaneFrameCap);
    const auto n = static_cast<long long>(pixels);
    // 210 mm at 300 dpi is 2481 pixels after rounding up; 155 and 32 more make 2668.
    return n + n / 16 + 32;
}

} // namespace

long long SaneRequestPixelsPerLine(const SaneScanRequest& asked) {
    return RequestPixels(asked.widthMm, asked.xdpi);
}

long long SaneRequestLines(const SaneScanRequest& asked) {
    return RequestPixels(asked.heightMm, asked.ydpi);
}

bool SaneFrameWithinRequest(const SaneFrameParams& p, const SaneScanRequest& asked) {
    // The frame cap still holds (the parameters are valid).
    return SaneFrameParamsValid(p) && p.lines > 0 &&
           p.pixelsPerLine <= SaneRequestPixelsPerLine(asked) && p.lines <= SaneRequestLines(asked);
}

bool SaneFrameMayPreallocate(const SaneFrameParams& p, const SaneScanRequest& asked) {
    if (!SaneFrameParamsValid(p) || p.lines <= 0)
        return false;
    // At 7500 bytes per line, up to 8947 lines pass without looking at the request.
    if (static_cast<unsigned long long>(p.lines) <=
        kSaneFramePreallocate / static_cast<unsigned long long>(p.bytesPerLine))
        return true;
    // Larger frames only as large as the page asked for.
    return SaneFrameWithinRequest(p, asked);
}

} // namespace kv::twain
