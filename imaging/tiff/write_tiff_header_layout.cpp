// The page in the file: page IFD, global-parameters IFD, child IFDs, then the
// strips; and the patches of StripOffsets and StripByteCounts values that were
// still unknown when the IFD went out.
#include <new>

#include "imaging/core/status.h"
#include "imaging/tiff/write_tiff_header.h"

using namespace rst_tiff;

namespace {

// Rounds an offset up to the next even one, because a TIFF IFD has to begin on a word boundary:
// 101 becomes 102 and 102 stays.
uint32_t even(uint32_t p) {
    return p + (p & 1);
}

} // namespace

// Builds the strip table on the first successful call and keeps it in strip_specs_ for later ones.
// The error paths hand back strip_specs_ while it is still unset, so a caller has to check the
// result for null.
RstCountedPtr<RstTileSpecArray> RstWriteTIFFHeader::tile_specs() {
    if (strip_specs_) {
        return strip_specs_;
    }
    if (!validate_attributes()) {
        rst_report(RST_E_BROKEN, "RstWriteTIFFHeader::tile_specs()");
        return strip_specs_;
    }
    RstTileSpecArray* specs = nullptr;
    if (compression == kCompressionOJPEG) {
        specs = new (std::nothrow) RstTileSpecArray(
            std::vector<uint32_t>{jpeg_interchange_format_length}, image_width, image_length);
    } else if (tile_width != 0) {
        rst_report(RST_E_OPTION,
                   "RstWriteTIFFHeader::tile_specs() - writing tiled image is not supported.");
        return strip_specs_;
    } else {
        std::vector<uint32_t> rows;
        if (!strip_row_counts.empty()) {
            rows = strip_row_counts;
        } else {
            uint32_t n = strips_per_image();
            uint32_t rps = rows_per_strip();
            // The last strip takes what the full strips leave: with image_length 100, rps 32 and n
            // 4 the rows are 32, 32, 32 and 4.
            rows.assign(n, rps);
            if (n > 0) {
                rows.back() = image_length - (n - 1) * rps;
            }
        }
        specs = new (std::nothrow) RstTileSpecArray(strip_byte_counts, image_width, rows);
    }
    if (!specs) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFHeader::tile_specs()");
        return strip_specs_;
    }
    strip_specs_ = RstCountedPtr<RstTileSpecArray>(specs);
    return strip_specs_;
}

// Rebuilds the directory first if a field changed since it was written, as a stale one could give
// the wrong size. The size includes the out-of-line values; 0 means that create_ifd() failed.
uint32_t RstWriteTIFFHeader::ifd_size() {
    if (changed_since_written() && !create_ifd()) {
        return 0;
    }
    return directory_.size();
}

// Assigns file offsets for a page IFD that begins at p, without writing anything. The blocks have
// to be counted here in the order in which they later reach the storage, or the stored offsets
// point at the wrong bytes.
void RstWriteTIFFHeader::layout(uint32_t p) {
    p += ifd_size();
    if (auto* gp = dynamic_cast<RstWriteTIFFGlobalParameters*>(global_parameters_.get())) {
        global_parameters_ifd = even(p);
        p = global_parameters_ifd + gp->size();
    }
    // Each child IFD begins where the one before ends, rounded up to even, and the loop stops at
    // the shorter of the two lists.
    for (size_t i = 0; i < children_.size() && i < sub_ifds.size(); ++i) {
        sub_ifds[i] = even(p);
        p = sub_ifds[i] + children_[i]->ifd_size();
    }
    if (is_mrc_layer()) {
        // Every strip offset of an MRC page is patched while writing.
        return;
    }
    jpeg_interchange_format = p;
    if (strip_offsets.empty()) {
        return;
    }
    strip_offsets[0] = p;
    // An offset of 0 stands for "not known yet" and carries on to the strips behind it. With p =
    // 1000 and byte counts 200, 0, 300 the offsets become 1000, 1200 and 0, and start_strip()
    // fills in the last.
    for (size_t i = 1; i < strip_offsets.size(); ++i) {
        uint32_t before = strip_offsets[i - 1];
        uint32_t count = i - 1 < strip_byte_counts.size() ? strip_byte_counts[i - 1] : 0;
        // A strip behind one of unknown place or size is placed when it starts.
        strip_offsets[i] = before != 0 && count != 0 ? before + count : 0;
    }
}

