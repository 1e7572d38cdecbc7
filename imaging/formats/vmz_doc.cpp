/*
 * Writes the framework of a document around its page data: a header, a tagged object header in
 * front of each image and thumbnail, and at the end the packed page records and an index of object
 * offsets. After init and start, each page is taken with new_page and its objects are written,
 * which notes their offsets and lengths for the records. When the last object is out, measure
 * packs the records without output to learn their length and check word; descriptors then packs
 * them again into the ring. It works in portions and resumes from step_, so the caller can empty
 * the ring between calls.
 */
#include "imaging/formats/vmz_doc.h"

#include <cmath>
#include <new>

#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_tag_buffer.h"

namespace {

constexpr int32_t kDocMagic = 49171;
constexpr int32_t kDocVersion = 17631745;

int to_ring(void* user, const uint8_t* bytes, int count) {
    return static_cast<VmzRing*>(user)->write(bytes, count);
}

// Converts dots per inch to dots per metre, cutting off the fraction: 200 gives 7874.
int32_t ppm(float resolution) {
    return int32_t(double(resolution) * 39.37007874015748);
}

// A scale of 100 leaves the resolution as it is; 200 dpi at scale 50 becomes 400, since the same
// pixels cover half the length. The 0.5 rounds to nearest.
int32_t dpi(float resolution, double scale) {
    return int32_t(double(resolution) * 100 / scale + 0.5);
}

// The attributes of an image object in front of its data.
void image_attrs(const VmzPage& page, VmzTagBuffer& out) {
    const VmzInfo& i = page.image;
    out.cint(0, i.compression);
    out.cint(4, VmzPage::paper_size(i.width, page.values.x_scale, i.x_resolution));
    out.cint(5, VmzPage::paper_size(i.height, page.values.y_scale, i.y_resolution));
    out.cint(7, i.width);
    out.cint(8, i.height);
    out.cint(11, ppm(i.x_resolution));
    out.cint(12, ppm(i.y_resolution));
    if (i.compression == VMZ_JPEG) {
        out.cint(13, 5);
    } else if (i.compression == VMZ_IMS) {
        out.cint(13, 9);
    }
    // The data length is written as a value and again in the header of tag 6, which must come last
    // because the data follows it directly.
    out.cint(9, int32_t(i.size));
    out.thdr(6, uint32_t(i.size));
}

void thumb_attrs(const VmzPage& page, VmzTagBuffer& out) {
    // A coded size of 0 means the bitmap is stored raw; tag 9 then says 0 while the header of tag
    // 6 carries the raw size.
    const int64_t stored = page.thumb_coded ? page.thumb_coded : page.thumb_raw;
    out.cint(0, VMZ_THUMB);
    out.cint(4, VmzPage::thumb_paper_size(page.thumb.width));
    out.cint(5, VmzPage::thumb_paper_size(page.thumb.height));
    out.cint(1, int32_t(page.thumb_raw));
    out.cint(9, int32_t(page.thumb_coded));
    out.thdr(6, uint32_t(stored));
}

// HDR(0x64, y), INT(0x81, 0), HDR(0x82, a) and the attributes; returns a.
template <class Attrs> int32_t object_header(VmzTagBuffer& out, int64_t data, Attrs attrs) {
    // Lengths stand in front of their contents, so attrs runs twice: first into a buffer without
    // memory that only counts, then into out. It must produce the same bytes both times.
    VmzTagBuffer counter;
    attrs(counter);
    const int64_t a = counter.count() + data;
    // y covers the three bytes of INT(0x81, 0), the tag byte of 0x82, its length bytes and a. With
    // a = 1000 and three length bytes, y is 1007.
    const int64_t y = 3 + 1 + VmzTagBuffer::length_size(uint32_t(a)) + a;
    out.hdr(0x64, uint32_t(y));
    out.int_(0x81, 0);
    out.hdr(0x82, uint32_t(a));
    attrs(out);
    return int32_t(a);
}

} // namespace

