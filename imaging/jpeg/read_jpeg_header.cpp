/*
 * Parses the marker segments of a JPEG stream up to its first scan and picks the kind of header
 * that fits. The base constructor fills the frame, table and application members; the JFIF and fax
 * constructors then search those application segments and set a format status if theirs is
 * missing. The status drives the choice: 1 is good, larger values are usable but reported, and
 * lower ones discard the header. RstReadJPEG::private_header() tries the specific kinds before the
 * plain one, moving the storage back between tries.
 */
#include "imaging/jpeg/read_jpeg_header.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg.h"

// ---- RstReadJPEGHeader ----------------------------------------------------------

RstReadJPEGHeader::RstReadJPEGHeader(InputStorage* storage, bool full) {
    // A format status makes check_header() drop the object without a report.
    if (!storage || storage->fail()) {
        status_ = RST_E_FORMAT;
        return;
    }
    parsed_ = parse(storage, full);
}

// Returns the number of bytes from the start to where parsing stopped. After a scan header or a
// failure the position goes back to the start, so the caller can read the same stream again.
int RstReadJPEGHeader::parse(InputStorage* s, bool full) {
    const int p = s->tell();
    // Only a full parse insists on the start marker; otherwise the data may begin directly with a
    // table segment.
    if (full && scanner_.expect_marker(*s) != RST_JPEG_SOI) {
        status_ = RST_E_FORMAT;
        return s->tell() - p;
    }
    bool failed = false;
    for (bool done = false; !done && !failed;) {
        const uint32_t m = scanner_.next_marker(*s);
        switch (m) {
        // Start-of-frame markers. The gaps in the range are C4, which defines Huffman tables, and
        // C8 and CC, which fall to the default case and fail.
        case 0xFFC0:
        case 0xFFC1:
        case 0xFFC2:
        case 0xFFC3:
        case 0xFFC5:
        case 0xFFC6:
        case 0xFFC7:
        case 0xFFC9:
        case 0xFFCA:
        case 0xFFCB:
        case 0xFFCD:
        case 0xFFCE:
        case 0xFFCF:
            failed = !frame.read(*s, m);
            break;
        case RST_JPEG_DHT:
            failed = !huffman.read(*s);
            break;
        case RST_JPEG_SOI:
            break;
        case RST_JPEG_EOI:
            return s->tell() - p;
        case RST_JPEG_SOS:
            failed = !scan.read(*s);
            // The entropy-coded data begins after the scan header, so the marker loop has to stop
            // here.
            done = true;
            break;
        case RST_JPEG_DQT:
            failed = !quantization.read(*s);
            break;
        case RST_JPEG_DRI:
            failed = !restart.read(*s);
            break;
        case RST_JPEG_COM:
            failed = !comment.read(*s);
            break;
        default:
            if (m >= RST_JPEG_APP0 && m <= RST_JPEG_APP15) {
                failed = !applications.read(*s, m);
            } else if (m >= 0xFFF0 && m <= 0xFFFD) {
                // A positive status does not stop the loop: parsing goes on, and check_header()
                // later reports it yet keeps the header.
                status_ = 14;
            } else {
                failed = true; // JPG, DAC, RSTn, DNL, DHP, EXP, or no marker
            }
        }
    }
    if (full) {
        // A full header must bring both kinds of table itself; a stream that relies on tables
        // supplied elsewhere ends up as broken.
        bool tables_ok = !quantization.empty() && !huffman.empty();
        if (tables_ok && !failed && frame.read_done()) {
            // Every component must name a table the stream defines.
            RstCountedPtr<RstJPEGQTableArray> q = quantization.tables();
            for (const auto& c : frame.components) {
                // The index is tested before it is used. With one table defined, a component
                // naming table 1 fails because 1 >= 1.
                if (!q || c.tq >= q->size() || !(*q)[c.tq]) {
                    tables_ok = false;
                }
            }
        }
        if (tables_ok) {
            huffman.make_huffman_tables();
            quantization.tables();
        }
        if (!tables_ok || failed) {
            // Overwrites a positive status set in the loop, so a broken stream is never kept on
            // the strength of a mere note.
            status_ = RST_E_BROKEN;
        }
    } else if (failed) {
        status_ = RST_E_BROKEN;
    }
    // Measured before the seek, which would otherwise make the difference zero.
    const int gone = s->tell() - p;
    s->seek_from_begin(p);
    return gone;
}