int RstWriteTIFFHeader::write(OutputStorage& storage) {
    int start = storage.tell();
    if (start < 0) {
        rst_report(RST_E_IO, "RstWriteTIFFHeader::write() - can't tell the position.");
        return 0;
    }
    if (changed_since_written() && !create_ifd()) {
        return 0;
    }
    // Has to run before the directory is written, since it fills in the offsets of what follows
    // the IFD.
    layout(uint32_t(start));
    DataOutput out(&storage, byte_order == BYTE_ORDER_II ? 1 : 0);
    // positions_ receives the places that start_strip() and end_strip() patch later.
    if (directory_.write(out, positions_) == 0) {
        return 0;
    }
    if (auto* gp = dynamic_cast<RstWriteTIFFGlobalParameters*>(global_parameters_.get())) {
        if (gp->write(out) == 0) {
            return 0;
        }
    }
    return storage.tell() - start;
}

// Overwrites four bytes at an earlier position in the page's byte order and goes back to where the
// storage stood. Seeking takes an int, so positions above INT32_MAX are refused. The way back is
// tried even when the write failed.
bool RstWriteTIFFHeader::patch32(OutputStorage& storage, uint32_t position, uint32_t value) {
    int back = storage.tell();
    if (back < 0 || position > uint32_t(INT32_MAX) ||
        storage.seek_from_begin(int(position)) != int(position)) {
        return false;
    }
    DataOutput out(&storage, byte_order == BYTE_ORDER_II ? 1 : 0);
    bool written = out.write_values(&value, 4);
    bool returned = storage.seek_from_begin(back) == back;
    return written && returned;
}

// Call it once before the data of a strip, paired with end_strip() and in strip order: both use
// strip_index_, and the patch position moves on by one 4-byte value per call.
bool RstWriteTIFFHeader::start_strip(OutputStorage& storage) {
    std::vector<uint32_t>& offsets = strip_offsets.empty() ? tile_offsets : strip_offsets;
    uint32_t i = strip_index_;
    if (i >= offsets.size()) {
        rst_report(RST_E_BROKEN, "RstWriteTIFFHeader::start_strip() - more strips than offsets.");
        return false;
    }
    if (offsets[i] == 0) {
        int q = storage.tell();
        // Position 0 is refused as well, because a stored 0 would read as an unknown offset.
        if (q <= 0 || !patch32(storage, positions_.strip_offsets, uint32_t(q))) {
            rst_report(RST_E_IO, "RstWriteTIFFHeader::start_strip() - can't patch StripOffsets.");
            return false;
        }
        offsets[i] = uint32_t(q);
    }
    positions_.strip_offsets += 4;
    return true;
}

bool RstWriteTIFFHeader::end_strip(OutputStorage& storage) {
    std::vector<uint32_t>& offsets = strip_offsets.empty() ? tile_offsets : strip_offsets;
    std::vector<uint32_t>& counts = strip_offsets.empty() ? tile_byte_counts : strip_byte_counts;
    uint32_t i = strip_index_;
    if (i >= offsets.size() || i >= counts.size()) {
        rst_report(RST_E_BROKEN, "RstWriteTIFFHeader::end_strip() - more strips than counts.");
        return false;
    }
    // The length is the distance from the strip's start, so nothing else may be written between
    // the two calls: a strip from 1000 to 1450 has 450 bytes.
    int q = storage.tell();
    if (q < 0 || uint32_t(q) < offsets[i]) {
        rst_report(RST_E_IO, "RstWriteTIFFHeader::end_strip() - can't tell the position.");
        return false;
    }
    uint32_t length = uint32_t(q) - offsets[i];
    if (counts[i] == 0) {
        if (!patch32(storage, positions_.strip_byte_counts, length)) {
            rst_report(RST_E_IO, "RstWriteTIFFHeader::end_strip() - can't patch StripByteCounts.");
            return false;
        }
        counts[i] = length;
    } else if (counts[i] != length) {
        // The IFD already promised this many bytes: a strip that came out
        // shorter (an input that ended early) or longer breaks the page.
        rst_report(RST_E_IO,
                   "RstWriteTIFFHeader::end_strip() - strip size differs from its byte count.");
        return false;
    }
    if (compression == kCompressionOJPEG && jpeg_interchange_format_length == 0) {
        if (!patch32(storage, positions_.jpeg_interchange_format_length, counts[i])) {
            rst_report(RST_E_IO, "RstWriteTIFFHeader::end_strip() - can't patch "
                                 "JPEGInterchangeFormatLength.");
            return false;
        }
        jpeg_interchange_format_length = counts[i];
    }
    // Reached only on success, so a failed call leaves the index and the patch position on the
    // same strip.
    positions_.strip_byte_counts += 4;
    ++strip_index_;
    return true;
}
