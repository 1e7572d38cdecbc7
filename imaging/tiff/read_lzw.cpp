/*
 * Decodes one LZW strip through the engine and delivers it as a node of raw lines. create() checks
 * the arguments and the header before it builds the node, and create_instance() describes the
 * strip to the engine from the fields the constructor stored.
 */
#include "imaging/tiff/read_lzw.h"

#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/tiff/lzw_decoder.h"

namespace {

// The engine hands out bytes: the description it is given is of lines of
// `line_size` 8-bit gray samples, so any sample layout of the raster passes
// through it as it is.
constexpr uint32_t kByteFormat = (8u << 16) | 72u;

} // namespace

RstReadLZW23::RstReadLZW23(InputStorage* storage, const RstHeader& header, uint32_t line_size,
                           uint32_t code_size, int32_t bit_order, int32_t tiff)
    : RstReadRasterTamvir(storage), line_size_(line_size), code_size_(code_size),
      bit_order_(bit_order), tiff_(tiff), header_(header) {
    // The stored header describes what leaves the node, raw lines, while the header passed in
    // still names the LZW form that create() requires.
    header_.encoding_form = RST_FORM_RAW;
}

RstRoot* RstReadLZW23::create(InputStorage* storage, const RstHeader& header, uint32_t line_size,
                              uint32_t code_size, int32_t bit_order, int32_t tiff) {
    static const char kWhere[] = "RstReadLZW23::create()";
    const int64_t raw = header.raw_line_bytes();
    // A line may be longer than the raster's raw line but not shorter: where raw_line_bytes()
    // gives 30, a line_size of 32 passes and 29 is refused. The upper bound keeps the casts to
    // int32_t in create_instance() from changing the value.
    if (!storage || storage->fail() || line_size == 0 || line_size > uint32_t(INT32_MAX) ||
        raw < 0 || int64_t(line_size) < raw || code_size < 1 || code_size > 8 ||
        (bit_order != 0 && bit_order != 1)) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    // Both LZW forms pass here whatever `tiff` says, because the flavour follows that argument and
    // not the encoding form.
    if (header.width <= 0 || header.height <= 0 || header.bits <= 0 || header.samples <= 0 ||
        !header.color_type ||
        (header.encoding_form != RST_ENCODE_TIFF_LZW &&
         header.encoding_form != RST_ENCODE_GIF_LZW)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow)
                          RstReadLZW23(storage, header, line_size, code_size, bit_order, tiff));
    if (!holder) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    return rst_create_end<RstReadLZW23>(holder);
}

RstInstanceTamvir* RstReadLZW23::create_instance() {
    RstTamvirDescription d{};
    d.width = int32_t(line_size_);
    d.height = header_.height;
    d.format = kByteFormat;
    d.flags = RST_TAMVIR_FLAGS;
    d.colormap = nullptr;
    return rst_lzw_decoder_create(stream(), 0, INT32_MAX, &d, int32_t(line_size_),
                                  int32_t(code_size_), tiff_ ? RST_LZW_TIFF : RST_LZW_GIF,
                                  bit_order_ == 1 ? 1 : 0);
}
