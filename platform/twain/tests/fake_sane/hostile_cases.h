// The hostile-backend cases, one table for every road a page takes from the
// SANE source: the source's DS_Entry and the push-scan program. Each case is
// the scripted backend's frames (fake_sane.cpp) and what must come of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/twain/twain.h"

namespace fake_sane {

// Every good page of the table is 100 x 50 pixels.
inline constexpr int kWidth = 100;
// The frame scripts spell 100 and 50 out in their text, so a change to either constant has to be
// made in the strings as well. A whole page is 13 x 50 = 650 bytes at 1 bit, 5000 in 8-bit gray
// and 15000 in 24-bit colour, before padding.
inline constexpr int kHeight = 50;

// The line sizes sit on both sides of a limit. 100 pixels need 13 bytes at 1 bit (100 / 8, rounded
// up), 100 in gray and 300 in colour; one byte less must fail, while one byte more is padding and
// the page still arrives.
struct HostileCase {
    const char* what;
    TW_UINT16 pixelType;
    // Decides how several frames in one row are meant. With a feeder each frame is a page of its
    // own; without one, the red, green and blue frames are passes of a single page.
    bool feeder;
    std::vector<std::string> frames; // script lines after the device's
    // Independent of the failure flag: the jam row expects two whole pages, seeds 1 and 2, and
    // still a failure.
    size_t pages; // pages that arrive whole before the failure (seeds 1, 2, ...; 0 on the glass)
    bool fails;
};

// clang-format off
inline const HostileCase kHostileCases[] = {
    {"sound 8-bit page", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50"}, 1, false},
    {"sound 1-bit page", TWPT_BW, false,
     {"frame format=gray depth=1 width=100 bpl=13 lines=50"}, 1, false},
    {"sound 24-bit page", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=100 bpl=300 lines=50"}, 1, false},
    {"1-bit, a byte per line short", TWPT_BW, false,
     {"frame format=gray depth=1 width=100 bpl=12 lines=50"}, 0, true},
    {"1-bit, a byte of padding per line", TWPT_BW, false,
     {"frame format=gray depth=1 width=100 bpl=14 lines=50"}, 1, false},
    {"8-bit, a byte per line short", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=99 lines=50"}, 0, true},
    {"8-bit, a byte of padding per line", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=101 lines=50"}, 1, false},
    {"24-bit, a byte per line short", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=100 bpl=299 lines=50"}, 0, true},
    {"24-bit, a byte of padding per line", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=100 bpl=301 lines=50"}, 1, false},
    {"24-bit, the bytes of a gray line", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=100 bpl=100 lines=50"}, 0, true},
    {"width 2^30 with one byte of data", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=1073741824 bpl=1073741824 lines=1 data=1"}, 0, true},
    {"width 2^30, length unknown, one byte", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=1073741824 bpl=1073741824 lines=-1 data=1"}, 0, true},
    {"24-bit width 2^30, bytes for a third of it", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=1073741824 bpl=1073741824 lines=1 data=3"}, 0, true},
    {"24-bit frame past the cap", TWPT_RGB, false,
     {"frame format=rgb depth=8 width=268435456 bpl=805306368 lines=2 data=3"}, 0, true},
    {"a frame format SANE does not define", TWPT_GRAY, false,
     {"frame format=11 depth=8 width=100 bpl=100 lines=50"}, 0, true},
    {"frame ends early", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500"}, 0, true},
    {"frame of unknown length ends inside a line", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=-1 data=2550"}, 0, true},
    {"frame passes its stated length", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=5100"}, 0, true},
    {"reads return 0 bytes for ever", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=100 end=empty"}, 0, true},
    {"I/O error mid-page", TWPT_GRAY, false,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 data=2500 end=io_error"}, 0, true},
    {"three-pass page missing blue", TWPT_RGB, false,
     {"frame format=red depth=8 width=100 bpl=100 lines=50 last=0",
      "frame format=green depth=8 width=100 bpl=100 lines=50 last=1"}, 0, true},
    {"three-pass frames of different sizes", TWPT_RGB, false,
     {"frame format=red depth=8 width=100 bpl=100 lines=50 last=0",
      "frame format=green depth=8 width=100 bpl=100 lines=40 last=0",
      "frame format=blue depth=8 width=100 bpl=100 lines=50 last=1"}, 0, true},
    {"feeder: I/O error on the second page", TWPT_GRAY, true,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 seed=1",
      "frame format=gray depth=8 width=100 bpl=100 lines=50 data=3000 end=io_error"}, 1, true},
    {"feeder: jam before the third page", TWPT_GRAY, true,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 seed=1",
      "frame format=gray depth=8 width=100 bpl=100 lines=50 seed=2",
      "start jammed"}, 2, true},
    {"feeder: stall on the second page", TWPT_GRAY, true,
     {"frame format=gray depth=8 width=100 bpl=100 lines=50 seed=1",
      "frame format=gray depth=8 width=100 bpl=100 lines=50 data=0 end=empty"}, 1, true},
};
// clang-format on

// The scripted backend's byte x of line y.
inline uint8_t Expected(int x, int y, int seed) {
    // The sum is made in int and then cut to its low eight bits: x=99, y=49, seed=2 gives 693 +
    // 147 + 62 = 902, and 902 & 255 = 134. A slip of one byte changes the value by 7, a lost line
    // by 3 and a mixed-up page by 31, so each shows in a comparison.
    return static_cast<uint8_t>((x * 7 + y * 3 + seed * 31) & 255);
}

} // namespace fake_sane
