// The image header that nodes hand to each other by value, and the palette
// it may share.
#pragma once

#include <cstdint>

#include "imaging/core/color_type.h"
#include "imaging/core/counted_ptr.h"

// A palette: entries of `components` values of `bits` bits each, packed most
// significant bit first, entry after entry.
class RstColormap {
public:
    RstColormap(int bits, int components, int entries);
    RstColormap(int bits, int components, int entries, const uint8_t* values);
    virtual ~RstColormap();
    RstColormap(const RstColormap&) = delete;
    RstColormap& operator=(const RstColormap&) = delete;

    int bits() const { return bits_; }
    int components() const { return components_; }
    int entries() const { return entries_; }
    // Null when the allocation failed and the observer returned.
    uint8_t* values() { return values_; }
    const uint8_t* values() const { return values_; }
    // Size of the packed value array in bytes.
    int byte_size() const;

    // Equal when bits, components and entries match and the packed values
    // agree; bits past the last value in the final byte do not count.
    bool operator==(const RstColormap& other) const;
    bool operator!=(const RstColormap& other) const { return !(*this == other); }

private:
    int bits_;
    int components_;
    int entries_;
    uint8_t* values_ = nullptr;
};

// Encoding forms of RstHeader: 0 raw lines, RstEncodeType values for coded
// lines, 15 and 16 for run-length lines (see RstEncodeType in bases.h).
constexpr int RST_FORM_RAW = 0;

// Sample formats.
constexpr int RST_SAMPLE_UINT = 0;
constexpr int RST_SAMPLE_FIXED = 2;
constexpr int RST_SAMPLE_FLOAT = 3;

class RstRoot;
class RstWrite;

class RstHeader {
public:
    int width = 0;
    int height = 0; // 0 while the length is not yet known
    int bits = 0;
    int samples = 0;
    int sample_format = RST_SAMPLE_UINT;
    int encoding_form = RST_FORM_RAW;
    RstCountedPtr<RstColormap> colormap;
    const RstColorType* color_type = nullptr;

    RstHeader() = default;
    RstHeader(int width, int height, int bits, int samples, const RstColorType* type,
              int encoding_form = RST_FORM_RAW, int sample_format = RST_SAMPLE_UINT)
        : width(width), height(height), bits(bits), samples(samples), sample_format(sample_format),
          encoding_form(encoding_form), color_type(type) {}
    // Filled by the node's header operation.
    explicit RstHeader(const RstRoot& node);
    explicit RstHeader(const RstWrite& node);
    RstHeader(const RstHeader&) = default;
    RstHeader& operator=(const RstHeader&) = default;
    virtual ~RstHeader() = default;

    bool has_colormap() const { return !colormap.is_null(); }
    // Bytes of one raw line: (width * bits * samples + 7) / 8, no padding.
    // Negative or overflowing sizes give -1.
    int64_t raw_line_bytes() const;
};

// (width * bits * samples + 7) / 8 in 64 bits; -1 for negative operands.
int64_t rst_raw_line_bytes(int64_t width, int64_t bits, int64_t samples);
