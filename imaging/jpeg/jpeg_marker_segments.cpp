/*
 * Parses the marker segments of a JPEG stream into records and turns the table segments into table
 * objects. The scanner delivers a marker code and leaves the storage just behind it, where the
 * matching reader takes the two length bytes and then the body. Failure is a false return. The
 * quantisation and Huffman array readers collect whole segments, build their four-slot arrays on
 * the first request and keep them, so the segments have to be read before the tables are asked
 * for.
 */
#include "imaging/jpeg/jpeg_marker_segments.h"

#include <cstring>
#include <new>

#include "imaging/core/status.h"

namespace {

bool read8(InputStorage& s, uint8_t& v) {
    int c = s.get();
    if (c < 0) {
        return false;
    }
    v = static_cast<uint8_t>(c);
    return true;
}

// v changes only once both bytes are in, but a failure at the second byte has already used up the
// first. Bytes 01 2C give 300.
bool read16(InputStorage& s, uint16_t& v) {
    uint8_t hi = 0, lo = 0;
    if (!read8(s, hi) || !read8(s, lo)) {
        return false;
    }
    v = static_cast<uint16_t>(hi << 8 | lo);
    return true;
}

// n must not be negative; callers pass a tested length less 2, or a byte count. Running out of
// memory looks the same to them as a short read.
bool read_block(InputStorage& s, std::vector<uint8_t>& data, int n) {
    try {
        data.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return n == 0 || s.read(data.data(), n) == n;
}

} // namespace

// ---- Frame ---------------------------------------------------------------

uint32_t RstJPEGMarkerFrameHeader::sampling_factors() const {
    // Each nibble is the largest factor divided by the component's own, so factors 2x1, 1x1, 1x1
    // give horizontal 1, 2, 2 and vertical 1, 1, 1: 0x12201110, the 422 code of the options. A
    // lone component gets a fixed code whatever its factors.
    if (components.size() == 1) {
        return 0x11101110;
    }
    int hmax = 0, vmax = 0;
    for (const FrameComponent& c : components) {
        hmax = c.h() > hmax ? c.h() : hmax;
        vmax = c.v() > vmax ? c.v() : vmax;
    }
    uint32_t hw = 0, vw = 0;
    size_t n = 0;
    for (const FrameComponent& c : components) {
        if (n == 4) {
            break;
        }
        // A zero factor has no divisor; its nibble stays 0.
        hw = hw << 4 | (c.h() ? static_cast<uint32_t>(hmax / c.h()) & 15 : 0);
        vw = vw << 4 | (c.v() ? static_cast<uint32_t>(vmax / c.v()) & 15 : 0);
        ++n;
    }
    // Moves the first component up to the top nibble when there are fewer than four: 0x122 becomes
    // 0x1220.
    for (; n < 4; ++n) {
        hw <<= 4;
        vw <<= 4;
    }
    return hw << 16 | vw;
}

bool RstReadJPEGMarkerFrameHeader::read(InputStorage& s, uint32_t code) {
    marker = code;
    // count stays 0 until everything has been checked, which is what read_done() tests; the other
    // fields may already hold values of a refused header.
    count = 0;
    components.clear();
    uint8_t nf = 0;
    if (!read16(s, length) || !read8(s, precision) || !read16(s, height) || !read16(s, width) ||
        !read8(s, nf)) {
        return false;
    }
    // The length covers itself (2), precision (1), height and width (4) and the component count
    // (1), then 3 bytes per component: 17 for three.
    if ((precision != 8 && precision != 12) || nf < 1 || nf > 4 || length != 8 + 3 * nf) {
        return false;
    }
    FrameComponent read_components[4];
    for (int i = 0; i < nf; ++i) {
        FrameComponent& c = read_components[i];
        if (!read8(s, c.id) || !read8(s, c.sampling) || !read8(s, c.tq)) {
            return false;
        }
        if (c.h() < 1 || c.h() > 4 || c.v() < 1 || c.v() > 4) {
            return false;
        }
    }
    try {
        components.assign(read_components, read_components + nf);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerFrameHeader::read()");
        return false;
    }
    count = nf;
    return true;
}

// ---- Scan ----------------------------------------------------------------

bool RstReadJPEGMarkerScanHeader::read(InputStorage& s) {
    marker = RST_JPEG_SOS;
    components.clear();
    if (!read16(s, length) || !read8(s, count) || count > 4) {
        return false;
    }
    try {
        components.resize(count);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerScanHeader::read()");
        return false;
    }
    // Each nibble picks one of four slots, the size of the arrays that dc_tables() and ac_tables()
    // return.
    for (ScanComponent& c : components) {
        if (!read8(s, c.selector) || !read8(s, c.tables) || (c.tables >> 4) > 3 ||
            (c.tables & 15) > 3) {
            return false;
        }
    }
    if (!read8(s, ss) || !read8(s, se) || !read8(s, approximation)) {
        return false;
    }
    // The band must run forward inside the 64 zigzag coefficients: 0 to 63 or 1 to 5 passes, 6 to
    // 5 does not.
    return ss <= 63 && ss <= se && se <= 63 && (approximation >> 4) <= 13;
}

// ---- Quantisation tables -------------------------------------------------

RstJPEGQTable* RstJPEGMarkerQuantizationTable::QTableData::quantization_table() const {
    // Reading fills just one of the two vectors, and its size selects the constructor. The caller
    // owns the result.
    RstJPEGQTable* t = nullptr;
    if (values8.size() == 64) {
        t = new (std::nothrow) RstJPEGQTable(values8.data(), true);
    } else if (values16.size() == 64) {
        t = new (std::nothrow) RstJPEGQTable(values16.data(), true);
    } else {
        return nullptr;
    }
    if (!t || !t->values()) {
        delete t;
        rst_report(RST_E_NOMEM, "RstJPEGMarkerQuantizationTable::QTableData::quantization_table()");
        return nullptr;
    }
    return t;
}

bool RstReadJPEGMarkerQuantizationTable::ReadQTableData::read(InputStorage& s, QTableData& d) {
    // Any failure puts the storage back at the table's first byte, so a refused table consumes
    // nothing.
    const int start = s.tell();
    auto fail = [&] {
        s.seek_from_begin(start);
        return false;
    };
    if (!read8(s, d.pq_tq)) {
        return fail();
    }
    const int pq = d.pq_tq >> 4;
    d.values8.clear();
    d.values16.clear();
    try {
        if (pq == 0) {
            d.values8.resize(64);
        } else if (pq == 1) {
            d.values16.resize(64);
        } else {
            return fail();
        }
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerQuantizationTable::ReadQTableData::read()");
        return fail();
    }
    for (int k = 0; k < 64; ++k) {
        if (pq == 0 ? !read8(s, d.values8[k]) : !read16(s, d.values16[k])) {
            return fail();
        }
    }
    return true;
}

bool RstReadJPEGMarkerQuantizationTable::read(InputStorage& s) {
    marker = RST_JPEG_DQT;
    tables.clear();
    if (!read16(s, length) || length < 2) {
        return false;
    }
    // The length counts its own two bytes. A segment of 132 leaves 130, room for two 8-bit tables
    // of 65; exactly 2 is accepted and gives no tables.
    int left = length - 2;
    while (left > 0) {
        // A table that cannot fit into what is left of the segment ends it
        // as a failure without reading past the segment.
        const int peek = s.get();
        if (peek < 0) {
            return false;
        }
        s.move(-1);
        // One byte of pq_tq plus 64 entries of one or two bytes. A high nibble above 1 also counts
        // as 65 here and is refused afterwards.
        const int size = (peek >> 4) == 1 ? 129 : 65;
        if (size > left) {
            return false;
        }
        QTableData d;
        if (!ReadQTableData::read(s, d)) {
            return false;
        }
        try {
            tables.push_back(std::move(d));
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, "RstReadJPEGMarkerQuantizationTable::read()");
            return false;
        }
        left -= size;
    }
    return true;
}

