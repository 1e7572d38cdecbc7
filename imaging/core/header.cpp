/*
 * Allocates, copies and compares bit-packed palettes, and sizes raw raster lines. One size helper
 * serves the allocation, the copy and the byte count, so they agree on the length of a palette's
 * array. A header can also be filled by asking a node for its own.
 */
#include "imaging/core/header.h"

#include <cstring>
#include <new>

#include "imaging/core/node.h"
#include "imaging/core/status.h"

namespace {

// Gives 0 for an empty dimension and -1 when the bit count passes INT32_MAX - 7. For example, 3
// entries of 3 one-bit values are 9 bits, so (9 + 7) / 8 = 2 bytes.
int packed_size(int bits, int components, int entries) {
    if (bits <= 0 || components <= 0 || entries <= 0) {
        return 0;
    }
    int64_t n = int64_t(bits) * components * entries;
    return n > INT32_MAX - 7 ? -1 : int((n + 7) / 8);
}

} // namespace

RstColormap::RstColormap(int bits, int components, int entries)
    : bits_(bits), components_(components), entries_(entries) {
    int size = packed_size(bits, components, entries);
    if (size < 0) {
        rst_report(RST_E_NOMEM, "RstColormap::init()");
        return;
    }
    // An empty palette still gets one byte, so a null array means only a failed construction. The
    // contents start uninitialised.
    values_ = new (std::nothrow) uint8_t[size > 0 ? size : 1];
    if (!values_) {
        rst_report(RST_E_NOMEM, "RstColormap::init()");
    }
}

RstColormap::RstColormap(int bits, int components, int entries, const uint8_t* values)
    : RstColormap(bits, components, entries) {
    if (values_ && values) {
        std::memcpy(values_, values, byte_size());
    }
}

RstColormap::~RstColormap() {
    delete[] values_;
}

int RstColormap::byte_size() const {
    int size = packed_size(bits_, components_, entries_);
    return size < 0 ? 0 : size;
}

bool RstColormap::operator==(const RstColormap& other) const {
    if (this == &other) {
        return true;
    }
    if (bits_ != other.bits_ || components_ != other.components_ || entries_ != other.entries_) {
        return false;
    }
    if (!values_ || !other.values_) {
        return values_ == other.values_;
    }
    int64_t n = int64_t(bits_) * components_ * entries_;
    if (n <= 0) {
        return true;
    }
    size_t whole = size_t(n / 8);
    if (std::memcmp(values_, other.values_, whole) != 0) {
        return false;
    }
    int rest = int(n % 8);
    if (rest == 0) {
        return true;
    }
    // With 9 bits, whole and rest are both 1: the mask 0x80 keeps the one value bit of the last
    // byte and drops the padding, which may never have been set.
    uint8_t mask = uint8_t(0xFF << (8 - rest));
    return (values_[whole] & mask) == (other.values_[whole] & mask);
}

RstHeader::RstHeader(const RstRoot& node) {
    node.header(*this);
}

RstHeader::RstHeader(const RstWrite& node) {
    node.header(*this);
}

int64_t rst_raw_line_bytes(int64_t width, int64_t bits, int64_t samples) {
    if (width < 0 || bits < 0 || samples < 0) {
        return -1;
    }
    return (width * bits * samples + 7) / 8;
}

int64_t RstHeader::raw_line_bytes() const {
    return rst_raw_line_bytes(width, bits, samples);
}
