/*
 * Reads a binary PNM back into tightly packed rows, working out each line's padding from the
 * file's length, since the header does not tell it. scan_raster runs scanimage first and then
 * parses the file it wrote.
 */
#include "tests/support/scanimage_raster.h"

#include <cctype>
#include <cstdlib>

#include "tests/support/files.h"

namespace kv::test {

bool read_scanimage_raster(const std::string& path, ScanimageRaster* out) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    size_t at = 0;
    std::string magic;
    std::vector<long> fields;
    // Ends as soon as the maximum value is read, with the position on the white space behind it,
    // so raster bytes are never taken for header text.
    while (fields.size() < 3 && at < bytes.size()) {
        if (bytes[at] == '#') {
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
        } else if (std::isspace(bytes[at])) {
            ++at;
        } else {
            std::string token;
            while (at < bytes.size() && !std::isspace(bytes[at]))
                token += char(bytes[at++]);
            if (magic.empty())
                magic = token;
            else
                fields.push_back(std::atol(token.c_str()));
        }
    }
    ++at; // the one white space after the maximum value
    // A file that stops inside its header leaves the position past the end; rejecting it here
    // keeps the subtraction below from wrapping.
    if ((magic != "P5" && magic != "P6") || fields.size() != 3 || fields[2] != 255 ||
        fields[0] <= 0 || fields[1] <= 0 || at > bytes.size())
        return false;
    ScanimageRaster r;
    r.width = int(fields[0]);
    r.height = int(fields[1]);
    r.samples = magic == "P6" ? 3 : 1;
    const size_t raster = bytes.size() - at;
    // Example: a P6 of width 100 and height 10 with 3060 raster bytes has lines of 306 bytes, 300
    // of them pixels, so the padding is 6 / 3 = 2 pixels. An empty raster fails because its line
    // is shorter than the pixels.
    const size_t line = raster / size_t(r.height);
    const size_t pixels = size_t(r.width) * size_t(r.samples);
    if (raster % size_t(r.height) != 0 || line < pixels || (line - pixels) % size_t(r.samples))
        return false;
    r.padding = int((line - pixels) / size_t(r.samples));
    r.pixels.reserve(pixels * size_t(r.height));
    for (int y = 0; y < r.height; ++y) {
        const auto row = bytes.begin() + long(at + size_t(y) * line);
        r.pixels.insert(r.pixels.end(), row, row + long(pixels));
    }
    *out = std::move(r);
    return true;
}

std::string scan_raster(const ScanimagePage& page, const std::string& pnm, ScanimageRaster* out) {
    const ToolResult s = run_scanimage(page, pnm);
    if (!s.ok())
        return "scanimage failed: " + s.err;
    if (!read_scanimage_raster(pnm, out))
        return "scanimage wrote no raster of whole 8-bit lines";
    return "";
}

} // namespace kv::test
