/*
 * Builds a thumbnail as a complete bitmap file in a store and hands out the shorter of two forms
 * of it. The calls follow one order: prepare lays down the header and palette, put_row fills the
 * pixel rows from the end of the file backwards, measure runs the finished file through the
 * encoder, and output moves the result into a ring piece by piece. measure and output share
 * stream_, coded_ and raw_: the kept stream goes out when coded_ is below raw_, otherwise the
 * store itself is read back.
 */
#include "imaging/formats/vmz_thumb.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/vmz_ring.h"

namespace {

// Low byte first, and only the low 16 bits of v count; put32 relies on that cut when it passes its
// whole value for the first half.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The measuring pass keeps the stream while it is shorter than the raw
// bitmap (only then is it written), so that writing is a copy, not a second
// coding.
struct Kept {
    std::vector<uint8_t>* bytes;
    int64_t limit;
};

// Answers the full count even for a piece it drops, so that the encoder runs on and its total can
// still be measured. If the whole stream ends up shorter than the limit, each partial sum was
// shorter too, so nothing was dropped.
int keep_stream(void* user, const uint8_t* bytes, int count) {
    Kept* kept = static_cast<Kept*>(user);
    if (int64_t(kept->bytes->size()) + count < kept->limit) {
        try {
            kept->bytes->insert(kept->bytes->end(), bytes, bytes + count);
        } catch (const std::bad_alloc&) {
            // The failed allocation becomes a return value here instead of an exception passing
            // through the encoder.
            return -1;
        }
    }
    return count;
}

// The encoder's output piece.
constexpr size_t kStreamPiece = 1024;

} // namespace

VmzThumb::VmzThumb(LzhEncoder* encoder, int width, int height)
    : encoder_(encoder), width_(width), height_(height), samples_(3), bits_(8), bpp_(24) {
    // Rounded up to a multiple of four: 5 pixels need 15 bytes and get 16. A failed allocation
    // leaves row_ null, which ok() tells.
    row_capacity_ = (width * 3 + 3) / 4 * 4;
    row_size_ = row_capacity_;
    row_.reset(new (std::nothrow) uint8_t[size_t(row_capacity_)]());
}

VmzThumb::~VmzThumb() = default;

int VmzThumb::prepare(int width, int height, int samples, int bits, int colour, int compression,
                      double x_resolution, double y_resolution) {
    const int bpp = samples * bits;
    if (x_resolution != kResolution || y_resolution != kResolution || samples < 1 || bits < 1 ||
        (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) || (colour != 0 && colour != 1) ||
        compression != 0 || width < 1 || height < 1) {
        return -1;
    }
    // Bits to whole bytes, then to a multiple of four: 33 pixels of 1 bit take 5 bytes and are
    // stored as 8.
    const int64_t row = ((int64_t(bpp) * width + 7) / 8 + 3) / 4 * 4;
    // One four-byte palette entry for each pixel value, none at 24 bits: 4 bits give 16 entries
    // and a header of 54 + 64 = 118 bytes.
    const int entries = bpp == 24 ? 0 : 1 << bpp;
    const int header = 54 + 4 * entries;
    if (row * height > INT_MAX - header) {
        return -1; // the bitmap's sizes are 32-bit
    }
    // No member has changed up to here, so a refusal or a failed allocation leaves the previous
    // state as it was.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size_t(row)]());
    if (!buffer) {
        return -1;
    }
    row_ = std::move(buffer);
    row_capacity_ = int(row);
    width_ = width;
    height_ = height;
    samples_ = samples;
    bits_ = bits;
    bpp_ = bpp;
    colour_ = colour;
    row_size_ = int(row);
    header_size_ = header;
    rows_in_ = rows_stored_ = 0;
    out_ = OUT_IDLE;
    raw_ = int64_t(header) + row * height;
    // Marks the bitmap as not measured; output fails while this stands.
    coded_ = -1;
    check_ = 0;
    if (store_.reset() != 0) {
        return -1;
    }

    std::unique_ptr<uint8_t[]> head(new (std::nothrow) uint8_t[size_t(header)]());
    if (!head) {
        return -1;
    }
    uint8_t* h = head.get();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, uint32_t(raw_));
    put32(h + 10, uint32_t(header));
    put32(h + 14, 40);
    put32(h + 18, uint32_t(width));
    put32(h + 22, uint32_t(height));
    put16(h + 26, 1);
    put16(h + 28, uint32_t(bpp));
    put32(h + 34, uint32_t(row * height));
    put32(h + 46, uint32_t(entries));
    put32(h + 50, uint32_t(entries));
    if (bpp == 1) {
        put32(h + 54, 0xFFFFFF); // white, then black
    } else {
        // Spreads the index evenly from black to white: 15 * 0x111111 and 255 * 0x010101 both give
        // 0xFFFFFF.
        const uint32_t step = bpp == 4 ? 0x111111 : 0x010101;
        for (int i = 0; i < entries; ++i) {
            put32(h + 54 + 4 * i, uint32_t(i) * step);
        }
    }
    return store_.write(h, header, 0) == header ? 0 : -1;
}

