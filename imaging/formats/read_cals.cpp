/*
 * Reads the text header record by record into one buffer, taking what it needs from each record
 * before the next read overwrites it. The constructor does all the reading, so a finished object
 * already carries its outcome: `status_` gives the reason for a failure, and `result_` stays 0
 * unless every record was read. The first two keywords decide whether the file is CALS at all;
 * later failures mean a broken or short file. `private_header` makes such an object and lets the
 * shared answer function keep or drop it.
 */
#include "imaging/formats/read_cals.h"

#include <cstring>
#include <new>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/formats/private_header_answer.h"

namespace {

using Record = char[RstCALSRasterTypes::RECORD_BYTES];

// A number of a record: its value, and whether it fits in 32 bits.
struct CalsNumber {
    int64_t value = 0;
    bool fits = true;
};

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Value n of a record: the decimal number after its first ':' (n = 0) or
// after the n-th ',' behind that ':'. Without a ':' the search starts at the
// record's beginning, and a missing ',' reads from the record's beginning,
// which gives 0 for a record that begins with its keyword. Every search and
// the number itself end with the record: the records are not terminated.
CalsNumber record_value(const Record& record, int n) {
    const char* const end = record + sizeof(Record);
    const char* colon = static_cast<const char*>(std::memchr(record, ':', sizeof(Record)));
    // For "size: 1728,2200", n = 0 starts behind the colon and gives 1728; n = 1 moves on behind
    // the comma and gives 2200.
    const char* p = colon ? colon + 1 : record;
    for (int k = 0; k < n; ++k) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
        if (!comma) {
            p = record;
            break;
        }
        p = comma + 1;
    }
    while (p < end && blank(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    CalsNumber number;
    uint64_t magnitude = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        // Digits are no longer added once the value has passed 2^32. It can then be at most ten
        // times 2^32 plus 9, which cannot overflow 64 bits but is still above `limit`, so a number
        // of any length is seen as too large.
        if (magnitude <= (uint64_t(1) << 32)) {
            magnitude = magnitude * 10 + uint64_t(*p - '0');
        }
    }
    // The negative side reaches one further: -2147483648 fits, while 2147483648 does not and is
    // cut to 2147483647.
    const uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
    if (magnitude > limit) {
        number.fits = false;
        magnitude = limit;
    }
    number.value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return number;
}

bool begins_with(const Record& record, const char* keyword) {
    return std::strncmp(record, keyword, std::strlen(keyword)) == 0;
}

// Compares by length at each offset, since the record has no terminator for `strstr` to stop at.
// Adding `n` to `at`, not subtracting it from the size, keeps a sentence longer than the record
// from wrapping the unsigned value.
bool contains(const Record& record, const char* sentence) {
    const size_t n = std::strlen(sentence);
    for (size_t at = 0; at + n <= sizeof(Record); ++at) {
        if (std::memcmp(record + at, sentence, n) == 0) {
            return true;
        }
    }
    return false;
}

// Only spaces and zero bytes are cut from the end. The keyword stays in the text, and a record of
// nothing else gives an empty string.
std::string record_text(const Record& record) {
    size_t n = sizeof(Record);
    while (n > 0 && (record[n - 1] == ' ' || record[n - 1] == '\0')) {
        --n;
    }
    return std::string(record, n);
}

bool is_orientation(int64_t v) {
    return v == 0 || v == 90 || v == 180 || v == 270;
}

} // namespace

RstHeader RstCALSRasterHeader::rst_header() const {
    return RstHeader(pixels_per_line, lines, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_MMR);
}

RstReadCALSRasterHeader::RstReadCALSRasterHeader(InputStorage* storage, int bit_order_option) {
    result_ = read(storage, bit_order_option);
}

int RstReadCALSRasterHeader::read(InputStorage* storage, int bit_order_option) {
    const int start = storage->tell();
    Record record;
    auto next = [&] { return storage->read(record, RECORD_BYTES) == RECORD_BYTES; };
    auto fail = [&](int code) {
        status_ = code;
        return 0;
    };
    // A storage too short for a whole record here counts as another format, so the probe moves on
    // without a report.
    if (!next() || !begins_with(record, "srcdocid: ")) {
        return fail(RST_E_FORMAT);
    }
    srcdocid = record_text(record);
    if (!next() || !begins_with(record, "dstdocid: ")) {
        return fail(RST_E_FORMAT);
    }
    dstdocid = record_text(record);
    // From here on the file is CALS: a header cut short is a broken file,
    // not a reason to look for another format.
    std::string* texts[] = {&txtfilid, &figid, &srcgph, &doccls};
    for (std::string* text : texts) {
        if (!next()) {
            return fail(RST_E_IO);
        }
        *text = record_text(record);
    }
    if (!next()) {
        return fail(RST_E_IO);
    }
    const CalsNumber type = record_value(record, 0);
    if (!type.fits || type.value < 1 || type.value > 4) {
        return fail(RST_E_BROKEN);
    }
    raster_type = int32_t(type.value);
    if (!next()) {
        return fail(RST_E_IO);
    }
    // `fits` needs no check here: a number out of range is cut to a 32-bit limit, which is none of
    // the allowed angles.
    const CalsNumber orient = record_value(record, 0);
    const CalsNumber direction = record_value(record, 1);
    if (!is_orientation(orient.value) || (direction.value != 90 && direction.value != 270)) {
        return fail(RST_E_BROKEN);
    }
    orientation = int32_t(orient.value);
    line_direction = int32_t(direction.value);
    if (!next()) {
        return fail(RST_E_IO);
    }
    const CalsNumber pixels = record_value(record, 0);
    const CalsNumber count = record_value(record, 1);
    if (!pixels.fits || !count.fits || pixels.value < 1 || count.value < 1) {
        return fail(RST_E_BROKEN);
    }
    pixels_per_line = int32_t(pixels.value);
    lines = int32_t(count.value);
    if (!next()) {
        return fail(RST_E_IO);
    }
    const CalsNumber dpi = record_value(record, 0);
    if (!dpi.fits) {
        return fail(RST_E_BROKEN);
    }
    density = int32_t(dpi.value);
    if (!next()) {
        return fail(RST_E_IO);
    }
    notes = record_text(record);
    // A sentence must match exactly, letter case included. Up is looked for first, and with
    // neither sentence present the order becomes 2.
    if (bit_order_option == BIT_ORDER_DETECT) {
        bit_order = contains(record, "This file is written by up bit ordering in a byte.")     ? 1
                    : contains(record, "This file is written by down bit ordering in a byte.") ? 0
                                                                                               : 2;
    } else {
        bit_order = bit_order_option;
    }
    // Records 12 to 16 are not examined, but they belong to the header.
    for (int k = 0; k < 5; ++k) {
        if (!next()) {
            return fail(RST_E_IO);
        }
    }
    // Eleven records were read before the loop and five in it: 16 * 128 = 2048 bytes, which leaves
    // the storage at the first byte behind the header.
    return storage->tell() - start;
}

RstReadCALSRasterHeader* RstReadCALSRaster::private_header(InputStorage* storage) {
    static const char* const where = "RstReadCALSRaster";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    return rst_private_header_answer(
        new (std::nothrow) RstReadCALSRasterHeader(storage, RstCALSRasterTypes::BIT_ORDER_DETECT),
        where);
}
