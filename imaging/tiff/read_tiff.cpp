/*
 * Turns a TIFF page into a header record and then into a chain of reader nodes. private_header()
 * reads the record and hands it out only if the switches allow its kind and its status is
 * positive. The create() functions take a record, have its strips read raw or decoded, and put
 * further nodes on top for the predictor, the sample byte order or run-length lines. Those nodes
 * are joined through wrap(), which keeps ownership clear when one cannot be made, and failures
 * come back as null.
 */
#include "imaging/tiff/read_tiff.h"

#include <memory>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/tiff/swap_sample_bytes.h"
#include "imaging/tiff/tiff_codings.h"
#include "imaging/tiff/undiff_horizontal.h"

using namespace rst_tiff;

namespace {

// The switches of the status channel a page needs (0-based).
constexpr int kSwitchTIFF = 0;
constexpr int kSwitchT43 = 1;
constexpr int kSwitchT85 = 2;
constexpr int kSwitchMRC = 3;

// Without a status context each switch counts as on, so a page is refused only where a context
// exists and has the switch off.
bool switch_on(int i) {
    RstStatusContext* context = rst_status_context();
    return !context || context->status_switch(i);
}

// Whether the page's kind is one the switches let through.
bool page_allowed(const RstTIFFFXHeader& page) {
    // This switch comes first and covers all kinds of page. The tests after it return at the first
    // match, so an MRC layer is judged by the MRC switch and not by the two below it.
    if (!switch_on(kSwitchTIFF)) {
        return false;
    }
    if (page.is_mrc_layer()) {
        return switch_on(kSwitchMRC);
    }
    if (page.is_plain_t43()) {
        return switch_on(kSwitchT43);
    }
    if (page.is_plain_t85()) {
        return switch_on(kSwitchT85);
    }
    return true;
}

// True only for a pair other than (1, 1). An empty list, or one of another length, counts as no
// subsampling, so an uncompressed page with such a list still takes the raw path.
bool real_subsampling(const std::vector<uint16_t>& s) {
    return s.size() == 2 && !(s[0] == 1 && s[1] == 1);
}

// Hands `input` to `make`; the input goes when no node results.
template <class Make> RstRoot* wrap(RstRoot* input, Make make) {
    // A null input passes straight through, so `make` can rely on having a node.
    if (!input) {
        return nullptr;
    }
    RstNodePtr held(input);
    RstRoot* node = make(input);
    // The new node reads from the input from now on, so the guard must let go of it. Otherwise the
    // input would be destroyed on return while the node still uses it.
    if (node) {
        held.release();
    }
    return node;
}

} // namespace

RstReadTIFFHeader* RstReadTIFF::private_header(InputStorage* storage, uint32_t page, int8_t level) {
    static const char kWhere[] = "RstReadTIFF::private_header()";
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    std::unique_ptr<RstReadTIFFHeader> header(
        page == 0 ? new (std::nothrow) RstReadTIFFHeader(storage, level)
                  : new (std::nothrow) RstReadTIFFHeader(storage, page, true, level));
    if (!header) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    // The switches are asked before the status is looked at, so a page of a refused kind gives
    // null without a report, even when reading it also failed.
    if (!page_allowed(*header)) {
        return nullptr;
    }
    const int status = header->status;
    if (status == 1) {
        return header.release();
    }
    if (status > 1) {
        rst_report(status, kWhere);
        return header.release();
    }
    if (status != RST_E_FORMAT && status != RST_E_NO_PAGE) {
        rst_report(status, kWhere);
    }
    return nullptr;
}

RstRoot* RstReadTIFF::create(InputStorage* storage, RstTIFF6Header* header) {
    if (!header) {
        rst_report(RST_E_INVALID, "RstReadTIFF::create()");
        return nullptr;
    }
    RstRoot* chain = RstReadTIFFOneIFD::create(storage, header);
    if (!chain) {
        return nullptr;
    }
    // The chain's own header is asked, not the page's, because only the output form of the last
    // node tells whether run-length lines still have to be packed.
    if (RstHeader(*chain).encoding_form != RST_ENCODE_RLE_BILEVEL) {
        return chain;
    }
    return wrap(chain, [](RstRoot* in) { return RstDecodeRLE::create(in); });
}

