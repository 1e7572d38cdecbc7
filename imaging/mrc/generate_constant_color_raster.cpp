/*
 * Delivers one prepared line as many times as the header has rows. initiate() packs that line once
 * for the header's depth; after that read() only copies it and counts the row, and skip() only
 * counts. The run-length form is the packed generator with an encoder on top, and the free
 * function at the end chooses between the two by encoding form.
 */
#include "imaging/mrc/generate_constant_color_raster.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"

namespace {

// Appends `bits` bits of `value`, most significant first, at bit `at`.
void put_bits(uint8_t* line, uint64_t& at, uint64_t value, int bits) {
    // Bits are set but never cleared, so the line must be zero beforehand. `at` moves on with each
    // bit, which packs samples without gaps: 5 in 4 bits at bit 4 of a zero byte gives 0x05.
    for (int b = bits - 1; b >= 0; --b, ++at) {
        if ((value >> b) & 1) {
            line[at / 8] |= uint8_t(0x80 >> (at % 8));
        }
    }
}

} // namespace

// Only the pointer to the colour is kept, so the caller's bytes must last until initiate() has
// copied them.
RstGenerateConstantColorRasterRaw::RstGenerateConstantColorRasterRaw(const RstHeader& header,
                                                                     const uint8_t* colour)
    : header_(header), colour_(colour), line_bytes_(header.raw_line_bytes()) {}

RstGenerateConstantColorRasterRaw*
RstGenerateConstantColorRasterRaw::create(const RstHeader& h, const uint8_t* colour) {
    const int64_t line = h.raw_line_bytes();
    // The line is limited to INT32_MAX because read() and line_bytes() return its length as an
    // int.
    bool ok = colour && h.sample_format == RST_SAMPLE_UINT && h.encoding_form == RST_FORM_RAW &&
              h.color_type && h.width >= 0 && h.height >= 0 && h.samples > 0 && h.bits > 0 &&
              h.bits <= 32 && line >= 0 && line <= INT32_MAX;
    if (ok && h.has_colormap()) {
        // With a colormap the first colour byte is an index: 16 entries allow 0 to 15.
        ok = colour[0] < h.colormap->entries();
    }
    if (!ok) {
        rst_report(RST_E_INVALID, "RstGenerateConstantColorRasterRaw::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstGenerateConstantColorRasterRaw(h, colour));
    return rst_create_end<RstGenerateConstantColorRasterRaw>(holder);
}

bool RstGenerateConstantColorRasterRaw::initiate() {
    const char* where = "RstGenerateConstantColorRasterRaw::initiate()";
    const size_t samples = size_t(header_.samples);
    colour_bytes_.reset(new (std::nothrow) uint8_t[samples]);
    // The trailing parentheses zero the buffer, which put_bits() relies on, and a line of no bytes
    // still gets one byte.
    line_.reset(new (std::nothrow) uint8_t[size_t(std::max<int64_t>(line_bytes_, 1))]());
    if (!colour_bytes_ || !line_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    std::memcpy(colour_bytes_.get(), colour_, samples);
    uint8_t* line = line_.get();
    const uint8_t* c = colour_bytes_.get();
    const int bits = header_.bits;
    if (bits == 1) {
        // Only the first colour byte counts at this depth, and unused bits at the end of the line
        // are set like the rest.
        std::memset(line, c[0] != 0 ? 0xFF : 0x00, size_t(line_bytes_));
    } else if (bits == 8) {
        for (int64_t x = 0; x < header_.width; ++x) {
            std::memcpy(line + x * int64_t(samples), c, samples);
        }
    } else {
        uint64_t at = 0;
        const uint64_t max = (uint64_t(1) << bits) - 1;
        for (int64_t x = 0; x < header_.width; ++x) {
            for (size_t s = 0; s < samples; ++s) {
                // Below 8 bits the low bits are kept, so 0x1F in 4 bits becomes 0xF. Above 8 the
                // byte is scaled and rounded: 128 gives 32896 (0x8080) in 16 bits and 2056 in 12.
                // The limit of 32 bits in create() keeps the product within 64.
                const uint64_t v = bits < 8 ? (c[s] & max) : (c[s] * max + 127) / 255;
                put_bits(line, at, v, bits);
            }
        }
    }
    return true;
}

int RstGenerateConstantColorRasterRaw::read(uint8_t* line) {
    if (row_ >= uint32_t(header_.height)) {
        return 0;
    }
    std::memcpy(line, line_.get(), size_t(line_bytes_));
    ++row_;
    return int(line_bytes_);
}

uint32_t RstGenerateConstantColorRasterRaw::skip(uint32_t n) {
    // The inner minimum keeps the unsigned subtraction from wrapping below zero.
    const uint32_t left = uint32_t(header_.height) - std::min(row_, uint32_t(header_.height));
    const uint32_t done = std::min(n, left);
    row_ += done;
    return done;
}

RstRoot* RstGenerateConstantColorRasterRLE::create(const RstHeader& h, uint8_t value) {
    if (h.sample_format != RST_SAMPLE_UINT || h.bits != 1 || h.samples != 1 ||
        h.encoding_form != RST_ENCODE_RLE_BILEVEL || h.has_colormap()) {
        rst_report(RST_E_INVALID, "RstGenerateConstantColorRasterRLE::create()");
        return nullptr;
    }
    RstHeader packed = h;
    packed.encoding_form = RST_FORM_RAW;
    // The create initiates the generator, which copies the byte at once.
    RstNodePtr raw(RstGenerateConstantColorRasterRaw::create(packed, &value));
    if (!raw) {
        return nullptr;
    }
    RstRoot* runs = RstEncodeRLE::create(raw.get());
    // The holder gives up the generator only once the encoder stands; when the encoder is not
    // made, the holder still frees it on return.
    if (runs) {
        raw.release();
    }
    return runs;
}

RstRoot* RstGenerateConstantColorRaster(const RstHeader& header, const uint8_t* colour) {
    switch (header.encoding_form) {
    case RST_FORM_RAW:
        return RstGenerateConstantColorRasterRaw::create(header, colour);
    case RST_ENCODE_RLE_BILEVEL:
        // A null colour is caught here because colour[0] is read below; the raw create makes that
        // test itself.
        if (header.bits != 1 || header.samples != 1 || !colour) {
            rst_report(RST_E_INVALID,
                       "RstGenerateConstantColorRaster::RstGenerateConstantColorRaster()");
            return nullptr;
        }
        return RstGenerateConstantColorRasterRLE::create(header, colour[0]);
    default:
        return nullptr;
    }
}
