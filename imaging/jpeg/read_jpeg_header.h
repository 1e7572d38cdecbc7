// Header readers of JPEG streams: they walk the marker segments up to the
// first scan and answer what the image is (size, depth, components, colour
// type, resolution) and which tables it carries, without decoding it.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"
#include "imaging/jpeg/jpeg_marker_segments.h"
#include "imaging/jpeg/jpeg_option.h"

class RstReadJPEGHeader : public RstPrivateHeader, public RstJPEGTypes {
public:
    // Parses from the storage's position. A full stream must begin with SOI
    // and carry quantisation and Huffman tables; the not-full form also
    // accepts abbreviated data without tables.
    RstReadJPEGHeader(InputStorage* storage, bool full);
    ~RstReadJPEGHeader() override = default;

    // 1 good, above 1 a warning (13 bytes skipped before a marker, 14 an
    // extension marker), -12 not JPEG, -13 broken.
    int status() const { return status_ != 1 ? status_ : scanner_.status; }
    // Width, height (0 when a DNL segment gives it), bits, samples, encoding
    // form 4 and the data's colour type.
    virtual const RstHeader& header();
    virtual int x_resolution() const { return 0; }
    virtual int y_resolution() const { return 0; }
    // RGB for a frame the stream marks as RGB (as the decoder tells it),
    // otherwise unknown (null).
    virtual const RstColorType* data_color_type() const;
    // An option with this stream's tables; a kind of table the stream lacks
    // comes from `defaults` (or stays empty). Null after reporting -1.
    RstJPEGOption* create_option(const RstJPEGOption* defaults);
    // Bytes the parse went over.
    int parsed_bytes() const { return parsed_; }

    RstReadJPEGMarkerFrameHeader frame;
    RstReadJPEGMarkerComment comment;
    RstReadJPEGMarkerApplicationArray applications;
    RstReadJPEGMarkerScanHeader scan;
    RstReadJPEGMarkerHuffmanTableArray huffman;
    RstReadJPEGMarkerQuantizationTableArray quantization;
    RstJPEGMarkerRestartInterval restart;

protected:
    int status_ = 1;

private:
    int parse(InputStorage* storage, bool full);

    RstJPEGMarkerScanner scanner_;
    RstHeader header_;
    int parsed_ = 0;
};

// The JFIF (APP0 "JFIF" or "JFXX") segment's contents.
class RstReadJFIFAppMarker : public RstJPEGMarkerApplication {
public:
    bool read_JFIF_segment(const uint8_t* data, size_t n);
    bool read_JFXX_segment(const uint8_t* data, size_t n);

    uint8_t major_version = 0, minor_version = 0;
    uint8_t units = 1;
    uint16_t x_density = 0, y_density = 0;
    uint8_t x_thumbnail = 0, y_thumbnail = 0;
    int thumbnail_kind = 0; // 0 none, 16 JPEG, 17 palette, 19 RGB
    RstCountedPtr<RstColormap> thumbnail_palette;
    std::unique_ptr<InputStorage> thumbnail_data;

private:
    bool take_thumbnail(const uint8_t* data, size_t n);
};

class RstJFIFTypes {};

class RstReadJFIFHeader : public RstReadJPEGHeader, public RstJFIFTypes {
public:
    explicit RstReadJFIFHeader(InputStorage* storage);
    // Dots per inch from the densities (0 for units 0).
    int x_resolution() const override;
    int y_resolution() const override;
    const RstColorType* data_color_type() const override;

    RstReadJFIFAppMarker jfif;
};

class RstReadJPEGFAXAppMarker : public RstJPEGMarkerApplication {
public:
    bool set(const RstJPEGMarkerApplication& segment);
    uint16_t version = 0;
    uint16_t resolution = 0;
};

class RstReadJPEGFaxHeader : public RstReadJPEGHeader {
public:
    explicit RstReadJPEGFaxHeader(InputStorage* storage);
    int x_resolution() const override { return fax.resolution; }
    int y_resolution() const override { return fax.resolution; }
    const RstColorType* data_color_type() const override;

    RstReadJPEGFAXAppMarker fax;
};
