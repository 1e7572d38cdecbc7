// The TIFF-FX interpreter (RFC 2301): the TIFF 6.0 tags, the TIFF-FX tags
// and the global-parameters IFD that GlobalParametersIFD points to; and the
// interpreter of that IFD (named as the system has always spelt it).
#pragma once

#include <memory>
#include <span>

#include "imaging/tiff/tiff6_ifd_reader.h"

class RstTIFFGlobalParameteresReader : public RstTIFFIFDReader {
public:
    RstTIFFGlobalParameteresReader(RstTIFFGlobalParameters* parameters,
                                   RstReadTIFFImageFileDirectory* ifd)
        : RstTIFFIFDReader(ifd), parameters_(parameters) {}

    // ProfileType, FaxProfile, CodingMethods, VersionYear and ModeNumber.
    bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) override;

    static std::span<const RstTIFFTagRow<RstTIFFGlobalParameters>> tag_rows();

private:
    RstTIFFGlobalParameters* parameters_;
};

class RstTIFFFXIFDReader : public RstTIFF6IFDReader {
public:
    RstTIFFFXIFDReader(RstTIFFFXHeader* record, RstReadTIFFImageFileDirectory* ifd)
        : RstTIFF6IFDReader(record, ifd) {}

    // The base read, then the global-parameters IFD when the page names one.
    bool read(DataInput& stream, int8_t level) override;
    // The TIFF 6.0 tags; after GlobalParametersIFD the global parameters
    // (which then land in the record's own parameters); the TIFF-FX tags.
    bool take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) override;

    // The interpreter of global parameters given in the page IFD, made on
    // first use over the record's parameters (made then when it has none).
    RstTIFFGlobalParameteresReader* globalparam_reader();
    // The parameters read from the IFD at `offset` replace the record's
    // (none when that IFD cannot be read).
    bool read_global_parameters(DataInput& stream, uint32_t offset);
    // Decode: count / 2 pairs of (minimum, maximum) rationals.
    static bool read_decode_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                   std::vector<RstRational>& decode);

    static std::span<const RstTIFFTagRow<RstTIFFFXHeader>> tag_rows();

    RstTIFFFXHeader* fx_record() const { return static_cast<RstTIFFFXHeader*>(record_); }

private:
    std::unique_ptr<RstTIFFGlobalParameteresReader> globalparam_reader_;
    // Keeps the parameters the interpreter above fills alive.
    RstCountedPtr<RstTIFFGlobalParameters> globalparam_target_;
};