bool RstReadJPEGMarkerQuantizationTableArray::read(InputStorage& s) {
    // Read into a local first, so a broken segment adds nothing to the array.
    RstReadJPEGMarkerQuantizationTable seg;
    if (!seg.read(s)) {
        return false;
    }
    try {
        segments_.push_back(std::move(seg));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerQuantizationTableArray::read()");
        return false;
    }
    return true;
}

RstCountedPtr<RstJPEGQTableArray> RstReadJPEGMarkerQuantizationTableArray::tables() {
    // Later calls return the array already built, without segments read since. After a failed
    // allocation tables_ is still empty and the next call tries again.
    if (tables_ || segments_.empty()) {
        return tables_;
    }
    static const char kWhere[] = "RstReadJPEGMarkerQuantizationTableArray::tables()";
    RstJPEGQTableArray* array = new (std::nothrow) RstJPEGQTableArray(4);
    if (!array || array->size() != 4) {
        delete array;
        rst_report(RST_E_NOMEM, kWhere);
        return tables_;
    }
    tables_ = RstCountedPtr<RstJPEGQTableArray>(array);
    for (const auto& seg : segments_) {
        for (const auto& d : seg.tables) {
            // A slot number out of range costs only its own table; the rest are still built. Where
            // two tables name the same slot, the later one replaces the earlier.
            if (d.tq() >= 4) {
                rst_report(RST_E_NO_QTABLE, kWhere);
                continue;
            }
            RstJPEGQTable* t = d.quantization_table();
            if (t) {
                (*array)[d.tq()] = RstCountedPtr<RstJPEGQTable>(t);
            }
        }
    }
    return tables_;
}

