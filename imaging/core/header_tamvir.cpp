/*
 * Translates between the raster header and the codec image description, in both directions. Except
 * when copying, the description is first written by one routine from the header fields, so an
 * incoming description is turned into header fields and then rebuilt. The palette bytes live
 * inside the object and the description points at them, so a copy has to redirect that pointer. An
 * encoder's record is filled from the finished description.
 */
#include "imaging/core/header_tamvir.h"

#include <cstring>
#include <new>

#include "imaging/core/node.h"
#include "imaging/core/status.h"

namespace {

constexpr const char* ctor_text = "RstHeaderTamvir::RstHeaderTamvir()";

// Flags words of codecs that deliver four samples per pixel.
bool four_sample_flags(uint32_t flags) {
    return flags == 0x010200FF || flags == 0x020100FF || flags == 0xFF010200 || flags == 0xFF020100;
}

// A codec writes (bits per pixel x width + 7) / 8 bytes per line while the
// reader holds lines of width x bits x samples: the two agree only when the
// bits per pixel are whole samples of a size the raw line form has.
bool acceptable_layout(const RstTamvirDescription& d, int samples) {
    // The high half of format is the bits per pixel. 24 with 3 samples gives 8 bits and passes; 16
    // with 3 leaves a remainder and fails. The caller must rule out samples of 0 or less before
    // this division.
    int bpp = int(d.format >> 16);
    if (bpp <= 0 || bpp % samples != 0) {
        return false;
    }
    int bits = bpp / samples;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) {
        return false;
    }
    if (d.width < 0 || d.height < 0) {
        return false;
    }
    // Widened to 64 bits because width times bits per pixel can exceed an int.
    return (int64_t(d.width) * bpp + 7) / 8 <= RST_TAMVIR_MAX_LINE_BYTES;
}

} // namespace

RstHeaderTamvir::RstHeaderTamvir() {
    rebuild();
}

RstHeaderTamvir::RstHeaderTamvir(const RstTamvirDescription& description) {
    from_description(description);
}

RstHeaderTamvir::RstHeaderTamvir(const RstHeader& header) : RstHeader(header) {
    rebuild();
}

RstHeaderTamvir::RstHeaderTamvir(const RstRoot& node) : RstHeader(node) {
    rebuild();
}

RstHeaderTamvir::RstHeaderTamvir(const RstHeaderTamvir& other)
    : RstHeader(other), description_(other.description_), valid_(other.valid_) {
    std::memcpy(palette_, other.palette_, sizeof palette_);
    // The copied pointer still aims at the other object's table, which may be gone sooner. A null
    // pointer stays null, meaning no palette.
    if (description_.colormap) {
        description_.colormap = palette_;
    }
}

RstHeaderTamvir& RstHeaderTamvir::operator=(const RstHeaderTamvir& other) {
    if (this != &other) {
        RstHeader::operator=(other);
        description_ = other.description_;
        valid_ = other.valid_;
        std::memcpy(palette_, other.palette_, sizeof palette_);
        if (description_.colormap) {
            description_.colormap = palette_;
        }
    }
    return *this;
}

void RstHeaderTamvir::from_description(const RstTamvirDescription& d) {
    width = d.width;
    height = d.height;
    color_type = rst_tamvir_color_type(int(d.format & 0xFFFF));
    // A palette outranks the flags and the colour type: each pixel is then a single index.
    if (d.colormap) {
        samples = 1;
    } else if (four_sample_flags(d.flags)) {
        samples = 4;
    } else {
        samples = color_type->channels();
    }
    if (samples <= 0 || !acceptable_layout(d, samples)) {
        // An unknown colour code has no channel count to divide by; a layout
        // the reader's line buffer cannot be sized from is refused before
        // any codec writes a line into it.
        *this = RstHeaderTamvir();
        // Has to follow the assignment, which copies true from the fresh empty header.
        valid_ = false;
        rst_report(RST_E_HEADER, ctor_text);
        return;
    }
    bits = int(d.format >> 16) / samples;
    sample_format = RST_SAMPLE_UINT;
    encoding_form = RST_FORM_RAW;
    if (d.colormap) {
        auto* map = new (std::nothrow) RstColormap(8, 3, 256);
        if (!map || !map->values()) {
            delete map;
            *this = RstHeaderTamvir();
            valid_ = false;
            rst_report(RST_E_NOMEM, ctor_text);
            return;
        }
        uint8_t* v = map->values();
        for (int j = 0; j < 256; ++j) {
            for (int p = 0; p < 3; ++p) {
                // The description holds planes of 256 bytes, the colormap interleaved triples:
                // entry 5, component 2 moves from byte 517 to byte 17.
                v[3 * j + p] = d.colormap[256 * p + j];
            }
        }
        colormap = RstCountedPtr<RstColormap>(map);
    }
    rebuild();
}

void RstHeaderTamvir::rebuild() {
    description_.width = width;
    description_.height = height;
    // Colour code in the low half, bits per pixel in the high half: 8 bits by 3 samples puts 24
    // there.
    description_.format =
        (uint32_t(rst_tamvir_color_code(color_type)) & 0xFFFF) | (uint32_t(bits * samples) << 16);
    // The same constant for every header; a four-sample layout found in incoming flags is carried
    // on by samples.
    description_.flags = RST_TAMVIR_FLAGS;
    description_.colormap = nullptr;
    // Zeroed first, so that entries past the end of a shorter colormap read as 0 in every plane.
    std::memset(palette_, 0, sizeof palette_);
    if (!has_colormap()) {
        return;
    }
    const RstColormap& map = *colormap;
    if (map.bits() != 8 || map.components() != 3 || map.entries() < 1 || map.entries() > 256 ||
        !map.values()) {
        valid_ = false;
        rst_report(RST_E_HEADER, ctor_text);
        return;
    }
    const uint8_t* v = map.values();
    for (int p = 0; p < 3; ++p) {
        for (int j = 0; j < map.entries(); ++j) {
            palette_[256 * p + j] = v[3 * j + p];
        }
    }
    description_.colormap = palette_;
}

void RstHeaderTamvir::set_color_type(const RstColorType* type) {
    color_type = type;
    // Only the low half changes; the bits per pixel, the sample count and the palette stay as they
    // were.
    description_.format =
        (description_.format & 0xFFFF0000u) | (uint32_t(rst_tamvir_color_code(type)) & 0xFFFF);
}

RstWriteTamvirHeaderBase::RstWriteTamvirHeaderBase(const RstHeader& header)
    : RstHeader(header), tamvir_(new (std::nothrow) RstHeaderTamvir(header)) {}

RstWriteTamvirHeader::RstWriteTamvirHeader(const RstHeader& header, int parameter)
    : RstWriteTamvirHeaderBase(header), parameter_(parameter) {
    init();
}

void RstWriteTamvirHeader::init() {
    if (!tamvir_) {
        rst_report(RST_E_NOMEM, "RstWriteTamvirHeader::init()");
        return;
    }
    auto* record = new (std::nothrow) RstTamvirHeaderRecord{};
    if (!record) {
        rst_report(RST_E_NOMEM, "RstWriteTamvirHeader::init()");
        return;
    }
    record->description = tamvir_->description();
    record->parameter = parameter_;
    record->compression = rst_tamvir_compression_flag(*this);
    // Stored only once filled, so an early return leaves data() null.
    record_ = RstCountedPtr<RstTamvirHeaderRecord>(record);
}
