// Hand-made TIFF files, byte by byte, in either byte order: the file header,
// IFDs of any entries (values that do not fit an entry go right after the
// IFD), data blocks, and one-page files of given strips. What a test wants to
// break (a count, an offset, a next-IFD field) it patches afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

class TiffBuilder {
public:
    struct Entry {
        uint16_t tag = 0;
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<uint8_t> data; // the values in file order (count x type size bytes)
        bool raw_value = false;    // data is the 4-byte value field as it stands
    };

    // The 8-byte header: II or MM, the version, first IFD offset 0 (see
    // set_first_ifd).
    explicit TiffBuilder(bool big_endian = false, uint16_t version = 42);

    bool big_endian() const { return big_endian_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    uint32_t size() const { return uint32_t(bytes_.size()); }

    // Entries.
    Entry shorts(uint16_t tag, const std::vector<uint16_t>& values) const;
    Entry longs(uint16_t tag, const std::vector<uint32_t>& values) const;
    Entry rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) const;
    Entry ascii(uint16_t tag, const std::string& text) const; // as given: add the NUL yourself
    // Values of any type as file-order bytes.
    Entry typed(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> data) const;
    // An entry whose 4-byte value field is given as it stands (an offset, or
    // anything), whatever its count says.
    Entry field(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) const;

    // Appends bytes (at an even offset); returns where they start.
    uint32_t append(const std::vector<uint8_t>& data);
    // Appends an IFD of the entries (sorted by tag unless `keep_order`) and
    // their out-of-line values; returns its offset.
    uint32_t add_ifd(std::vector<Entry> entries, uint32_t next = 0, bool keep_order = false);
    // Where the next-IFD field of the IFD at `ifd` lies.
    uint32_t next_field(uint32_t ifd) const;
    void set_next(uint32_t ifd, uint32_t next);
    void set_first_ifd(uint32_t offset);

    void put16(uint32_t at, uint16_t v);
    void put32(uint32_t at, uint32_t v);
    uint16_t get16(uint32_t at) const;
    uint32_t get32(uint32_t at) const;
    void truncate(uint32_t size) { bytes_.resize(size); }

    // One page: strips appended, then its IFD with ImageWidth, ImageLength,
    // BitsPerSample (one per sample), Compression, PhotometricInterpretation,
    // StripOffsets, SamplesPerPixel, RowsPerStrip, StripByteCounts,
    // X/YResolution 300/1 and the extra entries. Returns the IFD's offset;
    // the first page also becomes the first IFD.
    uint32_t add_page(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                      uint16_t photometric, uint16_t compression,
                      const std::vector<std::vector<uint8_t>>& strips, uint32_t rows_per_strip,
                      std::vector<Entry> extra = {});

    void write(const std::string& path) const;

private:
    void store16(uint8_t* p, uint16_t v) const;
    void store32(uint8_t* p, uint32_t v) const;

    bool big_endian_;
    bool have_first_ = false;
    std::vector<uint8_t> bytes_;
};

} // namespace kv::test
