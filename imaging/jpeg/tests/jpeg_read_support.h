// Helpers of the JPEG reading tests: decoding bytes through the reader node
// and the colour layer's YCbCr-to-RGB row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_option.h"

namespace jpegread {

struct Decoded {
    int width = 0, height = 0, samples = 0;
    const RstColorType* color_type = nullptr;
    std::vector<uint8_t> pixels;
    bool made = false; // a node was made
    int lines = 0;     // lines read before the first failure report
    int failure = 1;   // first failure code reported while reading (1: none)
    // Warnings (codes above 1) reported while reading, and the line each
    // came with (0 for the first line).
    std::vector<int> warnings;
    std::vector<int> warning_lines;
};

// Decodes a whole stream, or its first `max_lines` lines. Reports are made
// quiet for the call.
Decoded decode(const std::vector<uint8_t>& bytes, const RstReadJPEG23Option* option = nullptr,
               int max_lines = -1);
Decoded decode_with(const std::vector<uint8_t>& bytes, int scale, bool luminance_only);
// The same through the colour dispatcher's node to RGB over the reader, as
// the programs read colour pages.
Decoded decode_to_rgb(const std::vector<uint8_t>& bytes,
                      const RstReadJPEG23Option* option = nullptr, int max_lines = -1);

// Interleaved YCbCr to RGB through the colour layer's row conversion.
std::vector<uint8_t> ycbcr_to_rgb(const std::vector<uint8_t>& ycc);
// Channel 0 of interleaved 3-sample pixels.
std::vector<uint8_t> channel0(const std::vector<uint8_t>& pixels);
// The largest absolute difference; -1 for unequal sizes.
int max_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

} // namespace jpegread

namespace jpegread {

// A stream cut into its segments: marker and the bytes after it (for SOS
// everything up to the final EOI, entropy-coded data included).
struct Segment {
    uint8_t marker;
    std::vector<uint8_t> body;
};
std::vector<Segment> split(const std::vector<uint8_t>& jpeg);
// SOI, the segments, EOI.
std::vector<uint8_t> join(const std::vector<Segment>& segments);
// Index of the first segment with that marker, or -1.
int find(const std::vector<Segment>& segments, uint8_t marker);
// A segment body from a payload (the length field put in front).
std::vector<uint8_t> body(const std::vector<uint8_t>& payload);

// The scans of a stream, its segments walked by their lengths: where each
// SOS marker stands, and where its entropy-coded data ends (at the next
// marker that is no restart marker).
struct Scan {
    size_t marker;
    size_t end;
};
std::vector<Scan> scans(const std::vector<uint8_t>& jpeg);
// The stream with `bytes` put in at `at`.
std::vector<uint8_t> insert(const std::vector<uint8_t>& jpeg, size_t at,
                            const std::vector<uint8_t>& bytes);
// A whole segment: marker, length and payload.
std::vector<uint8_t> segment(uint8_t marker, const std::vector<uint8_t>& payload);

// Where the frame header's marker (SOF0 or SOF2) stands.
size_t frame_at(const std::vector<uint8_t>& jpeg);
// The stream with its three components' identifiers replaced, in the frame
// and in every scan.
std::vector<uint8_t> with_ids(std::vector<uint8_t> jpeg, const std::array<uint8_t, 3>& ids);
// An Adobe APP14 segment with that colour transform.
std::vector<uint8_t> adobe(uint8_t transform);

// A baseline stream of a synthetic page from our encoder (restart marker
// after every MCU row). kind: 0 4:4:4, 1 4:2:2, 2 4:2:0.
std::vector<uint8_t> encoded(int width, int height, int components, int kind = 2, int quality = 75);

// Runs the engine's decoder over the bytes: the start's result, and with
// lines the result of reading every line (first failure).
struct EngineRun {
    int start = 0;
    int lines = 1;
    int delivered = 0;
    int width = 0, height = 0;
    int output_kind = 0, image_kind = 0, output_bpp = 0;
};
EngineRun run_engine(const std::vector<uint8_t>& bytes, int scale = 1, bool luminance = false,
                     int32_t accepted = 0xFFFF, bool read_lines = true);
// Every line the engine's decoder delivers, asked for bands of `lines_wanted`
// lines (0: the whole image); empty when a line fails.
std::vector<uint8_t> engine_lines(const std::vector<uint8_t>& bytes, int32_t lines_wanted);

} // namespace jpegread
