// libtiff as the independent reader of TIFF files: the fields of a page as
// libtiff gives them and its decoded samples, strip by strip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

struct LibtiffPage {
    bool ok = false;
    std::string error;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 0;
    uint16_t bits = 0;
    uint16_t photometric = 0;
    uint16_t compression = 0;
    uint32_t rows_per_strip = 0;
    // The colormap's 16-bit values (red, green, blue), when the page has one.
    std::vector<uint16_t> colormap;
    // Every strip decoded by TIFFReadEncodedStrip, in host byte order,
    // ImageLength rows of packed lines.
    std::vector<uint8_t> samples_bytes;
    // JPEGTables and each strip as stored (for coded pages).
    std::vector<uint8_t> jpeg_tables;
    std::vector<std::vector<uint8_t>> raw_strips;
};

// Page `page` (0-based) of the file; `decode` false leaves samples_bytes
// empty (for pages libtiff would decode otherwise than wanted).
LibtiffPage libtiff_page(const std::string& path, int page, bool decode = true);
// The number of pages libtiff finds.
int libtiff_pages(const std::string& path);

} // namespace kv::test
