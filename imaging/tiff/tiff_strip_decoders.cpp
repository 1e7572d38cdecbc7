#include "imaging/tiff/tiff_strip_decoders.h"

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/read_jbig.h"
#include "imaging/core/node.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/status.h"
#include "imaging/core/unpackbits.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/jpeg/upsample_chroma.h"
#include "imaging/tiff/read_lzw.h"

namespace {

constexpr const char kWhere[] = "RstReadAndDecodeCodeTiles::next_link()";

// (width x samples x bits + 7) / 8; 0 when it does not fit a line.
uint32_t line_size(const RstHeader& h) {
    int64_t n = h.raw_line_bytes();
    return n <= 0 || n > INT32_MAX ? 0 : uint32_t(n);
}

// The strip's code bytes: exactly its byte count when the file gives one,
// else everything to the end of the storage.
RstRoot* code_reader(const RstTIFFStrip& strip, const RstHeader& header) {
    const int rest = strip.storage->size() - strip.storage->tell();
    if (strip.byte_count == 0 || rest < 0) {
        return RstReadCode::create(strip.storage, header, false);
    }
    int size = strip.byte_count > uint32_t(INT32_MAX) ? INT32_MAX : int(strip.byte_count);
    return RstReadCode::create(strip.storage, header, size, false);
}

// A decoder over the strip's code reader; the code reader goes with a
// decoder that could not be made.
template <class Make> RstRoot* over_code(const RstTIFFStrip& strip, Make make) {
    RstNodePtr code(code_reader(strip, *strip.header));
    if (!code) {
        return nullptr;
    }
    RstRoot* node = make(code.get());
    if (node) {
        code.release();
    }
    return node;
}

} // namespace

RstRoot* rst_tiff_decode_raw(const RstTIFFStrip& strip) {
    if (strip.sampling == 0) {
        return RstReadRaw::create(strip.storage, *strip.header, line_size(*strip.header), false,
                                  false);
    }
    const uint32_t sampling = strip.sampling;
    return over_code(
        strip, [sampling](RstRoot* code) { return RstUpsampleChroma::create(code, sampling); });
}

RstRoot* rst_tiff_decode_mh(const RstTIFFStrip& strip) {
    auto* option = dynamic_cast<const RstMHOption*>(strip.option);
    return over_code(strip, [option](RstRoot* code) { return RstDecodeMH::create(code, option); });
}

RstRoot* rst_tiff_decode_t4(const RstTIFFStrip& strip) {
    if (strip.header->encoding_form != RST_ENCODE_MR) {
        return rst_tiff_decode_mh(strip);
    }
    auto* option = dynamic_cast<const RstMROption*>(strip.option);
    return over_code(strip, [option](RstRoot* code) { return RstDecodeMR::create(code, option); });
}

RstRoot* rst_tiff_decode_mmr(const RstTIFFStrip& strip) {
    return over_code(strip, [](RstRoot* code) { return RstDecodeMMR::create(code, nullptr); });
}

RstRoot* rst_tiff_decode_lzw(const RstTIFFStrip& strip) {
    return RstReadLZW23::create(strip.storage, *strip.header, line_size(*strip.header), 8, 0, 1);
}

RstRoot* rst_tiff_decode_jpeg(const RstTIFFStrip& strip) {
    auto* option = dynamic_cast<const RstJPEGOption*>(strip.option);
    const int start = strip.storage->tell();
    // With the page's tables the strip may be an abbreviated stream; without
    // them it must be a complete one.
    RstReadJPEGHeader jpeg(strip.storage, !(option && option->tables));
    if (jpeg.status() < 1) {
        rst_report(RST_E_BROKEN, kWhere);
        return nullptr;
    }
    if (strip.storage->seek_from_begin(start) != start) {
        rst_report(RST_E_IO, kWhere);
        return nullptr;
    }
    return RstReadJPEG::create(strip.storage, &jpeg, option);
}

RstRoot* rst_tiff_decode_t85(const RstTIFFStrip& strip) {
    return RstReadJBIGT85::create(strip.storage, nullptr);
}

RstRoot* rst_tiff_decode_t43(const RstTIFFStrip& strip) {
    return RstReadJBIGT43::create(strip.storage, nullptr);
}

RstRoot* rst_tiff_decode_packbits(const RstTIFFStrip& strip) {
    return over_code(strip, [](RstRoot* code) { return RstUnPackBits::create(code); });
}