int VmzDoc::init(int max_pages) {
    pages_.clear();
    offsets_.clear();
    thumb_.reset();
    if (max_pages < 0 || encoder_.init() != 0) {
        return -1;
    }
    try {
        // One thumbnail maker serves all pages and is handed the encoder that later packs the
        // records, so thumbnails must be finished before measure starts that encoder.
        thumb_ = std::make_unique<VmzThumb>(&encoder_, 256, 256);
        pages_.resize(size_t(max_pages));
        // A page has at most an image and a thumbnail. Reserving both here means that noting an
        // offset later needs no allocation.
        offsets_.reserve(2 * size_t(max_pages));
    } catch (const std::bad_alloc&) {
        pages_.clear();
        thumb_.reset();
        return -1;
    }
    if (!thumb_->ok()) {
        thumb_.reset();
        pages_.clear();
        return -1;
    }
    for (int i = 0; i < max_pages; ++i) {
        pages_[size_t(i)].number = i + 1;
    }
    max_pages_ = max_pages;
    return 0;
}

int VmzDoc::put(VmzRing& ring, const VmzTagBuffer& tags) {
    if (tags.overflow() || ring.write(tags.data(), tags.count()) != tags.count()) {
        return -1;
    }
    return 0;
}

// Resets what belongs to one document but keeps the page slots and thumbnail maker from init, so
// another document can follow without a new init.
int VmzDoc::start(VmzRing& ring, int kind, bool reverse, const std::string& producer, int options) {
    kind_ = kind;
    reverse_ = reverse;
    producer_ = producer.substr(0, kMaxProducer);
    options_ = options;
    pages_used_ = 0;
    offsets_.clear();
    u_ = c_ = 0;
    x_ = 0;
    step_ = 0;
    uint8_t bytes[32];
    VmzTagBuffer out(bytes, sizeof bytes);
    VmzTagBuffer counter;
    counter.int_(0x82, kind);
    counter.int_(0x80, kDocMagic);
    counter.int_(0x83, kDocVersion);
    out.hdr(0x60, uint32_t(counter.count()));
    out.int_(0x82, kind);
    out.int_(0x80, kDocMagic);
    out.int_(0x83, kDocVersion);
    // These two bytes lie outside the 0x60 header, whose counted length ends with the three
    // integers.
    out.byte(0x61);
    out.byte(0x01);
    return put(ring, out);
}

VmzPage* VmzDoc::new_page(const VmzPageValues& values) {
    const auto scale_ok = [](double s) { return s >= 8 && s <= 400; };
    if (pages_used_ >= max_pages_ || !scale_ok(values.x_scale) || !scale_ok(values.y_scale) ||
        values.rotation < 0 || values.rotation > 270 || values.rotation % 90 != 0) {
        return nullptr;
    }
    VmzPage& page = pages_[size_t(pages_used_++)];
    // The slot may hold a page of an earlier document: everything in it is cleared except the
    // number init gave it.
    const int number = page.number;
    page = VmzPage();
    page.number = number;
    page.values = values;
    page.thumbnail = thumb_.get();
    return &page;
}

int VmzDoc::write_image_object(VmzRing& ring, VmzPage& page) {
    // Offsets go into the index as 32-bit values, so an object starting beyond that range is
    // refused.
    if (offsets_.size() >= 2 * size_t(max_pages_) || ring.total() > UINT32_MAX) {
        return -1;
    }
    uint8_t bytes[128];
    VmzTagBuffer out(bytes, sizeof bytes);
    // Taken before the header is written, so that the offset points at the object's first byte and
    // not at its data.
    const uint32_t offset = uint32_t(ring.total());
    // The header states the image's size ahead of the data, so page.image must be final by now.
    page.image_a =
        object_header(out, page.image.size, [&](VmzTagBuffer& b) { image_attrs(page, b); });
    if (put(ring, out) != 0) {
        return -1;
    }
    // Page records refer to an object by its place in offsets_, not by its byte offset.
    page.image_object = int(offsets_.size());
    offsets_.push_back(offset);
    return 0;
}

int VmzDoc::write_thumb_object(VmzRing& ring, VmzPage& page) {
    if (offsets_.size() >= 2 * size_t(max_pages_) || ring.total() > UINT32_MAX) {
        return -1;
    }
    const int64_t stored = page.thumb_coded ? page.thumb_coded : page.thumb_raw;
    uint8_t bytes[128];
    VmzTagBuffer out(bytes, sizeof bytes);
    const uint32_t offset = uint32_t(ring.total());
    page.thumb_a = object_header(out, stored, [&](VmzTagBuffer& b) { thumb_attrs(page, b); });
    if (put(ring, out) != 0) {
        return -1;
    }
    page.thumb_object = int(offsets_.size());
    // Set only once the header is in the ring, so page records do not refer to a thumbnail that
    // failed.
    page.has_thumb = true;
    offsets_.push_back(offset);
    return 0;
}

