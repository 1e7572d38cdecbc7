// Reading JPEG streams: the reader node over the engine's decoder, the
// entry that picks a header reader for a file, and the bridge that decodes
// JPEG data another node delivers.
#pragma once

#include <cstdint>

#include "imaging/color/ycbcr_conversion.h"
#include "imaging/core/bases.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_tamvir.h"
#include "imaging/jpeg/jpeg_decoder.h"
#include "imaging/jpeg/jpeg_option.h"

class RstReadJPEGHeader;

// A reader node decoding the JPEG stream from the storage's position to its
// end. Lines come in the data's colour space (YCbCr, RGB, gray, ITU Lab,
// L*), or as gray (the luminance) when the option's output request is gray. The
// colour layer's YCbCr to RGB node over it takes YCbCr lines in RGB straight
// from the decoder's planes (read_as_rgb).
class RstReadJPEG23 : public RstReadRasterTamvir, public RstYCbCrToRGBSource {
public:
    static RstRoot* create(InputStorage* storage, const RstPrivateHeader* header,
                           const RstReadJPEG23Option* option);
    ~RstReadJPEG23() override;

    bool initiate() override;
    RstInstanceTamvir* create_instance() override;
    int read_as_rgb(uint8_t* line) override;

    // The engine holding the option's tables (null until needed, or when
    // the option has none).
    RstJPEGEngine* create_jpeg_tables();

private:
    RstReadJPEG23(InputStorage* storage, const RstReadJPEG23Option& option);
    static bool create_huffman_info(RstJPEGEngine* engine, const RstHuffmanTableArray& array,
                                    int symbol_space);

    RstJPEGEngine* tables_ = nullptr;
    bool tables_made_ = false;
    int32_t data_length_ = 0;
    int32_t scale_ = 1;
    int luminance_only_ = 0;
    RstReadJPEG23Option option_;
};

class RstReadJPEG {
public:
    // The reader node for the stream at the storage's position (the header
    // argument is not used).
    static RstRoot* create(InputStorage* storage, const RstPrivateHeader* header,
                           const RstJPEGOption* option);
    // The header of the fitting kind (JFIF, colour fax, Exif, plain) or
    // null; a stream that is not JPEG gives null without a report.
    static RstReadJPEGHeader* private_header(InputStorage* storage);
    static RstReadJPEGHeader* check_header(RstReadJPEGHeader* header);
};

class RstReadJFIF {
public:
    static RstReadJPEGHeader* private_header(InputStorage* storage);
};

class RstReadJPEGFax {
public:
    static RstReadJPEGHeader* private_header(InputStorage* storage);
};

class RstReadExifJPEG {
public:
    // The Exif header of the stream at the storage's position, or null: a
    // stream without an Exif segment silently, a failed read reported. The
    // position is kept. Null, silently, while no factory is installed.
    static RstReadJPEGHeader* private_header(InputStorage* storage);
};

// Makes the Exif header of a JPEG stream (its status tells how the read
// went), or null without memory. The Exif header holds a TIFF structure,
// which the TIFF family reads: it installs the factory when a program links
// it, so that the JPEG codec needs nothing above it.
using RstExifJPEGHeaderFactory = RstReadJPEGHeader* (*)(InputStorage* storage);
void rst_set_exif_jpeg_header_factory(RstExifJPEGHeaderFactory factory);

// Makes a JPEG reader over an input storage with saved arguments.
struct rst_read_jpeg_creator {
    const RstPrivateHeader* header = nullptr;
    const RstJPEGOption* option = nullptr;
    RstRoot* operator()(InputStorage* storage) const {
        return RstReadJPEG::create(storage, header, option);
    }
};

// Collects the lines of `process` (coded bytes) into `storage` (or a memory
// storage of its own) and returns a reader decoding them that owns the
// input storage over them. The process is ended once its lines are in.
template <class Reader> class RstReadProcessBridge;

template <> class RstReadProcessBridge<RstReadJPEG> {
public:
    static RstRoot* create(RstProcess* process, const rst_read_jpeg_creator& creator,
                           OutputStorage* storage);
};
