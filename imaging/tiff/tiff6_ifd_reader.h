// The TIFF 6.0 interpreter: stores every TIFF 6.0 tag of a page IFD into the
// field record, then tests the record as a whole and repairs what the file
// contradicts (check_and_modify), as strictly as the reading level asks. At
// level 3 and above the JPEG stream inside an old-style JPEG page is read
// and the record brought into line with it.
#pragma once

#include <span>

#include "imaging/tiff/tiff_ifd_reader.h"

class RstTIFF6IFDReader : public RstTIFFIFDReader {
public:
    RstTIFF6IFDReader(RstTIFF6Header* record, RstReadTIFFImageFileDirectory* ifd)
        : RstTIFFIFDReader(ifd), record_(record) {}

    bool validate(int8_t level, DataInput& stream) override {
        return validate_consistency(level, stream);
    }
    bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) override;
    bool create_nested_info(int8_t level, DataInput& stream) override;

    // The IFD's read state into the record's status, the two defaults
    // (rows per strip, bits per sample), then at level 1 and above the
    // consistency check.
    bool validate_consistency(int8_t level, DataInput& stream);
    // The thirteen checks and repairs; true when the status stays positive.
    bool check_and_modify(int8_t level, DataInput& stream);

    // JPEGTables: the tables of the abbreviated stream of `length` bytes at
    // `offset` become the record's table set. Nothing happens for a stream
    // that is not JPEG.
    static void read_jpeg_tables(RstTIFF6Header& record, DataInput& stream, uint32_t offset,
                                 uint32_t length);
    // Reads the header of the JPEG stream at `offset` to the end of the
    // storage into `info`; false when there is none or it failed.
    static bool read_nested_jpeg(DataInput& stream, uint32_t offset, NestedInfo& info);

    // The TIFF 6.0 tags.
    static std::span<const RstTIFFTagRow<RstTIFF6Header>> tag_rows();

    RstTIFF6Header* record() const { return record_; }

protected:
    RstTIFF6Header* record_;
};
