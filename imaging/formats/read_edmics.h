// The bilevel image files of the EDMICS document system, in their two forms:
// run-length coded (RLC, with a "Sane" or an "RLC" head) and MMR coded
// (three fixed descriptors before the data). The header readers recognise a
// file for the format probe and describe the image; the data is not decoded.
// Every number is big-endian.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"

class InputStorage;

// Values shared by the RLC records; holds no data.
class RstEDMICSRLCTypes {
public:
    static constexpr int SANE_BYTES = 524;     // the Sane head; the data follows
    static constexpr int RLC_FIXED_BYTES = 24; // the RLC head without its entries
};

class RstEdmicsRLCHeader : public RstPrivateHeader, public RstEDMICSRLCTypes {
public:
    uint16_t lines = 0;
    uint16_t pixels_per_line = 0;
    uint16_t resolution = 0; // dots per inch, both directions
    uint32_t entry_count = 0;
    uint32_t trailing_word = 0;
    uint32_t leading_word = 0;

    // 1 valid; -12 neither head; -11 the head ends early.
    int status() const { return status_; }
    // 1 bit, 1 sample, EDMICS run-length coded, 0 is white.
    RstHeader rst_header() const;

protected:
    int32_t status_ = 1;
};

class RstReadEdmicsRLCHeader : public RstEdmicsRLCHeader {
public:
    // Reads the head from the storage's position.
    explicit RstReadEdmicsRLCHeader(InputStorage* storage);
    // Bytes consumed (where the data begins), 0 after a failure.
    int result() const { return result_; }

private:
    int read(InputStorage* storage);

    int result_ = 0;
};

class RstReadEdmicsRLC {
public:
    // A new record (owned by the caller) or null: silently for a file of
    // another format, after a report "RstReadEdmicsRLC" otherwise.
    static RstReadEdmicsRLCHeader* private_header(InputStorage* storage);
};

// The MMR form's descriptors. Each begins with its identifier and a word of
// 1; a descriptor is taken when either matches. Plain byte fields are kept
// as they stand, words in host order. A new descriptor holds what a writer
// puts in a new file.
class RstReadEdmicsMMRFileDesc {
public:
    static constexpr int BYTES = 132;
    static constexpr uint16_t IDENTIFIER = 0xFFFF;

    uint16_t identifier = IDENTIFIER;
    uint16_t second_word = 1;
    uint16_t words[20] = {};
    uint16_t word44 = 1;
    uint16_t word46 = 0;
    uint32_t length = BYTES;
    uint32_t longs[20] = {};
    int32_t status = 1; // 1 valid; -11 cut short; -12 not this descriptor

    // Bytes consumed (132), 0 on failure (status tells which).
    int read(InputStorage* storage);
};

class RstReadEdmicsMMRMiddleDesc {
public:
    static constexpr int BYTES = 476;
    static constexpr uint16_t IDENTIFIER = 0xFFFE;

    uint16_t identifier = IDENTIFIER;
    uint16_t second_word = 1;
    uint8_t bytes4[24] = {};
    uint8_t bytes28[20] = {};
    uint8_t bytes48[80] = {};
    uint8_t bytes128[4] = {};
    uint8_t bytes132[4] = {};
    uint8_t bytes136[4] = {};
    uint8_t bytes140[12] = {};
    uint8_t bytes152[16] = {};
    uint16_t word168 = 0;
    uint8_t bytes170[8] = {};
    uint8_t bytes178[8] = {};
    uint8_t bytes186[24] = {};
    uint8_t bytes210[256] = {};
    uint16_t word466 = 0;
    uint32_t length = BYTES;
    uint32_t word472 = 0;
    int32_t status = 1;

    int read(InputStorage* storage);
};

class RstReadEdmicsMMRImageDesc {
public:
    static constexpr int BYTES = 132;
    static constexpr uint16_t IDENTIFIER = 0xFFFD;

    uint16_t identifier = IDENTIFIER;
    uint16_t second_word = 1;
    uint16_t word4 = 0;
    int16_t dots_per_inch = 0;
    int16_t dots_per_centimetre = 0;
    uint16_t word10 = 2;
    uint8_t byte12 = 0;
    uint8_t byte13 = 0;
    uint8_t bytes14[16] = {};
    uint16_t word30 = 0;
    uint8_t bytes32[80] = {};
    uint32_t length = BYTES;
    uint32_t word116 = 0;
    uint32_t word120 = 0;
    int32_t lines = 0;
    int32_t pixels_per_line = 0;
    int32_t status = 1;

    int read(InputStorage* storage);
};

// Values shared by the MMR records; holds no data.
class RstEDMICSMMRTypes {
public:
    static constexpr int HEADER_BYTES = RstReadEdmicsMMRFileDesc::BYTES +
                                        RstReadEdmicsMMRMiddleDesc::BYTES +
                                        RstReadEdmicsMMRImageDesc::BYTES; // 740
};

class RstReadEdmicsMMRHeader : public RstPrivateHeader, public RstEDMICSMMRTypes {
public:
    // Reads the three descriptors from the storage's position.
    explicit RstReadEdmicsMMRHeader(InputStorage* storage);

    RstReadEdmicsMMRFileDesc file;
    RstReadEdmicsMMRMiddleDesc middle;
    RstReadEdmicsMMRImageDesc image;

    // 1 valid; -12 not this format; -11 cut short.
    int status() const { return status_; }
    // Bytes consumed (740), 0 after a failure.
    int result() const { return result_; }
    // 1 bit, 1 sample, MMR coded, 0 is white.
    RstHeader rst_header() const;
    // Dots per inch for both directions: the inch field, else the
    // centimetre field converted.
    int resolution() const;

private:
    int32_t status_ = 1;
    int result_ = 0;
};

class RstReadEdmicsMMR {
public:
    // A new record (owned by the caller) or null: silently for a file of
    // another format, after a report "RstReadEdmicsMMR" otherwise.
    static RstReadEdmicsMMRHeader* private_header(InputStorage* storage);
};
