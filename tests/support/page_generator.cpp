#include "tests/support/page_generator.h"

#include <cmath>
#include <cstddef>

namespace kv::test {

std::vector<uint8_t> make_page(int width, int height, int components, uint32_t seed) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    uint32_t s = seed * 2654435761u + 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345;
            int noise = static_cast<int>((s >> 16) & 7) - 3;
            bool stroke = ((x / 3) % 17 == 0 && (y / 40) % 3 == 0) || ((y / 2) % 31 == 0);
            for (int c = 0; c < components; ++c) {
                double v =
                    128 + 90 * std::sin((x + 40 * c) * 0.013) * std::cos((y - 25 * c) * 0.009);
                if (x > width / 2 && y > height / 2) {
                    v = 230 - 60 * c;
                }
                int iv = stroke ? 20 + 30 * c : static_cast<int>(v) + noise;
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(iv < 0     ? 0
                                         : iv > 255 ? 255
                                                    : iv);
            }
        }
    }
    return px;
}

std::vector<uint8_t> make_letter_page(int width, int height, int components, int seed) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * components);
    uint32_t s = 12345u + static_cast<uint32_t>(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            s = s * 1103515245u + 12345;
            int noise = static_cast<int>((s >> 16) & 7) - 3;
            bool text = (y % 48) < 30 && ((x * 7 + y * 3 + seed) % 23 < 6) && (x / 400) % 2 == 0;
            for (int c = 0; c < components; ++c) {
                double v = 200 + 50 * std::sin((x + 40 * c) * 0.004) * std::cos(y * 0.003);
                int iv = text ? 30 + 20 * c : static_cast<int>(v) + noise;
                px[(static_cast<size_t>(y) * width + x) * components + c] =
                    static_cast<uint8_t>(iv < 0     ? 0
                                         : iv > 255 ? 255
                                                    : iv);
            }
        }
    }
    return px;
}

} // namespace kv::test