RstRoot* RstReadTIFFOneIFD::create(InputStorage* storage, RstTIFF6Header* header) {
    static const char kWhere[] = "RstReadTIFFOneIFD::create()";
    if (!storage || !header) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    RstTIFF6Header& page = *header;
    // Layouts these readers would deliver as wrong numbers are refused; the
    // page's header still tells what it is.
    if (page.planar_configuration == kPlanarSeparate && page.samples_per_pixel > 1) {
        rst_report(RST_E_OPTION, "RstReadTIFFOneIFD::create() - separate sample planes are not "
                                 "supported.");
        return nullptr;
    }
    // A value below kPredictorHorizontal passes and adds no node; kPredictorHorizontal itself gets
    // its node once the chain exists.
    if (page.predictor > kPredictorHorizontal) {
        rst_report(RST_E_OPTION, "RstReadTIFFOneIFD::create() - this predictor is not supported.");
        return nullptr;
    }
    for (uint16_t format : page.sample_format) {
        if (format == kSampleFormatInt || format == kSampleFormatFloat) {
            rst_report(RST_E_OPTION, "RstReadTIFFOneIFD::create() - signed or floating-point "
                                     "samples are not supported.");
            return nullptr;
        }
    }
    const RstHeader h = *page.header();
    if (!h.color_type) {
        return nullptr; // the conversion reported the photometric interpretation
    }
    // Depths of {8, 8, 8} pass and {5, 6, 5} are refused, since the raster header has one depth
    // for all samples. An empty list skips the loop, so front() is reached only when there is an
    // element.
    for (uint16_t bits : page.bits_per_sample) {
        if (bits != page.bits_per_sample.front()) {
            rst_report(RST_E_TIFF_HEADER, kWhere);
            return nullptr;
        }
    }
    const int64_t line = h.raw_line_bytes();
    // The line length is computed in 64 bits so that the limit can be tested: 1,000,000,000 pixels
    // of three 8-bit samples make 3,000,000,000 bytes, above INT32_MAX, and are refused.
    if (h.width <= 0 || h.samples <= 0 || h.bits <= 0 || line <= 0 || line > INT32_MAX ||
        page.image_width > uint32_t(INT32_MAX) || page.image_length > uint32_t(INT32_MAX)) {
        rst_report(RST_E_HEADER, kWhere);
        return nullptr;
    }

    // Uncompressed strips can be passed on as they lie only if chroma is not subsampled. With real
    // subsampling they go through the decoding node too, whose next_link() picks the upsampling.
    RstRoot* chain =
        page.compression == kCompressionNone && !real_subsampling(page.ycbcr_sub_sampling)
            ? RstReadTIFFRaw::create(storage, header)
            : RstReadAndDecodeTIFFCode::create(storage, header);
    if (page.predictor == kPredictorHorizontal) {
        if (!chain) {
            rst_report(RST_E_INVALID, "RstUndiffHorizontal::create()");
            return nullptr;
        }
        return wrap(chain, [](RstRoot* in) { return RstUndiffHorizontal::create(in); });
    }
    // Only raw lines of whole 16- or 32-bit samples are swapped: a big-endian 0x1234 arrives as
    // the bytes 12 34 and leaves as 34 12. Lines in another form have no such samples to turn
    // round.
    if (chain && !page.is_little_endian() && (h.bits == 16 || h.bits == 32) &&
        RstHeader(*chain).encoding_form == RST_FORM_RAW) {
        return wrap(chain, [](RstRoot* in) { return RstSwapSampleBytes::create(in); });
    }
    return chain;
}

RstRoot* RstReadTIFFRaw::create(InputStorage* storage, RstTIFF6Header* header) {
    if (!storage || !header || header->compression != kCompressionNone) {
        rst_report(RST_E_INVALID, "RstReadTIFFRaw::create()");
        return nullptr;
    }
    RstCountedPtr<RstTileSpecArray> specs = header->tile_specs();
    return RstReadRawTiles::create(storage, *header->header(), specs,
                                   header->fill_order == kFillOrderLowBitFirst);
}

RstRoot* RstReadAndDecodeTIFFCode::create(InputStorage* storage, RstTIFF6Header* header) {
    static const char kWhere[] = "RstReadAndDecodeTIFFCode::create()";
    if (!storage || !header) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    const RstColorType* type = header->rst_color_type();
    if (!type) {
        return nullptr;
    }
    // A palette page stores one index per pixel, however many channels its colour type has. For
    // other pages the counts must match exactly: with a type of three channels, three samples pass
    // and four give RST_E_SAMPLES.
    const uint32_t needed =
        header->photometric_interpretation == kPhotometricPalette ? 1u : uint32_t(type->channels());
    if (header->samples_per_pixel != needed) {
        rst_report(RST_E_SAMPLES, kWhere);
        return nullptr;
    }
    const RstTIFFCoding* coding = rst_tiff_coding(header->compression);
    // A compression can have an entry in the table and still no decode function, so both are
    // tested before the node keeps the pointer.
    if (!coding || !coding->decode) {
        rst_report(RST_E_TILE_HEADER, kWhere);
        return nullptr;
    }
    RstCountedPtr<RstTileSpecArray> specs = header->tile_specs();
    if (!specs || specs->empty()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    RstCountedPtr<RstCodingOption> option = header->coding_option();
    RstNodePtr holder(new (std::nothrow) RstReadAndDecodeTIFFCode(
        storage, *header->header(), specs, option, coding,
        header->fill_order == kFillOrderLowBitFirst, header->ycbcr_sub_sampling));
    if (!holder) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    return rst_create_end<RstReadAndDecodeTIFFCode>(holder);
}

RstRoot* RstReadAndDecodeTIFFCode::next_link() {
    // The field is inherited and has to be settled before the base class's next_link() runs at the
    // end. The reset keeps a value from an earlier call from leaking into this one.
    sampling_ = 0;
    const RstColorType* type = header_.color_type;
    if (header_.encoding_form == RST_FORM_RAW && real_subsampling(subsampling_) && type &&
        (type->is_ycbcr() || type->is_lab())) {
        // The horizontal factor comes first: (2, 1) shares chroma between two pixels of a row,
        // which is 4:2:2, and (2, 2) shares it over a block of two by two, which is 4:2:0. A pair
        // such as (4, 4) matches nothing and is refused, as its strips would otherwise be read as
        // if chroma had full resolution.
        const uint16_t h = subsampling_[0], v = subsampling_[1];
        sampling_ = h == 2 && v == 1   ? RST_JPEG_SAMPLING_422
                    : h == 2 && v == 2 ? RST_JPEG_SAMPLING_420
                    : h == 4 && v == 1 ? RST_JPEG_SAMPLING_411
                                       : 0;
        if (sampling_ == 0) {
            rst_report(RST_E_OPTION, "RstReadAndDecodeTIFFCode::next_link()");
            return nullptr;
        }
    }
    return RstReadAndDecodeCodeTiles::next_link();
}
