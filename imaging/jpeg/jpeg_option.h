// Coding options of the JPEG writers, encoders and readers.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/jpeg/jpeg_table_set.h"

// Chroma sampling of a three-component image: horizontal divisors in the high
// half, vertical divisors in the low half, one nibble per component.
constexpr uint32_t RST_JPEG_SAMPLING_444 = 0x11101110;
constexpr uint32_t RST_JPEG_SAMPLING_422 = 0x12201110;
constexpr uint32_t RST_JPEG_SAMPLING_420 = 0x12201220;
constexpr uint32_t RST_JPEG_SAMPLING_411 = 0x14401110;

// The six divisors of a sampling code (horizontal 0..2, vertical 0..2); all
// zero for a code outside the four above. Returns whether the code is known.
bool rst_jpeg_sampling_divisors(uint32_t sampling, uint8_t divisors[6]);

// Empty base that marks the JPEG family.
class RstJPEGTypes {};

class RstJPEGOption : public RstCodingOption, public RstJPEGTypes {
public:
    // With a table set the option gets a new set sharing its tables.
    RstJPEGOption(const RstJPEGTableSet* tables, const RstColorType* color_type, int32_t reserved,
                  int32_t strip_lines);
    RstJPEGOption(const RstJPEGOption& other) = default;
    // Assigns the tables, colour type, reserved word and strip lines only.
    RstJPEGOption& operator=(const RstJPEGOption& other);
    ~RstJPEGOption() override = default;

    int kind() const override { return RST_ENCODE_JPEG; }
    RstCodingOption* clone() const override;

    int32_t reserved = 0;
    int32_t strip_lines = 0;
    RstCountedPtr<RstJPEGTableSet> tables;
    const RstColorType* color_type = nullptr;
};

class RstEncodeJPEGOption : public RstJPEGOption {
public:
    RstEncodeJPEGOption(int32_t quality, uint32_t sampling);
    RstEncodeJPEGOption(const RstEncodeJPEGOption& other) = default;
    RstEncodeJPEGOption& operator=(const RstEncodeJPEGOption& other) = default;
    RstCodingOption* clone() const override;

    int32_t quality = 75;
    uint32_t sampling = RST_JPEG_SAMPLING_422;
    // 1 none; 2 low-pass the chroma channels before a subsampled encoding.
    int32_t chroma_filter = 1;
    // RGB lines of the encoder node: RST_JPEG_RGB_NONE (0) codes them as they
    // are; RST_JPEG_RGB_MATRIX12 (2, jpeg_engine.h) codes them as YCbCr,
    // converted exactly as RstTransformColorTo converts, in the encoder's MCU
    // gather instead of a node of its own.
    int32_t rgb_conversion = 0;
};

class RstWriteJPEGOption : public RstEncodeJPEGOption {
public:
    RstWriteJPEGOption(int32_t x_resolution, int32_t y_resolution, int32_t quality,
                       uint32_t sampling);
    explicit RstWriteJPEGOption(const RstEncodeJPEGOption& other);
    RstWriteJPEGOption(const RstWriteJPEGOption& other) = default;
    RstWriteJPEGOption& operator=(const RstWriteJPEGOption& other) = default;

    int32_t x_resolution = 200;
    int32_t y_resolution = 200;
    uint8_t application_segment = 1;
    const RstColorType* write_color_type = nullptr;
};

class RstReadJPEG23Option : public RstJPEGOption {
public:
    RstReadJPEG23Option();
    RstReadJPEG23Option(const RstReadJPEG23Option& other) = default;
    RstReadJPEG23Option& operator=(const RstReadJPEG23Option& other) = default;

    int32_t scale_denominator = 1;
    const RstColorType* output_request = nullptr;
};
