/*
 * Expands palette images line by line into the colours their indices select. The untyped create
 * checks the header and picks one of nine template instances by index depth and component depth.
 * That instance's initiate must run before read: it allocates the line buffer, settles the width
 * and unpacks the colormap into a table of 32-bit values. After that, read fetches one packed
 * input line, looks each index up in the table and packs the components into the caller's line. An
 * input without a colormap is handed back as it is.
 */
#include "imaging/color/apply_colormap.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

// Value k of a packed buffer of `bits`-bit values (1: most significant bit
// first; 16: words least significant byte first, as in lines).
template <int Bits> inline uint32_t packed_value(const uint8_t* p, size_t k) {
    // Value 10 of a one-bit buffer is in byte 1, shifted down by 5.
    if constexpr (Bits == 1) {
        return (p[k >> 3] >> (7 - (k & 7))) & 1u;
    } else if constexpr (Bits == 8) {
        return p[k];
    } else {
        return uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8;
    }
}

// The counterpart of packed_value, with the same bit and byte order. The one-bit case clears as
// well as sets, so old contents of the line don't show through, and the neighbouring bits of the
// byte are kept. Value 10 has mask 0x20 in byte 1.
template <int Bits> inline void store_value(uint8_t* p, size_t m, uint32_t v) {
    if constexpr (Bits == 1) {
        uint8_t mask = uint8_t(0x80u >> (m & 7));
        if (v & 1u) {
            p[m >> 3] |= mask;
        } else {
            p[m >> 3] &= uint8_t(~mask);
        }
    } else if constexpr (Bits == 8) {
        p[m] = uint8_t(v);
    } else {
        p[2 * m] = uint8_t(v);
        p[2 * m + 1] = uint8_t(v >> 8);
    }
}

// The lookup reads one unsigned index per pixel straight from the line, so encoded data or several
// samples per pixel can't be used.
bool plain_index_image(const RstHeader& h) {
    return h.samples == 1 && h.sample_format == RST_SAMPLE_UINT && h.encoding_form == RST_FORM_RAW;
}

} // namespace

RstApplyColormap::~RstApplyColormap() {
    // The buffer comes from malloc in the derived class's initiate; it is still null if that never
    // ran, which free accepts.
    std::free(line_buffer_);
}

void RstApplyColormap::header(RstHeader& header) const {
    input()->header(header);
    if (header.has_colormap()) {
        // Bits and components must be taken before the colormap is dropped below.
        header.bits = header.colormap->bits();
        header.samples = header.colormap->components();
    }
    header.colormap.reset();
}

void RstApplyColormap::reset() {
    // read keeps no line position of its own, and the table stays valid, so only the input's
    // reader goes back.
    input_reader()->reset();
}