// ---- Huffman tables ------------------------------------------------------

RstHuffmanTable* RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table() const {
    RstHuffmanTable* t = nullptr;
    try {
        std::vector<uint8_t> c(counts, counts + 16);
        t = new RstHuffmanTable(c, groups);
    } catch (const std::bad_alloc&) {
        delete t;
        rst_report(RST_E_NOMEM, "RstJPEGMarkerHuffmanTable::HuffmanTableData::huffman_table()");
        return nullptr;
    }
    return t;
}

bool RstReadJPEGMarkerHuffmanTable::read(InputStorage& s) {
    marker = RST_JPEG_DHT;
    tables.clear();
    if (!read16(s, length) || length < 2) {
        return false;
    }
    int left = length - 2;
    while (left > 0) {
        HuffmanTableData d;
        if (left < 17 || !read8(s, d.tc_th) || s.read(d.counts, 16) != 16) {
            return false;
        }
        int total = 0;
        for (uint8_t c : d.counts) {
            total += c;
        }
        // Checked before any symbol is read, so the counts cannot lead past the segment. A table
        // with 12 symbols takes 17 + 12 = 29 bytes; alone, it makes a segment of length 31.
        if (17 + total > left) {
            return false;
        }
        try {
            d.groups.resize(16);
            for (int l = 0; l < 16; ++l) {
                if (!read_block(s, d.groups[l], d.counts[l])) {
                    return false;
                }
            }
            tables.push_back(std::move(d));
        } catch (const std::bad_alloc&) {
            rst_report(RST_E_NOMEM, "RstReadJPEGMarkerHuffmanTable::read()");
            return false;
        }
        left -= 17 + total;
    }
    return true;
}

bool RstReadJPEGMarkerHuffmanTableArray::read(InputStorage& s) {
    RstReadJPEGMarkerHuffmanTable seg;
    if (!seg.read(s)) {
        return false;
    }
    try {
        segments_.push_back(std::move(seg));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerHuffmanTableArray::read()");
        return false;
    }
    return true;
}

void RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables() {
    // One pass fills both arrays, so whichever getter comes first builds the pair and later calls
    // do nothing.
    if (dc_ || ac_ || segments_.empty()) {
        return;
    }
    RstHuffmanTableArray* dc = new (std::nothrow) RstHuffmanTableArray(4);
    RstHuffmanTableArray* ac = new (std::nothrow) RstHuffmanTableArray(4);
    // Neither array is kept unless both are complete, which lets the test at the top stand for the
    // pair.
    if (!dc || !ac || dc->size() != 4 || ac->size() != 4) {
        delete dc;
        delete ac;
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerHuffmanTableArray::make_huffman_tables()");
        return;
    }
    dc_ = RstCountedPtr<RstHuffmanTableArray>(dc);
    ac_ = RstCountedPtr<RstHuffmanTableArray>(ac);
    for (const auto& seg : segments_) {
        for (const auto& d : seg.tables) {
            if (d.th() >= 4) {
                continue;
            }
            RstHuffmanTable* t = d.huffman_table();
            // A tc_th of 0x11 goes to slot 1 of ac, 0x01 to slot 1 of dc. Without a table the slot
            // stays as it was.
            if (t) {
                (d.is_ac() ? *ac : *dc)[d.th()] = RstCountedPtr<RstHuffmanTable>(t);
            }
        }
    }
}