const RstHeader& RstReadJPEGHeader::header() {
    // Rebuilt on each call, so a reference obtained earlier sees the new values. data_color_type()
    // is virtual, which is how the JFIF and fax headers supply their own colour.
    header_ = RstHeader(frame.width, frame.height, frame.precision, frame.count, data_color_type(),
                        RST_ENCODE_JPEG);
    return header_;
}

const RstColorType* RstReadJPEGHeader::data_color_type() const {
    if (frame.count != 3 || frame.components.size() != 3) {
        return nullptr;
    }
    bool jfif = false;
    // Stays -1 when there is no Adobe segment, because 0 is a valid value of the byte read below.
    int adobe = -1;
    for (const RstJPEGMarkerApplication& a : applications.segments()) {
        // 14 bytes are the 5 of the identifier with its zero, 2 of version, 1 of units, 4 of
        // densities and 2 of thumbnail size. An Adobe segment needs 12 so that its transform byte,
        // at index 11, exists.
        if (a.marker == RST_JPEG_APP0 && a.data.size() >= 14 && a.begins_with("JFIF", 5)) {
            jfif = true;
        } else if (a.marker == RST_JPEG_APP0 + 14 && a.data.size() >= 12 &&
                   a.begins_with("Adobe", 5)) {
            adobe = a.data[11];
        }
    }
    const int ids[3] = {frame.components[0].id, frame.components[1].id, frame.components[2].id};
    return rst_jpeg_rgb_coded(jfif, adobe, ids) ? rst_color_type_rgb() : nullptr;
}

