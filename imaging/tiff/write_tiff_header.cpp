/*
 * Fills a page's field record from a raster, decides whether the current fields can carry that
 * raster, and settles the strip geometry before the IFD is built. rst_header() has accepts() test
 * the raster against the compression and strip fields, then overwrites size and colour.
 * create_ifd() later calls validate_attributes(), which corrects the strip layout and sizes the
 * offset and byte count lists. Copies and layer children take over the field values but build
 * their own directory. The global parameters compare themselves with a snapshot to know when their
 * small IFD is out of date.
 */
#include "imaging/tiff/write_tiff_header.h"

#include <new>

#include "imaging/core/status.h"

using namespace rst_tiff;

// ---------------------------------------------------------------------------
// Global parameters (their IFD's content: write_tiff_header_ifd.cpp)

bool RstWriteTIFFGlobalParameters::changed() const {
    // create_ifd() copies the values into written_ once the directory is complete. Until then
    // written_ holds the odd mode number set by the constructor, so new parameters count as
    // changed.
    return written_ != *this;
}

uint32_t RstWriteTIFFGlobalParameters::size() {
    if (changed()) {
        create_ifd();
    }
    return directory_.size();
}

int RstWriteTIFFGlobalParameters::write(DataOutput& out) {
    if (changed() && !create_ifd()) {
        return 0;
    }
    int start = out.tell();
    // Parameters that all hold their defaults give a directory without entries, so zero bytes
    // means failure only when there are entries.
    if (directory_.write(out) == 0 && !directory_.entries.empty()) {
        return 0;
    }
    return out.tell() - start;
}

// ---------------------------------------------------------------------------
// Construction and copying

RstWriteTIFFHeader::RstWriteTIFFHeader() : RstTIFFFXHeader(BYTE_ORDER_II) {
    // Makes the snapshot differ from the fields of a new record, so changed_since_written() holds
    // before the first create_ifd().
    written_.artist = "initial values";
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstTIFFFXHeader& fields) : RstWriteTIFFHeader() {
    // The two field groups are assigned one by one, so the byte order stays the one set by the
    // default constructor.
    static_cast<RstTIFF6Fields&>(*this) = fields;
    static_cast<RstTIFFFXFields&>(*this) = fields;
    copy_global_parameters(fields, false);
}

// Starts from the default constructor because the assignment leaves directory_, written_ and the
// patch positions alone. Directory entries point into the record that built them, so a copy has to
// build its own.
RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& other) : RstWriteTIFFHeader() {
    *this = other;
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& templ, const RstHeader& layer,
                                       uint16_t mark)
    : RstWriteTIFFHeader() {
    *this = templ;
    // The child follows its parent's byte order, not the template's, since both lie in one file.
    byte_order = mark;
    positions_ = RstTIFFPatchPositions();
    strip_index_ = 0;
    // The layer is checked against the fields just copied. With a template for T.4, a layer coded
    // as MR also sets the two-dimensional bit in this child.
    rst_header(layer, true);
}

// Ends with parameters of the record's own, or with none when the source has none. The present
// object is reused only if it is the writable type and nobody else holds it; otherwise a new one
// is made, so that other holders keep their values.
void RstWriteTIFFHeader::copy_global_parameters(const RstTIFFFXHeader& from, bool) {
    const RstTIFFGlobalParameters* source = from.global_parameters();
    if (!source) {
        global_parameters_.reset();
        return;
    }
    auto* own = dynamic_cast<RstWriteTIFFGlobalParameters*>(global_parameters_.get());
    if (own && global_parameters_.use_count() == 1) {
        // Assigns only the value part. The snapshot and the built IFD stay, so changed() asks for
        // a rebuild only if the new values differ.
        static_cast<RstTIFFGlobalParameters&>(*own) = *source;
        return;
    }
    own = new (std::nothrow) RstWriteTIFFGlobalParameters();
    if (!own) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::RstWriteTIFFHeader()");
        return;
    }
    static_cast<RstTIFFGlobalParameters&>(*own) = *source;
    global_parameters_ = RstCountedPtr<RstTIFFGlobalParameters>(own);
}

