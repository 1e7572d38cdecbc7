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
};

// A whole document written the way the engine drives the document: header,
// each page's objects with their data moved through the ring, the measuring
// and descriptor passes. Empty with a test failure on any failure.
std::vector<uint8_t> build_document(const std::vector<PageSpec>& pages, bool reverse = false,
                                    const std::string& producer = "M5570 QD");

} // namespace vmz_test
