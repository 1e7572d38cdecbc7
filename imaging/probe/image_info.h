// The image-format probe: what an input storage holds, found by asking the
// header reader of every format the library reads, one after the other. The
// result names the format and carries the image's raster header, its
// resolution and the reader's own header record, so that the caller can go
// on to read the image without parsing it again.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"
#include "imaging/core/storage.h"
#include "imaging/probe/image_format.h"

class RstImageInfo : public RstHeader {
public:
    // The image on page `page` (from 1) of the storage, or null. A null or
    // failed storage, or page 0 or below, reports -2 "RstImageInfo::create()";
    // data no reader accepts gives null without a report. TIFF and PDF files
    // answer for any page, every other format only for page 1. The storage
    // is read from its beginning and left where it stood, whatever happens
    // (also when a reader's report unwinds).
    static RstImageInfo* create(InputStorage* storage, int page);

    ~RstImageInfo() override;
    RstImageInfo(const RstImageInfo&) = delete;
    RstImageInfo& operator=(const RstImageInfo&) = delete;

    // Dots per inch as the format gives them; 0 where it gives none (GIF,
    // Sun raster, a JPEG stream without JFIF, Exif or fax segment).
    int32_t x_resolution() const { return x_resolution_; }
    int32_t y_resolution() const { return y_resolution_; }
    const RstImageFormat& format() const { return format_; }
    InputStorage* storage() const { return storage_; }
    // The document's page count for a PDF, else 0.
    int32_t page_count() const { return page_count_; }
    // The reader's record (RstReadTIFFHeader, RstReadPDFHeader,
    // RstReadJPEGHeader, ...), owned by this object.
    RstPrivateHeader* private_header() const { return private_header_; }

private:
    RstImageInfo(const RstHeader& header, int32_t x_resolution, int32_t y_resolution,
                 int32_t format, InputStorage* storage, int32_t page_count,
                 RstPrivateHeader* private_header);

    int32_t x_resolution_;
    int32_t y_resolution_;
    RstImageFormat format_;
    InputStorage* storage_;
    int32_t page_count_;
    RstPrivateHeader* private_header_;
};
