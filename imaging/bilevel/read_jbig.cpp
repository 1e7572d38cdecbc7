/*
 * Opens a JBIG line decoder on a storage, describes what it found in a header record, and delivers
 * the decoded lines through a reader node. The decoder has one owner at a time: the header record
 * that opened it, then the reader node that calls take_instance(); whoever holds it last ends it,
 * and a holder that gave it up is left with null. Creating a node reads a header first if the
 * caller brings none. A reset rewinds the storage and opens a fresh decoder, while the node keeps
 * the header and line size of its first opening.
 */
#include "imaging/bilevel/read_jbig.h"

#include <new>

#include "imaging/bilevel/jbig_codec.h"
#include "imaging/core/create.h"
#include "imaging/core/header_tamvir.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"

namespace {

// Null is accepted, so an owner whose decoder was taken or already dropped can call this without
// asking.
void end_quietly(RstInstanceTamvir* instance) {
    // A decoder ended before its last line reports the open stripe; that is
    // no failure of the reader that stopped early.
    if (instance) {
        instance->end(instance);
    }
}

// Fills a JBIG header record from an opened decoder; false (status set)
// when there is nothing to read.
bool fill_header(RstJBIGHeader& h, RstInstanceTamvir*& instance) {
    if (instance->status <= 0) {
        h.status = instance->status;
        end_quietly(instance);
        // `instance` refers to the header record's own member; clearing it keeps the destructor
        // from ending the decoder a second time.
        instance = nullptr;
        return false;
    }
    RstTamvirDescription d{};
    int r = instance->begin(instance, &d);
    if (r <= 0) {
        h.status = r;
        end_quietly(instance);
        instance = nullptr;
        return false;
    }
    // The size goes both into the JBIG record and into the general header, which is the part a
    // reader node is given.
    h.width = d.width;
    h.height = d.height;
    h.header.width = d.width;
    h.header.height = d.height;
    h.header.sample_format = RST_SAMPLE_UINT;
    h.header.encoding_form = RST_FORM_RAW;
    return true;
}

// The record returned belongs to the caller. Status 1 is plain success, zero or below deletes the
// record and gives null, and a status above 1 is a warning that still returns a usable record.
template <class Header> Header* read_private_header(InputStorage* storage, const char* where) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    Header* h = new (std::nothrow) Header(storage);
    if (!h) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    if (h->status == 1) {
        return h;
    }
    int status = h->status;
    if (status <= 0) {
        delete h;
        // A format error stays silent here, so a caller can try a storage for this format;
        // create_reader() makes that report itself.
        if (status != RST_E_FORMAT) {
            rst_report(status, where);
        }
        return nullptr;
    }
    rst_report(status, where);
    return h;
}

// A reader node over the storage: with a header it takes over the header's
// decoder, without one it reads the header first. make(header) makes the node.
template <class Reader, class Header, class Make>
Reader* create_reader(InputStorage* storage, Header* header, const char* where, Make make) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Holds only a header that was read here. One passed in stays with the caller, who must still
    // delete it after its decoder is gone.
    RstPrivateHeaderPtr owned;
    if (!header) {
        header = Reader::private_header(storage);
        if (!header) {
            // Any other failure was already reported by private_header(), so running out of memory
            // there gives two reports, the second being this one.
            rst_report(RST_E_FORMAT, where);
            return nullptr;
        }
        owned = RstPrivateHeaderPtr(header);
    }
    RstNodePtr holder(make(*header));
    return rst_create_end<Reader>(holder);
}

} // namespace

RstReadJBIGT85Header::RstReadJBIGT85Header(InputStorage* storage) {
    instance_ = rst_jbig_line_decoder_create(storage, 0, int32_t(RST_JBIG_MAX_LINES));
    if (!instance_) {
        status = RST_E_NOMEM;
        return;
    }
    // The pixel format is filled in only when the decoder opened and described its page; otherwise
    // the record carries just the failing status.
    if (fill_header(*this, instance_)) {
        header.bits = 1;
        header.samples = 1;
        header.color_type = rst_color_type_gray_reverse();
    }
}

RstReadJBIGT85Header::~RstReadJBIGT85Header() {
    end_quietly(instance_);
}

// Only the first call yields the decoder. Later ones return null, and a node made with null reads
// as already at its end.
RstInstanceTamvir* RstReadJBIGT85Header::take_instance() {
    RstInstanceTamvir* i = instance_;
    instance_ = nullptr;
    return i;
}

