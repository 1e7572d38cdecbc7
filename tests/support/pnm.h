// Netpbm's binary forms, the common ground with the command-line peers:
// P4 (1 bit), P5 (8-bit gray) and P6 (8-bit RGB), rows packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

struct Pnm {
    char kind = 0; // '4', '5' or '6'
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;

    int components() const { return kind == '6' ? 3 : 1; }
    int row_bytes() const {
        return kind == '4' ? (width + 7) / 8 : kind == '5' ? width : width * 3;
    }
};

std::vector<uint8_t> pnm_bytes(const Pnm& image);
// Parses P4, P5 and P6 with maxval 255 (comments allowed in the header);
// false for anything else or a short raster.
bool parse_pnm(const std::vector<uint8_t>& bytes, Pnm& image);

// P6 for 3 components, P5 for 1; a write failure throws std::runtime_error.
void write_pnm(const std::string& path, int width, int height, int components,
               const std::vector<uint8_t>& pixels);
// The pixels of a P5 or P6 file, its size and components; empty (and zeros)
// when the file is not one.
std::vector<uint8_t> read_pnm(const std::string& path, int* width, int* height, int* components);

} // namespace kv::test
