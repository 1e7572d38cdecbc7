// What the IFDs of a page hold: the entries its fields give, grouped by what
// they describe (the raster, its strips, texts, placement, coding, colour,
// fax quality, layers), and the small IFD of the TIFF-FX global parameters.
// The directory keeps its entries in tag order, so the groups may add theirs
// in any order.
#include <string>
#include <vector>

#include "imaging/core/status.h"
#include "imaging/tiff/write_tiff_header.h"

using namespace rst_tiff;

namespace {

// Adds entries to a directory, emptied first, and counts them, so that an
// entry the directory could not take shows at the end. The data of an entry
// points into the record that built it.
class EntryList {
public:
    explicit EntryList(RstWriteTIFFImageFileDirectory& directory) : directory_(directory) {
        directory_.clear();
    }

    void add(uint16_t tag, uint16_t type, uint32_t count, uint32_t value, const void* data) {
        RstWriteTIFFIFDEntry e;
        e.tag = tag;
        e.type = type;
        e.count = count;
        e.value = value;
        e.data = data;
        directory_.add_entry(e);
        ++added_;
    }
    void value(uint16_t tag, uint16_t type, uint32_t v) { add(tag, type, 1, v, nullptr); }
    // Texts, lists and optional values: nothing when empty.
    void text(uint16_t tag, const std::string& s) {
        if (!s.empty()) {
            add(tag, kTypeASCII, uint32_t(s.size() + 1), 0, s.c_str());
        }
    }
    void rational(uint16_t tag, const RstRational& r) { add(tag, kTypeRational, 1, 0, &r); }
    void rationals(uint16_t tag, const std::vector<RstRational>& v, size_t count) {
        if (!v.empty()) {
            add(tag, kTypeRational, uint32_t(count), 0, v.data());
        }
    }
    void shorts(uint16_t tag, const std::vector<uint16_t>& v, size_t count) {
        if (!v.empty()) {
            add(tag, kTypeShort, uint32_t(count), 0, v.data());
        }
    }
    void longs(uint16_t tag, const std::vector<uint32_t>& v, size_t count) {
        if (!v.empty()) {
            add(tag, kTypeLong, uint32_t(count), 0, v.data());
        }
    }
    bool complete() const { return directory_.entries.size() >= added_; }

private:
    RstWriteTIFFImageFileDirectory& directory_;
    size_t added_ = 0;
};

// Size, samples, coding and how the samples read.
void add_raster(EntryList& ifd, RstWriteTIFFHeader& h) {
    ifd.value(kTagNewSubfileType, kTypeLong, h.new_subfile_type);
    ifd.value(kTagImageWidth, kTypeLong, h.image_width);
    ifd.value(kTagImageLength, kTypeLong, h.image_length);
    ifd.add(kTagBitsPerSample, kTypeShort, h.samples_per_pixel, 0, h.bits_per_sample.data());
    ifd.value(kTagCompression, kTypeShort, h.compression);
    ifd.value(kTagPhotometricInterpretation, kTypeShort, h.photometric_interpretation);
    if (h.threshholding != 1) {
        ifd.value(kTagThreshholding, kTypeShort, h.threshholding);
    }
    ifd.value(kTagFillOrder, kTypeShort, h.fill_order);
    ifd.value(kTagOrientation, kTypeShort, h.orientation);
    ifd.value(kTagSamplesPerPixel, kTypeShort, h.samples_per_pixel);
}

// Where the strips lie and how many rows each holds.
void add_strips(EntryList& ifd, RstWriteTIFFHeader& h) {
    ifd.add(kTagStripOffsets, kTypeLong, uint32_t(h.strip_offsets.size()), 0,
            h.strip_offsets.data());
    if (h.strip_row_counts.empty() && h.rows_per_strip() != 0) {
        ifd.value(kTagRowsPerStrip, kTypeLong, h.rows_per_strip());
    }
    ifd.longs(kTagStripByteCounts, h.strip_byte_counts, h.strip_byte_counts.size());
    ifd.longs(kTagStripRowCounts, h.strip_row_counts, h.strip_row_counts.size());
}

void add_texts(EntryList& ifd, const RstWriteTIFFHeader& h) {
    ifd.text(kTagDocumentName, h.document_name);
    ifd.text(kTagImageDescription, h.image_description);
    ifd.text(kTagMake, h.make);
    ifd.text(kTagModel, h.model);
    ifd.text(kTagSoftware, h.software);
    ifd.text(kTagDateTime, h.date_time);
    ifd.text(kTagArtist, h.artist);
    ifd.text(kTagHostComputer, h.host_computer);
    ifd.text(kTagTargetPrinter, h.target_printer);
    ifd.text(kTagCopyright, h.copyright);
}

// Resolution, position on the page and page number. A layer stripe always
// says where it lies.
void add_placement(EntryList& ifd, const RstWriteTIFFHeader& h) {
    ifd.rational(kTagXResolution, h.x_resolution);
    ifd.rational(kTagYResolution, h.y_resolution);
    bool stripe = h.is_layer_one() || h.is_layer_three();
    if (!(h.x_position == RstRational(0, 1)) || stripe) {
        ifd.rational(kTagXPosition, h.x_position);
    }
    if (!(h.y_position == RstRational(0, 1)) || stripe) {
        ifd.rational(kTagYPosition, h.y_position);
    }
    ifd.value(kTagResolutionUnit, kTypeShort, h.resolution_unit);
    ifd.shorts(kTagPageNumber, h.page_number, 2);
}

// The options of the page's Compression.
void add_coding(EntryList& ifd, const RstWriteTIFFHeader& h) {
    if (h.compression == kCompressionCCITTT4) {
        ifd.value(kTagT4Options, kTypeLong, h.t4_options);
    }
    if (h.compression == kCompressionCCITTT6) {
        ifd.value(kTagT6Options, kTypeLong, h.t6_options);
    }
    if (h.compression == kCompressionOJPEG) {
        ifd.value(kTagJPEGProc, kTypeShort, h.jpeg_proc);
        ifd.add(kTagJPEGInterchangeFormat, kTypeLong, 1, 0, &h.jpeg_interchange_format);
        ifd.add(kTagJPEGInterchangeFormatLength, kTypeLong, 1, 0,
                &h.jpeg_interchange_format_length);
        ifd.value(kTagJPEGRestartInterval, kTypeShort, h.jpeg_restart_interval);
    }
}

// What the sample values mean.
void add_colour(EntryList& ifd, const RstWriteTIFFHeader& h) {
    size_t spp = h.samples_per_pixel;
    ifd.rationals(kTagWhitePoint, h.white_point, h.white_point.size());
    ifd.rationals(kTagPrimaryChromaticities, h.primary_chromaticities,
                  h.primary_chromaticities.size());
    ifd.shorts(kTagColorMap, h.color_map, h.color_map.size());
    if (h.indexed != 0) {
        ifd.value(kTagIndexed, kTypeShort, h.indexed);
    }
    if (!h.decode.empty()) {
        ifd.add(kTagDecode, kTypeSRational, uint32_t(2 * spp), 0, h.decode.data());
    }
    ifd.shorts(kTagImageBaseColor, h.image_base_color, spp);
    ifd.rationals(kTagYCbCrCoefficients, h.ycbcr_coefficients, 3);
    ifd.shorts(kTagYCbCrSubSampling, h.ycbcr_sub_sampling, 2);
    if (h.ycbcr_positioning != 1) {
        ifd.value(kTagYCbCrPositioning, kTypeShort, h.ycbcr_positioning);
    }
    if (!h.icc_profile.empty()) {
        ifd.add(kTagICCProfile, kTypeUndefined, uint32_t(h.icc_profile.size()), 0,
                h.icc_profile.data());
    }
}

// The fax quality fields, each only when given.
void add_fax_quality(EntryList& ifd, const RstWriteTIFFHeader& h) {
    if (h.bad_fax_lines != -1) {
        ifd.value(kTagBadFaxLines, kTypeLong, uint32_t(h.bad_fax_lines));
    }
    if (h.clean_fax_data != -1) {
        ifd.value(kTagCleanFaxData, kTypeShort, uint32_t(h.clean_fax_data));
    }
    if (h.consecutive_bad_fax_lines != -1) {
        ifd.value(kTagConsecutiveBadFaxLines, kTypeLong, uint32_t(h.consecutive_bad_fax_lines));
    }
}

// The links to the layers' IFDs and to the global parameters, and the layer
// this IFD is.
void add_layers(EntryList& ifd, const RstWriteTIFFHeader& h) {
    ifd.longs(kTagSubIFDs, h.sub_ifds, h.sub_ifds.size());
    if (h.global_parameters()) {
        ifd.add(kTagGlobalParametersIFD, kTypeLong, 1, 0, &h.global_parameters_ifd);
    }
    ifd.longs(kTagImageLayer, h.image_layer, 2);
}

template <class V> void at_least(V& values, size_t n) {
    if (!values.empty() && values.size() < n) {
        values.resize(n);
    }
}

} // namespace