RstReadJBIGT43Header::RstReadJBIGT43Header(InputStorage* storage) {
    instance_ = rst_jbig_t43_line_decoder_create(storage, 0, 0xFFFFFFFFu);
    if (!instance_) {
        status = RST_E_NOMEM;
        return;
    }
    if (!fill_header(*this, instance_)) {
        return;
    }
    RstTamvirDescription d{};
    // fill_header() keeps its description to itself, so the decoder is asked again for the format
    // word and the palette.
    instance_->begin(instance_, &d);
    // The decoder's format word names what its lines hold.
    switch (d.format) {
    // `bits` counts per sample: 0x30060 gives three samples of one bit, 0x180027 three samples of
    // eight.
    case 0x30008:
        header.samples = 3, header.bits = 1, header.color_type = rst_color_type_rgb();
        break;
    case 0x30060:
        header.samples = 3, header.bits = 1, header.color_type = rst_color_type_cmy();
        break;
    case 0x40060:
        header.samples = 4, header.bits = 1, header.color_type = rst_color_type_cmyk();
        break;
    case 0x80027:
        header.samples = 1, header.bits = 8, header.color_type = rst_color_type_itulab();
        break;
    case 0x80047:
        header.samples = 1, header.bits = 8, header.color_type = rst_color_type_lstar();
        break;
    case 0x180027:
        header.samples = 3, header.bits = 8, header.color_type = rst_color_type_itulab();
        break;
    // A word not listed leaves samples, bits and color type as the record was constructed.
    default:
        break;
    }
    if (d.colormap) {
        auto* map = new (std::nothrow) RstColormap(8, 3, 256);
        if (!map || !map->values()) {
            // The size and samples are already set at this point; it is the status that makes
            // read_private_header() discard the record.
            delete map;
            rst_report(RST_E_NOMEM, "");
            end_quietly(instance_);
            instance_ = nullptr;
            status = RST_E_NOMEM;
            return;
        }
        for (int i = 0; i < 256; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The decoder's table holds 256 values for each component in turn, the colormap
                // interleaves them: component 1 of entry 2 moves from index 258 to index 7.
                map->values()[3 * i + c] = d.colormap[256 * c + i];
            }
        }
        header.colormap = RstCountedPtr<RstColormap>(map);
    }
}

RstReadJBIGT43Header::~RstReadJBIGT43Header() {
    end_quietly(instance_);
}

RstInstanceTamvir* RstReadJBIGT43Header::take_instance() {
    RstInstanceTamvir* i = instance_;
    instance_ = nullptr;
    return i;
}

RstReadJBIG::RstReadJBIG(InputStorage* storage, const RstHeader& header,
                         RstInstanceTamvir* instance, const char* read_text)
    : storage_(storage), header_(header), instance_(instance), read_text_(read_text) {
    int64_t n = header.raw_line_bytes();
    // A line size that is negative or too large for an int is kept as 0.
    line_bytes_ = n < 0 || n > INT32_MAX ? 0 : int(n);
}

RstReadJBIG::~RstReadJBIG() {
    end_instance();
}

// The member is cleared before the decoder ends, so the destructor and restart() can both come
// through here without ending it twice.
void RstReadJBIG::end_instance() {
    RstInstanceTamvir* i = instance_;
    instance_ = nullptr;
    end_quietly(i);
}

int RstReadJBIG::read(uint8_t* line) {
    if (!instance_ || failed_) {
        return 0;
    }
    int r = instance_->line(instance_, line);
    if (r > 0) {
        return line_bytes_;
    }
    if (r < 0) {
        // The failure sticks: it is reported once, and later reads return 0 without calling the
        // decoder until restart() succeeds.
        failed_ = true;
        rst_report(r, read_text_);
    }
    return 0;
}

// The new decoder is already open when the old one is ended. A failed one is stored as well, so
// that end_instance() ends it later, but `failed_` keeps read() away from it.
bool RstReadJBIG::restart(RstInstanceTamvir* instance) {
    end_instance();
    instance_ = instance;
    failed_ = !instance || instance->status <= 0;
    return !failed_;
}

RstReadJBIGT85Header* RstReadJBIGT85::private_header(InputStorage* storage) {
    return read_private_header<RstReadJBIGT85Header>(storage, "RstReadJBIGT85::private_header()");
}

RstReadJBIGT85* RstReadJBIGT85::create(InputStorage* storage, RstReadJBIGT85Header* header) {
    return create_reader<RstReadJBIGT85>(
        storage, header, "RstReadJBIGT85::create()", [storage](RstReadJBIGT85Header& h) {
            // Taking the decoder empties the header, so one header can supply one node only; the
            // general header is copied into the node.
            return new (std::nothrow)
                RstReadJBIGT85(storage, h.header, h.take_instance(), "RstReadJBIGT85::read()");
        });
}

// Decoding starts at the beginning of the storage, whatever position the first header was read
// from.
void RstReadJBIGT85::reset() {
    storage()->to_begin();
    if (!restart(rst_jbig_line_decoder_create(storage(), 0, int32_t(RST_JBIG_MAX_LINES)))) {
        rst_report(RST_FAIL, "RstReadJBIGT85::reset()");
    }
}

RstReadJBIGT43Header* RstReadJBIGT43::private_header(InputStorage* storage) {
    return read_private_header<RstReadJBIGT43Header>(storage, "RstReadJBIGT43");
}

RstReadJBIGT43* RstReadJBIGT43::create(InputStorage* storage, RstReadJBIGT43Header* header) {
    return create_reader<RstReadJBIGT43>(
        storage, header, "RstReadJBIGT43::create()", [storage](RstReadJBIGT43Header& h) {
            return new (std::nothrow)
                RstReadJBIGT43(storage, h.header, h.take_instance(), "RstReadJBIGT43::read()");
        });
}

void RstReadJBIGT43::reset() {
    storage()->to_begin();
    if (!restart(rst_jbig_t43_line_decoder_create(storage(), 0, RST_JBIG_MAX_LINES))) {
        rst_report(RST_FAIL, "RstReadJBIGT43::reset()");
    }
}