RstWriteTIFFHeader& RstWriteTIFFHeader::operator=(const RstWriteTIFFHeader& other) {
    if (this == &other) {
        return *this;
    }
    static_cast<RstTIFF6Fields&>(*this) = other;
    static_cast<RstTIFFFXFields&>(*this) = other;
    byte_order = other.byte_order;
    status = other.status;
    copy_global_parameters(other, true);
    // The child headers themselves are shared between both records, whereas the strip list below
    // is copied element by element.
    children_ = other.children_;
    if (other.strip_specs_) {
        auto* specs = new (std::nothrow) RstTileSpecArray();
        if (!specs) {
            rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::RstWriteTIFFHeader()");
        } else {
            static_cast<std::vector<RstTileSpec>&>(*specs) = *other.strip_specs_;
            strip_specs_ = RstCountedPtr<RstTileSpecArray>(specs);
        }
    } else {
        strip_specs_.reset();
    }
    return *this;
}

// Gives the base class the writable type, which carries its own IFD and which
// copy_global_parameters() can reuse. Null when memory runs out.
RstTIFFGlobalParameters* RstWriteTIFFHeader::create_global_parameters() {
    return new (std::nothrow) RstWriteTIFFGlobalParameters();
}

// Children have to be added before the IFD is built, because validate_attributes() sizes sub_ifds
// from their number.
bool RstWriteTIFFHeader::add_child(const RstHeader& layer, const RstWriteTIFFHeader& templ) {
    size_t before = children_.size();
    auto* child = new (std::nothrow) RstWriteTIFFHeader(templ, layer, byte_order);
    children_.push_back(RstCountedPtr<RstWriteTIFFHeader>(child));
    if (children_.size() == before || !child) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::add_child()");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The raster's fields

bool RstWriteTIFFHeader::rst_header(const RstHeader& h, bool check) {
    // Runs before the first assignment, so a refused raster leaves the page's size and colour as
    // they were. Adjusting is on, so the T.4 options may follow the raster's coding.
    if (check && !accepts(h, true)) {
        rst_report(RST_E_HEADER, "RstWriteTIFFHeader::rst_header()");
        return false;
    }
    image_width = uint32_t(h.width);
    // Height 0 becomes the largest 32-bit value, which passes the zero test in
    // validate_attributes() and tells it not to compute byte counts from the length.
    image_length = h.height == 0 ? 0xFFFFFFFFu : uint32_t(h.height);
    samples_per_pixel = uint32_t(h.samples);
    // One depth per sample: three samples of 8 bits give 8, 8, 8. A count of zero or less gives an
    // empty list.
    bits_per_sample.assign(size_t(h.samples > 0 ? h.samples : 0), uint16_t(h.bits));
    if (bits_per_sample.size() != size_t(h.samples > 0 ? h.samples : 0)) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::rst_header()");
        return false;
    }
    rst_colormap(h.colormap);

    const RstColorType* type = h.color_type;
    if (type && type->is_rgb()) {
        photometric_interpretation = h.has_colormap() ? kPhotometricPalette : kPhotometricRGB;
    } else if (type && type->is_ycbcr()) {
        photometric_interpretation = kPhotometricYCbCr;
    } else if (type && type->is_lstar()) {
        photometric_interpretation = kPhotometricITULab;
    } else if (type && type == rst_color_type_itulab()) {
        photometric_interpretation = kPhotometricITULab;
    } else if (type && type == rst_color_type_icclab()) {
        photometric_interpretation = kPhotometricICCLab;
    } else if (type && (type->is_cmyk() || type->is_cmy())) {
        photometric_interpretation = kPhotometricSeparated;
    } else if (type && type->is_gray()) {
        photometric_interpretation = kPhotometricBlackIsZero;
    } else if (type && type->is_gray_reverse()) {
        photometric_interpretation = kPhotometricWhiteIsZero;
    } else {
        // A null colour type ends here too, so the code below can use the pointer untested.
        rst_report(RST_E_OPTION, "RstWriteTIFFHeader::rst_header() - not supported color type.");
        return false;
    }
    // 1, 1 means chroma at full resolution; values the page already has are kept.
    if ((type->is_ycbcr() || type->is_lab()) && ycbcr_sub_sampling.empty()) {
        ycbcr_sub_sampling = {1, 1};
    }
    return true;
}

namespace {

bool form_in(int form, std::initializer_list<int> forms) {
    for (int f : forms) {
        if (f == form) {
            return true;
        }
    }
    return false;
}

} // namespace

