/*
 * Interprets the TIFF-FX entries of a page IFD and stores their values in the page's record. Two
 * tables tie each tag to the field types it may have and to the function that stores it;
 * take_entry offers an entry to the TIFF 6.0 reader first, then to the global parameters, then to
 * the TIFF-FX table. read runs that pass over the page IFD and afterwards follows the offset left
 * in global_parameters_ifd, so what that separate IFD gives replaces what the page entries gave.
 * The steps share one record through a plain pointer, so it must outlive the reader.
 */
#include "imaging/tiff/tiff_fx_ifd_reader.h"

#include <new>

#include "imaging/core/status.h"
#include "imaging/tiff/read_tiff_header.h"

using namespace rst_tiff;

namespace {

namespace b = rst_tiff_type_bits;
namespace st = rst_tiff_store;
using G = RstTIFFGlobalParameters;
using F = RstTIFFFXHeader;

constexpr uint16_t kByteTolerated = b::kASCII | b::kUndefined | b::kShort | b::kLong;

// clang-format off
const RstTIFFTagRow<G> kGlobalRows[] = {
    {kTagProfileType,   b::kLong, b::kShort,      st::first<&G::profile_type, G>},
    {kTagFaxProfile,    b::kByte, kByteTolerated, st::first<&G::fax_profile, G>},
    {kTagCodingMethods, b::kLong, b::kShort,      st::first<&G::coding_methods, G>},
    {kTagVersionYear,   b::kByte, kByteTolerated, st::values<&G::version_year, G>},
    {kTagModeNumber,    b::kByte, kByteTolerated, st::first<&G::mode_number, G>},
};
// clang-format on

void store_decode(F& record, const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    // Adapts read_decode_values to the signature a table row stores through; Decode needs its own
    // function because its rationals are read in pairs.
    RstTIFFFXIFDReader::read_decode_values(stream, entry, record.decode);
}

constexpr uint16_t kShortLong = b::kShort | b::kLong;

// clang-format off
const RstTIFFTagRow<F> kFXRows[] = {
    {kTagBadFaxLines,             kShortLong,         0,               st::first<&F::bad_fax_lines, F>},
    {kTagCleanFaxData,            b::kShort,          b::kLong,        st::first<&F::clean_fax_data, F>},
    {kTagConsecutiveBadFaxLines,  kShortLong,         0,               st::first<&F::consecutive_bad_fax_lines, F>},
    {kTagIndexed,                 b::kShort,          b::kLong,        st::first<&F::indexed, F>},
    {kTagGlobalParametersIFD,     b::kLong | b::kIFD, b::kShort,       st::first<&F::global_parameters_ifd, F>},
    {kTagDecode,                  b::kSRational,      b::kRational,    store_decode},
    {kTagImageBaseColor,          b::kShort,          b::kLong,        st::values<&F::image_base_color, F>},
    {kTagStripRowCounts,          b::kLong,           b::kShort,       st::values<&F::strip_row_counts, F>},
    {kTagImageLayer,              kShortLong,         0,               st::values<&F::image_layer, F>},
};
// clang-format on

} // namespace

std::span<const RstTIFFTagRow<RstTIFFGlobalParameters>> RstTIFFGlobalParameteresReader::tag_rows() {
    return kGlobalRows;
}

bool RstTIFFGlobalParameteresReader::take_entry(const RstReadTIFFIFDEntry& entry,
                                                DataInput& stream) {
    return take_from_table(tag_rows(), *parameters_, entry, stream);
}

std::span<const RstTIFFTagRow<RstTIFFFXHeader>> RstTIFFFXIFDReader::tag_rows() {
    return kFXRows;
}

