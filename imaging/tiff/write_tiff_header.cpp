#include "imaging/tiff/write_tiff_header.h"

#include <new>

#include "imaging/core/status.h"

// ---------------------------------------------------------------------------
// Global parameters

bool RstWriteTIFFGlobalParameters::changed() const {
    return written_ != *this;
}

bool RstWriteTIFFGlobalParameters::create_ifd() {
    directory_.clear();
    size_t added = 0;
    auto add = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        directory_.add_entry(e);
        ++added;
    };
    fax_profile_byte_ = uint8_t(fax_profile);
    mode_number_byte_ = uint8_t(mode_number);
    if (profile_type != 0) {
        add(401, TIFF_LONG, 1, profile_type, nullptr);
    }
    if (fax_profile != 0) {
        add(402, TIFF_BYTE, 1, 0, &fax_profile_byte_);
    }
    if (coding_methods != 0) {
        add(403, TIFF_LONG, 1, coding_methods, nullptr);
    }
    if (!version_year.empty()) {
        version_year.resize(4 > version_year.size() ? 4 : version_year.size(), 0);
        add(404, TIFF_BYTE, 4, 0, version_year.data());
    }
    if (mode_number != -1) {
        add(405, TIFF_BYTE, 1, 0, &mode_number_byte_);
    }
    if (directory_.entries.size() < added) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFGlobalParameters::create_ifd()");
        return false;
    }
    static_cast<RstTIFFGlobalParameters&>(written_) = *this;
    return true;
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
    if (directory_.write(out) == 0 && !directory_.entries.empty()) {
        return 0;
    }
    return out.tell() - start;
}

// ---------------------------------------------------------------------------
// Construction and copying

RstWriteTIFFHeader::RstWriteTIFFHeader() : RstTIFFFXHeader(BYTE_ORDER_II) {
    written_.artist = "initial values";
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstTIFFFXHeader& fields) : RstWriteTIFFHeader() {
    static_cast<RstTIFF6Fields&>(*this) = fields;
    static_cast<RstTIFFFXFields&>(*this) = fields;
    copy_global_parameters(fields, false);
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& other) : RstWriteTIFFHeader() {
    *this = other;
}

RstWriteTIFFHeader::RstWriteTIFFHeader(const RstWriteTIFFHeader& templ, const RstHeader& layer,
                                       uint16_t mark)
    : RstWriteTIFFHeader() {
    *this = templ;
    byte_order = mark;
    positions_ = RstTIFFPatchPositions();
    strip_index_ = 0;
    rst_header(layer, true);
}

