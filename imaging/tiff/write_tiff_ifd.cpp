/*
 * Lays out and writes a TIFF image file directory and the 8-byte file header. Entries are
 * collected in tag order, and write() then sends them in two passes: first the entries, giving an
 * offset to values that need more than four bytes, then those values in the same order. On the way
 * it notes where the strip, tile and JPEG length values land, so that they can be patched later.
 * size() and write() have to agree on the padding, because the page layout derives the offsets
 * behind the directory from size().
 */
#include "imaging/tiff/write_tiff_ifd.h"

#include <cstring>

#include "imaging/core/status.h"
#include "imaging/tiff/tiff_tags.h"

using namespace rst_tiff;

namespace {

bool put16(DataOutput& out, uint32_t v) {
    uint16_t x = uint16_t(v);
    return out.write_values(&x, 2);
}

bool put32(DataOutput& out, uint32_t v) {
    return out.write_values(&v, 4);
}

bool is_byte_type(uint32_t type) {
    return type == kTypeByte || type == kTypeASCII || type == kTypeSByte || type == kTypeUndefined;
}

// The i-th value of an entry's data, of the given width in bytes.
uint32_t value_at(const RstWriteTIFFIFDEntry& e, uint32_t i, int width) {
    // Without data the value word is the one value there is; further indexes read as 0.
    if (!e.data) {
        return i == 0 ? e.value : 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(e.data) + size_t(i) * width;
    if (width == 2) {
        uint16_t v;
        // Copied instead of read through a cast pointer, since the data pointer carries no promise
        // of alignment.
        std::memcpy(&v, bytes, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// The 4-byte value field of an entry whose values fit in it.
bool write_inline(DataOutput& out, const RstWriteTIFFIFDEntry& e) {
    // Byte values fill the field from the left and the rest stays zero. The copy can't overrun the
    // field, as entries of more than four bytes go out of line.
    if (is_byte_type(e.type)) {
        uint8_t field[4] = {0, 0, 0, 0};
        if (e.data) {
            std::memcpy(field, e.data, e.count);
        } else {
            // The lowest byte of the value word comes first: value 0x0201 with count 2 gives the
            // bytes 1, 2, 0, 0.
            for (uint32_t i = 0; i < e.count; ++i) {
                field[i] = uint8_t(e.value >> (8 * i));
            }
        }
        return out.write(field, 4) == 4;
    }
    if (e.type == kTypeShort || e.type == kTypeSShort) {
        // Both halves are written even for a single value, so that the field keeps its four bytes.
        // Without data the second value sits in the upper 16 bits: 0x00080007 with count 2 gives
        // 7, then 8.
        uint32_t first = e.count > 0 ? value_at(e, 0, 2) : 0;
        uint32_t second = e.count == 2 ? (e.data ? value_at(e, 1, 2) : e.value >> 16) : 0;
        return put16(out, first) && put16(out, second);
    }
    if (e.type == kTypeLong || e.type == kTypeSLong || e.type == kTypeFloat) {
        return put32(out, e.count > 0 ? value_at(e, 0, 4) : 0);
    }
    // Types of eight bytes get here only with a count of 0; write() takes the false as a failed
    // entry.
    return false;
}

} // namespace

uint32_t RstWriteTIFFIFDEntry::type_size(uint32_t type) {
    return rst_tiff_type_size(type);
}

// Expects `value` to hold the offset that write() has assigned. The skip covers the padding byte
// left where the values before ended at an odd position.
bool RstWriteTIFFIFDEntry::write_values(DataOutput& out) const {
    int position = out.tell();
    if (position >= 0 && uint32_t(position) < value) {
        int gap = int(value - uint32_t(position));
        if (out.skip(gap) != gap) {
            rst_report(RST_E_IO, "RstWriteTIFFIFDEntry::write_values() - can't seek.");
            return false;
        }
    }
    if (type < kTypeByte || type > kTypeDouble) {
        rst_report(RST_E_OPTION,
                   "RstWriteTIFFIFDEntry::write_values() - tag value's type is unknown.");
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    bool ok = true;
    if (!bytes) {
        // Nothing to point at: the area stays zero.
        uint8_t zero[8] = {};
        for (uint32_t i = 0; ok && i < count; ++i) {
            ok = out.write(zero, int(type_size(type))) == int(type_size(type));
        }
    } else if (is_byte_type(type)) {
        ok = out.write(bytes, int(count)) == int(count);
    } else if (type == kTypeShort || type == kTypeSShort) {
        for (uint32_t i = 0; ok && i < count; ++i) {
            ok = put16(out, value_at(*this, i, 2));
        }
    } else if (type == kTypeLong || type == kTypeSLong || type == kTypeFloat) {
        for (uint32_t i = 0; ok && i < count; ++i) {
            ok = put32(out, value_at(*this, i, 4));
        }
    } else if (type == kTypeRational || type == kTypeSRational) {
        // A rational is two 4-byte numbers, numerator and denominator, hence twice the count.
        for (uint32_t i = 0; ok && i < 2 * count; ++i) {
            ok = put32(out, value_at(*this, i, 4));
        }
    } else { // DOUBLE
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint8_t v[8];
            std::memcpy(v, bytes + 8 * size_t(i), 8);
            ok = out.write_values(v, 8);
        }
    }
    if (!ok) {
        rst_report(RST_E_IO, "RstWriteTIFFIFDEntry::write_values() - can't write.");
    }
    return ok;
}

void RstWriteTIFFImageFileDirectory::add_entry(const RstWriteTIFFIFDEntry& entry) {
    auto at = entries.begin();
    // Stepping past equal tags keeps them in the order they were added. TIFF wants the entries of
    // a directory in ascending order.
    while (at != entries.end() && at->tag <= entry.tag) {
        ++at;
    }
    entries.insert(at, entry);
}

uint32_t RstWriteTIFFImageFileDirectory::size() const {
    // The 6 is the 2-byte entry count plus the 4-byte next-IFD offset. Three entries, one of them
    // with 5 bytes of text, take 36 + 6 + 6 = 48 bytes.
    uint64_t size = 12 * uint64_t(entries.size()) + 6;
    for (const RstWriteTIFFIFDEntry& e : entries) {
        if (e.out_of_line()) {
            size += (e.value_bytes() + 1) & ~uint64_t(1);
        }
    }
    return uint32_t(size);
}

int RstWriteTIFFImageFileDirectory::write(DataOutput& out) {
    RstTIFFPatchPositions positions;
    return write(out, positions);
}

// An empty directory also returns 0, which a caller can't tell from a failure.
int RstWriteTIFFImageFileDirectory::write(DataOutput& out, RstTIFFPatchPositions& positions) {
    int start = out.tell();
    if (start < 0) {
        rst_report(RST_E_IO, "RstWriteTIFFImageFileDirectory::write() - can't write # of IFD");
        return 0;
    }
    uint32_t n = uint32_t(entries.size());
    // Out-of-line values begin right behind the next-IFD offset: a directory of 3 entries at 8 has
    // them from 8 + 2 + 36 + 4 = 50.
    uint64_t data_area = uint64_t(start) + 2 + 12 * uint64_t(n) + 4;
    if (!put16(out, n)) {
        rst_report(RST_E_IO, "RstWriteTIFFImageFileDirectory::write() - can't write # of IFD");
        return 0;
    }
    for (RstWriteTIFFIFDEntry& e : entries) {
        bool ok = put16(out, e.tag) && put16(out, e.type) && put32(out, e.count);
        if (ok && e.out_of_line()) {
            // Each value area begins at an even offset, so one that would begin at 55 moves to 56;
            // write_values() skips the same byte.
            data_area = (data_area + 1) & ~uint64_t(1);
            if (data_area + e.value_bytes() > UINT32_MAX) {
                ok = false;
            } else {
                // Replaces the entry's value word for good; the second pass reads the offset back
                // from it.
                e.value = uint32_t(data_area);
                data_area += e.value_bytes();
                ok = put32(out, e.value);
            }
        } else if (ok) {
            ok = write_inline(out, e);
        }
        if (!ok) {
            rst_report(RST_E_IO, "RstWriteTIFFImageFileDirectory::write() - can't write IFD Entry");
            return 0;
        }
        // An inline value is the four bytes just written, so a single strip offset is patched
        // inside the entry itself, while a longer list is patched in its value area.
        uint32_t where = e.out_of_line() ? e.value : uint32_t(out.tell() - 4);
        switch (e.tag) {
        case kTagStripOffsets:
            strip_offsets_position = where;
            break;
        case kTagStripByteCounts:
            strip_byte_counts_position = where;
            break;
        case kTagTileOffsets:
            tile_offsets_position = where;
            break;
        case kTagTileByteCounts:
            tile_byte_counts_position = where;
            break;
        case kTagJPEGInterchangeFormatLength:
            jpeg_interchange_format_length_position = where;
            break;
        default:
            break;
        }
    }
    next_ifd_position = uint32_t(out.tell());
    if (!put32(out, next_ifd_offset)) {
        rst_report(RST_E_IO, "RstWriteTIFFImageFileDirectory::write() - can't write IFD Entry");
        return 0;
    }
    // Same order as the offsets were given out, so the output only has to move forward.
    for (const RstWriteTIFFIFDEntry& e : entries) {
        if (e.out_of_line() && !e.write_values(out)) {
            return 0;
        }
    }
    // Brings the end to the even position that size() has counted.
    if (out.tell() & 1) {
        if (out.skip(1) != 1) {
            rst_report(RST_E_IO, "RstWriteTIFFIFDEntry::write_values() - can't seek.");
            return 0;
        }
    }
    // Strips and tiles share the patch positions: the tile positions are handed back only when the
    // strip tag is absent.
    bool has_strips = false;
    for (const RstWriteTIFFIFDEntry& e : entries) {
        has_strips = has_strips || e.tag == kTagStripOffsets;
    }
    positions.strip_offsets = has_strips ? strip_offsets_position : tile_offsets_position;
    bool has_counts = false;
    for (const RstWriteTIFFIFDEntry& e : entries) {
        has_counts = has_counts || e.tag == kTagStripByteCounts;
    }
    positions.strip_byte_counts =
        has_counts ? strip_byte_counts_position : tile_byte_counts_position;
    positions.jpeg_interchange_format_length = jpeg_interchange_format_length_position;
    positions.next_ifd = next_ifd_position;
    return int(n);
}

int RstWriteTIFFImageFileHeader::write(OutputStorage& storage) const {
    // Any mark other than MM selects little-endian output. The mark itself is two equal letters,
    // so it reads the same in both orders.
    DataOutput out(&storage, byte_order != kByteOrderMM ? 1 : 0);
    if (!put16(out, byte_order) || !put16(out, version) || !put32(out, first_ifd)) {
        rst_report(RST_E_IO, "RstWriteTIFFImageFileHeader::write()");
        return 0;
    }
    return 8;
}
