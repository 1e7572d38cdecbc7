// The TIFF page writer for pages whose lines must be coded: every strip goes
// through the encoder that the page's Compression names (one dispatch table)
// and then into the file.
#pragma once

#include "imaging/tiff/write_tiff.h"

class RstEncodeAndWriteTIFF : public RstWriteTIFFBridge {
public:
    // Raw or bilevel run-length input and an option whose Compression has a
    // coder in the coding table (tiff_codings.h); -2 without input, manager
    // or such an option, -50 for a Compression no page writer produces
    // (RstWriteTIFF::writes), -3 for an input the option cannot take. A gray
    // input to a bilevel-only coder is reversed first (the CCITT coders take
    // 1 = black); for T.43 a reversed-gray input is reversed and a gray one
    // made L*, for Compression 6 a reversed-gray one is reversed. JPEG
    // pages code RGB as YCbCr (PhotometricInterpretation 6) and refuse here,
    // before anything is written, the lines the JPEG writer cannot code.
    static RstEncodeAndWriteTIFF* create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                         const RstWriteTIFFOption* option);
    // True when this writer codes the Compression.
    static bool codes(uint32_t compression);
    // The writer of one strip of the page's Compression over `piece`, into
    // `strip`, with the coding option (or none); null after a report.
    static RstWrite* create_encoder(RstRoot* piece, OutputStorage* strip,
                                    const RstWriteTIFFHeader& page, const RstCodingOption* option);

    void header(RstHeader& h) const override { h = page_raster_; }

protected:
    using RstWriteTIFFBridge::RstWriteTIFFBridge;
    RstWrite* make_part_writer(RstRoot* piece) override;
};