// Tests in turn the size, the match of coding form, depth and colour with the Compression, and the
// byte counts of coded strips. With `adjust` it may change t4_options, and no other field.
bool RstWriteTIFFHeader::accepts(const RstHeader& h, bool adjust) {
    uint32_t w = uint32_t(h.width);
    uint32_t ht = uint32_t(h.height);
    if (w < cell_width || w < tile_width || ht < cell_length || ht < tile_length) {
        return false;
    }
    int form = h.encoding_form;
    bool bilevel = h.bits == 1 && h.samples == 1 && !h.has_colormap();
    bool jpeg_depth = (h.bits == 8 || h.bits == 12) &&
                      (h.samples == 1 || h.samples == 3 || h.samples == 4) && !h.has_colormap();
    const RstColorType* type = h.color_type;
    switch (compression) {
    case kCompressionCCITTRLE:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_RLE_BILEVEL, RST_ENCODE_MH}) || !bilevel) {
            return false;
        }
        break;
    case kCompressionCCITTT4:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_RLE_BILEVEL, RST_ENCODE_MH, RST_ENCODE_MR}) ||
            !bilevel) {
            return false;
        }
        // Lines that are already coded fix the option: MR sets the two-dimensional bit and MH
        // clears it. Raw input leaves the caller's choice.
        if (adjust && form == RST_ENCODE_MR) {
            t4_options |= kT4TwoDimensional;
        } else if (adjust && form == RST_ENCODE_MH) {
            t4_options &= ~kT4TwoDimensional;
        }
        break;
    case kCompressionCCITTT6:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_RLE_BILEVEL, RST_ENCODE_MMR}) || !bilevel) {
            return false;
        }
        break;
    case kCompressionOJPEG:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_JPEG}) || !jpeg_depth || !type) {
            return false;
        }
        if (!(type == rst_color_type_gray() || type == rst_color_type_gray_reverse() ||
              type->is_rgb() || type->is_ycbcr() || type->is_cmyk() || type->is_cmy())) {
            return false;
        }
        break;
    case kCompressionJPEG:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_JPEG}) || !jpeg_depth) {
            return false;
        }
        break;
    case kCompressionJBIGT85:
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_JBIG_T85}) || !bilevel) {
            return false;
        }
        break;
    case kCompressionJBIGT43: {
        if (!form_in(form, {RST_FORM_RAW, RST_ENCODE_JBIG_T43}) || !type) {
            return false;
        }
        bool ok = false;
        // Each branch is one allowed mix of colour, depth and samples. Gray of 8 bits without a
        // colormap passes the last branch; gray of 1 bit passes none and is refused.
        if ((type->is_rgb() || type->is_cmy()) && h.bits == 1 && h.samples == 3) {
            ok = true;
        } else if (type->is_cmyk() && h.bits == 1 && h.samples == 4) {
            ok = true;
        } else if (type == rst_color_type_itulab() &&
                   ((h.bits >= 2 && h.bits <= 12 && h.samples == 3) ||
                    (h.samples == 1 && h.has_colormap()))) {
            ok = true;
        } else if ((type->is_gray() || type->is_gray_reverse()) && h.bits >= 2 && h.bits <= 16 &&
                   !h.has_colormap()) {
            ok = true;
        }
        if (!ok) {
            return false;
        }
        break;
    }
    default:
        break;
    }
    // Coded data cannot be divided into strips by counting rows, so several strips need byte
    // counts given beforehand. For 1000 lines, 200 rows per strip requires them, while 1000 rows
    // per strip is a single strip and does not.
    if (form != RST_FORM_RAW && form != RST_ENCODE_RLE_BILEVEL) {
        bool several = (rows_per_strip_value > 1 && rows_per_strip_value < ht) ||
                       strip_row_counts.size() > 1 || (tile_width > 1 && tile_width < w) ||
                       (tile_length > 1 && tile_length < ht);
        if (several) {
            if (strip_byte_counts.empty()) {
                return false;
            }
            for (uint32_t count : strip_byte_counts) {
                // Zero stands for a count not yet known, as validate_attributes() fills it in, so
                // it is no help in dividing the data.
                if (count == 0) {
                    return false;
                }
            }
        }
    }
    if (type && type->is_cmyk() && h.samples == 1) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Strip geometry

