// Reading TIFF pages: the header of a page (or of the whole file) with the
// check whether the page may be read at all, and the reader node of a page.
//
// The reader chain of a page: its strips (read_tiles.h) as raw lines or
// through the decoder of its Compression, the horizontal predictor undone,
// 16- and 32-bit samples of big-endian files put least significant byte
// first, and CCITT run-length lines packed again.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/read_tiles.h"

class RstReadTIFF {
public:
    virtual ~RstReadTIFF() = default;

    // The header of page `page` with its SubIFDs, or of the whole file (page
    // 1 and every page chained behind it) for page 0, read at `level`.
    // Owned by the caller; null when the page may not be read: not TIFF (-12)
    // and no such page (-206) silently, a failed read reported; a header
    // read with a warning is reported and returned.
    static RstReadTIFFHeader* private_header(InputStorage* storage, uint32_t page,
                                             int8_t level = kRstTIFFLevelNested);
    // The reader of the page `header` describes, over the storage it was
    // read from (positioned anywhere). Packed lines always.
    static RstRoot* create(InputStorage* storage, RstTIFF6Header* header);
};

class RstReadTIFFOneIFD : public RstReadTIFF {
public:
    // The chain of one page: refuses (-50) what it would read as wrong
    // numbers (PlanarConfiguration 2 with several samples, Predictor above 2,
    // signed or floating-point samples), -303 samples of unequal depth, -3
    // a page without width, samples or depth, or with lines above 2^31 - 1
    // bytes.
    static RstRoot* create(InputStorage* storage, RstTIFF6Header* header);
};

class RstReadTIFFRaw {
public:
    // Uncompressed strips as they lie.
    static RstRoot* create(InputStorage* storage, RstTIFF6Header* header);
};

class RstReadAndDecodeTIFFCode : public RstReadTIFFOneIFD, public RstReadAndDecodeCodeTiles {
public:
    // Coded strips, and uncompressed ones with subsampled chroma. -203 when
    // the samples do not fit the photometric interpretation, -305 for a
    // Compression without a decoder.
    static RstRoot* create(InputStorage* storage, RstTIFF6Header* header);

    // Uncompressed YCbCr (or Lab) strips with subsampled chroma get the
    // upsampler of their sampling; (2, 1), (2, 2) and (4, 1) are known,
    // anything else -50.
    RstRoot* next_link() override;

private:
    RstReadAndDecodeTIFFCode(InputStorage* storage, const RstHeader& header,
                             const RstCountedPtr<RstTileSpecArray>& specs,
                             const RstCountedPtr<RstCodingOption>& option,
                             const RstTIFFCoding* coding, bool bit_reverse,
                             const std::vector<uint16_t>& subsampling)
        : RstReadAndDecodeCodeTiles(storage, header, specs, option, coding, bit_reverse),
          subsampling_(subsampling) {}

    std::vector<uint16_t> subsampling_;
};
