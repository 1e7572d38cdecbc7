/*
 * Loads a whole record stream into memory in one pass: init() takes the header, then one record
 * per turn until the page end, whose count must agree with what was collected. Two hooks let a
 * subclass read the words after the shared ones and step over inline data. The status carries the
 * outcome: 13 marks content that broke the validity rules but was read on, while a negative value
 * stops the reading and leaves the records gathered so far in place.
 */
#include "imaging/formats/read_imt_header.h"

#include <new>

#include "imaging/core/status.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"

namespace {

constexpr const char* kInit = "RstReadIMSHeaderCore::init()";
constexpr const char* kFirstObject = "RstReadIMSHeaderCore::first_object()";

// The raster a record describes (all zero for an unknown colour space or
// compression, which makes the record invalid anyway).
RstHeader raster_of(const RstIMSObject& o) {
    const int form = o.encoding_form();
    return RstHeader(o.W, o.H, o.bits(), o.samples(), o.color_type(), form < 0 ? 0 : form);
}

} // namespace

RstReadIMSHeaderCore::RstReadIMSHeaderCore(InputStorage* records) : in_(records, 1) {}

bool RstReadIMSHeaderCore::read_bytes(uint8_t* bytes, int n) {
    return in_.read(bytes, n) == n;
}

void RstReadIMSHeaderCore::fail(int code, const char* where) {
    status_ = code;
    rst_report(code, where);
}

void RstReadIMSHeaderCore::init() {
    const int64_t left = int64_t(in_.size()) - in_.tell();
    uint8_t bytes[RstIMTObject::kBytes];
    if (left < RstIMSHeader::kBytes || !read_bytes(bytes, RstIMSHeader::kBytes)) {
        fail(RST_E_IO, kInit);
        return;
    }
    header_ = RstIMSHeader::from_bytes(bytes);
    if ((!header_.is_ims() && !header_.is_imt()) || header_.Version_Number != RST_IMS_VERSION) {
        // Not this format: the caller tries another, without a report.
        status_ = RST_E_FORMAT;
        return;
    }
    // Reading goes on after a bad header; convert_to_canvas() makes its own test and refuses page
    // sizes of zero or less.
    if (!header_.valid()) {
        status_ = RST_WARN_TOLERATED;
        rst_report(RST_WARN_TOLERATED, kInit);
    }
    // Every record takes at least four bytes of a stream of bounded size,
    // so the loop ends.
    for (;;) {
        // The first word alone tells a page end, eight bytes in all, from a longer object record,
        // so just four bytes are read before the test.
        if (!read_bytes(bytes, 4)) {
            fail(RST_E_IO, kFirstObject);
            return;
        }
        Record record;
        if (rst_ims_word(bytes) == RST_IMS_PAGE_END) {
            if (!read_bytes(bytes, 4)) {
                fail(RST_E_IO, kFirstObject);
                return;
            }
            record.words.Object_type = int32_t(RST_IMS_PAGE_END);
            record.num_objects = int32_t(rst_ims_word(bytes));
            const bool first = records_.empty();
            // The count includes the page end itself: after two object records it must be 3, and a
            // lone page end must say 1.
            const int64_t expected = int64_t(records_.size()) + 1;
            try {
                records_.push_back(record);
            } catch (const std::bad_alloc&) {
                fail(RST_E_NOMEM, kFirstObject);
                return;
            }
            if (record.num_objects != expected) {
                fail(RST_E_HEADER, kFirstObject);
                return;
            }
            // A page end with no object before it gives -3 even when its count is right. Nothing
            // is reported here; private_header() reports the status.
            if (first) {
                status_ = RST_E_HEADER;
            }
            return;
        }
        if (!read_bytes(bytes + 4, RstIMSObject::kBytes - 4)) {
            fail(RST_E_IO, kFirstObject);
            return;
        }
        // Assigning through the base reference replaces the shared words and leaves the record's
        // IMT words alone.
        static_cast<RstIMSObject&>(record.words) = RstIMSObject::from_bytes(bytes);
        record.words.Ctm_a = 1;
        record.words.Ctm_d = 1;
        if (!read_extra_words(record)) {
            return;
        }
        record.raster = raster_of(record.words);
        if (!record.words.valid()) {
            // Kept all the same: the conversion refuses it if it needs it.
            if (status_ == 1) {
                status_ = RST_WARN_TOLERATED;
            }
            rst_report(RST_WARN_TOLERATED, kInit);
        }
        try {
            records_.push_back(record);
        } catch (const std::bad_alloc&) {
            fail(RST_E_NOMEM, kFirstObject);
            return;
        }
        if (!skip_to_next_record(record)) {
            return;
        }
    }
}

RstReadIMTHeader::RstReadIMTHeader(InputStorage* records) : RstReadIMSHeaderCore(records) {
    // Called here and not in the core's constructor, where the virtual hooks would not yet reach
    // this class's overrides.
    init();
}

bool RstReadIMTHeader::read_extra_words(Record& record) {
    constexpr int kExtra = RstIMTObject::kBytes - RstIMSObject::kBytes;
    // The extra bytes are placed at the offset they have in a whole record, behind zeros, so
    // from_bytes() finds each field where it expects it.
    uint8_t bytes[RstIMTObject::kBytes] = {};
    if (!read_bytes(bytes + RstIMSObject::kBytes, kExtra)) {
        fail(RST_E_IO, "RstReadIMTHeader::set_position_and_ctm");
        return false;
    }
    // The seventeen words are the record's already; only the IMT ones are
    // taken from these bytes.
    const RstIMTObject extra = RstIMTObject::from_bytes(bytes);
    record.words.Data_offset = extra.Data_offset;
    record.words.Ctm_a = extra.Ctm_a;
    record.words.Ctm_b = extra.Ctm_b;
    record.words.Ctm_c = extra.Ctm_c;
    record.words.Ctm_d = extra.Ctm_d;
    record.words.Ctm_e = extra.Ctm_e;
    record.words.Ctm_f = extra.Ctm_f;
    // From here on box_of() places the record by its matrix, not by its offsets and extents.
    record.has_matrix = true;
    return true;
}

RstReadIMTHeader* rst_read_imt_private_header(InputStorage* records) {
    return RstReadIMTToMRCCanvas::private_header(records);
}
