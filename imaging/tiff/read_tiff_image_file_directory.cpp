/*
 * Reads a TIFF file from the outside in: the file header yields the byte order and first IFD
 * offset, the directory reads its entries, and an entry's values are fetched only when asked for.
 * While an entry is read its value word is put into host order, so later code can take small
 * values from it without touching the stream. Larger values are found by using that word as a file
 * offset. Fetching them moves the stream, so a directory has to be read through before its
 * entries' values are.
 */
#include "imaging/tiff/read_tiff_image_file_directory.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"

using namespace rst_tiff;

bool rst_tiff_seek(InputStorage& stream, uint32_t offset) {
    // The seek takes an int, so an offset of 2^31 or more would turn negative in the cast below.
    if (offset > uint32_t(INT32_MAX)) {
        return false;
    }
    return stream.seek_from_begin(int(offset)) == int(offset);
}

bool rst_read_tiff_image_file_header(InputStorage* storage, RstTIFFImageFileHeaderRecord& header) {
    if (!storage) {
        return false;
    }
    DataInput in(storage, 1);
    // The mark is taken as two single bytes because the byte order for reading wider values is not
    // known until it has been seen.
    uint8_t mark[2];
    if (in.read(mark, 2) != 2) {
        return false;
    }
    uint16_t m = uint16_t(mark[0] << 8 | mark[1]);
    if (m != kByteOrderII && m != kByteOrderMM) {
        return false;
    }
    header.byte_order = m;
    in.set_byte_order(m != kByteOrderMM);
    uint16_t version = 0;
    uint32_t first = 0;
    if (!in.read_values(&version, 2) || !in.read_values(&first, 4)) {
        return false;
    }
    header.version = version;
    header.first_ifd = first;
    return true;
}

// ---------------------------------------------------------------------------
// Entries

bool RstReadTIFFIFDEntry::read(DataInput& stream, bool report) {
    // Each read stands before its `&& ok`, so it runs even after an earlier one failed, and one
    // failure still sticks.
    bool ok = stream.read_values(&tag, 2);
    ok = stream.read_values(&type, 2) && ok;
    ok = stream.read_values(&count, 4) && ok;
    if (ok && !fits()) {
        ok = stream.read_values(&value, 4);
        if (ok) {
            // All 12 bytes are consumed by now, so the caller can go on with the next entry after
            // this failure. It is not reported, only kept in the state.
            if (!rst_tiff_inside(value, value_bytes(), stream.size())) {
                state = STATE_OUTSIDE;
                return false;
            }
            return true;
        }
    } else if (ok) {
        switch (type) {
        case kTypeByte:
        case kTypeASCII:
        case kTypeSByte:
        case kTypeUndefined: {
            uint8_t b[4];
            ok = stream.read(b, 4) == 4;
            value =
                uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
            break;
        }
        case kTypeShort:
        // The halves are converted one by one. In an MM file a single SHORT 5 is stored as 00 05
        // 00 00: this gives low 5, high 0 and value 5, where one 4-byte read would give
        // 0x00050000.
        case kTypeSShort: {
            uint16_t low = 0, high = 0;
            ok = stream.read_values(&low, 2);
            ok = stream.read_values(&high, 2) && ok;
            value = uint32_t(low) | uint32_t(high) << 16;
            break;
        }
        default:
            ok = stream.read_values(&value, 4);
            break;
        }
    }
    if (!ok) {
        state = STATE_INPUT_FAILED;
        if (report) {
            rst_report(RST_E_IO, "RstReadTIFFIFDEntry::read()");
        }
        return false;
    }
    return true;
}

uint32_t RstReadTIFFIFDEntry::first_value() const {
    // Two SHORTs 1 and 2 come back together as 0x00020001; a caller that wants them apart has to
    // use rst_read_tiff_ifd_entry_values().
    if (count >= 2 || !fits()) {
        return value;
    }
    switch (type) {
    case kTypeByte:
    case kTypeASCII:
    case kTypeUndefined:
        return value & 0xFF;
    case kTypeShort:
        return value & 0xFFFF;
    case kTypeSByte:
        // The narrow signed cast spreads the sign: a byte 0xFF becomes 0xFFFFFFFF, which is -1
        // when read as int32_t.
        return uint32_t(int32_t(int8_t(value & 0xFF)));
    case kTypeSShort:
        return uint32_t(int32_t(int16_t(value & 0xFFFF)));
    default:
        return value;
    }
}

