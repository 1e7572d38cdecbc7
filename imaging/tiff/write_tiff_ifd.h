// Byte-level TIFF output: the image file directory under construction with
// its entries, and the 8-byte file header. Nothing here knows what a tag
// means; the page header decides which entries exist.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/data_io.h"
#include "imaging/core/storage.h"
#include "imaging/tiff/tiff_image_file_directory.h"
#include "imaging/tiff/tiff_tags.h"

// One entry to write. The data is not owned: it points into the field record
// that built the entry. Without data the value word is the value.
struct RstWriteTIFFIFDEntry {
    uint32_t tag = 0;
    uint32_t type = 0;
    uint32_t count = 0;
    // The value of a small entry; after writing, the offset of values that do
    // not fit in the entry.
    uint32_t value = 0;
    const void* data = nullptr;

    // Bytes of one value of a TIFF field type (0 for an unknown type).
    static uint32_t type_size(uint32_t type);
    uint64_t value_bytes() const { return uint64_t(count) * type_size(type); }
    bool out_of_line() const { return value_bytes() > 4; }
    // Writes the out-of-line values at `value`, skipping forward to it first.
    bool write_values(DataOutput& out) const;
};

// File positions of the values that the page header patches while strips
// are written.
struct RstTIFFPatchPositions {
    uint32_t strip_offsets = 0;
    uint32_t strip_byte_counts = 0;
    uint32_t jpeg_interchange_format_length = 0;
    uint32_t next_ifd = 0;
};

class RstWriteTIFFImageFileDirectory : public RstTIFFImageFileDirectory<RstWriteTIFFIFDEntry> {
public:
    explicit RstWriteTIFFImageFileDirectory(size_t n = 0) : RstTIFFImageFileDirectory(n) {}

    // Keeps the entries in ascending tag order; an equal tag goes after the
    // entries already there.
    void add_entry(const RstWriteTIFFIFDEntry& entry);
    void clear() { entries.resize(0); }
    // 12n + 6 plus every out-of-line value area rounded up to even.
    uint32_t size() const;
    // Writes the directory at the current position (kept even by the
    // callers): count, entries, next-IFD offset, out-of-line values, and a
    // padding byte when that ends at an odd position. Returns the number of
    // entries, 0 on failure.
    int write(DataOutput& out);
    // The same, handing back where the values to patch lie.
    int write(DataOutput& out, RstTIFFPatchPositions& positions);

    uint32_t next_ifd_offset = 0;
    uint32_t next_ifd_position = 0;
    uint32_t strip_offsets_position = 0;
    uint32_t strip_byte_counts_position = 0;
    uint32_t tile_offsets_position = 0;
    uint32_t tile_byte_counts_position = 0;
    uint32_t jpeg_interchange_format_length_position = 0;
};

class RstWriteTIFFImageFileHeader {
public:
    RstWriteTIFFImageFileHeader(uint32_t byte_order, uint32_t first_ifd)
        : byte_order(byte_order), first_ifd(first_ifd) {}
    // Writes the 8 bytes; returns the bytes written, 0 after a failure.
    int write(OutputStorage& storage) const;

    uint32_t byte_order;
    uint32_t version = rst_tiff::kVersion;
    uint32_t first_ifd;
};