// The stream's own tables win over the defaults, separately for quantisation and Huffman. Within
// the Huffman group there is no mixing: a stream that defines only DC tables gets no AC tables
// from the defaults. The colour type falls back only when the stream gives none. The caller owns
// the result, which is null when memory runs out.
RstJPEGOption* RstReadJPEGHeader::create_option(const RstJPEGOption* defaults) {
    static const char kWhere[] = "RstReadJPEGHeader::create_option()";
    const RstJPEGTableSet* def = defaults ? defaults->tables.get() : nullptr;
    RstJPEGOption* option = nullptr;
    try {
        RstJPEGTableSet set;
        if (!quantization.empty()) {
            if (auto q = quantization.tables()) {
                set.qtables = *q;
            }
        } else if (def) {
            set.qtables = def->qtables;
        }
        if (!huffman.empty()) {
            if (auto ac = huffman.ac_tables()) {
                set.ac_tables = *ac;
            }
            if (auto dc = huffman.dc_tables()) {
                set.dc_tables = *dc;
            }
        } else if (def) {
            set.ac_tables = def->ac_tables;
            set.dc_tables = def->dc_tables;
        }
        const RstColorType* type = data_color_type();
        if (!type && defaults) {
            type = defaults->color_type;
        }
        option = new RstJPEGOption(&set, type, 0, 0);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    return option;
}

// ---- JFIF ---------------------------------------------------------------------------

namespace {

// A bounded reader over bytes it does not own. A read that would pass the end returns false and
// changes neither the position nor the output.
struct Cursor {
    const uint8_t* p;
    size_t n;
    bool u8(uint8_t& v) {
        if (n < 1) {
            return false;
        }
        v = *p++;
        --n;
        return true;
    }
    bool u16(uint16_t& v) {
        if (n < 2) {
            return false;
        }
        // Big-endian, as JPEG stores its numbers: bytes 01 2C give 300.
        v = uint16_t(p[0] << 8 | p[1]);
        p += 2;
        n -= 2;
        return true;
    }
};

} // namespace

bool RstReadJFIFAppMarker::take_thumbnail(const uint8_t* data, size_t n) {
    RstBufferDescription copy{data, int(n)};
    ByteArrayInputStorage* s = new (std::nothrow) ByteArrayInputStorage(copy);
    // A failed storage counts as an error only when there are bytes to hold; an empty thumbnail is
    // accepted.
    if (!s || (n && s->fail())) {
        delete s;
        rst_report(RST_E_NOMEM, "RstReadJFIFAppMarker::read_JFIF_segment()");
        return false;
    }
    thumbnail_data.reset(s);
    return true;
}

bool RstReadJFIFAppMarker::read_JFIF_segment(const uint8_t* data, size_t n) {
    Cursor c{data, n};
    // The calls consume the bytes in stream order, so the order of these conditions is the
    // segment's layout and must not change. Any minor version passes, but the major one must be 1.
    if (!c.u8(major_version) || major_version != 1 || !c.u8(minor_version) || !c.u8(units)) {
        return false;
    }
    // With units 0 the densities give only an aspect ratio. That is noted but accepted, and the
    // resolution getters then return 0.
    if (units == 0) {
        rst_report(RST_NOTE_JFIF, "RstReadJFIFAppMarker::read_JFIF_segment()");
    } else if (units > 2) {
        return false;
    }
    if (!c.u16(x_density) || !c.u16(y_density) || !c.u8(x_thumbnail) || !c.u8(y_thumbnail)) {
        return false;
    }
    thumbnail_data.reset();
    if (x_thumbnail) {
        // The same code the extension segment uses for three bytes per pixel, which is how a JFIF
        // thumbnail is stored.
        thumbnail_kind = 19;
        return take_thumbnail(c.p, c.n);
    }
    thumbnail_kind = 0;
    return true;
}

bool RstReadJFIFAppMarker::read_JFXX_segment(const uint8_t* data, size_t n) {
    Cursor c{data, n};
    uint8_t code = 0;
    if (!c.u8(code)) {
        return false;
    }
    switch (code) {
    // The thumbnail is itself a JPEG stream carrying its own dimensions, so no size bytes precede
    // it.
    case 16:
        break;
    case 17: {
        // 768 bytes are 256 palette entries of 3 bytes. They must be present before the colormap
        // is built from them.
        if (!c.u8(x_thumbnail) || !c.u8(y_thumbnail) || c.n < 768) {
            return false;
        }
        RstColormap* map = new (std::nothrow) RstColormap(8, 3, 256, c.p);
        if (!map || !map->values()) {
            delete map;
            rst_report(RST_E_NOMEM, "RstReadJFIFAppMarker::read_JFXX_segment()");
            return false;
        }
        thumbnail_palette = RstCountedPtr<RstColormap>(map);
        // Steps over the palette so that take_thumbnail() gets only the pixel indices.
        c.p += 768;
        c.n -= 768;
        break;
    }
    case 19:
        if (!c.u8(x_thumbnail) || !c.u8(y_thumbnail)) {
            return false;
        }
        break;
    default:
        return false;
    }
    thumbnail_kind = code;
    return take_thumbnail(c.p, c.n);
}

// Each matching segment overwrites last_ok, so the last JFIF or JFXX segment decides. Without a
// match the format status replaces whatever the parse set, and the next header kind is tried
// quietly.
RstReadJFIFHeader::RstReadJFIFHeader(InputStorage* storage) : RstReadJPEGHeader(storage, true) {
    bool matched = false, last_ok = false;
    for (const RstJPEGMarkerApplication& a : applications.segments()) {
        // The identifier and its terminating byte must both be there.
        if (a.data.size() < 5) {
            continue;
        }
        if (a.begins_with("JFIF", 4)) {
            matched = true;
            last_ok = jfif.read_JFIF_segment(a.data.data() + 5, a.data.size() - 5);
        } else if (a.begins_with("JFXX", 4)) {
            matched = true;
            last_ok = jfif.read_JFXX_segment(a.data.data() + 5, a.data.size() - 5);
        }
    }
    if (!matched || !last_ok) {
        status_ = RST_E_FORMAT;
    }
}

int RstReadJFIFHeader::x_resolution() const {
    switch (jfif.units) {
    case 1:
        return jfif.x_density;
    case 2:
        // Unit 2 is dots per centimetre, converted to dots per inch and rounded: 118 * 2.54 + 0.5
        // is 300.22, giving 300.
        return int(jfif.x_density * 2.54 + 0.5);
    default:
        return 0;
    }
}

int RstReadJFIFHeader::y_resolution() const {
    switch (jfif.units) {
    case 1:
        return jfif.y_density;
    case 2:
        return int(jfif.y_density * 2.54 + 0.5);
    default:
        return 0;
    }
}

const RstColorType* RstReadJFIFHeader::data_color_type() const {
    // JFIF fixes the colour space, so the component count alone decides here.
    return frame.count == 1 ? rst_color_type_gray() : rst_color_type_ycbcr();
}

// ---- Colour fax -------------------------------------------------------------------------

bool RstReadJPEGFAXAppMarker::set(const RstJPEGMarkerApplication& a) {
    // 10 bytes are the identifier and its zero (6), the version (2) and the resolution (2).
    if (a.data.size() < 10 || !a.begins_with("G3FAX", 5)) {
        return false;
    }
    const uint8_t* p = a.data.data() + 6;
    version = uint16_t(p[0] << 8 | p[1]);
    resolution = uint16_t(p[2] << 8 | p[3]);
    // The bytes 07 CA. The fields are already stored when this fails, which is why the constructor
    // clears the resolution again.
    return version == 1994;
}

RstReadJPEGFaxHeader::RstReadJPEGFaxHeader(InputStorage* storage)
    : RstReadJPEGHeader(storage, true) {
    const auto& apps = applications.segments();
    // Only the first application segment is considered; a G3FAX segment behind another one does
    // not make a fax header.
    if (apps.empty() || !fax.set(apps.front())) {
        fax.resolution = 0;
        status_ = RST_E_FORMAT;
    }
}

const RstColorType* RstReadJPEGFaxHeader::data_color_type() const {
    // Without a frame the component count means nothing, so no colour type is claimed.
    if (!frame.read_done()) {
        return nullptr;
    }
    return frame.count == 1 ? rst_color_type_lstar() : rst_color_type_itulab();
}

// ---- Choosing the header --------------------------------------------------------------------

RstReadJPEGHeader* RstReadJPEG::check_header(RstReadJPEGHeader* h) {
    // Takes ownership of the header: it comes back to the caller or is deleted here. A format
    // mismatch is silent, since it merely means another kind should be tried, while other errors
    // are reported.
    static const char kWhere[] = "RstReadJPEG::check_header()";
    if (!h) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    const int status = h->status();
    if (status == 1) {
        return h;
    }
    if (status >= 2) {
        rst_report(status, kWhere);
        return h;
    }
    delete h;
    if (status != RST_E_FORMAT) {
        rst_report(status, kWhere);
    }
    return nullptr;
}

RstReadJPEGHeader* RstReadJFIF::private_header(InputStorage* storage) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadJFIF::private_header()");
        return nullptr;
    }
    return RstReadJPEG::check_header(new (std::nothrow) RstReadJFIFHeader(storage));
}

