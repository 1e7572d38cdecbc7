/*
 * Turns a Sun raster file into a chain of nodes that give pixel lines. The header constructor
 * checks the eight header words, and create() then picks a source node by the file's type and puts
 * decoding and channel reversal behind it where that type needs them. All steps share the caller's
 * storage and its position: header first, then the colour map, then the pixels. initiate()
 * consumes the map and puts the window `data_` over the pixel bytes; until then read() and skip()
 * give 0. The plain node counts lines against the image height, while the coded node passes on
 * fixed chunks and knows nothing of lines.
 */
#include "imaging/formats/read_sunras.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/color/reverse_channel.h"
#include "imaging/core/byte_decode.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/data_io.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/core/stream_bound.h"
#include "imaging/formats/private_header_answer.h"

namespace {

constexpr int MAP_TYPE_RGB = 1;

bool known_depth(int32_t depth) {
    return depth == 1 || depth == 8 || depth == 24 || depth == 32;
}

// Rounds up to whole bytes: 10 pixels of depth 1 take (10 + 7) / 8 = 2 bytes. The 64-bit
// parameters keep width x depth from overflowing for any 32-bit width.
int64_t stored_line_bytes(int64_t width, int64_t depth) {
    return (width * depth + 7) / 8;
}

// The pipeline so far in `holder` gets `make` behind it; false (the holder
// still ends what it holds) when the node cannot be made.
bool append(RstNodePtr& holder, RstRoot* (*make)(RstRoot*)) {
    RstRoot* next = make(holder.get());
    if (!next) {
        return false;
    }
    // `make` may hand back its own input, and then the holder already has the right node.
    // Otherwise the old node is released, not ended, because `next` now reads from it.
    if (next != holder.get()) {
        holder.release();
        holder.reset(next);
    }
    return true;
}

// Gives the two-argument factory the one-argument form that append() takes.
RstRoot* reverse_channels(RstRoot* input) {
    return RstReverseChannel::create(input, nullptr);
}

} // namespace

// --- header ----------------------------------------------------------------

RstSunrasHeader::RstSunrasHeader(InputStorage* storage) {
    DataInput in(storage, 0);
    uint32_t word[8] = {};
    // A storage shorter than the magic holds no Sun raster, whatever it is.
    if (!in.read_values(&word[0], 4) || word[0] != MAGIC) {
        status_ = RST_E_FORMAT;
        return;
    }
    for (int k = 1; k < 8; ++k) {
        if (!in.read_values(&word[k], 4)) {
            status_ = RST_E_IO;
            return;
        }
    }
    // The words are read unsigned; as signed numbers, values from 0x80000000 up turn negative and
    // fail the range checks below. A width word of 0xFFFFFFFF becomes -1 and gives BAD_WIDTH.
    const int32_t w = int32_t(word[1]), h = int32_t(word[2]), d = int32_t(word[3]);
    const int32_t data_length = int32_t(word[4]), t = int32_t(word[5]);
    const uint32_t map_type = word[6];
    const int32_t map_bytes = int32_t(word[7]);
    if (w <= 0) {
        status_ = BAD_WIDTH;
        return;
    }
    if (h <= 0) {
        status_ = BAD_HEIGHT;
        return;
    }
    if (!known_depth(d)) {
        status_ = BAD_DEPTH;
        return;
    }
    // Every size in 64 bits: a line must fit the storages' signed 32 bits.
    const int64_t line = stored_line_bytes(w, d);
    // At depth 32 a width of 536870911 gives 2147483644 bytes and passes; one pixel more gives
    // 2147483648 and is refused.
    if (line > INT32_MAX) {
        status_ = BAD_WIDTH;
        return;
    }
    // The map is three planes of equal size, so its length must divide by 3: 768 bytes make 256
    // entries, 100 bytes are refused. A map that is not empty is accepted only as RGB and only at
    // depth 8.
    if (map_bytes < 0 || map_bytes % 3 != 0 || (map_bytes != 0 && map_type != MAP_TYPE_RGB) ||
        (map_bytes != 0 && d != 8)) {
        status_ = RST_E_BROKEN;
        return;
    }
    if (t < 0 || t > 3) {
        status_ = BAD_TYPE;
        return;
    }
    int64_t bytes = data_length;
    // Each line counts with its pad: width 3 at depth 24 is 9 bytes, padded to 10, so 2 lines make
    // 20. The product stays below 2^62 and cannot overflow before the check that follows.
    if (t == 0) {
        // Old files have no trustworthy length: it follows from the lines.
        bytes = (line + (line & 1)) * h;
    }
    if (bytes < 0 || bytes > INT32_MAX) {
        status_ = RST_E_BROKEN;
        return;
    }
    // The fields are set only after every check has passed, so a refused header keeps type 0xFFFF
    // and zero sizes.
    type = t;
    width = w;
    height = h;
    depth = d;
    length = int32_t(bytes);
    map_length = map_bytes;
}

