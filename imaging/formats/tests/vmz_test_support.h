// What the Vmz tests share: reading a thumbnail's bitmap back from its store
// and draining a thumbnail's output through a ring.
#pragma once

#include <cstdint>
#include <vector>

class VmzThumb;

namespace vmz_test {

// The bitmap file as the thumbnail's store holds it (after measure).
std::vector<uint8_t> thumb_bitmap(VmzThumb& thumb);
// Everything `output` writes, handed out of a 2048-byte ring after every
// call; a test failure when output fails or never ends.
std::vector<uint8_t> drain_thumb(VmzThumb& thumb);

} // namespace vmz_test

#include <string>

#include "imaging/formats/vmz_page.h"

class FmtLibVmz;

namespace vmz_test {

// One page for build_document: its values, image facts and data, and
// optionally thumbnail rows (8-bit gray or 24-bit RGB, top row first).
struct PageSpec {
    VmzPageValues values;
    VmzInfo image;
    std::vector<uint8_t> data;
    int thumb_width = 0; // 0: no thumbnail
    int thumb_height = 0;
    int thumb_samples = 1;
    std::vector<uint8_t> thumb_rows;
    // An IMS stream (image compression VMZ_IMS): the page's data and
    // thumbnail come from it, `data` and the thumbnail fields are unused.
    std::vector<uint8_t> ims;
};

// A whole document written the way the engine drives the document: header,
// each page's objects with their data moved through the ring, the measuring
// and descriptor passes. Empty with a test failure on any failure.
std::vector<uint8_t> build_document(const std::vector<PageSpec>& pages, bool reverse = false,
                                    const std::string& producer = "M5570 QD");

// The block of an IMS page of 2480 × 3508 at 300 dpi on A4, declaring
// `size` bytes of gray (or colour) data.
VmzDataBlock ims_block(size_t size, bool colour);
// Hands out every chunk the engine has: its last answer.
int32_t pump(FmtLibVmz& engine, std::vector<uint8_t>& out);
// One IMS page through DataInit, PutData in the engine's chunk size and
// BufferEnd: the first failure, or BufferEnd's answer. `declared` 0
// declares the stream's own size.
int32_t put_page(FmtLibVmz& engine, const std::vector<uint8_t>& stream, bool colour,
                 size_t declared = 0);

} // namespace vmz_test
