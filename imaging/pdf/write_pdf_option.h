// What a caller decides about one PDF page before it is written: resolution,
// rotation, thumbnail, placement on the media and the coding of its image.
// Lengths on the media are in hundredths of a millimetre.
#pragma once

#include <cstdint>

#include "imaging/jpeg/jpeg_option.h"

class RstWritePDFOptionCore {
public:
    RstWritePDFOptionCore(int32_t resolution, bool thumbnail, uint32_t rotation, int32_t left,
                          int32_t top, int32_t media_width, int32_t media_height)
        : resolution(resolution), rotation(rotation), thumbnail(thumbnail), left(left), top(top),
          media_width(media_width), media_height(media_height) {}
    RstWritePDFOptionCore(const RstWritePDFOptionCore&) = default;
    RstWritePDFOptionCore& operator=(const RstWritePDFOptionCore&) = default;
    virtual ~RstWritePDFOptionCore() = default;

    // Stores the rotation reduced below 360 (450 becomes 90).
    virtual void set_rotation(uint32_t degrees) { rotation = degrees % 360; }

    // Pixels per inch of the page image.
    int32_t resolution = 200;
    // Clockwise degrees; the page writers take multiples of 90 only.
    uint32_t rotation = 0;
    bool thumbnail = false;
    int32_t left = 0;
    int32_t top = 0;
    // The MediaBox: used only when both are non-zero, else the image's size.
    int32_t media_width = 0;
    int32_t media_height = 0;
};

// The option of the single-image page writer RstWritePDF.
class RstWritePDFOption : public RstWritePDFOptionCore {
public:
    RstWritePDFOption(int32_t encode_type, int32_t resolution, bool thumbnail, int32_t quality,
                      int32_t divide_mode, uint32_t rotation)
        : RstWritePDFOptionCore(resolution, thumbnail, rotation, 0, 0, 0, 0), quality(quality),
          divide_mode(divide_mode), encode_type(encode_type) {}
    RstWritePDFOption(const RstWritePDFOption&) = default;
    RstWritePDFOption& operator=(const RstWritePDFOption&) = default;

    // JPEG quality 0..100.
    int32_t quality = 75;
    // How the thumbnail and the image share the input (the splitter's modes:
    // 0 no buffer, 1 one line, 2 eight lines, 3 the whole image, 4 a page).
    int32_t divide_mode = 0;
    // An RstEncodeType: 0 uncompressed, 1 MH, 2 MR, 3 MMR, 4 JPEG; 11 and 13
    // only for input that already arrives coded so.
    int32_t encode_type = 0;
};

// JPEG parameters of one MRC layer; the divisor reduces the layer before it
// is coded. A clone is a plain RstEncodeJPEGOption without the divisor.
class KuqJPEGParam : public RstEncodeJPEGOption {
public:
    KuqJPEGParam(int32_t divisor, int32_t quality, uint32_t sampling)
        : RstEncodeJPEGOption(quality, sampling), divisor(divisor) {}
    KuqJPEGParam(const KuqJPEGParam&) = default;
    KuqJPEGParam& operator=(const KuqJPEGParam&) = default;

    int32_t divisor = 2;
};

class KuqMultiLayerParam {
public:
    KuqMultiLayerParam() : jpeg(2, 75, RST_JPEG_SAMPLING_422) {}
    KuqJPEGParam jpeg;
};

// The option of the high-compression (MRC) page writers.
class RstWritePDFKuqOption : public RstWritePDFOptionCore, public KuqMultiLayerParam {
public:
    RstWritePDFKuqOption(int32_t resolution, bool thumbnail, uint32_t rotation)
        : RstWritePDFOptionCore(resolution, thumbnail, rotation, 0, 0, 0, 0) {}
    RstWritePDFKuqOption(const RstWritePDFKuqOption& source);
    RstWritePDFKuqOption& operator=(const RstWritePDFKuqOption&) = default;
};
