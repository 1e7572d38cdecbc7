// The field record of a TIFF page while it is written: it takes the raster's
// size and colour from an RstHeader, decides whether a raster can be written
// with the current fields, builds the page IFD, lays the page out in the file
// and patches strip positions while the strips go out.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/header.h"
#include "imaging/tiff/tiff_header.h"
#include "imaging/tiff/write_tiff_ifd.h"

// The writable TIFF-FX global parameters with their own small IFD.
class RstWriteTIFFGlobalParameters : public RstTIFFGlobalParameters {
public:
    RstWriteTIFFGlobalParameters() { written_.mode_number = -12345; }

    bool create_ifd();
    // Rebuilds the IFD when the values changed since it was last built.
    uint32_t size();
    // Writes the IFD at the current position; the bytes written, 0 on failure.
    int write(DataOutput& out);

private:
    bool changed() const;

    RstTIFFGlobalParameters written_;
    RstWriteTIFFImageFileDirectory directory_;
    uint8_t fax_profile_byte_ = 0;
    uint8_t mode_number_byte_ = 0;
};

class RstWriteTIFFHeader : public RstTIFFFXHeader, public RstTIFFTypes {
public:
    RstWriteTIFFHeader();
    // All TIFF 6.0 and TIFF-FX fields of a record, with its own copy of the
    // global parameters.
    explicit RstWriteTIFFHeader(const RstTIFFFXHeader& fields);
    RstWriteTIFFHeader(const RstWriteTIFFHeader& other);
    RstWriteTIFFHeader& operator=(const RstWriteTIFFHeader& other);
    // Child header of a layer: the template's fields with the layer's raster.
    RstWriteTIFFHeader(const RstWriteTIFFHeader& templ, const RstHeader& layer,
                       uint16_t byte_order);
    ~RstWriteTIFFHeader() override = default;

    RstTIFFGlobalParameters* create_global_parameters() override;
    bool accepts(const RstHeader& h) { return accepts(h, false); }
    virtual bool accepts(const RstHeader& h, bool adjust);
    virtual bool create_ifd();
    virtual bool validate_strip_attrs();

    using RstTIFF6Header::rst_header;
    // Takes the raster's size, depth and colour; with `check`, refuses (-3)
    // a raster that the fields cannot write.
    bool rst_header(const RstHeader& h, bool check);
    bool validate_attributes();

    bool add_child(const RstHeader& layer, const RstWriteTIFFHeader& templ);
    const std::vector<RstCountedPtr<RstWriteTIFFHeader>>& children() const { return children_; }

    // The strips the page is cut into, built on the first call and kept.
    RstCountedPtr<RstTileSpecArray> tile_specs();
    // Bytes of the page IFD (rebuilt first when the fields changed).
    uint32_t ifd_size();
    // Assigns the global-parameters, sub-IFD, JPEG and strip offsets of a
    // page whose IFD goes to position p.
    void layout(uint32_t p);
    // Writes the page IFD (and the global-parameters IFD) at the storage's
    // position; the bytes written, 0 on failure.
    int write(OutputStorage& storage);
    // Before strip i: patches its offset when the layout could not know it.
    bool start_strip(OutputStorage& storage);
    // After strip i: patches its byte count when it was not known.
    bool end_strip(OutputStorage& storage);

    const RstWriteTIFFImageFileDirectory& directory() const { return directory_; }
    const RstTIFFPatchPositions& positions() const { return positions_; }
    uint32_t strip_index() const { return strip_index_; }
    bool changed_since_written() const { return written_ != *this; }

private:
    bool patch32(OutputStorage& storage, uint32_t position, uint32_t value);
    void copy_global_parameters(const RstTIFFFXHeader& from, bool shared_children);

    RstWriteTIFFImageFileDirectory directory_;
    RstTIFFPatchPositions positions_;
    uint32_t strip_index_ = 0;
    RstCountedPtr<RstTileSpecArray> strip_specs_;
    RstTIFFFXHeader written_;
    std::vector<RstCountedPtr<RstWriteTIFFHeader>> children_;
};