void VmzDoc::page_records(const VmzPage& page, VmzTagBuffer& out) const {
    const VmzPageValues& v = page.values;
    const int r = v.rotation;
    const bool turned = r == 90 || r == 270;
    int32_t w = VmzPage::paper_size(page.image.width, v.x_scale, page.image.x_resolution);
    int32_t h = VmzPage::paper_size(page.image.height, v.y_scale, page.image.y_resolution);
    // From here on w and h are the image's size on the turned page, which the positions below rely
    // on.
    if (turned) {
        std::swap(w, h);
    }
    const int32_t W = v.page_width, H = v.page_height, L = v.left, T = v.top;
    int32_t x = L, y = T;
    // Example: on a 1000 by 2000 page with left 100 and top 200, an image 300 by 400 turns to 400
    // by 300. It lands at x = 2000 - 200 - 400 = 1400, y = 100, on a page 2000 by 1000; the old
    // top margin is now on the right.
    if (r == 90) {
        x = H - T - w;
        y = L;
    } else if (r == 180) {
        x = W - L - w;
        y = H - T - h;
    } else if (r == 270) {
        x = T;
        y = W - L - h;
    }
    out.record(2, 4865, [&](VmzTagBuffer& b) {
        b.pair(5, turned ? H : W, turned ? W : H);
        b.xint(3, page.number);
        b.xint(2001, 1);
        b.attrs({{2001, 2, "lastmid"}});
    });
    out.record(3, 4866, [&](VmzTagBuffer& b) {
        b.pair(52, x, y);
        b.pair(2001, w, h);
        b.attrs({{2001, 107, "childdim"}});
    });
    const VmzInfo& i = page.image;
    const int code = i.compression;
    out.record(4, 32784, [&](VmzTagBuffer& b) {
        b.ref(7, page.image_object, page.image_a);
        if (page.has_thumb) {
            b.ref(58, page.thumb_object, page.thumb_a);
        }
        b.xint(3, 1);
        b.pair(5, w, h);
        b.xint(14, i.colour);
        b.xint(57, 1);
        b.xint(61, r);
        b.xint(2001, std::max(dpi(i.x_resolution, v.x_scale), dpi(i.y_resolution, v.y_scale)));
        b.xint(2002, code == VMZ_JPEG || code == VMZ_IMS ? 22 : 21);
        b.xint(2003, code == VMZ_JPEG ? 5 : code == VMZ_IMS ? 9 : 1);
        b.xint(2004, i.bits * i.samples);
        b.str(2005, "Other");
        b.str(2006, producer_);
        // The middle number follows how the field was written: 2 for those from xint, 4 for those
        // from str.
        b.attrs({{2001, 2, "dpi"},
                 {2002, 2, "org"},
                 {2003, 2, "cmp"},
                 {2004, 2, "dpt"},
                 {2005, 4, "pf"},
                 {2006, 4, "pv"}});
    });
}

// Piece 0 opens the records, pieces 1 to n are the pages and piece n + 1 closes them. measure and
// descriptors both build through here, so pages must not change between the two.
void VmzDoc::build_piece(int k, VmzTagBuffer& out) const {
    const int n = pages_used_;
    if (k == 0) {
        out.record(0, kDocMagic);
        out.record(1, 4867, [&](VmzTagBuffer& b) {
            b.xint(2001, n);
            b.attrs({{2001, 2, "lastmid"}});
        });
    } else if (k <= n) {
        // With three pages in reverse, pieces 1, 2, 3 take indexes 2, 1, 0. Each record still
        // carries its page's own number.
        const int index = reverse_ ? n - k : k - 1;
        page_records(pages_[size_t(index)], out);
    } else {
        out.record(1, 4868);
        out.record(1, 4870);
        out.record(1, 4869);
    }
}

int VmzDoc::measure() {
    // Without a sink the packed bytes go nowhere; the run serves only for the length and the check
    // word.
    encoder_.start(nullptr, nullptr);
    u_ = 0;
    for (int k = 0; k <= pages_used_ + 1; ++k) {
        VmzTagBuffer piece(piece_, kPiece);
        build_piece(k, piece);
        if (piece.overflow()) {
            return -1;
        }
        // The encoder may take less than it is offered, so the rest is offered again.
        for (int given = 0; given < piece.count();) {
            const int r = encoder_.write(piece_ + given, piece.count() - given);
            if (r < 0) {
                return -1;
            }
            given += r;
        }
        u_ += piece.count();
    }
    int r;
    while ((r = encoder_.finish()) > 0) {
    }
    if (r < 0) {
        return -1;
    }
    c_ = encoder_.output_count();
    x_ = encoder_.check_word();
    step_ = 0;
    return 0;
}

