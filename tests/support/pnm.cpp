/*
 * Converts between Netpbm files and pixel buffers. Writing builds a header and appends the pixels
 * unchanged; reading parses the header number by number and then takes exactly as many bytes as
 * the size calls for. The path functions wrap this for 8-bit images and leave bitmaps out.
 */
#include "tests/support/pnm.h"

#include <cctype>

#include "tests/support/files.h"

namespace kv::test {

std::vector<uint8_t> pnm_bytes(const Pnm& p) {
    // P4 has no maxval field, so its raster follows the height directly.
    std::string head = std::string("P") + p.kind + "\n" + std::to_string(p.width) + " " +
                       std::to_string(p.height) + "\n" + (p.kind == '4' ? "" : "255\n");
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

bool parse_pnm(const std::vector<uint8_t>& b, Pnm& p) {
    size_t i = 2;
    auto number = [&](int& v) {
        while (i < b.size() && (std::isspace(b[i]) || b[i] == '#')) {
            if (b[i] == '#') {
                while (i < b.size() && b[i] != '\n') {
                    ++i;
                }
            } else {
                ++i;
            }
        }
        if (i >= b.size() || !std::isdigit(b[i])) {
            return false;
        }
        v = 0;
        // The bound stops the digits before an int can overflow: the largest value that goes on is
        // 16777215, which becomes at most 167772159.
        while (i < b.size() && std::isdigit(b[i]) && v < (1 << 24)) {
            v = v * 10 + (b[i++] - '0');
        }
        return true;
    };
    if (b.size() < 3 || b[0] != 'P' || (b[1] != '4' && b[1] != '5' && b[1] != '6')) {
        return false;
    }
    p.kind = char(b[1]);
    int maxval = 255;
    // The order is that of the header. The fields are stored as they are read, so `p` may be
    // partly filled when the result is false.
    if (!number(p.width) || !number(p.height) || (p.kind != '4' && !number(maxval)) ||
        maxval != 255) {
        return false;
    }
    ++i; // the single white space before the raster
    // P4 rows are padded to whole bytes: 10 pixels take 2. Bytes beyond the raster are ignored.
    size_t need = size_t(p.row_bytes()) * size_t(p.height);
    if (b.size() < i + need) {
        return false;
    }
    p.pixels.assign(b.begin() + long(i), b.begin() + long(i + need));
    return true;
}

void write_pnm(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels) {
    Pnm p;
    // Any count other than 3 is labelled gray, so pass only 1 or 3 with matching pixels.
    p.kind = components == 3 ? '6' : '5';
    p.width = width;
    p.height = height;
    p.pixels = pixels;
    write_bytes(path, pnm_bytes(p));
}

std::vector<uint8_t> read_pnm(const std::string& path, int* width, int* height, int* components) {
    Pnm p;
    *width = *height = *components = 0;
    // A bitmap is refused because callers expect one byte per sample.
    if (!parse_pnm(read_bytes(path), p) || p.kind == '4') {
        return {};
    }
    *width = p.width;
    *height = p.height;
    *components = p.components();
    return p.pixels;
}

} // namespace kv::test
