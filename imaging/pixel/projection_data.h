// The projection profiles of a bilevel image: for every column and every
// row, the number of set pixels in it.
#pragma once

#include <cstdint>
#include <vector>

class RstProjectionData {
public:
    // Empty, width and height 0 until set_dimension.
    RstProjectionData() = default;

    // Stores the size and brings the column projection to width entries and
    // the row projection to height entries (new entries 0, the others kept).
    // When a projection cannot take its size: -1
    // "RstProjectionData::set_dimension()" and false.
    bool set_dimension(int32_t width, int32_t height);
    // Sets the first width column entries and height row entries to 0.
    void clear();

    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> columns;
    std::vector<uint32_t> rows;
};