bool RstTIFFFXIFDReader::read_decode_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                            std::vector<RstRational>& decode) {
    // A pair is two rationals of two 4-byte numbers, 16 bytes in all: a count of 6 gives 3 pairs,
    // 48 bytes and 6 rationals. An odd count drops its last rational, so 5 gives 2 pairs. The byte
    // size is taken in 64 bits because 16 times a large count would wrap in 32.
    const uint32_t pairs = entry.count / 2;
    // The range is checked before the allocation, so a count that runs past the stream is refused
    // before memory is asked for, and decode keeps what it held.
    if (!rst_tiff_inside(entry.value, uint64_t(pairs) * 16, stream.size())) {
        return false;
    }
    try {
        // If the stream ends partway, the rationals not yet read stay 0/1 rather than having a
        // zero denominator.
        decode.assign(size_t(pairs) * 2, RstRational(0, 1));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadTIFFHeader::read_decode_values()");
        return false;
    }
    if (pairs == 0) {
        return true;
    }
    if (!rst_tiff_seek(stream, entry.value)) {
        return false;
    }
    for (RstRational& r : decode) {
        uint32_t n = 0, d = 0;
        if (!stream.read_values(&n, 4) || !stream.read_values(&d, 4)) {
            return false;
        }
        r = RstRational(n, d);
    }
    return true;
}

RstTIFFGlobalParameteresReader* RstTIFFFXIFDReader::globalparam_reader() {
    if (globalparam_reader_) {
        return globalparam_reader_.get();
    }
    RstTIFFFXHeader& r = *fx_record();
    if (!r.global_parameters()) {
        auto* parameters = new (std::nothrow) RstTIFFGlobalParameters;
        if (!parameters) {
            rst_report(RST_E_NOMEM, "RstTIFFFXIFDReader::globalparam_reader");
            return nullptr;
        }
        r.set_global_parameters(RstCountedPtr<RstTIFFGlobalParameters>(parameters));
    }
    // The interpreter below holds a plain pointer. This second reference keeps its target alive
    // when read_global_parameters later gives the record another object.
    globalparam_target_ = r.global_parameters_ptr();
    globalparam_reader_.reset(new (std::nothrow)
                                  RstTIFFGlobalParameteresReader(r.global_parameters(), ifd_));
    if (!globalparam_reader_) {
        rst_report(RST_E_NOMEM, "RstTIFFFXIFDReader::globalparam_reader()");
    }
    return globalparam_reader_.get();
}

bool RstTIFFFXIFDReader::take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    if (RstTIFF6IFDReader::take_entry(entry, stream)) {
        return true;
    }
    // Global parameter tags count only once GlobalParametersIFD has been stored, so the order of
    // entries matters. Before that, or when no interpreter can be made, the entry goes on to the
    // TIFF-FX table.
    if (fx_record()->global_parameters_ifd != 0) {
        if (RstTIFFGlobalParameteresReader* g = globalparam_reader()) {
            if (g->take_entry(entry, stream)) {
                return true;
            }
        }
    }
    return take_from_table(tag_rows(), *fx_record(), entry, stream);
}

bool RstTIFFFXIFDReader::read(DataInput& stream, int8_t level) {
    bool result = RstTIFFIFDReader::read(stream, level);
    uint32_t offset = fx_record()->global_parameters_ifd;
    if (result && offset != 0) {
        return read_global_parameters(stream, offset);
    }
    return result;
}

bool RstTIFFFXIFDReader::read_global_parameters(DataInput& stream, uint32_t offset) {
    RstTIFFFXHeader& r = *fx_record();
    // Reading the other IFD moves the stream, so its position is kept here and restored on each
    // way out.
    const int position = stream.tell();
    RstReadTIFFGlobalParameters* read = nullptr;
    if (rst_tiff_seek(stream, offset)) {
        read = new (std::nothrow) RstReadTIFFGlobalParameters(&stream, r.byte_order);
        if (!read) {
            r.status = RST_E_NOMEM;
            stream.seek_from_begin(position);
            return false;
        }
    }
    // A status below 1 means the IFD did not read; the record then gets null parameters, and the
    // page itself still counts as read. Running out of memory is the one case here that returns
    // false.
    if (read && read->status < 1) {
        delete read;
        read = nullptr;
    }
    r.set_global_parameters(RstCountedPtr<RstTIFFGlobalParameters>(read));
    stream.seek_from_begin(position);
    return true;
}
