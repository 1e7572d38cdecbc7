/*
 * Sorts the entries of a TIFF 6.0 page directory into the fields of an RstTIFF6Header and reads
 * JPEG data those fields point at. take_entry passes an entry to take_from_table with kRows, whose
 * rows pair a tag with two type masks and a store function, either generic from st:: or one of the
 * store_ functions below. JPEG tables are parsed as soon as their entry arrives, whereas
 * create_nested_info needs the compression, interchange offset and strip offsets, so it has to run
 * after those are stored. Both put a lack of memory into the record's status.
 */
#include "imaging/tiff/tiff6_ifd_reader.h"

#include <cmath>
#include <memory>
#include <new>

#include "imaging/core/status.h"
#include "imaging/core/stream_bound.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"

using namespace rst_tiff;

namespace {

namespace b = rst_tiff_type_bits;
namespace st = rst_tiff_store;
using H = RstTIFF6Header;
using Row = RstTIFFTagRow<H>;

// Uses the setter, which the generic st::first cannot do because it is given a pointer to a
// member. Values after the first are ignored.
void store_compression(H& h, const RstReadTIFFIFDEntry& e, DataInput&) {
    h.set_compression(e.first_value());
}

void store_rows_per_strip(H& h, const RstReadTIFFIFDEntry& e, DataInput&) {
    h.rows_per_strip_value = e.first_value();
}

// The entry's value serves as the offset and its count as the length, which fits the tag's normal
// type of one byte per item. If parsing gives up, jpeg_tables_offset is set all the same, so it
// does not prove that jpeg_tables is filled.
void store_jpeg_tables(H& h, const RstReadTIFFIFDEntry& e, DataInput& stream) {
    h.jpeg_tables_offset = e.value;
    RstTIFF6IFDReader::read_jpeg_tables(h, stream, e.value, e.count);
}

// Rationals are kept with their integers beside them (and integers with
// rationals), so that either form reads the same.
void store_reference_black_white(H& h, const RstReadTIFFIFDEntry& e, DataInput& stream) {
    // Both lists are emptied first because the loops below append; a second entry with this tag
    // would otherwise add to the values of the first.
    h.reference_black_white.clear();
    h.reference_black_white_values.clear();
    if (e.type == kTypeRational) {
        e.read_values(stream, h.reference_black_white);
        for (const RstRational& r : h.reference_black_white) {
            // Rounds to the nearest integer by adding one half and cutting off the fraction: 511/2
            // is 255.5, becomes 256.0 and is stored as 256. A zero denominator gives 0 instead of
            // a division by zero, and still adds an entry, so an index means the same value in
            // both lists.
            double v = r.denominator ? std::trunc(double(r.numerator) / r.denominator + 0.5) : 0;
            h.reference_black_white_values.push_back(uint32_t(v));
        }
        return;
    }
    rst_read_tiff_ifd_entry_values(stream, e, h.reference_black_white_values);
    for (uint32_t v : h.reference_black_white_values) {
        h.reference_black_white.push_back(RstRational(v, 1));
    }
}

// Mask for tags that take either integer width as normal, such as the image width or the strip
// offsets. Where it stands alone, the row's third column is 0.
constexpr uint16_t kShortLong = b::kShort | b::kLong;
// Used in the third column, for JPEGTables and the ICC profile, so that these types stay apart
// from the expected kUndefined in the second.
constexpr uint16_t kTablesTolerated = b::kByte | b::kASCII | b::kShort | b::kLong;

// clang-format off
const Row kRows[] = {
    {kTagNewSubfileType,             b::kLong,                b::kShort,          st::first<&H::new_subfile_type, H>},
    {kTagSubfileType,                b::kShort,               b::kLong,           st::first<&H::subfile_type, H>},
    {kTagImageWidth,                 kShortLong,              0,                  st::first<&H::image_width, H>},
    {kTagImageLength,                kShortLong,              0,                  st::first<&H::image_length, H>},
    {kTagBitsPerSample,              b::kShort,               b::kLong,           st::values<&H::bits_per_sample, H>},
    {kTagCompression,                b::kShort,               b::kLong,           store_compression},
    {kTagPhotometricInterpretation,  b::kShort,               b::kLong,           st::first<&H::photometric_interpretation, H>},
    {kTagThreshholding,              b::kShort,               b::kLong,           st::first<&H::threshholding, H>},
    {kTagCellWidth,                  b::kShort,               b::kLong,           st::first<&H::cell_width, H>},
    {kTagCellLength,                 b::kShort,               b::kLong,           st::first<&H::cell_length, H>},
    {kTagFillOrder,                  b::kShort,               b::kLong,           st::first<&H::fill_order, H>},
    {kTagDocumentName,               b::kText,                b::kTextTolerated,  st::values<&H::document_name, H>},
    {kTagImageDescription,           b::kText,                b::kTextTolerated,  st::values<&H::image_description, H>},
    {kTagMake,                       b::kText,                b::kTextTolerated,  st::values<&H::make, H>},
    {kTagModel,                      b::kText,                b::kTextTolerated,  st::values<&H::model, H>},
    {kTagStripOffsets,               kShortLong,              0,                  st::values<&H::strip_offsets, H>},
    {kTagOrientation,                b::kShort,               b::kLong,           st::first<&H::orientation, H>},
    {kTagSamplesPerPixel,            b::kShort,               b::kLong,           st::first<&H::samples_per_pixel, H>},
    {kTagRowsPerStrip,               kShortLong,              0,                  store_rows_per_strip},
    {kTagStripByteCounts,            kShortLong,              0,                  st::values<&H::strip_byte_counts, H>},
    {kTagMinSampleValue,             b::kShort,               b::kLong,           st::values<&H::min_sample_value, H>},
    {kTagMaxSampleValue,             b::kShort,               b::kLong,           st::values<&H::max_sample_value, H>},
    {kTagXResolution,                b::kRational,            b::kSRational,      st::rational<&H::x_resolution, H>},
    {kTagYResolution,                b::kRational,            b::kSRational,      st::rational<&H::y_resolution, H>},
    {kTagPlanarConfiguration,        b::kShort,               b::kLong,           st::first<&H::planar_configuration, H>},
    {kTagPageName,                   b::kText,                b::kTextTolerated,  st::values<&H::page_name, H>},
    {kTagXPosition,                  b::kRational,            b::kSRational,      st::rational<&H::x_position, H>},
    {kTagYPosition,                  b::kRational,            b::kSRational,      st::rational<&H::y_position, H>},
    {kTagFreeOffsets,                b::kLong,                b::kShort,          st::first<&H::free_offsets, H>},
    {kTagFreeByteCounts,             b::kLong,                b::kShort,          st::first<&H::free_byte_counts, H>},
    {kTagGrayResponseUnit,           b::kShort,               b::kLong,           st::first<&H::gray_response_unit, H>},
    {kTagGrayResponseCurve,          b::kShort,               b::kLong,           st::values<&H::gray_response_curve, H>},
    {kTagT4Options,                  b::kLong,                b::kShort,          st::first<&H::t4_options, H>},
    {kTagT6Options,                  b::kLong,                b::kShort,          st::first<&H::t6_options, H>},
    {kTagResolutionUnit,             b::kShort,               b::kLong,           st::first<&H::resolution_unit, H>},
    {kTagPageNumber,                 b::kShort,               b::kLong,           st::values<&H::page_number, H>},
    {kTagTransferFunction,           b::kShort,               b::kLong,           st::values<&H::transfer_function, H>},
    {kTagSoftware,                   b::kText,                b::kTextTolerated,  st::values<&H::software, H>},
    {kTagDateTime,                   b::kText,                b::kTextTolerated,  st::values<&H::date_time, H>},
    {kTagArtist,                     b::kText,                b::kTextTolerated,  st::values<&H::artist, H>},
    {kTagHostComputer,               b::kText,                b::kTextTolerated,  st::values<&H::host_computer, H>},
    {kTagPredictor,                  b::kShort,               b::kLong,           st::first<&H::predictor, H>},
    {kTagWhitePoint,                 b::kRational,            b::kSRational,      st::rationals<&H::white_point, H>},
    {kTagPrimaryChromaticities,      b::kRational,            b::kSRational,      st::rationals<&H::primary_chromaticities, H>},
    {kTagColorMap,                   b::kShort,               b::kLong,           st::values<&H::color_map, H>},
    {kTagHalftoneHints,              b::kShort,               b::kLong,           st::values<&H::halftone_hints, H>},
    {kTagTileWidth,                  kShortLong,              0,                  st::first<&H::tile_width, H>},
    {kTagTileLength,                 kShortLong,              0,                  st::first<&H::tile_length, H>},
    {kTagTileOffsets,                b::kLong,                b::kShort,          st::values<&H::tile_offsets, H>},
    {kTagTileByteCounts,             kShortLong,              0,                  st::values<&H::tile_byte_counts, H>},
    {kTagSubIFDs,                    b::kLong | b::kIFD,      b::kShort,          st::values<&H::sub_ifds, H>},
    {kTagInkSet,                     b::kShort,               b::kLong,           st::first<&H::ink_set, H>},
    {kTagInkNames,                   b::kText,                b::kTextTolerated,  st::values<&H::ink_names, H>},
    {kTagNumberOfInks,               b::kShort,               b::kLong,           st::first<&H::number_of_inks, H>},
    {kTagDotRange,                   b::kByte | b::kShort,    b::kUndefined | b::kLong, st::values<&H::dot_range, H>},
    {kTagTargetPrinter,              b::kText,                b::kTextTolerated,  st::values<&H::target_printer, H>},
    {kTagExtraSamples,               b::kByte | b::kShort,    b::kUndefined | b::kLong, st::values<&H::extra_samples, H>},
    {kTagSampleFormat,               b::kShort,               b::kLong,           st::values<&H::sample_format, H>},
    {kTagSMinSampleValue,            b::kByte | kShortLong,   b::kUndefined,      st::values<&H::s_min_sample_value, H>},
    {kTagSMaxSampleValue,            b::kByte | kShortLong,   b::kUndefined,      st::values<&H::s_max_sample_value, H>},
    {kTagTransferRange,              b::kShort,               b::kLong,           st::values<&H::transfer_range, H>},
    {kTagJPEGTables,                 b::kUndefined,           kTablesTolerated,   store_jpeg_tables},
    {kTagJPEGProc,                   b::kShort,               b::kLong,           st::first<&H::jpeg_proc, H>},
    {kTagJPEGInterchangeFormat,      b::kLong,                b::kShort,          st::first<&H::jpeg_interchange_format, H>},
    {kTagJPEGInterchangeFormatLength, b::kLong,               b::kShort,          st::first<&H::jpeg_interchange_format_length, H>},
    {kTagJPEGRestartInterval,        b::kShort,               b::kLong,           st::first<&H::jpeg_restart_interval, H>},
    {kTagJPEGLosslessPredictors,     b::kShort,               b::kLong,           st::values<&H::jpeg_lossless_predictors, H>},
    {kTagJPEGPointTransforms,        b::kShort,               b::kLong,           st::values<&H::jpeg_point_transforms, H>},
    {kTagJPEGQTables,                b::kLong,                b::kShort,          st::values<&H::jpeg_q_tables, H>},
    {kTagJPEGDCTables,               b::kLong,                b::kShort,          st::values<&H::jpeg_dc_tables, H>},
    {kTagJPEGACTables,               b::kLong,                b::kShort,          st::values<&H::jpeg_ac_tables, H>},
    {kTagYCbCrCoefficients,          b::kRational,            b::kSRational,      st::rationals<&H::ycbcr_coefficients, H>},
    {kTagYCbCrSubSampling,           b::kShort,               b::kLong,           st::values<&H::ycbcr_sub_sampling, H>},
    {kTagYCbCrPositioning,           b::kShort,               b::kLong,           st::first<&H::ycbcr_positioning, H>},
    {kTagReferenceBlackWhite,        b::kLong | b::kRational, b::kShort | b::kSRational, store_reference_black_white},
    {kTagCopyright,                  b::kText,                b::kTextTolerated,  st::values<&H::copyright, H>},
    {kTagICCProfile,                 b::kUndefined,           kTablesTolerated,   st::values<&H::icc_profile, H>},
};
// clang-format on

} // namespace

