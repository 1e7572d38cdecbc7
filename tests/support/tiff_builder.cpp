/*
 * Builds TIFF files in memory, in either byte order, including ones whose entries contradict
 * themselves. Everything goes into one growing buffer, and the offsets that append and add_ifd
 * return count from its start, as offsets in the file do. The entry makers encode values in the
 * file's byte order, add_ifd lays entries out as a directory, and add_page does both for a whole
 * picture. The first directory added is entered in the header unless set_first_ifd was called
 * earlier; later ones have to be linked through next or set_next.
 */
#include "tests/support/tiff_builder.h"

#include <algorithm>

#include "tests/support/files.h"

namespace kv::test {

namespace {

// Bytes per value of a TIFF type. An unknown type gives 0, so add_ifd then goes by the length of
// the data alone.
uint32_t type_size(uint16_t type) {
    switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
        return 1;
    case 3:
    case 8:
        return 2;
    case 4:
    case 9:
    case 11:
    case 13:
        return 4;
    case 5:
    case 10:
    case 12:
        return 8;
    default:
        return 0;
    }
}

} // namespace

TiffBuilder::TiffBuilder(bool big_endian, uint16_t version) : big_endian_(big_endian) {
    // The last four bytes are the first directory's offset, which stays 0 until set_first_ifd
    // fills it in.
    bytes_ = {uint8_t(big_endian ? 'M' : 'I'), uint8_t(big_endian ? 'M' : 'I'), 0, 0, 0, 0, 0, 0};
    put16(2, version);
}

void TiffBuilder::store16(uint8_t* p, uint16_t v) const {
    if (big_endian_) {
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    } else {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
}

void TiffBuilder::store32(uint8_t* p, uint32_t v) const {
    for (int i = 0; i < 4; ++i) {
        // Byte i carries bits 8 * i and up: 0x01020304 is stored as 04 03 02 01, or as 01 02 03 04
        // in big-endian order.
        p[big_endian_ ? 3 - i : i] = uint8_t(v >> (8 * i));
    }
}

// Overwrites bytes that must exist already; the buffer does not grow here.
void TiffBuilder::put16(uint32_t at, uint16_t v) {
    store16(bytes_.data() + at, v);
}

void TiffBuilder::put32(uint32_t at, uint32_t v) {
    store32(bytes_.data() + at, v);
}

uint16_t TiffBuilder::get16(uint32_t at) const {
    const uint8_t* p = bytes_.data() + at;
    return big_endian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

uint32_t TiffBuilder::get32(uint32_t at) const {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= uint32_t(bytes_[at + (big_endian_ ? 3 - i : i)]) << (8 * i);
    }
    return v;
}

TiffBuilder::Entry TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t>& values) const {
    Entry e{tag, 3, uint32_t(values.size()), std::vector<uint8_t>(values.size() * 2)};
    for (size_t i = 0; i < values.size(); ++i) {
        store16(e.data.data() + 2 * i, values[i]);
    }
    return e;
}

TiffBuilder::Entry TiffBuilder::longs(uint16_t tag, const std::vector<uint32_t>& values) const {
    Entry e{tag, 4, uint32_t(values.size()), std::vector<uint8_t>(values.size() * 4)};
    for (size_t i = 0; i < values.size(); ++i) {
        store32(e.data.data() + 4 * i, values[i]);
    }
    return e;
}

TiffBuilder::Entry
TiffBuilder::rationals(uint16_t tag,
                       const std::vector<std::pair<uint32_t, uint32_t>>& values) const {
    Entry e{tag, 5, uint32_t(values.size()), std::vector<uint8_t>(values.size() * 8)};
    for (size_t i = 0; i < values.size(); ++i) {
        store32(e.data.data() + 8 * i, values[i].first);
        store32(e.data.data() + 8 * i + 4, values[i].second);
    }
    return e;
}

// No NUL is added: a caller who wants the one TIFF ends its strings with puts it into text, where
// it counts.
TiffBuilder::Entry TiffBuilder::ascii(uint16_t tag, const std::string& text) const {
    return Entry{tag, 2, uint32_t(text.size()), std::vector<uint8_t>(text.begin(), text.end())};
}

TiffBuilder::Entry TiffBuilder::typed(uint16_t tag, uint16_t type, uint32_t count,
                                      std::vector<uint8_t> data) const {
    return Entry{tag, type, count, std::move(data)};
}