int32_t VmzDoc::index_length() const {
    VmzTagBuffer c;
    const int n = objects();
    c.int_(0x80, n);
    if (n > 0) {
        // The offsets are not written here: their size is added at the end as 4 * n, 16 bytes for
        // four objects.
        c.hdr(0x81, uint32_t(4 * n));
        c.bytes(nullptr, 0);
    }
    c.int_(0x82, 0);
    c.int_(0x83, int32_t(u_));
    c.int_(0x84, int32_t(c_));
    c.int_(0x85, int32_t(x_));
    c.hdr(0x86, 4);
    // The index length is itself stored in the index, but always in four bytes, so a zero counts
    // the same as the real value.
    c.le32(0);
    return int32_t(c.count() + 4 * n);
}

int VmzDoc::descriptors(VmzRing& ring) {
    for (;;) {
        switch (step_) {
        case 0: {
            encoder_.start(to_ring, &ring);
            uint8_t bytes[8];
            VmzTagBuffer head(bytes, sizeof bytes);
            // The packed length precedes the packed bytes, which is why measure must have run on
            // the same pages.
            head.hdr(0x63, uint32_t(c_));
            if (put(ring, head) != 0) {
                return -1;
            }
            next_piece_ = 0;
            piece_len_ = piece_at_ = 0;
            step_ = 1;
            break;
        }
        case 1: {
            if (piece_at_ == piece_len_) {
                if (next_piece_ > pages_used_ + 1) {
                    step_ = 2;
                    break;
                }
                VmzTagBuffer piece(piece_, kPiece);
                build_piece(next_piece_++, piece);
                if (piece.overflow()) {
                    return -1;
                }
                piece_len_ = piece.count();
                piece_at_ = 0;
            }
            const int64_t before = ring.total();
            const int r = encoder_.write(piece_ + piece_at_, piece_len_ - piece_at_);
            if (r < 0) {
                return -1;
            }
            piece_at_ += r;
            // The encoder can swallow input without giving output. Only when something reached the
            // ring does control go back to the caller; otherwise more input is fed.
            if (ring.total() != before) {
                return ring.held();
            }
            break;
        }
        case 2: {
            const int r = encoder_.finish();
            if (r < 0) {
                return -1;
            }
            if (r > 0) {
                return ring.held();
            }
            step_ = 3;
            break;
        }
        case 3: {
            uint8_t bytes[32];
            VmzTagBuffer head(bytes, sizeof bytes);
            head.hdr(0x65, uint32_t(index_length()));
            head.int_(0x80, objects());
            if (objects() > 0) {
                head.hdr(0x81, uint32_t(4 * objects()));
            }
            if (put(ring, head) != 0) {
                return -1;
            }
            offset_at_ = 0;
            step_ = 4;
            break;
        }
        case 4: {
            // Offsets go out at most 256 at a time: 600 objects take portions of 256, 256 and 88.
            // With no objects n is 0, and the loop goes straight on to the tail.
            const int n = std::min(objects() - offset_at_, 256);
            uint8_t bytes[4 * 256];
            VmzTagBuffer list(bytes, sizeof bytes);
            for (int i = 0; i < n; ++i) {
                list.le32(offsets_[size_t(offset_at_ + i)]);
            }
            if (put(ring, list) != 0) {
                return -1;
            }
            offset_at_ += n;
            if (offset_at_ == objects()) {
                step_ = 5;
            }
            if (n > 0) {
                return ring.held();
            }
            break;
        }
        case 5: {
            uint8_t bytes[40];
            VmzTagBuffer tail(bytes, sizeof bytes);
            tail.int_(0x82, 0);
            tail.int_(0x83, int32_t(u_));
            tail.int_(0x84, int32_t(c_));
            tail.int_(0x85, int32_t(x_));
            tail.hdr(0x86, 4);
            tail.le32(uint32_t(index_length()));
            if (put(ring, tail) != 0) {
                return -1;
            }
            step_ = 6;
            return ring.held();
        }
        // All is written; further calls add nothing and only report what the ring still holds.
        default:
            return ring.held();
        }
    }
}