bool RstWriteTIFFHeader::validate_strip_attrs() {
    // The result says whether the fields were kept, not whether the page is usable: false means
    // they were corrected with a warning, and validate_attributes() goes on with the corrected
    // values.
    bool unchanged = true;
    if (!strip_row_counts.empty()) {
        // Summed in 64 bits so that large row counts cannot wrap around to a matching total.
        uint64_t total = 0;
        for (uint32_t rows : strip_row_counts) {
            total += rows;
        }
        if (total != image_length) {
            rst_report(RST_WARN_STRIP_LAYOUT,
                       "RstWriteTIFFHeader::validate_strip_attrs() - strip_row_counts' "
                       "total != image_length.");
            strip_row_counts.clear();
            unchanged = false;
        }
    }
    // Falls back to one strip for the whole page, also after the row counts were dropped above.
    // For 1000 lines, 0 rows per strip becomes 1000 silently, and 1500 becomes 1000 with a
    // warning.
    if (strip_row_counts.empty() &&
        (rows_per_strip_value == 0 || rows_per_strip_value > image_length)) {
        if (image_length < rows_per_strip_value) {
            rst_report(
                RST_WARN_STRIP_LAYOUT,
                "RstWriteTIFFHeader::validate_strip_attrs() -  rows_per_strip > image_length.");
            unchanged = false;
        }
        rows_per_strip_value = image_length;
    }
    return unchanged;
}

bool RstWriteTIFFHeader::validate_attributes() {
    // Has to come first, since the number of strips follows from the corrected fields.
    validate_strip_attrs();
    if (image_length == 0 || image_width == 0) {
        return false;
    }
    uint32_t n = strips_per_image();
    // A list of two or more must match the strips exactly; an empty or single-entry list may be
    // completed below.
    if (strip_byte_counts.size() >= 2 && strip_byte_counts.size() != n) {
        return false;
    }
    // Strips and tiles exclude each other. By now a page has row counts or a non-zero
    // rows_per_strip_value, so a tile size that is set leads to refusal.
    if ((n > 1 || !strip_row_counts.empty() || rows_per_strip_value != 0) &&
        (tile_length != 0 || tile_width != 0)) {
        return false;
    }
    uint32_t pi = photometric_interpretation;
    if (compression == kCompressionOJPEG &&
        !(pi == kPhotometricWhiteIsZero || pi == kPhotometricBlackIsZero || pi == kPhotometricRGB ||
          pi == kPhotometricSeparated || pi == kPhotometricYCbCr)) {
        return false;
    }
    if (!(pi == kPhotometricYCbCr || pi == kPhotometricICCLab || pi == kPhotometricITULab)) {
        ycbcr_sub_sampling.clear();
    }
    if (strip_byte_counts.size() < n) {
        // The added zeros mark counts that end_strip() patches after the strip is written.
        strip_byte_counts.resize(n, 0);
        if (strip_byte_counts.size() < n) {
            rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::validate_attributes()");
            return false;
        }
        if (compression == kCompressionNone && image_length != 0xFFFFFFFFu) {
            uint32_t row = bytes_per_row();
            if (!strip_row_counts.empty()) {
                for (uint32_t i = 0; i < n; ++i) {
                    strip_byte_counts[i] = row * strip_row_counts[i];
                }
            } else {
                uint32_t rps = rows_per_strip_value;
                for (uint32_t i = 0; i + 1 < n; ++i) {
                    strip_byte_counts[i] = row * rps;
                }
                // The last strip takes the remaining rows. With 1000 lines, 300 rows per strip and
                // 100 bytes per row, three strips get 30000 bytes and the fourth 100 * (1000 -
                // 900) = 10000.
                strip_byte_counts[n - 1] = row * (image_length - (n - 1) * rps);
            }
        }
    }
    jpeg_interchange_format = 0;
    // Only the number of places is settled here, because the IFD's entries take their counts and
    // data pointers from these lists; layout() assigns the offsets later.
    strip_offsets.assign(n, 0);
    sub_ifds.assign(children_.size(), 0);
    if (strip_offsets.size() < n || sub_ifds.size() < children_.size()) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::validate_attributes()");
        return false;
    }
    return true;
}