RstReadJPEGHeader* RstReadJPEGFax::private_header(InputStorage* storage) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadJPEGFax::private_header()");
        return nullptr;
    }
    return RstReadJPEG::check_header(new (std::nothrow) RstReadJPEGFaxHeader(storage));
}

namespace {

// Atomic so that a factory can be installed while other threads are reading headers.
std::atomic<RstExifJPEGHeaderFactory> exif_factory{nullptr};

} // namespace

void rst_set_exif_jpeg_header_factory(RstExifJPEGHeaderFactory factory) {
    exif_factory.store(factory);
}

RstReadJPEGHeader* RstReadExifJPEG::private_header(InputStorage* storage) {
    static const char kWhere[] = "RstReadExifJPEG::private_header()";
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    // Loaded once, so the pointer tested is the pointer called even if another factory is
    // installed in between.
    RstExifJPEGHeaderFactory factory = exif_factory.load();
    if (!factory) {
        return nullptr;
    }
    const int start = storage->tell();
    // Declared before the header pointer, so on each return the seek comes after a rejected header
    // has been destroyed.
    struct Restore {
        InputStorage* storage;
        int position;
        ~Restore() { storage->seek_from_begin(position); }
    } restore{storage, start};
    std::unique_ptr<RstReadJPEGHeader> h(factory(storage));
    if (!h) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    // Follows the same status rules as check_header(), with the unique_ptr deleting the header
    // unless it is released.
    const int status = h->status();
    if (status == 1) {
        return h.release();
    }
    if (status > 1) {
        rst_report(status, kWhere);
        return h.release();
    }
    if (status != RST_E_FORMAT) {
        rst_report(status, kWhere);
    }
    return nullptr;
}

RstReadJPEGHeader* RstReadJPEG::private_header(InputStorage* storage) {
    if (!storage) {
        rst_report(RST_E_INVALID, "RstReadJPEG::private_header()");
        return nullptr;
    }
    const int start = storage->tell();
    // The order matters: the plain header requires no particular application segment, so it must
    // come last, and a stream with both JFIF and Exif segments gets the JFIF header.
    if (RstReadJPEGHeader* h = RstReadJFIF::private_header(storage)) {
        return h;
    }
    // A parse that stops at a missing start marker or an early end marker leaves the position
    // moved, so each try starts from the saved one.
    storage->seek_from_begin(start);
    if (RstReadJPEGHeader* h = RstReadJPEGFax::private_header(storage)) {
        return h;
    }
    storage->seek_from_begin(start);
    if (RstReadJPEGHeader* h = RstReadExifJPEG::private_header(storage)) {
        return h;
    }
    storage->seek_from_begin(start);
    return check_header(new (std::nothrow) RstReadJPEGHeader(storage, true));
}