int VmzThumb::put_row(const uint8_t* row) {
    if (!row || !store_.is_open() || header_size_ == 0) {
        return -1;
    }
    if (rows_in_++ >= height_) {
        return 0;
    }
    uint8_t* out = row_.get();
    if (bpp_ == 24) {
        for (int x = 0; x < width_; ++x) {
            out[3 * x] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x];
        }
    } else {
        // Only the bytes that carry pixels are copied; the padding behind them is still zero from
        // prepare.
        std::memcpy(out, row, size_t((int64_t(width_) * bpp_ + 7) / 8));
    }
    // The first row received goes last in the file. With 10 rows of 4 bytes and a header of 62, it
    // lands at 62 + 9 * 4 = 98 and the tenth at 62.
    const int64_t at = header_size_ + int64_t(height_ - 1 - rows_stored_) * row_size_;
    if (store_.write(out, row_size_, at) != row_size_) {
        return -1;
    }
    ++rows_stored_;
    return 0;
}

int64_t VmzThumb::measure() {
    if (!encoder_ || !store_.is_open() || header_size_ == 0) {
        return -1;
    }
    // Rows that never came are zero rows, so that the bitmap is always as
    // long as its header says.
    std::memset(row_.get(), 0, size_t(row_size_));
    // A zero row shows as white at 1 bit, where palette entry 0 is white, and as black at the
    // other depths.
    for (int r = rows_stored_; r < height_; ++r) {
        const int64_t at = header_size_ + int64_t(height_ - 1 - r) * row_size_;
        if (store_.write(row_.get(), row_size_, at) != row_size_) {
            return -1;
        }
    }
    rows_stored_ = height_;
    stream_.clear();
    // Lives on this stack frame, so the encoder may use it only during this call.
    Kept kept{&stream_, raw_};
    encoder_->start(keep_stream, &kept);
    int64_t at = 0;
    for (;;) {
        // The row buffer now serves as the read buffer. Reading starts at 0, so the header and
        // palette are coded along with the pixels.
        const int n = store_.read(row_.get(), row_capacity_, at);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        at += n;
        // The encoder may take less than it is offered, so the rest is offered again.
        for (int given = 0; given < n;) {
            const int r = encoder_->write(row_.get() + given, n - given);
            if (r < 0) {
                return -1;
            }
            given += r;
        }
    }
    int r;
    while ((r = encoder_->finish()) > 0) {
    }
    if (r < 0) {
        return -1;
    }
    coded_ = encoder_->output_count();
    check_ = encoder_->check_word();
    out_ = OUT_IDLE;
    return coded_;
}

int VmzThumb::output(VmzRing& ring) {
    // The form is chosen once, at the first call after measure; later calls go on from the state
    // left in out_.
    if (out_ == OUT_IDLE) {
        if (coded_ < 0) {
            out_ = OUT_FAILED;
        } else if (coded()) {
            // The kept bytes must be the whole measured stream, or a truncated one would go out.
            out_ = int64_t(stream_.size()) == coded_ ? OUT_CODING : OUT_FAILED;
        } else {
            out_ = OUT_RAW;
        }
        piece_at_ = 0;
        store_.rewind();
    }
    for (;;) {
        switch (out_) {
        case OUT_CODING: {
            // In the pieces the encoder hands out, one per call.
            const size_t left = stream_.size() - size_t(piece_at_);
            if (left == 0) {
                stream_.clear();
                store_.close_and_delete();
                out_ = OUT_DONE;
                // Leaves only the switch; the loop then runs the new state within the same call.
                break;
            }
            // A stream of 2500 bytes goes out as 1024, 1024 and 452; the call after that finds
            // nothing left and deletes the store.
            const int n = int(std::min(left, kStreamPiece));
            if (ring.write(stream_.data() + piece_at_, n) != n) {
                out_ = OUT_FAILED;
                break;
            }
            piece_at_ += n;
            return ring.held();
        }
        case OUT_RAW: {
            // A full ring is answered before filling, so that a 0 from fill can be taken as the
            // end of the store and not as lack of room.
            if (ring.held() == ring.capacity()) {
                return ring.held();
            }
            const int n = ring.fill(store_);
            if (n < 0) {
                out_ = OUT_FAILED;
                break;
            }
            if (n > 0) {
                return ring.held();
            }
            store_.close_and_delete();
            out_ = OUT_DONE;
            break;
        }
        case OUT_DONE:
            // Nothing more is added, so the answer falls to 0 once the caller has emptied the
            // ring.
            return ring.held();
        case OUT_FAILED:
        case OUT_IDLE:
            store_.close_and_delete();
            return -1;
        }
    }
}
