// What both sides of TIFF directory handling share: the directory as a list
// of entries (written or read), and the bytes each field type takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/tiff/tiff_tags.h"

template <class Entry> class RstTIFFImageFileDirectory {
public:
    explicit RstTIFFImageFileDirectory(size_t n = 0) : entries(n) {}
    virtual ~RstTIFFImageFileDirectory() = default;

    std::vector<Entry> entries;
};

// Bytes of one value of a TIFF field type; 0 for a type number TIFF 6.0
// does not define.
constexpr uint32_t rst_tiff_type_size(uint32_t type) {
    switch (type) {
    case rst_tiff::kTypeByte:
    case rst_tiff::kTypeASCII:
    case rst_tiff::kTypeSByte:
    case rst_tiff::kTypeUndefined:
        return 1;
    case rst_tiff::kTypeShort:
    case rst_tiff::kTypeSShort:
        return 2;
    case rst_tiff::kTypeLong:
    case rst_tiff::kTypeSLong:
    case rst_tiff::kTypeFloat:
    case rst_tiff::kTypeIFD:
        return 4;
    case rst_tiff::kTypeRational:
    case rst_tiff::kTypeSRational:
    case rst_tiff::kTypeDouble:
        return 8;
    default:
        return 0;
    }
}
