#include "imaging/core/read_raw.h"

#include <cstring>
#include <memory>
#include <new>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/create.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/status.h"

namespace {

int raw_line_size(const RstHeader& header) {
    int64_t bytes = header.raw_line_bytes();
    return bytes < 0 || bytes > INT32_MAX ? 0 : int(bytes);
}

// Top-down lines are read in runs of this many bytes at most. A system call
// costs as much as copying some ten kilobytes, so runs of 8 KiB (a line or
// two of a page) would make a file read several times slower than a read
// from memory.
constexpr unsigned kTopDownBufferBytes = 256u << 10;

// Buffering: one stride for bottom-up data (every line is a seek), else the
// most whole lines within kTopDownBufferBytes (none when one stride is larger).
int raw_buffer_size(unsigned stride, bool bottom_up) {
    if (bottom_up) {
        return int(stride);
    }
    return int(stride * (kTopDownBufferBytes / stride));
}

} // namespace

RstReadRaw::RstReadRaw(InputStorage* storage, const RstHeader& header, unsigned stride,
                       bool bottom_up, bool bit_reverse)
    : RstReadData(storage, header, int(stride * uint32_t(header.height)),
                  raw_buffer_size(stride, bottom_up), bit_reverse),
      line_bytes_(raw_line_size(header)), stride_(int(stride)),
      gap_(bottom_up ? -(int(stride) + line_bytes_) : int(stride) - line_bytes_),
      bottom_up_(bottom_up) {}

RstRoot* RstReadRaw::create(InputStorage* storage, const RstHeader& header, unsigned stride,
                            bool bottom_up, bool bit_reverse) {
    if (!storage || stride == 0 || header.height < 0 ||
        0x7FFFFFFFu / stride < uint32_t(header.height)) {
        rst_report(RST_E_INVALID, "RstReadRaw::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow)
                          RstReadRaw(storage, header, stride, bottom_up, bit_reverse));
    return rst_create_end<RstReadRaw>(holder);
}

bool RstReadRaw::initiate() {
    return RstReadData::initiate() && my_reset();
}

bool RstReadRaw::my_reset() {
    remaining_ = uint32_t(header_.height);
    if (!source_->to_begin()) {
        rst_report(RST_E_IO, "RstReadRaw::my_reset() - cannot seek.");
        return false;
    }
    return true;
}

bool RstReadRaw::seek_current_line() {
    uint32_t index = bottom_up_ ? remaining_ - 1 : uint32_t(header_.height) - remaining_;
    int target = int(index * uint32_t(stride_));
    // Sequential lines need no seek, and a seek would cost a file storage
    // its buffer.
    return source_->tell() == target || source_->seek_from_begin(target) == target;
}

int RstReadRaw::read_bytes(uint8_t* line) {
    return source_->read(line, line_bytes_);
}

int RstReadRaw::read(uint8_t* line) {
    if (remaining_ == 0) {
        return 0;
    }
    if (!seek_current_line()) {
        rst_report(RST_WARN_EARLY_EOF, "RstReadRaw::read() - can't seek. maybe found EOF");
    }
    int got = read_bytes(line);
    if (got < line_bytes_) {
        // What could not be read is delivered as zeros, never as whatever the
        // caller's buffer held.
        int from = got > 0 ? got : 0;
        std::memset(line + from, 0, size_t(line_bytes_ - from));
        rst_report(RST_WARN_EARLY_EOF, "RstReadRaw::read() - can't read. maybe found EOF");
    }
    --remaining_;
    return line_bytes_;
}

uint32_t RstReadRaw::skip(uint32_t n) {
    if (n == 0 || remaining_ == 0) {
        return 0;
    }
    if (!seek_current_line()) {
        rst_report(RST_WARN_EARLY_EOF, "RstReadRaw::skip() - can't seek. maybe found EOF");
    }
    int step = line_bytes_ + gap_;
    uint32_t counted = 0;
    while (counted < n && remaining_ > 0) {
        if (bottom_up_ && remaining_ == 1) {
            // The first stored line: the reader stands on it already, and
            // skipping it needs no step back.
            --remaining_;
            ++counted;
            break;
        }
        int moved = source_->move(step);
        if (moved == step) {
            --remaining_;
            ++counted;
            continue;
        }
        if (remaining_ > 1) {
            rst_report(RST_WARN_EARLY_EOF, "RstReadRaw::skip() - can't seek");
        }
        if (moved > 0) {
            --remaining_;
            ++counted;
        }
        break;
    }
    return counted;
}

// --- creators over memory ---------------------------------------------------------

RstRoot* RstReadRawFromByteArray::create(const void* bytes, const RstHeader& header, int stride,
                                         bool bottom_up, bool bit_reverse) {
    int64_t length = int64_t(stride) * header.height;
    if (!bytes || length == 0) {
        rst_report(RST_E_INVALID, "RstReadRawFromByteArray::create()");
        return nullptr;
    }
    // Sizes out of range are refused by the raw reader's own check.
    int storage_length = length < 0 || length > INT32_MAX ? 0 : int(length);
    std::unique_ptr<ByteArrayInputStorage> storage(
        new (std::nothrow) ByteArrayInputStorage(bytes, storage_length));
    if (!storage) {
        rst_report(RST_E_NOMEM, "RstInputCreatingRead<Input,Reader>::create()");
        return nullptr;
    }
    RstRoot* reader =
        RstReadRaw::create(storage.get(), header, unsigned(stride), bottom_up, bit_reverse);
    RstRoot* node = rst_wrap_owning_read<RstReadRaw>(reader, storage.get());
    if (node) {
        storage.release();
    }
    return node;
}

namespace {

// Holds the colormap whose values its input reads.
class RstColormapReader : public RstReadDecorator {
public:
    RstColormapReader(RstRoot* input, RstCountedPtr<RstColormap> colormap)
        : RstReadDecorator(input), colormap_(std::move(colormap)) {}

private:
    RstCountedPtr<RstColormap> colormap_;
};

} // namespace

RstRoot* RstReadColormap::create(const RstHeader& header) {
    if (!header.has_colormap() || !header.colormap->values()) {
        rst_report(RST_E_INVALID, "RstReadColormap::create()");
        return nullptr;
    }
    const RstColormap& map = *header.colormap;
    RstHeader line(map.entries(), 1, map.bits(), map.components(), header.color_type);
    int stride = int((int64_t(map.entries()) * map.components() * map.bits() + 7) / 8);
    RstRoot* reader = RstReadRawFromByteArray::create(map.values(), line, stride, false, false);
    if (!reader) {
        return nullptr;
    }
    RstNodePtr reader_holder(reader);
    RstInputGuard guard(reader);
    RstRoot* node =
        rst_create_end(new (std::nothrow) RstColormapReader(reader, header.colormap), guard);
    if (node) {
        reader_holder.release();
    }
    return node;
}

RstRoot* rst_create_object_reader_raw(InputStorage* storage, const RstHeader& header,
                                      unsigned stride, bool bottom_up, bool bit_reverse) {
    RstRoot* reader = RstReadRaw::create(storage, header, stride, bottom_up, bit_reverse);
    return rst_wrap_owning_read<RstReadRaw>(reader, storage);
}
