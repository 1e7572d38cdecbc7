// What a CCITT coded stream carries besides the run codes: end-of-page code,
// EOLs, fill bits and the K parameter of MR. Value objects handed to the MH,
// MR and MMR coders, which copy them at creation.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"

class RstCCITTBWOption : public RstCodingOption {
public:
    RstCCITTBWOption(int end_code, int uncompressed_mode, int byte_align)
        : end_code(uint8_t(end_code)), uncompressed_mode(uint8_t(uncompressed_mode)),
          byte_align(uint8_t(byte_align)) {}
    RstCCITTBWOption(const RstCCITTBWOption&) = default;

    // RTC after the last line (MH, MR), EOFB (MMR).
    uint8_t end_code;
    // Bit 1 of the TIFF Group3/Group4 options. Carried, never coded:
    // uncompressed mode is not written and its codes read as bad codes.
    uint8_t uncompressed_mode;
    // With EOLs: zero bits so that each line's EOL ends on a byte boundary.
    // Without EOLs: every line starts on a byte boundary.
    uint8_t byte_align;
};

class RstMHOption : public RstCCITTBWOption {
public:
    RstMHOption(int end_code, int uncompressed_mode, int eol, int reserved, int byte_align)
        : RstCCITTBWOption(end_code, uncompressed_mode, byte_align), eol(uint8_t(eol)),
          reserved(uint8_t(reserved)) {}
    RstMHOption(const RstMHOption&) = default;

    int kind() const override { return RST_ENCODE_MH; }
    RstCodingOption* clone() const override;

    // An EOL code precedes every coded line.
    uint8_t eol;
    // Copied with the option, never interpreted.
    uint8_t reserved;
};

class RstMROption : public RstMHOption {
public:
    // MR always codes EOLs, whatever the caller wants.
    RstMROption(int end_code, int uncompressed_mode, int reserved, int byte_align, int k)
        : RstMHOption(end_code, uncompressed_mode, 1, reserved, byte_align), k(k) {}
    RstMROption(const RstMROption&) = default;

    int kind() const override { return RST_ENCODE_MR; }
    RstCodingOption* clone() const override;

    // One one-dimensional line, then k - 1 two-dimensional ones (encoder only).
    int32_t k;
};

class RstMMROption : public RstCCITTBWOption {
public:
    RstMMROption(int end_code, int uncompressed_mode, int byte_align)
        : RstCCITTBWOption(end_code, uncompressed_mode, byte_align) {}
    RstMMROption(const RstMMROption&) = default;

    int kind() const override { return RST_ENCODE_MMR; }
    RstCodingOption* clone() const override;
};
