/*
 * Loads one directory and passes its entries to a derived interpreter. read() fills the entry
 * list, offers the successfully read entries to take_entry(), then calls validate(), which sees
 * the stored fields. Type checks work on bits, so one AND tests a type against a whole set.
 */
#include "imaging/tiff/tiff_ifd_reader.h"

#include "imaging/core/status.h"

using namespace rst_tiff;

uint16_t rst_tiff_type_bit(uint16_t type) {
    namespace b = rst_tiff_type_bits;
    switch (type) {
    case kTypeByte:
        return b::kByte;
    case kTypeASCII:
        return b::kASCII;
    case kTypeShort:
        return b::kShort;
    case kTypeRational:
        return b::kRational;
    case kTypeSByte:
        return b::kSByte;
    case kTypeUndefined:
        return b::kUndefined;
    case kTypeSShort:
        return b::kSShort;
    case kTypeSLong:
        return b::kSLong;
    case kTypeSRational:
        return b::kSRational;
    case kTypeFloat:
        return b::kFloat;
    case kTypeDouble:
        return b::kDouble;
    case kTypeIFD:
        return b::kIFD;
    default:
        // LONG has no case of its own and lands here with the undefined numbers: 4 and 99 both
        // give 8.
        return b::kLong;
    }
}

bool RstTIFFIFDReader::check_tag_type(uint16_t preferred, uint16_t tolerated,
                                      const RstReadTIFFIFDEntry& entry) {
    uint16_t bit = rst_tiff_type_bit(entry.type);
    if (preferred & bit) {
        return true;
    }
    // With kText (2) and kTextTolerated (97), BYTE (1) warns, while SHORT (4) matches neither and
    // fails.
    if (tolerated & bit) {
        rst_report(RST_WARN_TOLERATED, "RstTIFFIFDReader::check_tag_type()");
        return true;
    }
    rst_report(RST_E_BROKEN, "RstTIFFIFDReader::check_tag_type()");
    return false;
}

bool RstTIFFIFDReader::read(DataInput& stream, int8_t level) {
    // A failed read is only remembered, so entries that did arrive are still stored.
    bool result = ifd_->read(stream, report_errors()) > 0;
    for (const RstReadTIFFIFDEntry& entry : ifd_->entries) {
        if (entry.state == RstReadTIFFIFDEntry::STATE_READ) {
            // A tag no table knows (XMP, a maker's private tag, a newer
            // standard's) is read past: the IFD stays as sound as it is.
            take_entry(entry, stream);
        }
    }
    // validate() stands first because && would otherwise skip it after a failed read.
    return validate(level, stream) && result;
}

bool RstTIFFIFDReader::validate(int8_t, DataInput&) {
    return true;
}

bool RstTIFFIFDReader::create_nested_info(int8_t, DataInput&) {
    return true;
}
