/*
 * Runs an IMS stream through a state machine that put drives byte by byte. Fixed-size items (file
 * header, type word, object record, object count) gather in buf_ until need_ bytes are there, then
 * an on_ handler checks them and sets the next state; object data bypasses buf_ and goes straight
 * to a store or is dropped. The data store receives the stream without its thumbnails, the image
 * store the pixels of a kept one. Once the count has been read, finish turns those pixels into the
 * page's thumbnail and fills in the page's image info.
 */
#include "imaging/formats/vmz_ims_parse.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_page.h"
#include "imaging/formats/vmz_thumb.h"

namespace {

// Samples of a thumbnail's colour space, 0 for one the thumbnail cannot have.
int thumb_samples(int32_t color_space) {
    switch (color_space) {
    case RST_IMS_GRAY_8:
        return 1;
    case RST_IMS_RGB:
    case RST_IMS_YCBCR:
        return 3;
    default:
        return 0;
    }
}

// The thumbnail's size in pixels for a page of `pixels` at `dpi`, or
// nothing for a resolution of 0.
bool thumb_extent(int32_t pixels, int32_t dpi, int64_t& out) {
    if (dpi == 0) {
        return false;
    }
    // With a kResolution of 12.5, a page 1700 pixels wide at 200 dpi gives 106.25, hence 106.
    out = std::llround(double(pixels) * VmzThumb::kResolution / double(dpi));
    return true;
}

uint8_t clamp_sample(double v) {
    // Limited before the cast, because converting a double outside 0 to 255 to uint8_t is
    // undefined. 28.586 becomes 29, and -0.3 becomes 0.
    const double r = std::trunc(v + 0.5);
    return uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Works in place, so all three samples are read before the first is overwritten. Y 100, Cb 128, Cr
// 228 becomes R 240, G 29, B 100.
void ycbcr_to_rgb(uint8_t* row, int pixels) {
    for (int i = 0; i < pixels; ++i) {
        uint8_t* p = row + 3 * i;
        const double y = p[0];
        const double cb = p[1] - 128.0;
        const double cr = p[2] - 128.0;
        p[0] = clamp_sample(y + 1.402 * cr);
        p[1] = clamp_sample(y - 0.34414 * cb - 0.71414 * cr);
        p[2] = clamp_sample(y + 1.772 * cb);
    }
}

} // namespace

VmzImsParse::VmzImsParse(VmzDisk& data, VmzDisk& image) : data_(data), image_(image) {}

void VmzImsParse::start() {
    state_ = S_HEADER;
    result_ = IMS_OK;
    have_ = 0;
    need_ = RstIMSHeader::kBytes;
    left_ = 0;
    taken_ = 0;
    header_ = RstIMSHeader();
    record_ = RstIMSObject();
    thumb_ = RstIMSObject();
    has_thumb_ = false;
    colour_ = false;
    objects_ = 0;
    thumbs_removed_ = 0;
}

// Makes the failure stick: put and finish both return this code until start clears it.
int VmzImsParse::fail(int result) {
    state_ = S_FAILED;
    result_ = result;
    return result;
}

// A short write counts as a failure. The length has to fit an int, which put ensures by limiting
// its pieces.
int VmzImsParse::copy(VmzDisk& store, const uint8_t* data, size_t length) {
    return store.write(data, int(length)) == int(length) ? IMS_OK : IMS_STORE;
}

// Each round takes n bytes, either for a store or for buf_, so an item split over several calls
// simply resumes at have_. Bytes after the page's end are left alone and the call still returns
// IMS_OK.
int VmzImsParse::put(const void* data, size_t length) {
    if (state_ == S_FAILED) {
        return result_;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (length > 0 && state_ != S_DONE) {
        size_t n;
        int r = IMS_OK;
        if (state_ == S_COPY || state_ == S_KEEP || state_ == S_SKIP) {
            // Stores take int lengths; a piece of 1 GiB at a time.
            n = size_t(std::min<int64_t>({left_, int64_t(length), int64_t(1) << 30}));
            if (state_ != S_SKIP) {
                r = copy(state_ == S_COPY ? data_ : image_, p, n);
            }
            left_ -= int64_t(n);
            // The object's last byte was taken, so buf_ is emptied for the next type word.
            if (r == IMS_OK && left_ == 0) {
                state_ = S_TYPE;
                have_ = 0;
                need_ = 4;
            }
        } else {
            n = std::min(size_t(need_ - have_), length);
            std::memcpy(buf_ + have_, p, n);
            have_ += int(n);
            if (have_ == need_) {
                switch (state_) {
                case S_HEADER:
                    r = on_header();
                    break;
                case S_TYPE:
                    r = on_type();
                    break;
                case S_RECORD:
                    r = on_record();
                    break;
                default:
                    r = on_count();
                    break;
                }
            }
        }
        // Counted before the result is looked at, so taken_ includes the piece that failed.
        p += n;
        length -= n;
        taken_ += int64_t(n);
        if (r != IMS_OK) {
            return fail(r);
        }
    }
    return IMS_OK;
}

int VmzImsParse::on_header() {
    header_ = RstIMSHeader::from_bytes(buf_);
    // Older versions are read like the current one; the sizes are checked
    // against the declared page at its end.
    if (!header_.is_ims() || header_.Version_Number > RST_IMS_VERSION) {
        return IMS_MALFORMED;
    }
    // The raw bytes are passed on, so an older version number stays as it came.
    if (copy(data_, buf_, RstIMSHeader::kBytes) != IMS_OK) {
        return IMS_STORE;
    }
    state_ = S_TYPE;
    have_ = 0;
    need_ = 4;
    return IMS_OK;
}

int VmzImsParse::on_type() {
    const uint32_t type = rst_ims_word(buf_);
    if (type == RST_IMS_PAGE_END) {
        // No record follows a page end, so its word is written here; other type words wait in buf_
        // until on_record knows whether the object stays.
        if (copy(data_, buf_, 4) != IMS_OK) {
            return IMS_STORE;
        }
        state_ = S_COUNT;
        have_ = 0;
        need_ = 4;
        return IMS_OK;
    }
    if (type != RST_IMS_IMAGE && type != RST_IMS_MASKED_COLOR && type != RST_IMS_THUMBNAIL) {
        return IMS_MALFORMED;
    }
    state_ = S_RECORD;
    need_ = RstIMSObject::kBytes; // the type word stays in the buffer
    return IMS_OK;
}

int VmzImsParse::on_record() {
    record_ = RstIMSObject::from_bytes(buf_);
    const int64_t padded = rst_ims_padded_size(record_.NumBytes);
    // put casts left_ to size_t, where a negative size would turn into a huge piece.
    if (padded < 0) {
        return IMS_MALFORMED;
    }
    const int32_t cs = record_.Color_space;
    const int32_t coding = record_.Compression;
    switch (record_.Object_type) {
    case RST_IMS_IMAGE:
        if (coding != RST_IMS_JPEG || (cs != RST_IMS_GRAY_8 && cs != RST_IMS_YCBCR)) {
            return IMS_MALFORMED;
        }
        // One colour object is enough to make the whole page colour; later gray ones do not undo
        // it.
        colour_ = colour_ || cs == RST_IMS_YCBCR;
        break;
    case RST_IMS_MASKED_COLOR:
        if ((coding != RST_IMS_MH && coding != RST_IMS_MMR) ||
            (cs != RST_IMS_GRAY_8 && cs != RST_IMS_RGB)) {
            return IMS_MALFORMED;
        }
        colour_ = colour_ || cs == RST_IMS_RGB;
        break;
    default: // the thumbnail leaves the stream
        // Counted whether kept or skipped, since on_count must subtract every thumbnail taken out.
        ++thumbs_removed_;
        left_ = padded;
        if (thumbnail_fits(record_)) {
            // Cleared before the reset, which discards the earlier thumbnail's pixels, so that a
            // failed reset leaves no record pointing at them. A later thumbnail that does not fit
            // leaves the earlier one in place.
            has_thumb_ = false;
            if (image_.reset() != 0) {
                return IMS_STORE;
            }
            thumb_ = record_;
            has_thumb_ = true;
            state_ = S_KEEP;
        } else {
            state_ = S_SKIP;
        }
        if (left_ == 0) {
            state_ = S_TYPE;
            have_ = 0;
            need_ = 4;
        }
        return IMS_OK;
    }
    // Written only after the checks, and with its type word, which is still at the front of buf_.
    if (copy(data_, buf_, RstIMSObject::kBytes) != IMS_OK) {
        return IMS_STORE;
    }
    ++objects_;
    left_ = padded;
    state_ = S_COPY;
    if (left_ == 0) {
        state_ = S_TYPE;
        have_ = 0;
        need_ = 4;
    }
    return IMS_OK;
}

int VmzImsParse::on_count() {
    // Subtracted in 64 bits so that it cannot overflow. A count of 4 with two thumbnails removed
    // is written as 2; a count of 3 comes to 1 and is refused.
    const int64_t rest = int64_t(int32_t(rst_ims_word(buf_))) - thumbs_removed_;
    if (rest == 1) {
        return IMS_MALFORMED; // nothing but thumbnails
    }
    uint8_t word[4];
    rst_ims_put_word(word, uint32_t(int32_t(rest)));
    if (copy(data_, word, 4) != IMS_OK) {
        return IMS_STORE;
    }
    state_ = S_DONE;
    return IMS_OK;
}

// A thumbnail that fails here is skipped, not treated as a malformed stream. For an expected width
// of 106, widths from 104 to 108 pass.
bool VmzImsParse::thumbnail_fits(const RstIMSObject& r) const {
    const int samples = thumb_samples(r.Color_space);
    int64_t w, h;
    // The order matters: w and h are set only once thumb_extent has returned true, so the
    // comparisons using them come last.
    if (samples == 0 || r.Compression != RST_IMS_UNCOMPRESSED || r.W <= 0 || r.H <= 0 ||
        !thumb_extent(header_.X_dim, header_.X_res, w) ||
        !thumb_extent(header_.Y_dim, header_.Y_res, h) || std::llabs(r.W - w) > 2 ||
        std::llabs(r.H - h) > 2) {
        return false;
    }
    // Its rows are read at Row_bytes apart from NumBytes of data; a record
    // that cannot hold W × H pixels would have them read past its data.
    const int64_t row = int64_t(r.W) * samples;
    // For 106 × 138 RGB pixels a row needs 318 bytes; with Row_bytes at 320, NumBytes must be at
    // least 44160.
    return r.Row_bytes >= row && int64_t(r.NumBytes) >= int64_t(r.Row_bytes) * r.H;
}

int VmzImsParse::feed_thumbnail(VmzThumb& thumb) {
    const int samples = thumb_samples(thumb_.Color_space);
    if (thumb.prepare(thumb_.W, thumb_.H, samples, 8, samples == 3 ? 1 : 0, 0,
                      VmzThumb::kResolution, VmzThumb::kResolution) != 0) {
        return IMS_STORE;
    }
    const int row = thumb_.W * samples;
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(size_t(row));
    } catch (const std::bad_alloc&) {
        return IMS_STORE;
    }
    for (int y = 0; y < thumb_.H; ++y) {
        // The explicit position steps over padding at the row ends: with 318 bytes used of 320,
        // row 2 is read from 640.
        if (image_.read(pixels.data(), row, int64_t(y) * thumb_.Row_bytes) != row) {
            return IMS_STORE;
        }
        if (thumb_.Color_space == RST_IMS_YCBCR) {
            ycbcr_to_rgb(pixels.data(), thumb_.W);
        }
        if (thumb.put_row(pixels.data()) != 0) {
            return IMS_STORE;
        }
    }
    return thumb.measure() < 0 ? IMS_STORE : IMS_OK;
}

int VmzImsParse::finish(VmzPage& page, VmzThumb& thumb, const VmzInfo& declared) {
    if (state_ == S_FAILED) {
        return result_;
    }
    if (state_ != S_DONE) {
        return IMS_MALFORMED; // the stream stopped before its page end
    }
    // The size check comes first so that a page that fails anyway does not
    // build a thumbnail.
    if (declared.width != header_.X_dim || declared.height != header_.Y_dim) {
        return IMS_SIZE;
    }
    if (has_thumb_) {
        // Runs before any page field is written, so a failure leaves the page as it was. Without a
        // kept thumbnail, page.thumb is not touched.
        const int r = feed_thumbnail(thumb);
        if (r != IMS_OK) {
            return r;
        }
        const int samples = thumb_samples(thumb_.Color_space);
        page.thumb = VmzInfo();
        page.thumb.width = thumb_.W;
        page.thumb.height = thumb_.H;
        page.thumb.samples = samples;
        page.thumb.bits = 8;
        page.thumb.colour = samples == 3 ? 1 : 0;
        page.thumb.compression = VMZ_THUMB;
        page.thumb.x_resolution = page.thumb.y_resolution = float(VmzThumb::kResolution);
        page.thumb_raw = thumb.raw_size();
        page.thumb_coded = thumb.coded() ? thumb.coded_size() : 0;
    }
    page.image = VmzInfo();
    // The filtered stream's length, without the thumbnails, and so not the same as taken_.
    page.image.size = data_.size();
    page.image.width = header_.X_dim;
    page.image.height = header_.Y_dim;
    page.image.samples = colour_ ? 3 : 1;
    page.image.bits = 8;
    page.image.colour = colour_ ? 1 : 0;
    page.image.compression = VMZ_IMS;
    // The resolution comes from the caller, although the header's own was used to judge the
    // thumbnail.
    page.image.x_resolution = declared.x_resolution;
    page.image.y_resolution = declared.y_resolution;
    data_.rewind();
    return IMS_OK;
}