TiffBuilder::Entry TiffBuilder::field(uint16_t tag, uint16_t type, uint32_t count,
                                      uint32_t value) const {
    // The flag makes add_ifd store these four bytes as they are, whatever type and count say, so
    // an entry can claim 1000 values and point anywhere.
    Entry e{tag, type, count, std::vector<uint8_t>(4), true};
    store32(e.data.data(), value);
    return e;
}

uint32_t TiffBuilder::append(const std::vector<uint8_t>& data) {
    // TIFF wants values at even offsets: with 13 bytes in the buffer, a zero goes in first and the
    // data starts at 14.
    if (bytes_.size() % 2) {
        bytes_.push_back(0);
    }
    uint32_t at = size();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
}

uint32_t TiffBuilder::add_ifd(std::vector<Entry> entries, uint32_t next, bool keep_order) {
    if (!keep_order) {
        // TIFF wants ascending tags. The stable sort leaves entries that share a tag in the order
        // given.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    }
    if (bytes_.size() % 2) {
        bytes_.push_back(0);
    }
    const uint32_t at = size();
    const uint32_t n = uint32_t(entries.size());
    // Room for the whole directory is taken first, because append puts long values behind it: 11
    // entries need 2 + 132 + 4 = 138 bytes. append may also move the buffer, so positions are kept
    // as offsets and not as pointers.
    bytes_.resize(bytes_.size() + 2 + 12 * size_t(n) + 4, 0);
    put16(at, uint16_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        const uint32_t p = at + 2 + 12 * i;
        put16(p, e.tag);
        put16(p + 2, e.type);
        put32(p + 4, e.count);
        // A value sits in the entry itself only if both its declared size and its real data fit 4
        // bytes. One short fills the first two and leaves zeros behind it; three shorts make 6
        // bytes and go out of line, with their offset in the entry.
        if (e.raw_value) {
            std::copy(e.data.begin(), e.data.begin() + 4, bytes_.begin() + p + 8);
        } else if (uint64_t(e.count) * type_size(e.type) <= 4 && e.data.size() <= 4) {
            std::copy(e.data.begin(), e.data.end(), bytes_.begin() + p + 8);
        } else {
            uint32_t offset = append(e.data);
            put32(p + 8, offset);
        }
    }
    put32(next_field(at), next);
    if (!have_first_) {
        set_first_ifd(at);
    }
    return at;
}

uint32_t TiffBuilder::next_field(uint32_t ifd) const {
    // The count is read back from the buffer, so it must have been written before. A directory at
    // 8 with 11 entries has its link at 8 + 2 + 132 = 142.
    return ifd + 2 + 12 * uint32_t(get16(ifd));
}

void TiffBuilder::set_next(uint32_t ifd, uint32_t next) {
    put32(next_field(ifd), next);
}

void TiffBuilder::set_first_ifd(uint32_t offset) {
    put32(4, offset);
    have_first_ = true;
}

uint32_t TiffBuilder::add_page(uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
                               uint16_t photometric, uint16_t compression,
                               const std::vector<std::vector<uint8_t>>& strips,
                               uint32_t rows_per_strip, std::vector<Entry> extra) {
    std::vector<uint32_t> offsets, counts;
    // The strips go in ahead of the directory, whose entries need their offsets and sizes.
    for (const auto& s : strips) {
        offsets.push_back(append(s));
        counts.push_back(uint32_t(s.size()));
    }
    std::vector<Entry> entries = {
        longs(256, {width}),
        longs(257, {height}),
        shorts(258, std::vector<uint16_t>(samples, bits)),
        shorts(259, {compression}),
        shorts(262, {photometric}),
        longs(273, offsets),
        shorts(277, {samples}),
        longs(278, {rows_per_strip}),
        longs(279, counts),
        rationals(282, {{300, 1}}),
        rationals(283, {{300, 1}}),
    };
    for (Entry& e : extra) {
        // An extra entry replaces the standard one of its tag.
        auto same = std::find_if(entries.begin(), entries.end(),
                                 [&](const Entry& x) { return x.tag == e.tag; });
        if (same != entries.end()) {
            *same = std::move(e);
        } else {
            // Later extras are compared with this one too, so of two with the same tag the last
            // one stays.
            entries.push_back(std::move(e));
        }
    }
    return add_ifd(std::move(entries));
}

void TiffBuilder::write(const std::string& path) const {
    write_bytes(path, bytes_);
}

} // namespace kv::test
