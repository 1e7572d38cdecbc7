// The structure of a TIFF file as it is read: the 8-byte file header, one
// image file directory (IFD) with its 12-byte entries, and the values the
// entries hold or point to, all in the file's byte order. What an entry
// means is the interpreters' business (tiff_ifd_reader.h).
//
// Every offset counts from the beginning of the storage. Nothing here trusts
// a count or an offset: values that do not lie inside the storage are never
// read, and sizes are computed in 64 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/data_io.h"
#include "imaging/tiff/tiff_image_file_directory.h"

// The file header: byte-order mark, version (any value is taken), offset of
// the first IFD.
struct RstTIFFImageFileHeaderRecord {
    uint16_t byte_order = rst_tiff::kByteOrderII;
    uint16_t version = rst_tiff::kVersion;
    uint32_t first_ifd = 8;
};

// Reads the header at the storage's position; false when the 8 bytes are not
// there or the mark is neither II nor MM.
bool rst_read_tiff_image_file_header(InputStorage* storage, RstTIFFImageFileHeaderRecord& header);

class RstReadTIFFIFDEntry {
public:
    enum State : int32_t {
        STATE_READ = 0,
        STATE_INPUT_FAILED = 1, // the entry itself could not be read
        STATE_OUTSIDE = 4,      // its values do not lie inside the storage
    };

    uint16_t tag = 0;
    uint16_t type = rst_tiff::kTypeLong;
    uint32_t count = 0;
    // The values when they fit in 4 bytes (bytes in file order from the low
    // byte up; two SHORTs low half first; else one value), else their offset.
    uint32_t value = 0;
    int32_t state = STATE_READ;

    // Reads the 12 bytes at the stream's position; `report` sends input
    // failures (-11) to the status channel.
    bool read(DataInput& stream, bool report);

    uint64_t value_bytes() const { return uint64_t(count) * rst_tiff_type_size(type); }
    bool fits() const { return value_bytes() <= 4; }
    // What a scalar field takes: the value word for several or out-of-line
    // values, else the one value widened by its type (SBYTE and SSHORT with
    // their sign).
    uint32_t first_value() const;

    // The rationals at `value`: count pairs, numerator first. False when one
    // cannot be read or they do not lie inside the storage.
    bool read_values(DataInput& stream, std::vector<RstRational>& values) const;
    // The first rational at `value`.
    bool read_value(DataInput& stream, RstRational& value) const;
};

class RstReadTIFFImageFileDirectory : public RstTIFFImageFileDirectory<RstReadTIFFIFDEntry> {
public:
    enum State : int32_t {
        STATE_SOUND = 0,
        STATE_INPUT_FAILED = 1,
        STATE_NO_MEMORY = 2,
        STATE_BROKEN = 3,  // entry count 0 or above 1024
        STATE_OUTSIDE = 4, // some entry's values lie outside the storage
    };
    static constexpr uint32_t kMaxEntries = 1024;

    ~RstReadTIFFImageFileDirectory() override = default;

    // Reads the IFD at the stream's position: the entry count, the entries
    // and the next-IFD offset. Returns the entries read, 0 on failure;
    // `report` sends the failures to the status channel (no memory always
    // goes there).
    int read(DataInput& stream, bool report);
    // Bytes the IFD itself takes in the file.
    uint32_t size() const { return uint32_t(2 + 12 * entries.size() + 4); }

    uint32_t next_ifd = 0;
    int32_t state = STATE_SOUND;
};

// The values of an entry into a list or a text, widened or narrowed to the
// destination. RATIONAL, SRATIONAL, FLOAT, DOUBLE and unknown types give
// warning 14 and false. A text loses one trailing NUL.
bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint8_t>& values);
bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint16_t>& values);
bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint32_t>& values);
bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::string& text);

// True when [offset, offset + bytes) lies inside a storage of `size` bytes.
inline bool rst_tiff_inside(uint64_t offset, uint64_t bytes, int size) {
    return size >= 0 && offset <= uint64_t(size) && bytes <= uint64_t(size) - offset;
}

// Positions the stream at a file offset; false when it cannot stand there.
bool rst_tiff_seek(InputStorage& stream, uint32_t offset);
