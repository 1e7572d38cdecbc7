// A SANE backend's frames taken from the fuzzer's bytes: for up to three
// frames, a header (format, depth, width, bytes per line, lines, last frame)
// and then reads, each a 16-bit size (0xffff fails the read, 0xfffe ends the
// frame) whose data comes from the bytes that follow. Whole pages go on to
// the DIB the source hands out, three-pass pages also colour by colour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/twain/global_memory.h"
#include "platform/twain/sane_frame.h"
#include "platform/twain/source_page.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    uint32_t Take(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | (pos < size ? data[pos++] : 0);
        return v;
    }
};

// The page a builder laid out is the DIB `want`; anything else is a fault.
void ExpectBuiltDib(kv::twain::SourcePageDibBuilder& builder, const kv::twain::SourcePage& page,
                    HGLOBAL want) {
    using namespace kv::twain;
    SourcePage built;
    if (!builder.Finish(&built, page.xdpi, page.ydpi) || !SourcePageValid(built))
        std::abort();
    HGLOBAL got = SourcePageTakeDib(built);
    if (GlobalSize(got) != GlobalSize(want) ||
        std::memcmp(GlobalLock(got), GlobalLock(want), GlobalSize(want)) != 0)
        std::abort();
    GlobalFree(got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kv::twain;
    Input in{data, size};
    std::vector<SaneColourFrame> colours;
    for (int frame = 0; frame < 3 && in.pos < size; ++frame) {
        SaneFrameParams p;
        p.format = static_cast<SaneFrameFormat>(in.Take(1) % 5);
        const int depths[] = {1, 8, 16, 4};
        p.depth = depths[in.Take(1) % 4];
        p.pixelsPerLine = static_cast<int32_t>(in.Take(4));
        p.bytesPerLine = static_cast<int32_t>(in.Take(4));
        p.lines = static_cast<int32_t>(in.Take(4));
        p.lastFrame = (in.Take(1) & 1) != 0;
        int reads = 0;
        auto read = [&](uint8_t* buf, size_t want, size_t* got) {
            // Input that has run out reads nothing, for ever.
            if (in.pos >= size || ++reads > 4096)
                return in.pos >= size && reads % 2 ? SaneReadStatus::End : SaneReadStatus::Data;
            uint32_t n = in.Take(2);
            if (n == 0xffff)
                return SaneReadStatus::Failed;
            if (n == 0xfffe)
                return SaneReadStatus::End;
            n = static_cast<uint32_t>(std::min<size_t>({n, want, size - in.pos}));
            std::memcpy(buf, data + in.pos, n);
            in.pos += n;
            *got = n;
            return SaneReadStatus::Data;
        };
        std::vector<uint8_t> bytes;
        if (!SaneReadFrameBytes(p, read, nullptr, &bytes))
            return 0;
        SourcePage page;
        if (p.format == SaneFrameFormat::Gray || p.format == SaneFrameFormat::Rgb) {
            // The source takes 1- and 8-bit gray and 8-bit RGB frames only.
            if (p.depth == 16 || (p.format == SaneFrameFormat::Rgb && p.depth != 8))
                return 0;
            page.bits = p.format == SaneFrameFormat::Rgb ? 24 : p.depth;
            page.width = static_cast<int>(p.pixelsPerLine);
            page.rowBytes = static_cast<size_t>(p.bytesPerLine);
            page.height = static_cast<int>(bytes.size() / page.rowBytes);
            page.bytes = std::move(bytes);
        } else {
            colours.push_back({p, std::move(bytes)});
            if (colours.size() < 3)
                continue;
            long long lines = 0;
            if (!SaneAssembleThreePass(colours, &lines, &page.bytes))
                return 0;
            page.bits = 24;
            page.width = static_cast<int>(p.pixelsPerLine);
            page.rowBytes = static_cast<size_t>(p.pixelsPerLine) * 3;
            page.height = static_cast<int>(lines);
            // The same frames laid out colour by colour while they arrive,
            // as the source reads a three-pass page of the size it asked
            // for, are the same page.
            SourcePageDibBuilder planes;
            HGLOBAL byRows = SourcePageToDib(page);
            if (byRows && planes.Begin(page.width, page.height, 24)) {
                const size_t planeBytes = static_cast<size_t>(page.width) * page.height;
                for (const SaneColourFrame& c : colours) {
                    if (!planes.BeginPlane(SaneFrameChannel(c.params.format)))
                        std::abort();
                    const size_t piece = 1 + planeBytes % 89;
                    for (size_t at = 0; at < planeBytes; at += piece)
                        if (!planes.Put(c.bytes.data() + at, std::min(piece, planeBytes - at)))
                            std::abort();
                }
                ExpectBuiltDib(planes, page, byRows);
            }
            if (byRows)
                GlobalFree(byRows);
        }
        HGLOBAL dib = SourcePageToDib(page);
        // The page laid out while its bytes arrive, in pieces of any size,
        // is the same DIB.
        if (dib && page.rowBytes == SourceRowBytes(page.width, page.bits)) {
            SourcePageDibBuilder builder;
            if (builder.Begin(page.width, page.height, page.bits)) {
                const size_t piece = 1 + page.bytes.size() % 97;
                for (size_t at = 0; at < page.bytes.size(); at += piece)
                    if (!builder.Put(page.bytes.data() + at,
                                     std::min(piece, page.bytes.size() - at)))
                        std::abort();
                ExpectBuiltDib(builder, page, dib);
            }
        }
        if (dib)
            GlobalFree(dib);
        return 0;
    }
    return 0;
}
