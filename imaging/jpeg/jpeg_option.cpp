/*
 * Implements the copying rules of the JPEG coding options and splits a sampling code into
 * divisors. A constructor given a table set builds a new set from it, while assignment hands on
 * the counted pointer. The clone() methods build on these and return an object the caller owns, or
 * null when memory runs out.
 */
#include "imaging/jpeg/jpeg_option.h"

#include <new>

#include "imaging/core/status.h"

bool rst_jpeg_sampling_divisors(uint32_t sampling, uint8_t divisors[6]) {
    switch (sampling) {
    case RST_JPEG_SAMPLING_444:
    case RST_JPEG_SAMPLING_422:
    case RST_JPEG_SAMPLING_420:
    case RST_JPEG_SAMPLING_411:
        for (int i = 0; i < 3; ++i) {
            // Takes the nibbles from the top of each half and leaves the fourth unread: 0x12201220
            // gives 1, 2, 2 and again 1, 2, 2.
            divisors[i] = static_cast<uint8_t>((sampling >> (28 - 4 * i)) & 0xF);
            divisors[3 + i] = static_cast<uint8_t>((sampling >> (12 - 4 * i)) & 0xF);
        }
        return true;
    default:
        for (int i = 0; i < 6; ++i) {
            divisors[i] = 0;
        }
        return false;
    }
}

RstJPEGOption::RstJPEGOption(const RstJPEGTableSet* set, const RstColorType* type,
                             int32_t reserved_word, int32_t lines)
    : reserved(reserved_word), strip_lines(lines), color_type(type) {
    if (set) {
        RstJPEGTableSet* copy = new (std::nothrow) RstJPEGTableSet(*set);
        // The option still gets constructed, only with empty tables; the report is the sign of it.
        if (!copy) {
            rst_report(RST_E_NOMEM, "RstJPEGOption::RstJPEGOption()");
            return;
        }
        tables = RstCountedPtr<RstJPEGTableSet>(copy);
    }
}

RstJPEGOption& RstJPEGOption::operator=(const RstJPEGOption& other) {
    tables = other.tables;
    color_type = other.color_type;
    reserved = other.reserved;
    strip_lines = other.strip_lines;
    return *this;
}

RstCodingOption* RstJPEGOption::clone() const {
    RstJPEGOption* copy =
        new (std::nothrow) RstJPEGOption(tables.get(), color_type, reserved, strip_lines);
    if (!copy) {
        rst_report(RST_E_NOMEM, "RstJPEGOption::clone()");
    }
    return copy;
}

RstEncodeJPEGOption::RstEncodeJPEGOption(int32_t q, uint32_t s)
    : RstJPEGOption(nullptr, nullptr, 0, 0), quality(q), sampling(s) {}

RstCodingOption* RstEncodeJPEGOption::clone() const {
    RstEncodeJPEGOption* copy = new (std::nothrow) RstEncodeJPEGOption(quality, sampling);
    if (!copy) {
        rst_report(RST_E_NOMEM, "RstEncodeJPEGOption::clone()");
        return nullptr;
    }
    // The constructor above received no tables or colour type, so the base fields come over here.
    // A field added to this class needs its own line below.
    copy->RstJPEGOption::operator=(*this);
    copy->chroma_filter = chroma_filter;
    copy->rgb_conversion = rgb_conversion;
    return copy;
}

RstWriteJPEGOption::RstWriteJPEGOption(int32_t x, int32_t y, int32_t q, uint32_t s)
    : RstEncodeJPEGOption(q, s), x_resolution(x), y_resolution(y),
      write_color_type(rst_color_type_none()) {}

// Both resolutions and the application segment keep the header's defaults: 200, 200 and 1.
RstWriteJPEGOption::RstWriteJPEGOption(const RstEncodeJPEGOption& other)
    : RstEncodeJPEGOption(other), write_color_type(rst_color_type_none()) {}

RstReadJPEG23Option::RstReadJPEG23Option() : RstJPEGOption(nullptr, nullptr, 0, 0) {}
