// JBIG settings between the layers: the coding options of the T.85 and T.43
// writers, and the header records that the JBIG readers fill while probing.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/header.h"

// Marks the JBIG family; RstJBIGT43Types marks its T.43 members.
class RstJBIGTypes {};
class RstJBIGT43Types : public RstJBIGTypes {};

class RstEncodeJBIGOption : public RstCodingOption, public RstJBIGTypes {
public:
    RstEncodeJBIGOption(int stripe_lines, int mx) : stripe_lines(stripe_lines), mx(mx) {}

    // L0 of the BIH; 0 keeps the engine's 128.
    int32_t stripe_lines;
    // Largest AT offset announced; the writers hand on its low byte.
    int32_t mx;
};

class RstEncodeJBIGT85Option : public RstEncodeJBIGOption {
public:
    RstEncodeJBIGT85Option(int stripe_lines, int mx, int option_flags)
        : RstEncodeJBIGOption(stripe_lines, mx), option_flags(option_flags) {}
    RstEncodeJBIGT85Option(const RstEncodeJBIGT85Option&) = default;

    int kind() const override { return RST_ENCODE_JBIG_T85; }
    RstCodingOption* clone() const override;

    // LRLTWO 0x40, VLENGTH 0x20 and TPBON 0x08 reach the BIH options byte.
    int32_t option_flags;
};

class RstEncodeJBIGT43Option : public RstEncodeJBIGOption {
public:
    static constexpr int PLANES_SEQUENTIAL = 0x01;
    static constexpr int SIGNATURE_G4FAX = 0x80;

    // The resolution comes before the flags here, after them in the record.
    RstEncodeJBIGT43Option(int stripe_lines, int mx, int resolution, int option_flags)
        : RstEncodeJBIGOption(stripe_lines, mx), option_flags(option_flags),
          resolution(resolution) {}
    RstEncodeJBIGT43Option(const RstEncodeJBIGT43Option&) = default;

    int kind() const override { return RST_ENCODE_JBIG_T43; }
    RstCodingOption* clone() const override;

    // 0x40, 0x20, 0x08 as for T.85; 0x01 planes one after the other; 0x80
    // "G4FAX" instead of "G3FAX" in the stream's segments.
    int32_t option_flags;
    // Dots per inch, the 16-bit resolution of the T.43 header segment.
    int32_t resolution;
};

// The defaults of the push writers and of the TIFF writers for Compression 9
// and 10 when no option is given.
inline RstEncodeJBIGT85Option rst_default_jbig_t85_option() {
    return RstEncodeJBIGT85Option(128, 0, 0);
}
inline RstEncodeJBIGT43Option rst_default_jbig_t43_option() {
    return RstEncodeJBIGT43Option(128, 0, 200, 0);
}

// What a JBIG reader found while probing: the page size, a status word (1
// good, above 1 good with a warning, 0 or below the failure) and the header
// of the lines the reader node will deliver.
class RstJBIGHeader : public RstPrivateHeader {
public:
    int32_t width = 0;
    int32_t height = 0;
    int32_t status = 1;
    RstHeader header;
};

class RstJBIGT85Header : public RstJBIGHeader, public RstJBIGTypes {};
class RstJBIGT43Header : public RstJBIGHeader, public RstJBIGT43Types {};
