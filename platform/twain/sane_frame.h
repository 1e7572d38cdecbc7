// What a SANE backend sends for one page, checked before it is trusted: the
// frame parameters must agree with each other, a frame is buffered only as
// its bytes arrive and never past a cap, and a page sent as separate red,
// green and blue frames is put together into one RGB page. No libsane here,
// so the checks run against scripted frames in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv::twain {

enum class SaneFrameFormat { Gray, Rgb, Red, Green, Blue };

struct SaneFrameParams {
    SaneFrameFormat format = SaneFrameFormat::Gray;
    bool lastFrame = true;
    long long bytesPerLine = 0;
    long long pixelsPerLine = 0;
    long long lines = 0; // -1 (or 0) when the backend does not know the length
    int depth = 0;
};

// The most one frame may hold; a backend asking for more is refused.
inline constexpr size_t kSaneFrameCap = size_t{1} << 30;

// The page the source asked the backend for, as the backend holds it when
// the scan starts: the scan area in millimetres and the resolution in dots
// per inch. 0 where the backend has no such option (nothing is known then).
struct SaneScanRequest {
    double widthMm = 0;
    double heightMm = 0;
    double xdpi = 0;
    double ydpi = 0;
};

// The most pixels per line and lines a frame of the request may have: the
// area at the resolution, with a sixteenth and 32 more for the backend's own
// rounding and alignment. 0 for a request that says nothing.
long long SaneRequestPixelsPerLine(const SaneScanRequest& asked);
long long SaneRequestLines(const SaneScanRequest& asked);

// Frames of known length up to this size are given their whole block before
// their data comes, whatever was asked for; a larger one only when its lines
// and their pixels are no more than the page the source asked for has. Any
// other grows as it arrives, so that a backend that announces a huge frame
// and sends a byte costs no more than that byte.
inline constexpr size_t kSaneFramePreallocate = size_t{64} << 20;
// True when the frame's announced size may be allocated before its data.
bool SaneFrameMayPreallocate(const SaneFrameParams& p, const SaneScanRequest& asked = {});
// True when the frame is valid, of known length, and has no more lines and
// pixels per line than the page asked for.
bool SaneFrameWithinRequest(const SaneFrameParams& p, const SaneScanRequest& asked);
// The most bytes one read asks for.
inline constexpr size_t kSaneReadChunk = size_t{1} << 20;
// Reads in a row that may return no data before the frame is given up.
inline constexpr int kSaneMaxEmptyReads = 100000;

// The bytes the pixels of one line use; bytes per line may be more.
long long SaneFrameRowBytes(const SaneFrameParams& p);
// The colour a three-pass frame carries: 0 red, 1 green, 2 blue; -1 for a
// gray or RGB frame.
int SaneFrameChannel(SaneFrameFormat format);

// True when depth, width and bytes per line agree (a line holds at least the
// bytes its pixels use; what follows them is padding), the depth is 1, 8 or
// 16, and a line and, where the length is known, the whole frame fit the cap.
bool SaneFrameParamsValid(const SaneFrameParams& p);

enum class SaneReadStatus { Data, End, Failed };

// Reads up to `want` bytes into `buf`, setting `*got`.
using SaneReadFn = std::function<SaneReadStatus(uint8_t* buf, size_t want, size_t* got)>;

// Reads one frame until the backend ends it, keeping the pixels of each line
// (SaneFrameRowBytes apiece) without their padding. False (with `*bytes` cleared)
// on a read failure, a frame that ends before its stated length or inside a
// line, one that passes its stated length or the cap, or too many empty
// reads in a row. `beforeLastByte`, when set and the length is known, runs
// just before the frame's last byte is asked for.
// The block is allocated before the data where SaneFrameMayPreallocate
// allows it for `asked`.
bool SaneReadFrameBytes(const SaneFrameParams& p, const SaneReadFn& read,
                        const std::function<void()>& beforeLastByte, std::vector<uint8_t>* bytes,
                        const SaneScanRequest& asked = {});

// Takes the bytes of a frame as they arrive; false gives the frame up.
using SaneTakeFn = std::function<bool(const uint8_t* bytes, size_t n)>;

// The same reading and checks, with every piece of the frame handed to
// `take` as it arrives rather than gathered: the pixels of each line, in
// order, without the line's padding. The checks that need the whole
// frame (it ends on a line, at its stated length) come after the last piece:
// a caller keeps nothing of a frame for which this returns false.
bool SaneReadFrame(const SaneFrameParams& p, const SaneReadFn& read,
                   const std::function<void()>& beforeLastByte, const SaneTakeFn& take);

// One colour frame of a three-pass page.
struct SaneColourFrame {
    SaneFrameParams params;
    std::vector<uint8_t> bytes;
};

// Interleaves one red, one green and one blue 8-bit frame (in any order, of
// one size) into RGB rows. False when a colour is missing or repeated or the
// frames differ in size.
bool SaneAssembleThreePass(const std::vector<SaneColourFrame>& frames, long long* lines,
                           std::vector<uint8_t>* rgb);

} // namespace kv::twain
