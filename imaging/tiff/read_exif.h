// Exif headers: an Exif file is a JPEG file whose APP1 segment carries a
// small TIFF structure, or a TIFF file. Both are read into one kind of
// header record (RstReadExifHeader): IFD0 with the Exif private IFD, the GPS
// and interoperability IFDs, and IFD1, the thumbnail, read at IFD0's
// next-IFD offset. A thumbnail given as a JPEG stream reads as an old-style
// JPEG page of that stream.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/byte_array_storage.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/tiff/exif_private_tags.h"
#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/tiff6_ifd_reader.h"

// The two Exif pointer tags of IFD0.
struct RstExifTags {
    uint32_t exif_ifd = 0;
    uint32_t gps_ifd = 0;
};

class RstExifTIFFHeader : public RstTIFF6Header, public RstExifTags {
public:
    RstExifTIFFHeader() : RstTIFF6Header(BYTE_ORDER_II) {}
};

// What the format probe asks of an Exif header.
class RstReadExifHeader : public RstPrivateHeader {
public:
    ~RstReadExifHeader() override = default;

    virtual const RstHeader* raster_header() = 0;
    // 1 read, above 1 read with a warning, 0 or below failed, -12 not Exif.
    virtual int exif_status() const = 0;
    virtual bool is_tiff() const = 0;
    virtual RstExifTIFFHeader* tiff_record() = 0;
    virtual RstReadJPEGHeader* jpeg_header() { return nullptr; }
    // A reader node of the image over `storage` (the one the header was read
    // from).
    virtual RstRoot* create_reader(InputStorage* storage) = 0;
    virtual uint32_t x_dpi() const = 0;
    virtual uint32_t y_dpi() const = 0;
};

// IFD0 of an Exif structure: the TIFF 6.0 tags and the two pointer tags.
// Its validation (not at level -1) makes an IFD that names a JPEG stream
// (JPEGInterchangeFormat) an old-style JPEG page of that stream.
class RstExifTIFFIFDReader : public RstTIFF6IFDReader {
public:
    RstExifTIFFIFDReader(RstExifTIFFHeader* record, RstReadTIFFImageFileDirectory* ifd)
        : RstTIFF6IFDReader(record, ifd) {}

    bool validate(int8_t level, DataInput& stream) override;
    bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) override;

private:
    RstExifTIFFHeader* exif_record() const { return static_cast<RstExifTIFFHeader*>(record_); }
};

// IFDs whose entries are kept, not interpreted.
class RstReadExifGPSInfo : public RstReadTIFFTagsBase {
public:
    RstTIFFIFDReader* reader() override { return nullptr; }
};

class RstReadExifInteroperability : public RstReadTIFFTagsBase {
public:
    RstTIFFIFDReader* reader() override { return nullptr; }
};

class RstReadExifPrivateTags : public RstReadTIFFTagsBase {
public:
    RstTIFFIFDReader* reader() override;

    RstExif22PrivateTags tags;
    RstReadExifInteroperability interoperability;

private:
    std::unique_ptr<RstExifPrivateTagsReader> reader_;
};

class RstReadExifTIFFHeader : public RstExifTIFFHeader,
                              public RstReadExifHeader,
                              public RstReadTIFFHeaderBase {
public:
    // Reads the structure from the storage's beginning at `level`.
    RstReadExifTIFFHeader(InputStorage* storage, int8_t level);
    ~RstReadExifTIFFHeader() override = default;

    const RstHeader* raster_header() override { return RstTIFF6Header::header(); }
    int exif_status() const override { return RstTIFF6Header::status; }
    bool is_tiff() const override { return true; }
    RstExifTIFFHeader* tiff_record() override { return this; }
    RstRoot* create_reader(InputStorage* storage) override;
    uint32_t x_dpi() const override { return RstTIFF6Header::x_dpi(); }
    uint32_t y_dpi() const override { return RstTIFF6Header::y_dpi(); }

    RstTIFFIFDReader* reader() override;
    RstReadTIFFHeaderBase* create_child() override;
    RstTIFF6Header* record() override { return this; }

    // IFD1, or null when the file has none.
    RstReadExifTIFFHeader* thumbnail() const { return dynamic_cast<RstReadExifTIFFHeader*>(next); }
    InputStorage* storage() const { return storage_; }

    RstReadExifPrivateTags private_tags;
    RstReadExifGPSInfo gps;

protected:
    // A header filled by the chain reading of the header before it.
    explicit RstReadExifTIFFHeader(InputStorage* storage);

private:
    InputStorage* storage_;
    std::unique_ptr<RstExifTIFFIFDReader> reader_;
};

class RstReadExifThumbHeader : public RstReadExifTIFFHeader {
public:
    explicit RstReadExifThumbHeader(InputStorage* storage) : RstReadExifTIFFHeader(storage) {}
};

class RstReadExifJPEGHeader : public RstReadJPEGHeader, public RstReadExifHeader {
public:
    // Parses the JPEG stream at the storage's position and the TIFF structure
    // of its first Exif APP1 segment; without `nested_exif` the segment is
    // not followed (the header says -12).
    RstReadExifJPEGHeader(InputStorage* storage, bool nested_exif = true);
    ~RstReadExifJPEGHeader() override;

    const RstHeader* raster_header() override { return &RstReadJPEGHeader::header(); }
    int exif_status() const override { return RstReadJPEGHeader::status(); }
    bool is_tiff() const override { return false; }
    RstExifTIFFHeader* tiff_record() override { return exif_.get(); }
    RstReadJPEGHeader* jpeg_header() override { return this; }
    RstRoot* create_reader(InputStorage* storage) override;
    uint32_t x_dpi() const override { return exif_ ? exif_->x_dpi() : 0; }
    uint32_t y_dpi() const override { return exif_ ? exif_->y_dpi() : 0; }

    // The JPEG header's resolution is the Exif record's.
    int x_resolution() const override { return int(x_dpi()); }
    int y_resolution() const override { return int(y_dpi()); }
    const RstColorType* data_color_type() const override;

    // The embedded structure and the storage over the segment's TIFF data,
    // where its offsets count from (the thumbnail is read from there).
    RstReadExifTIFFHeader* exif() const { return exif_.get(); }
    InputStorage* exif_storage() const { return segment_.get(); }

private:
    std::unique_ptr<ByteArrayInputStorage> segment_;
    std::unique_ptr<RstReadExifTIFFHeader> exif_;
};

class RstReadExif {
public:
    // The Exif header of a JPEG file, else of a TIFF file, or null.
    static RstReadExifHeader* private_header(InputStorage* storage);
};

class RstReadExifTIFF {
public:
    // The Exif header of a TIFF file at level 3, or null: not Exif (-12)
    // silently, a failed read reported.
    static RstReadExifHeader* private_header(InputStorage* storage);
};
