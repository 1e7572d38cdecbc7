// Comparing pages: PSNR in memory, and Pillow (with numpy) as the independent
// reader of the files our writers make.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

// Peak signal-to-noise ratio of two equally long 8-bit sample vectors in dB;
// 99 for equal vectors, 0 for vectors of unequal or no length.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// The system's Python (Debian's, where the setup installs Pillow and numpy),
// else the first python3 on PATH.
std::string python();
// True when python() can import every module ("PIL", "numpy").
bool have_python_modules(const std::vector<std::string>& modules);

// A page as Pillow reads it: its mode ("1", "L", "RGB", ...), size,
// resolution (0 when the file has none) and Image.tobytes().
struct PillowPage {
    bool ok = false;
    std::string error; // Pillow's complaint when !ok
    std::string mode;
    int width = 0;
    int height = 0;
    int x_dpi = 0;
    int y_dpi = 0;
    int pages = 0; // pages in the file
    std::vector<uint8_t> bytes;
};
PillowPage pillow_read(const std::string& path, int page = 0);

// Pillow's and numpy's comparison of the first pages of two files, both
// converted to RGB (or both to 1-bit when `bilevel`): PSNR in dB (99 when the
// pixels are equal), or -1 when a file cannot be read or the sizes differ.
double pillow_psnr(const std::string& a, const std::string& b, bool bilevel = false);

} // namespace kv::test