RstCountedPtr<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::dc_tables() {
    make_huffman_tables();
    return dc_;
}

RstCountedPtr<RstHuffmanTableArray> RstReadJPEGMarkerHuffmanTableArray::ac_tables() {
    make_huffman_tables();
    return ac_;
}

// ---- Application, comment, restart interval ------------------------------

bool RstJPEGMarkerApplication::begins_with(const char* id, size_t n) const {
    // The size test comes first, since memcmp would otherwise read past short data. Zero bytes are
    // compared too, so n may include an identifier's terminator.
    return data.size() >= n && std::memcmp(data.data(), id, n) == 0;
}

bool RstReadJPEGMarkerApplicationArray::read(InputStorage& s, uint32_t code) {
    RstJPEGMarkerApplication seg;
    seg.marker = code;
    if (!read16(s, seg.length) || seg.length < 2) {
        return false;
    }
    try {
        if (!read_block(s, seg.data, seg.length - 2)) {
            return false;
        }
        segments_.push_back(std::move(seg));
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerApplicationArray::read()");
        return false;
    }
    return true;
}

bool RstReadJPEGMarkerComment::read(InputStorage& s) {
    marker = RST_JPEG_COM;
    if (!read16(s, length) || length < 2) {
        return false;
    }
    // Filled aside and swapped in at the end, so a failed read keeps the previous data, though
    // marker and length have already changed.
    std::vector<uint8_t> d;
    try {
        // Reserving here lets a lack of memory be reported; the resize in read_block() then fits
        // the reserved space.
        d.reserve(length - 2);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadJPEGMarkerComment::read()");
        return false;
    }
    if (!read_block(s, d, length - 2)) {
        return false;
    }
    data.swap(d);
    return true;
}

bool RstJPEGMarkerRestartInterval::read(InputStorage& s) {
    marker = RST_JPEG_DRI;
    return read16(s, length) && read16(s, interval);
}

// ---- Scanner -------------------------------------------------------------

uint32_t RstJPEGMarkerScanner::expect_marker(InputStorage& s) {
    // The strict search: no byte is skipped, and a fill byte fails too, because the second byte of
    // FF FF is above FE. Bytes taken are not put back, and marker keeps its last value on failure.
    int a = s.get();
    if (a < 0) {
        status = -11;
        return 0;
    }
    if (a != 0xFF) {
        status = -13;
        return 0;
    }
    int b = s.get();
    if (b < 0) {
        status = -11;
        return 0;
    }
    if (b < 0xC0 || b > 0xFE) {
        status = -13;
        return 0;
    }
    marker = 0xFF00u | static_cast<uint32_t>(b);
    return marker;
}

uint32_t RstJPEGMarkerScanner::next_marker(InputStorage& s) {
    // With bytes 12 FF FF DA, 12 is skipped, the run of FF is consumed as fill, and DA returns
    // 0xFFDA with status 13. When nothing is skipped, status keeps the value it had before the
    // call.
    bool skipped = false;
    for (;;) {
        int c = s.get();
        while (c >= 0 && c != 0xFF) {
            skipped = true;
            c = s.get();
        }
        while (c == 0xFF) {
            c = s.get();
        }
        if (c < 0) {
            status = -11;
            return 0;
        }
        if (c >= 0xC0) {
            if (skipped) {
                status = 13;
            }
            marker = 0xFF00u | static_cast<uint32_t>(c);
            return marker;
        }
        // 00 (a stuffed byte), TEM and the reserved codes: go on looking.
    }
}