void RstWriteTIFFHeader::copy_global_parameters(const RstTIFFFXHeader& from, bool) {
    const RstTIFFGlobalParameters* source = from.global_parameters();
    if (!source) {
        global_parameters_.reset();
        return;
    }
    auto* own = dynamic_cast<RstWriteTIFFGlobalParameters*>(global_parameters_.get());
    if (own && global_parameters_.use_count() == 1) {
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

RstTIFFGlobalParameters* RstWriteTIFFHeader::create_global_parameters() {
    return new (std::nothrow) RstWriteTIFFGlobalParameters();
}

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
    if (check && !accepts(h, true)) {
        rst_report(RST_E_HEADER, "RstWriteTIFFHeader::rst_header()");
        return false;
    }
    image_width = uint32_t(h.width);
    image_length = h.height == 0 ? 0xFFFFFFFFu : uint32_t(h.height);
    samples_per_pixel = uint32_t(h.samples);
    bits_per_sample.assign(size_t(h.samples > 0 ? h.samples : 0), uint16_t(h.bits));
    if (bits_per_sample.size() != size_t(h.samples > 0 ? h.samples : 0)) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::rst_header()");
        return false;
    }
    rst_colormap(h.colormap);

    const RstColorType* type = h.color_type;
    if (type && type->is_rgb()) {
        photometric_interpretation = h.has_colormap() ? 3 : 2;
    } else if (type && type->is_ycbcr()) {
        photometric_interpretation = 6;
    } else if (type && type->is_lstar()) {
        photometric_interpretation = 10;
    } else if (type && type == rst_color_type_itulab()) {
        photometric_interpretation = 10;
    } else if (type && type == rst_color_type_icclab()) {
        photometric_interpretation = 9;
    } else if (type && (type->is_cmyk() || type->is_cmy())) {
        photometric_interpretation = 5;
    } else if (type && type->is_gray()) {
        photometric_interpretation = 1;
    } else if (type && type->is_gray_reverse()) {
        photometric_interpretation = 0;
    } else {
        rst_report(RST_E_OPTION, "RstWriteTIFFHeader::rst_header() - not supported color type.");
        return false;
    }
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
    case 2:
        if (!form_in(form, {0, 15, 1}) || !bilevel) {
            return false;
        }
        break;
    case 3:
        if (!form_in(form, {0, 15, 1, 2}) || !bilevel) {
            return false;
        }
        if (adjust && form == 2) {
            t4_options |= 1u;
        } else if (adjust && form == 1) {
            t4_options &= ~1u;
        }
        break;
    case 4:
        if (!form_in(form, {0, 15, 3}) || !bilevel) {
            return false;
        }
        break;
    case 6:
        if (!form_in(form, {0, 4}) || !jpeg_depth || !type) {
            return false;
        }
        if (!(type == rst_color_type_gray() || type == rst_color_type_gray_reverse() ||
              type->is_rgb() || type->is_ycbcr() || type->is_cmyk() || type->is_cmy())) {
            return false;
        }
        break;
    case 7:
        if (!form_in(form, {0, 4}) || !jpeg_depth) {
            return false;
        }
        break;
    case 9:
        if (!form_in(form, {0, 6}) || !bilevel) {
            return false;
        }
        break;
    case 10: {
        if (!form_in(form, {0, 7}) || !type) {
            return false;
        }
        bool ok = false;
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
    if (form != 0 && form != 15) {
        bool several = (rows_per_strip_value > 1 && rows_per_strip_value < ht) ||
                       strip_row_counts.size() > 1 || (tile_width > 1 && tile_width < w) ||
                       (tile_length > 1 && tile_length < ht);
        if (several) {
            if (strip_byte_counts.empty()) {
                return false;
            }
            for (uint32_t count : strip_byte_counts) {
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
    bool unchanged = true;
    if (!strip_row_counts.empty()) {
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
    validate_strip_attrs();
    if (image_length == 0 || image_width == 0) {
        return false;
    }
    uint32_t n = strips_per_image();
    if (strip_byte_counts.size() >= 2 && strip_byte_counts.size() != n) {
        return false;
    }
    if ((n > 1 || !strip_row_counts.empty() || rows_per_strip_value != 0) &&
        (tile_length != 0 || tile_width != 0)) {
        return false;
    }
    uint32_t pi = photometric_interpretation;
    if (compression == 6 && !(pi == 0 || pi == 1 || pi == 2 || pi == 5 || pi == 6)) {
        return false;
    }
    if (!(pi == 6 || pi == 9 || pi == 10)) {
        ycbcr_sub_sampling.clear();
    }
    if (strip_byte_counts.size() < n) {
        strip_byte_counts.resize(n, 0);
        if (strip_byte_counts.size() < n) {
            rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::validate_attributes()");
            return false;
        }
        if (compression == 1 && image_length != 0xFFFFFFFFu) {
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
                strip_byte_counts[n - 1] = row * (image_length - (n - 1) * rps);
            }
        }
    }
    jpeg_interchange_format = 0;
    strip_offsets.assign(n, 0);
    sub_ifds.assign(children_.size(), 0);
    if (strip_offsets.size() < n || sub_ifds.size() < children_.size()) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::validate_attributes()");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The page IFD

namespace {

template <class V> void at_least(V& values, size_t n) {
    if (!values.empty() && values.size() < n) {
        values.resize(n);
    }
}

} // namespace

bool RstWriteTIFFHeader::create_ifd() {
    if (!validate_attributes()) {
        rst_report(RST_E_BROKEN, "RstWriteTIFFHeader::create_ifd()");
        return false;
    }
    // Entries of a fixed count read that many values.
    size_t spp = samples_per_pixel;
    if (bits_per_sample.size() < spp) {
        bits_per_sample.resize(spp, bits_per_sample.empty() ? 1 : bits_per_sample.back());
    }
    at_least(page_number, 2);
    at_least(ycbcr_coefficients, 3);
    at_least(ycbcr_sub_sampling, 2);
    at_least(image_layer, 2);
    at_least(decode, 2 * spp);
    at_least(image_base_color, spp);

    directory_.clear();
    size_t added = 0;
    auto add = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        directory_.add_entry(e);
        ++added;
    };
    auto value = [&](uint32_t tag, uint32_t type, uint32_t v) { add(tag, type, 1, v, nullptr); };
    auto text = [&](uint32_t tag, const std::string& s) {
        if (!s.empty()) {
            add(tag, TIFF_ASCII, uint32_t(s.size() + 1), 0, s.c_str());
        }
    };
    auto rational = [&](uint32_t tag, const RstRational& r) { add(tag, TIFF_RATIONAL, 1, 0, &r); };
    auto rationals = [&](uint32_t tag, const std::vector<RstRational>& v, size_t count) {
        if (!v.empty()) {
            add(tag, TIFF_RATIONAL, uint32_t(count), 0, v.data());
        }
    };
    auto shorts = [&](uint32_t tag, const std::vector<uint16_t>& v, size_t count) {
        if (!v.empty()) {
            add(tag, TIFF_SHORT, uint32_t(count), 0, v.data());
        }
    };
    auto longs = [&](uint32_t tag, const std::vector<uint32_t>& v, size_t count) {
        if (!v.empty()) {
            add(tag, TIFF_LONG, uint32_t(count), 0, v.data());
        }
    };

    value(254, TIFF_LONG, new_subfile_type);
    value(256, TIFF_LONG, image_width);
    value(257, TIFF_LONG, image_length);
    add(258, TIFF_SHORT, uint32_t(spp), 0, bits_per_sample.data());
    value(259, TIFF_SHORT, compression);
    value(262, TIFF_SHORT, photometric_interpretation);
    if (threshholding != 1) {
        value(263, TIFF_SHORT, threshholding);
    }
    value(266, TIFF_SHORT, fill_order);
    text(269, document_name);
    text(270, image_description);
    text(271, make);
    text(272, model);
    add(273, TIFF_LONG, uint32_t(strip_offsets.size()), 0, strip_offsets.data());
    value(274, TIFF_SHORT, orientation);
    value(277, TIFF_SHORT, samples_per_pixel);
    if (strip_row_counts.empty() && rows_per_strip() != 0) {
        value(278, TIFF_LONG, rows_per_strip());
    }
    longs(279, strip_byte_counts, strip_byte_counts.size());
    rational(282, x_resolution);
    rational(283, y_resolution);
    bool stripe = is_layer_one() || is_layer_three();
    if (!(x_position == RstRational(0, 1)) || stripe) {
        rational(286, x_position);
    }
    if (!(y_position == RstRational(0, 1)) || stripe) {
        rational(287, y_position);
    }
    if (compression == 3) {
        value(292, TIFF_LONG, t4_options);
    }
    if (compression == 4) {
        value(293, TIFF_LONG, t6_options);
    }
    value(296, TIFF_SHORT, resolution_unit);
    shorts(297, page_number, 2);
    text(305, software);
    text(306, date_time);
    text(315, artist);
    text(316, host_computer);
    rationals(318, white_point, white_point.size());
    rationals(319, primary_chromaticities, primary_chromaticities.size());
    shorts(320, color_map, color_map.size());
    if (bad_fax_lines != -1) {
        value(326, TIFF_LONG, uint32_t(bad_fax_lines));
    }
    if (clean_fax_data != -1) {
        value(327, TIFF_SHORT, uint32_t(clean_fax_data));
    }
    if (consecutive_bad_fax_lines != -1) {
        value(328, TIFF_LONG, uint32_t(consecutive_bad_fax_lines));
    }
    longs(330, sub_ifds, sub_ifds.size());
    text(337, target_printer);
    if (indexed != 0) {
        value(346, TIFF_SHORT, indexed);
    }
    if (global_parameters_) {
        add(400, TIFF_LONG, 1, 0, &global_parameters_ifd);
    }
    if (!decode.empty()) {
        add(433, TIFF_SRATIONAL, uint32_t(2 * spp), 0, decode.data());
    }
    shorts(434, image_base_color, spp);
    if (compression == 6) {
        value(512, TIFF_SHORT, jpeg_proc);
        add(513, TIFF_LONG, 1, 0, &jpeg_interchange_format);
        add(514, TIFF_LONG, 1, 0, &jpeg_interchange_format_length);
        value(515, TIFF_SHORT, jpeg_restart_interval);
    }
    rationals(529, ycbcr_coefficients, 3);
    shorts(530, ycbcr_sub_sampling, 2);
    if (ycbcr_positioning != 1) {
        value(531, TIFF_SHORT, ycbcr_positioning);
    }
    longs(559, strip_row_counts, strip_row_counts.size());
    text(33432, copyright);
    if (!icc_profile.empty()) {
        add(34675, TIFF_UNDEFINED, uint32_t(icc_profile.size()), 0, icc_profile.data());
    }
    longs(34732, image_layer, 2);

    if (directory_.entries.size() < added) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::create_ifd()");
        return false;
    }
    written_.assign_fields(*this);
    return true;
}
