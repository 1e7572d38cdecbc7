// The DIB a data source hands over is outside input: whatever its header
// claims, the page loader either refuses it or describes rows that lie inside
// the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/savers/dib_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (4u << 20))
        return 0;
    std::vector<uint8_t> block(data, data + size);
    DibPage page;
    std::string error;
    if (!PrepareDibPage(block.data(), block.size(), page, error))
        return 0;
    if (page.width <= 0 || page.height <= 0 || !page.rows)
        std::abort();
    // Touch every row the page describes: ASan checks they are inside.
    volatile uint8_t sum = 0;
    size_t row_bytes = (size_t(page.width) * size_t(page.bits) * size_t(page.samples) + 7) / 8;
    for (int32_t y = 0; y < page.height; ++y) {
        const uint8_t* row = page.rows + size_t(y) * page.stride;
        sum = uint8_t(sum + row[0] + row[row_bytes - 1]);
    }
    return 0;
}
