// The base of the IFD interpreters: an IFD read into entries means nothing
// until each entry is tested for its field type and stored into the field
// its tag names. Each interpreter keeps one table of the tags it knows
// (RstTIFFTagRow); a tag that no table holds is read past, as TIFF 6.0 asks
// of readers, and changes nothing.
//
// The reading level is a signed byte passed down unchanged: -1 no
// validation, 0 defaults only, 1 strict, 2 lenient with repairs, 3 and above
// also reading the JPEG stream of old-style JPEG pages.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/tiff/read_tiff_image_file_directory.h"
#include "imaging/tiff/tiff_header.h"

// Reading levels.
inline constexpr int8_t kRstTIFFLevelNone = -1;
inline constexpr int8_t kRstTIFFLevelDefaults = 0;
inline constexpr int8_t kRstTIFFLevelStrict = 1;
inline constexpr int8_t kRstTIFFLevelLenient = 2;
inline constexpr int8_t kRstTIFFLevelNested = 3; // what the format probe passes

// A status of a check: -code up to level 1, code above.
inline int rst_tiff_level_code(int8_t level, int code) {
    return level <= kRstTIFFLevelStrict ? -code : code;
}

// One bit per field type, for the sets of types a tag is read as.
namespace rst_tiff_type_bits {
inline constexpr uint16_t kByte = 1;
inline constexpr uint16_t kASCII = 2;
inline constexpr uint16_t kShort = 4;
inline constexpr uint16_t kLong = 8;
inline constexpr uint16_t kRational = 16;
inline constexpr uint16_t kSByte = 32;
inline constexpr uint16_t kUndefined = 64;
inline constexpr uint16_t kSShort = 128;
inline constexpr uint16_t kSLong = 256;
inline constexpr uint16_t kSRational = 512;
inline constexpr uint16_t kFloat = 1024;
inline constexpr uint16_t kDouble = 2048;
inline constexpr uint16_t kIFD = 4096;
// What texts are read as, silently and with warning 13.
inline constexpr uint16_t kText = kASCII;
inline constexpr uint16_t kTextTolerated = kByte | kSByte | kUndefined;
} // namespace rst_tiff_type_bits

// The bit of a field type; a type number TIFF 6.0 does not define counts as
// LONG.
uint16_t rst_tiff_type_bit(uint16_t type);

// A tag an interpreter knows: the types it is read as (silently, with
// warning 13) and how its value lands in the record.
template <class Record> struct RstTIFFTagRow {
    uint16_t tag;
    uint16_t preferred;
    uint16_t tolerated;
    void (*store)(Record& record, const RstReadTIFFIFDEntry& entry, DataInput& stream);
};

class RstTIFFIFDReader : public RstTIFFTypes {
public:
    // The JPEG stream of an old-style JPEG page: its header and resolution in
    // dots per inch (0 when the stream gives none).
    class NestedInfo : public RstHeader {
    public:
        ~NestedInfo() override = default;
        uint32_t x_dpi = 0;
        uint32_t y_dpi = 0;
    };

    explicit RstTIFFIFDReader(RstReadTIFFImageFileDirectory* ifd) : ifd_(ifd) {}
    virtual ~RstTIFFIFDReader() = default;
    RstTIFFIFDReader(const RstTIFFIFDReader&) = delete;
    RstTIFFIFDReader& operator=(const RstTIFFIFDReader&) = delete;

    // Reads the IFD at the stream's position and stores every known tag;
    // true when entries were read and the validation passed.
    virtual bool read(DataInput& stream, int8_t level);
    virtual bool validate(int8_t level, DataInput& stream);
    // Stores the entry when its tag is one this interpreter knows; false for
    // any other tag.
    virtual bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) = 0;
    virtual bool create_nested_info(int8_t level, DataInput& stream);
    // Whether failures of the IFD read go to the status channel (never: the
    // validation turns the IFD's state into the record's status).
    virtual bool report_errors() const { return false; }

    // A type in `preferred` passes silently; one in `tolerated` gives warning
    // 13; any other -13. The text names the check.
    static bool check_tag_type(uint16_t preferred, uint16_t tolerated,
                               const RstReadTIFFIFDEntry& entry);

    // Finds the entry's row, checks the type and stores the value whatever
    // the check said; false when no row holds the tag.
    template <class Record>
    static bool take_from_table(std::span<const RstTIFFTagRow<Record>> rows, Record& record,
                                const RstReadTIFFIFDEntry& entry, DataInput& stream) {
        for (const RstTIFFTagRow<Record>& row : rows) {
            if (row.tag == entry.tag) {
                check_tag_type(row.preferred, row.tolerated, entry);
                row.store(record, entry, stream);
                return true;
            }
        }
        return false;
    }

    RstReadTIFFImageFileDirectory* ifd() const { return ifd_; }
    RstCountedPtr<NestedInfo> nested_info;

protected:
    RstReadTIFFImageFileDirectory* ifd_;
};

// Storing helpers for the tag tables: each takes a member of the record.
namespace rst_tiff_store {

template <auto Member, class Record>
void first(Record& record, const RstReadTIFFIFDEntry& entry, DataInput&) {
    using T = std::remove_reference_t<decltype(record.*Member)>;
    record.*Member = T(entry.first_value());
}

template <auto Member, class Record>
void values(Record& record, const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    rst_read_tiff_ifd_entry_values(stream, entry, record.*Member);
}

template <auto Member, class Record>
void rational(Record& record, const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    entry.read_value(stream, record.*Member);
}

template <auto Member, class Record>
void rationals(Record& record, const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    entry.read_values(stream, record.*Member);
}

} // namespace rst_tiff_store