std::span<const RstTIFFTagRow<RstTIFF6Header>> RstTIFF6IFDReader::tag_rows() {
    return kRows;
}

// The row's store function writes straight into *record_. This reader keeps only a plain pointer,
// so the record has to outlive it.
bool RstTIFF6IFDReader::take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    return take_from_table(tag_rows(), *record_, entry, stream);
}

// Replaces record.jpeg_tables only in the last step, once a full copy of the parsed tables exists,
// so an earlier exit leaves the former set in place. Only the two memory failures set the status;
// a bad offset or unreadable tables end the method quietly. The stream's position is not put back
// here.
void RstTIFF6IFDReader::read_jpeg_tables(RstTIFF6Header& record, DataInput& stream, uint32_t offset,
                                         uint32_t length) {
    // The window below takes its length as an int, so a length above 2147483647 would no longer
    // fit after the cast.
    if (!rst_tiff_seek(stream, offset) || length > uint32_t(INT32_MAX)) {
        return;
    }
    // The window is given a length but no offset, so it relies on the seek above having placed the
    // stream at the start of the tables.
    MovableInputStreamBound window(&stream, int(length));
    // The tables alone are wanted: a plain header over the window (a stream
    // of tables only parses as sound), never the probe of every JPEG kind,
    // which would follow an Exif segment inside the tables into a TIFF
    // structure again.
    RstReadJPEGHeader tables(&window, true);
    if (tables.status() < 1) {
        return;
    }
    // The option is destroyed on return, so the tables it holds are copied into a separate set
    // that the record can keep. An option without tables ends the method.
    std::unique_ptr<RstJPEGOption> option(tables.create_option(nullptr));
    if (!option || !option->tables) {
        return;
    }
    auto* set = new (std::nothrow) RstJPEGTableSet;
    if (!set) {
        record.status = RST_E_NOMEM;
        return;
    }
    // Copying the tables can allocate too, which the nothrow form above does not cover. Catching
    // the exception here turns it into a status as well.
    try {
        *set = *option->tables;
    } catch (const std::bad_alloc&) {
        // No counted pointer holds the set yet, so it has to be freed by hand.
        delete set;
        record.status = RST_E_NOMEM;
        return;
    }
    record.jpeg_tables = RstCountedPtr<RstJPEGTableSet>(set);
}