bool RstWriteTIFFGlobalParameters::create_ifd() {
    EntryList ifd(directory_);
    fax_profile_byte_ = uint8_t(fax_profile);
    mode_number_byte_ = uint8_t(mode_number);
    if (profile_type != 0) {
        ifd.value(kTagProfileType, kTypeLong, profile_type);
    }
    if (fax_profile != 0) {
        ifd.add(kTagFaxProfile, kTypeByte, 1, 0, &fax_profile_byte_);
    }
    if (coding_methods != 0) {
        ifd.value(kTagCodingMethods, kTypeLong, coding_methods);
    }
    if (!version_year.empty()) {
        version_year.resize(4 > version_year.size() ? 4 : version_year.size(), 0);
        ifd.add(kTagVersionYear, kTypeByte, 4, 0, version_year.data());
    }
    if (mode_number != -1) {
        ifd.add(kTagModeNumber, kTypeByte, 1, 0, &mode_number_byte_);
    }
    if (!ifd.complete()) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFGlobalParameters::create_ifd()");
        return false;
    }
    static_cast<RstTIFFGlobalParameters&>(written_) = *this;
    return true;
}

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

    EntryList ifd(directory_);
    add_raster(ifd, *this);
    add_strips(ifd, *this);
    add_texts(ifd, *this);
    add_placement(ifd, *this);
    add_coding(ifd, *this);
    add_colour(ifd, *this);
    add_fax_quality(ifd, *this);
    add_layers(ifd, *this);
    if (!ifd.complete()) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::create_ifd()");
        return false;
    }
    written_.assign_fields(*this);
    return true;
}