// The cast loses nothing for a header read from a storage, as the constructor refuses longer
// lines.
int RstSunrasHeader::line_bytes() const {
    return int(stored_line_bytes(width, depth));
}

// --- nodes -----------------------------------------------------------------

RstReadSunras::RstReadSunras(InputStorage* storage, const RstSunrasHeader& header)
    : storage_(storage), sun_(header) {}

// Defined here because the header only declares NestedInputStorage, and destroying `data_` needs
// the complete type.
RstReadSunras::~RstReadSunras() = default;

RstSunrasHeader* RstReadSunras::private_header(InputStorage* storage) {
    static const char* const where = "RstReadSunras::private_header()";
    if (!rst_private_header_storage(storage, where)) {
        return nullptr;
    }
    return rst_private_header_answer(new (std::nothrow) RstSunrasHeader(storage), where);
}

RstRoot* RstReadSunras::create(InputStorage* storage, const RstSunrasHeader* header) {
    static const char* const where = "RstReadSunras::create()";
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // Owns a header read here until create() returns. That is long enough, because each node keeps
    // its own copy in `sun_`.
    RstOwnerPtr<RstSunrasHeader> read;
    if (!header) {
        read.reset(private_header(storage));
        if (!read) {
            // Any null ends here, including the file of another format that private_header()
            // passes over without a report.
            rst_report(RST_E_FORMAT, where);
            return nullptr;
        }
        header = read.get();
    }
    RstNodePtr holder;
    switch (header->type) {
    case 0:
    case 1:
        // Blue before red: the reversal gives RGB (and moves a pad to the end).
        holder.reset(RstReadSunrasRaw::create(storage, header));
        if (!holder || !append(holder, reverse_channels)) {
            return nullptr;
        }
        break;
    case 3:
        holder.reset(RstReadSunrasRaw::create(storage, header));
        if (!holder) {
            return nullptr;
        }
        break;
    case 2:
        // Decoding must come before the reversal: in the coded bytes the channels of a pixel do
        // not lie at fixed places.
        holder.reset(RstReadSunrasEncode::create(storage, header));
        if (!holder || !append(holder, RstByteDecode::create) ||
            !append(holder, reverse_channels)) {
            return nullptr;
        }
        break;
    // A record that was default-constructed and never read still has type 0xFFFF and is refused
    // here.
    default:
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    return holder.release();
}

void RstReadSunras::header(RstHeader& h) const {
    h = RstHeader();
    h.width = sun_.width;
    h.height = sun_.height;
    h.bits = sun_.depth == 1 ? 1 : 8;
    h.samples = sun_.depth == 24 ? 3 : sun_.depth == 32 ? 4 : 1;
    // The map is loaded by initiate(), so before that call a mapped image is described as gray.
    // Afterwards it is RGB with one 8-bit sample, the index into the map.
    h.color_type = sun_.depth == 1                          ? rst_color_type_gray_reverse()
                   : sun_.depth == 8 && colormap_.is_null() ? rst_color_type_gray()
                                                            : rst_color_type_rgb();
    h.colormap = colormap_;
    h.encoding_form = sun_.type == 2 ? RST_ENCODE_SUNRAS : RST_FORM_RAW;
}

bool RstReadSunras::initiate() {
    static const char* const where = "RstReadSunras::initiate()";
    const int map_bytes = sun_.map_length;
    if (map_bytes != 0) {
        // The map must lie in the file before anything is sized from it.
        if (int64_t(map_bytes) > int64_t(storage_->size()) - storage_->tell()) {
            rst_report(RST_E_IO, where);
            return false;
        }
        if (sun_.depth == 8) {
            std::vector<uint8_t> planes;
            const int entries = map_bytes / 3;
            auto* map = new (std::nothrow) RstColormap(8, 3, entries);
            // Holds the map from here on, so the early returns below release it.
            RstCountedPtr<RstColormap> held(map);
            try {
                planes.resize(size_t(map_bytes));
            } catch (const std::bad_alloc&) {
                planes.clear();
            }
            // `map_bytes` is not 0 here, so an empty vector means that its allocation failed.
            if (!map || !map->values() || planes.empty()) {
                rst_report(RST_E_NOMEM, where);
                return false;
            }
            if (storage_->read(planes.data(), map_bytes) != map_bytes) {
                rst_report(RST_E_IO, where);
                return false;
            }
            uint8_t* v = map->values();
            for (int k = 0; k < entries; ++k) {
                for (int c = 0; c < 3; ++c) {
                    // From planes to triples: with 256 entries, the green of entry 5 moves from
                    // planes[261] to v[16].
                    v[3 * k + c] = planes[size_t(c) * size_t(entries) + size_t(k)];
                }
            }
            colormap_ = held;
        } else if (storage_->move(map_bytes) != map_bytes) {
            rst_report(RST_E_IO, where);
            return false;
        }
    }
    // ImageMagick's length field leaves the lines' pad bytes out although
    // the data holds them, and other readers ignore the field: the plain
    // lines may reach past it. Only coded data ends where the field says.
    int64_t window = sun_.length;
    if (sun_.type != 2) {
        const int64_t padded_line = sun_.line_bytes() + (sun_.padded() ? 1 : 0);
        // Width 5 at depth 8 and height 4 needs 6 x 4 = 24 bytes; a length field of 20 is widened
        // to that.
        window = std::max<int64_t>(window, padded_line * sun_.height);
    }
    data_.reset(new (std::nothrow)
                    NestedInputStorage(storage_, int(std::min<int64_t>(window, INT32_MAX))));
    if (!data_) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    return true;
}

// Tells the window's end from a read or skip that stopped earlier; callers report RST_E_IO only
// for the latter.
bool RstReadSunras::data_used_up() const {
    return data_ && data_->eof();
}

// line_bytes() is the node's own, so this is 1024 for coded data, and 10 for a plain line of 9
// bytes.
int RstReadSunras::step_bytes() const {
    const int line = line_bytes();
    return sun_.type != 2 && (line & 1) != 0 ? line + 1 : line;
}

uint32_t RstReadSunras::skip(uint32_t n) {
    if (!data_ || n == 0) {
        return 0;
    }
    const int64_t step = step_bytes();
    const int64_t want = int64_t(n) * step;
    int64_t done = 0;
    while (done < want) {
        const int got = data_->skip(int(std::min<int64_t>(want - done, INT32_MAX)));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    if (done < want && !data_used_up()) {
        rst_report(RST_E_IO, "RstReadSunras::skip()");
        return 0;
    }
    // Rounds up because read() also delivers a short last chunk: with 2500 bytes left, skipping 5
    // chunks of 1024 returns 3.
    return uint32_t((done + step - 1) / step);
}

// Rewinds only the window; the colour map stays loaded.
void RstReadSunras::reset() {
    if (data_ && !data_->to_begin()) {
        rst_report(RST_E_IO, "RstReadSunras::reset()");
    }
}

// --- plain lines -----------------------------------------------------------

RstReadSunrasRaw::RstReadSunrasRaw(InputStorage* storage, const RstSunrasHeader& header)
    : RstReadSunras(storage, header), line_bytes_(header.line_bytes()) {}

RstRoot* RstReadSunrasRaw::create(InputStorage* storage, const RstSunrasHeader* header) {
    if (!storage || storage->fail() || !header || header->status() != RST_OK ||
        (header->type != 0 && header->type != 1 && header->type != 3)) {
        rst_report(RST_E_INVALID, "RstReadSunrasRaw::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstReadSunrasRaw(storage, *header));
    return rst_create_end<RstReadSunrasRaw>(holder);
}

int RstReadSunrasRaw::read(uint8_t* line) {
    // The line count ends the image, since the window may hold more bytes than the lines need.
    if (!data_ || lines_read_ >= uint32_t(sun_.height)) {
        return 0;
    }
    // A line cut short, or missing, is a file cut short (or a length field
    // too small for the image): never a shorter image.
    if (data_->read(line, line_bytes_) != line_bytes_) {
        rst_report(RST_E_IO, "RstReadSunrasRaw::read()");
        return 0;
    }
    if (sun_.padded()) {
        data_->get(); // the last line's pad may be missing
    }
    if (sun_.type == 3 && sun_.depth == 32) {
        // Pad, red, green, blue: the pad goes last, where the other types'
        // reversal puts it.
        for (int at = 0; at + 4 <= line_bytes_; at += 4) {
            const uint8_t pad = line[at];
            // The ranges overlap, hence memmove: bytes 7 1 2 3 become 1 2 3 7.
            std::memmove(line + at, line + at + 1, 3);
            line[at + 3] = pad;
        }
    }
    ++lines_read_;
    return line_bytes_;
}

uint32_t RstReadSunrasRaw::skip(uint32_t n) {
    const uint32_t left =
        lines_read_ < uint32_t(sun_.height) ? uint32_t(sun_.height) - lines_read_ : 0;
    n = std::min(n, left);
    if (!data_ || n == 0) {
        return 0;
    }
    const int64_t step = step_bytes();
    const int64_t want = int64_t(n) * step;
    // The last line's pad may be missing, as when it is read.
    const int64_t needed = want - (n == left && sun_.padded() ? 1 : 0);
    int64_t done = 0;
    while (done < want) {
        const int got = data_->skip(int(std::min<int64_t>(want - done, INT32_MAX)));
        if (got <= 0) {
            break;
        }
        done += got;
    }
    uint32_t skipped = n;
    if (done < needed) {
        if (!data_used_up()) {
            rst_report(RST_E_IO, "RstReadSunras::skip()");
            return 0;
        }
        // Only whole lines count; the next read reports the missing ones.
        skipped = uint32_t(done / step);
    }
    lines_read_ += skipped;
    return skipped;
}

void RstReadSunrasRaw::reset() {
    RstReadSunras::reset();
    // The counter must go back with the window, or read() would still see the image's end.
    lines_read_ = 0;
}

// --- coded bytes -----------------------------------------------------------

RstReadSunrasEncode::RstReadSunrasEncode(InputStorage* storage, const RstSunrasHeader& header)
    : RstReadSunras(storage, header) {}

RstRoot* RstReadSunrasEncode::create(InputStorage* storage, const RstSunrasHeader* header) {
    if (!storage || storage->fail() || !header || header->status() != RST_OK || header->type != 2) {
        rst_report(RST_E_INVALID, "RstReadSunrasEncode::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstReadSunrasEncode(storage, *header));
    return rst_create_end<RstReadSunrasEncode>(holder);
}

int RstReadSunrasEncode::read(uint8_t* line) {
    if (!data_) {
        return 0;
    }
    // Chunks are cut without regard to runs, so a run may straddle two of them. `line` must have
    // room for CHUNK_BYTES; 2500 coded bytes come as 1024, 1024 and 452.
    const int got = data_->read(line, CHUNK_BYTES);
    if (got < CHUNK_BYTES && !data_used_up()) {
        rst_report(RST_E_IO, "RstReadSunrasEncode::read()");
        return 0;
    }
    return got;
}