// Puts the stream back where it was, whether or not a header was found, so it can be called in the
// middle of other reading. info is written only on success.
bool RstTIFF6IFDReader::read_nested_jpeg(DataInput& stream, uint32_t offset, NestedInfo& info) {
    const int position = stream.tell();
    bool found = false;
    if (rst_tiff_seek(stream, offset)) {
        // The JPEG reader works through this storage, so the storage is declared first and
        // destroyed last. Both are gone before the stream is moved back.
        NestedInputStorage nested(&stream);
        std::unique_ptr<RstReadJPEGHeader> jpeg(RstReadJPEG::private_header(&nested));
        if (jpeg && jpeg->status() > 0) {
            static_cast<RstHeader&>(info) = jpeg->header();
            // A negative resolution is raised to 0 before the cast, since uint32_t(-1) would
            // become 4294967295.
            info.x_dpi = uint32_t(std::max(jpeg->x_resolution(), 0));
            info.y_dpi = uint32_t(std::max(jpeg->y_resolution(), 0));
            found = true;
        }
    }
    stream.seek_from_begin(position);
    return found;
}

// Settles where the JPEG stream of an old-style JPEG page starts and reads its header into
// nested_info. False means that there is no offset to try or no memory. True does not promise a
// filled nested_info, because a failed read also ends in true.
bool RstTIFF6IFDReader::create_nested_info(int8_t level, DataInput& stream) {
    RstTIFF6Header& r = *record_;
    if (r.compression != kCompressionOJPEG) {
        return true;
    }
    // With the first strip at 800, an interchange offset of 5000 or 0 is a conflict, while 600 and
    // 800 are accepted. Without strips, a nonzero offset is used as it stands, so the empty list
    // inside this block can only occur together with an offset of 0.
    if (r.jpeg_interchange_format == 0 ||
        (!r.strip_offsets.empty() && r.jpeg_interchange_format > r.strip_offsets[0])) {
        static const char kText[] = "RstTIFF6IFDReader::create_nested_info()- "
                                    "jpeg_interchange_format doesn't exist or conflicts with "
                                    "strip_offsets.";
        if (r.strip_offsets.empty()) {
            // Neither an interchange format nor a strip: no stream to read.
            r.status = RST_E_BROKEN;
            rst_report(r.status, kText);
            return false;
        }
        // The status depends on the reading level, but the method goes on whatever it is: the
        // first strip's offset replaces the conflicting one and is read.
        r.status = rst_tiff_level_code(level, RST_WARN_TOLERATED);
        rst_report(r.status, kText);
        r.jpeg_interchange_format = r.strip_offsets[0];
    }
    NestedInfo* info = new (std::nothrow) NestedInfo;
    if (!info) {
        r.status = RST_E_NOMEM;
        rst_report(r.status, "RstTIFF6IFDReader::create_nested_info()");
        return false;
    }
    // Holds the block from the start, so a failed read frees it on return without a delete, and
    // nested_info keeps what it had.
    RstCountedPtr<NestedInfo> held(info);
    if (read_nested_jpeg(stream, r.jpeg_interchange_format, *info)) {
        nested_info = held;
    }
    return true;
}