bool RstReadTIFFIFDEntry::read_values(DataInput& stream, std::vector<RstRational>& values) const {
    // Checked before the allocation, so a count larger than the file can back never sizes the
    // list. The product needs 64 bits: a count of 0x20000000 times 8 would wrap to 0 in 32.
    if (!rst_tiff_inside(value, uint64_t(count) * 8, stream.size())) {
        return false;
    }
    try {
        values.assign(count, RstRational(0, 1));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadTIFFIFDEntry::read_values()");
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (!rst_tiff_seek(stream, value)) {
        return false;
    }
    for (RstRational& r : values) {
        uint32_t n = 0, d = 0;
        if (!stream.read_values(&n, 4) || !stream.read_values(&d, 4)) {
            return false;
        }
        r = RstRational(n, d);
    }
    return true;
}

bool RstReadTIFFIFDEntry::read_value(DataInput& stream, RstRational& r) const {
    uint32_t n = 0, d = 0;
    if (!rst_tiff_seek(stream, value) || !stream.read_values(&n, 4) || !stream.read_values(&d, 4)) {
        return false;
    }
    r = RstRational(n, d);
    return true;
}

// ---------------------------------------------------------------------------
// The directory

int RstReadTIFFImageFileDirectory::read(DataInput& stream, bool report) {
    entries.clear();
    next_ifd = 0;
    state = STATE_SOUND;
    uint16_t n = 0;
    // A count that cannot be read is treated as 0 and so ends as STATE_BROKEN, not
    // STATE_INPUT_FAILED.
    if (!stream.read_values(&n, 2)) {
        n = 0;
    }
    if (n == 0 || n > kMaxEntries) {
        state = STATE_BROKEN;
        if (report) {
            rst_report(RST_E_BROKEN, "RstReadTIFFImageFileDirectory::read() - too many entries of "
                                     "IFD ( maybe broken ) ");
        }
        return 0;
    }
    try {
        entries.assign(n, RstReadTIFFIFDEntry());
    } catch (const std::bad_alloc&) {
        state = STATE_NO_MEMORY;
        rst_report(RST_E_NOMEM, "RstReadTIFFImageFileDirectory::read()");
        return 0;
    }
    for (RstReadTIFFIFDEntry& e : entries) {
        if (e.read(stream, report)) {
            continue;
        }
        // Copies between two enums, which works because INPUT_FAILED is 1 and OUTSIDE is 4 in
        // both; keep them equal.
        state = e.state;
        // An entry with values outside the storage stays in the list and the loop goes on. After a
        // failed read the position of later entries is unknown, so the whole list is dropped.
        if (e.state != RstReadTIFFIFDEntry::STATE_OUTSIDE) {
            entries.clear();
            return 0;
        }
    }
    uint32_t next = 0;
    // The entries survive a failure here and n is still returned, so a nonzero result alone does
    // not mean STATE_SOUND. This state also replaces an earlier STATE_OUTSIDE.
    if (!stream.read_values(&next, 4)) {
        state = STATE_INPUT_FAILED;
        next_ifd = 0;
        if (report) {
            rst_report(RST_E_IO,
                       "RstReadTIFFImageFileDirectory::read() - can't get Next IFD Offset.");
        }
    } else {
        next_ifd = next;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Values into lists and texts

namespace {

// Bytes of one source value, 0 for a type whose values are not integers.
uint32_t source_size(uint16_t type) {
    switch (type) {
    case kTypeByte:
    case kTypeASCII:
    case kTypeUndefined:
    case kTypeSByte:
        return 1;
    case kTypeShort:
    case kTypeSShort:
        return 2;
    case kTypeLong:
    case kTypeIFD:
    case kTypeSLong:
        return 4;
    default:
        return 0;
    }
}

// Source value i of raw file bytes (already in host order for 16 and 32
// bits), widened with the sign of its type.
int64_t source_value(uint16_t type, const uint8_t* bytes, size_t i) {
    switch (type) {
    case kTypeSByte:
        return int8_t(bytes[i]);
    case kTypeSShort: {
        int16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        return v;
    }
    case kTypeShort: {
        uint16_t v;
        std::memcpy(&v, bytes + 2 * i, 2);
        return v;
    }
    case kTypeSLong: {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        return v;
    }
    case kTypeLong:
    case kTypeIFD: {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        return v;
    }
    default:
        return bytes[i];
    }
}

// Brings inline and out-of-line values into one host-order byte buffer, then widens or narrows
// each into the destination. The list is sized before anything is read, so a failed seek or short
// read still returns true, with zeros for the missing bytes.
template <class Destination>
bool read_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry, Destination& values) {
    const uint32_t size = source_size(entry.type);
    if (size == 0) {
        rst_report(RST_WARN_UNKNOWN_CODING, "rst_read_tiff_ifd_entry_values() - unsupported TIFF Tag Type");
        return false;
    }
    const uint64_t bytes = uint64_t(entry.count) * size;
    const bool inline_values = bytes <= 4;
    // Besides guarding the allocation, this keeps `bytes` within the storage's int size, which the
    // int casts of raw.size() below rely on.
    if (!inline_values && !rst_tiff_inside(entry.value, bytes, stream.size())) {
        return false;
    }
    std::vector<uint8_t> raw;
    try {
        values.assign(entry.count, typename Destination::value_type(0));
        raw.assign(size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "rst_read_tiff_ifd_entry_values()");
        return false;
    }
    if (bytes == 0) {
        return true;
    }
    if (inline_values) {
        if (size == 2) {
            // The low half is the first value, as the entry's read() packed it: 0x00020001 gives
            // 1, then 2.
            uint16_t halves[2] = {uint16_t(entry.value & 0xFFFF), uint16_t(entry.value >> 16)};
            std::memcpy(raw.data(), halves, size_t(bytes));
        } else if (size == 4) {
            std::memcpy(raw.data(), &entry.value, size_t(bytes));
        } else {
            for (size_t i = 0; i < raw.size(); ++i) {
                raw[i] = uint8_t(entry.value >> (8 * i));
            }
        }
    } else if (rst_tiff_seek(stream, entry.value)) {
        // Values that cannot be read stay 0, as the file left them unsaid.
        int got = stream.read(raw.data(), int(raw.size()));
        // A negative result counts as nothing read, so the whole buffer is cleared.
        if (got < int(raw.size())) {
            std::memset(raw.data() + (got > 0 ? got : 0), 0,
                        raw.size() - size_t(got > 0 ? got : 0));
        }
        if (size > 1) {
            for (size_t i = 0; i < entry.count; ++i) {
                stream.convert(raw.data() + i * size, int(size));
            }
        }
    }
    using T = typename Destination::value_type;
    for (size_t i = 0; i < entry.count; ++i) {
        // Narrowing keeps the low bits without a warning: a LONG of 70000 put into a uint16_t list
        // becomes 4464.
        values[i] = T(source_value(entry.type, raw.data(), i));
    }
    return true;
}

} // namespace

bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint8_t>& values) {
    return read_entry_values(stream, entry, values);
}

bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint16_t>& values) {
    return read_entry_values(stream, entry, values);
}

bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::vector<uint32_t>& values) {
    return read_entry_values(stream, entry, values);
}

// std::string serves as the destination list here, so integer types other than ASCII are accepted
// too, each value cut down to one char.
bool rst_read_tiff_ifd_entry_values(DataInput& stream, const RstReadTIFFIFDEntry& entry,
                                    std::string& text) {
    if (!read_entry_values(stream, entry, text)) {
        return false;
    }
    // One terminating NUL goes; NULs inside separate strings and stay.
    if (!text.empty() && text.back() == '\0') {
        text.pop_back();
    }
    return true;
}