RstRoot* RstApplyColormap::create(RstRoot* input) {
    if (!input) {
        rst_report(RST_E_INVALID, "RstApplyColormap::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (!h.has_colormap()) {
        // Returned before the guard exists, because the caller goes on using this same node.
        return input;
    }
    RstInputGuard guard(input);
    if (!plain_index_image(h)) {
        rst_report(RST_E_HEADER, "RstApplyColormap::create()");
        return nullptr;
    }
    using Factory = RstRoot* (*)(RstRoot*);
    // Rows follow the index depth, columns the component depth: 8-bit indices with 16-bit
    // components take factories[1][2]. The order must match the numbers given by depth below.
    static constexpr Factory factories[3][3] = {
        {RstApplyColormapNBit<1, 1>::create, RstApplyColormapNBit<1, 8>::create,
         RstApplyColormapNBit<1, 16>::create},
        {RstApplyColormapNBit<8, 1>::create, RstApplyColormapNBit<8, 8>::create,
         RstApplyColormapNBit<8, 16>::create},
        {RstApplyColormapNBit<16, 1>::create, RstApplyColormapNBit<16, 8>::create,
         RstApplyColormapNBit<16, 16>::create},
    };
    auto depth = [](int bits) { return bits == 1 ? 0 : bits == 8 ? 1 : bits == 16 ? 2 : -1; };
    const int i = depth(h.bits);
    const int o = depth(h.colormap->bits());
    if (i < 0 || o < 0) {
        rst_report(RST_E_OPTION, "RstApplyColormap::create()");
        return nullptr;
    }
    RstRoot* node = factories[i][o](input);
    if (node) {
        guard.disarm();
    }
    return node;
}

template <int In, int Out> RstRoot* RstApplyColormapNBit<In, Out>::create(RstRoot* input) {
    if (!input) {
        rst_report(RST_E_INVALID, "RstApplyColormapNBit::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (!h.has_colormap()) {
        return input;
    }
    RstInputGuard guard(input);
    // The depths must equal the template arguments exactly, because read and initiate unpack with
    // In and Out and don't look at the header's bits again.
    if (!plain_index_image(h) || h.bits != In || h.colormap->bits() != Out) {
        rst_report(RST_E_HEADER, "RstApplyColormapNBit::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstApplyColormapNBit(input), guard);
}

template <int In, int Out> bool RstApplyColormapNBit<In, Out>::initiate() {
    input_line_bytes_ = input_reader()->line_bytes();
    // At least one byte is requested, since malloc(0) may return null and would look like a lack
    // of memory.
    line_buffer_ =
        static_cast<uint8_t*>(std::malloc(input_line_bytes_ > 0 ? size_t(input_line_bytes_) : 1));
    if (!line_buffer_) {
        rst_report(RST_E_NOMEM, "RstApplyColormap::initiate()");
        return false;
    }
    RstHeader h(*input());
    if (!h.has_colormap() || !h.colormap->values()) {
        rst_report(RST_E_NOMEM, "RstApplyColormapNBit::initiate()");
        return false;
    }
    const RstColormap& map = *h.colormap;
    // Never more pixels than the input's line holds.
    const int64_t held = int64_t(input_line_bytes_) * 8 / In;
    // A 10-byte line of one-bit indices holds 80 pixels, so a header width of 100 becomes 80; a
    // negative width becomes 0. This keeps read inside line_buffer_.
    width_ = h.width < 0 ? 0 : int(h.width < held ? h.width : held);
    components_ = map.components();
    entries_ = map.entries() > 0 ? uint32_t(map.entries()) : 0u;
    // An empty colormap still gets one entry of zeros, so that every index
    // selects something.
    const size_t values = size_t(components_) * (entries_ > 0 ? entries_ : 1u);
    try {
        table_.assign(values, 0u);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstApplyColormapNBit::initiate ()");
        return false;
    }
    // Counts only the entries really present; for an empty colormap it is 0 and the zeros assigned
    // above remain.
    const size_t packed = size_t(components_) * entries_;
    for (size_t k = 0; k < packed; ++k) {
        // Unpacking once here spares read the bit work for each pixel. With 3 components, entry 5
        // is at table_[15] to table_[17].
        table_[k] = packed_value<Out>(map.values(), k);
    }
    return true;
}

template <int In, int Out> int RstApplyColormapNBit<In, Out>::read(uint8_t* line) {
    int n = input_reader()->read(line_buffer_);
    // A short or failed input line ends the read with 0, before anything is written to the
    // caller's line.
    if (n != input_line_bytes_ || n <= 0) {
        return 0;
    }
    const size_t c = size_t(components_);
    // Indices at or past the entry count take the last entry.
    const uint32_t last = entries_ > 0 ? entries_ - 1 : 0u;
    for (size_t i = 0; i < size_t(width_); ++i) {
        uint32_t d = packed_value<In>(line_buffer_, i);
        // With 4 entries, index 9 selects entry 3. With none, last is 0 and the zero entry is
        // used.
        if (d > last) {
            d = last;
        }
        const uint32_t* entry = table_.data() + size_t(d) * c;
        for (size_t j = 0; j < c; ++j) {
            // Pixels follow each other without padding: with 3 one-bit components, pixel 3 starts
            // at bit 9 of the line.
            store_value<Out>(line, i * c + j, entry[j]);
        }
    }
    return line_bytes();
}

template <int In, int Out> int RstApplyColormapNBit<In, Out>::line_bytes() const {
    // Rounds up to whole bytes: 10 pixels of 3 one-bit components are 30 bits, hence 4 bytes. The
    // product is formed in 64 bits, and a size beyond int gives 0. Before initiate the width is 0,
    // and so is the result.
    int64_t bytes = (int64_t(width_) * components_ * Out + 7) / 8;
    return bytes > INT32_MAX ? 0 : int(bytes);
}

// These pair with the extern declarations in the header. A new depth needs a line in both places
// and an entry in the factories table.
template class RstApplyColormapNBit<1, 1>;
template class RstApplyColormapNBit<1, 8>;
template class RstApplyColormapNBit<1, 16>;
template class RstApplyColormapNBit<8, 1>;
template class RstApplyColormapNBit<8, 8>;
template class RstApplyColormapNBit<8, 16>;
template class RstApplyColormapNBit<16, 1>;
template class RstApplyColormapNBit<16, 8>;
template class RstApplyColormapNBit<16, 16>;
