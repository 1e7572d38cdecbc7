/*
 * Takes one raster to a page of a signed document in two stages. Creation checks the raster's
 * header against the page option, then stacks the colour transforms and coders needed to turn it
 * into MH, MMR or JPEG data, and puts a page node on top. Nothing reaches the document until the
 * node runs: initiate hands the page option to the manager, and write lets the manager pull the
 * coded data from the top of the chain. A small state number shared with the manager carries the
 * page from started to ended.
 */
#include "imaging/pdf/write_pdf_fmt.h"

#include <new>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/apply_colormap.h"
#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/chain_top.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/write_jpeg.h"

namespace {

const char* const kCreate = "RstWritePDFFmt::create()";
const char* const kVerify = "RstWritePDFFmt::verify_condition()";

bool refuse(int code) {
    rst_report(code, kVerify);
    return false;
}

bool side_fits(int value, int resolution) {
    const int64_t hundredths = int64_t(value) * 100 / resolution;
    return hundredths >= 4 && double(value) / resolution < 200.0;
}

// A header without a colour type counts as neither gray nor reversed, so accepted() can pass the
// pointer on untested.
bool gray(const RstColorType* c) {
    return c && c->is_gray();
}

bool reversed(const RstColorType* c) {
    return c && c->is_gray_reverse();
}

// The images the library takes a page of, as they arrive.
bool accepted(const RstHeader& h) {
    const RstColorType* c = h.color_type;
    const int form = h.encoding_form;
    if (h.bits == 1 && h.samples == 1) {
        if (form == RST_FORM_RAW || form == RST_ENCODE_RLE_BILEVEL) {
            return gray(c) || reversed(c);
        }
        // Fax-coded input gets no colour transform in create, so it has to arrive with 1 as black
        // already.
        return (form == RST_ENCODE_MH || form == RST_ENCODE_MR || form == RST_ENCODE_MMR) &&
               reversed(c);
    }
    if (h.bits == 8 && h.samples == 1) {
        if (h.has_colormap()) {
            return form == RST_FORM_RAW;
        }
        return (form == RST_FORM_RAW && (gray(c) || reversed(c))) ||
               (form == RST_ENCODE_JPEG && gray(c));
    }
    if (h.bits == 8 && h.samples == 3 && !h.has_colormap()) {
        return (form == RST_FORM_RAW && c && (c->is_rgb() || c->is_ycbcr() || c->is_lab())) ||
               (form == RST_ENCODE_JPEG && c && c->is_ycbcr());
    }
    return false;
}

} // namespace

bool RstWritePDFFmt::verify_condition(const RstHeader& h, const RstWritePDFOption& o) {
    if (o.resolution <= 0) {
        return refuse(RST_E_INVALID);
    }
    if (h.sample_format != RST_SAMPLE_UINT || h.width <= 0 || h.height <= 0 || h.width > 10300 ||
        h.height > 32767 || !side_fits(h.width, o.resolution) ||
        !side_fits(h.height, o.resolution)) {
        return refuse(RST_E_HEADER);
    }
    if (!accepted(h)) {
        return refuse(RST_E_HEADER);
    }
    const int kind = o.encode_type;
    // The kind has to suit the bit depth even when the input arrives coded and no encoder will be
    // added.
    const bool kind_fits =
        h.bits == 1 ? (kind == RST_ENCODE_MH || kind == RST_ENCODE_MMR) : kind == RST_ENCODE_JPEG;
    if (!kind_fits || o.rotation % 90 != 0) {
        return refuse(RST_E_INVALID);
    }
    return true;
}

RstWrite* RstWritePDFFmt::create(RstRoot* input, RstWritePDFManager* manager,
                                 const RstWritePDFOption* option) {
    auto* fmt = dynamic_cast<RstWritePDFFmtManager*>(manager);
    if (!input || !fmt) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    RstInputGuard guard(input);
    // These defaults stand only for a null option, and their encode type NONE suits no image, so
    // verify_condition then refuses the page.
    RstWritePDFOption o(RST_ENCODE_NONE, 200, false, 75, 0, 0);
    if (option) {
        o = *option;
    }
    RstHeader h(*input);
    if (!verify_condition(h, o)) {
        return nullptr;
    }

    // Declared after the guard: a failure ends the nodes built here before
    // the guard hands the input back.
    RstChainTop chain(input);
    const int form = h.encoding_form;
    bool built = true;
    // Bilevel input coded as MH or MMR goes through untouched, even when the option names the
    // other of the two; put_image later takes the coding from the header. MR is first decoded and
    // then coded again.
    if (h.bits == 1) {
        if (form == RST_ENCODE_MR) {
            built = chain.push(RstDecodeMR::create(chain.get()));
        } else if ((form == RST_FORM_RAW || form == RST_ENCODE_RLE_BILEVEL) &&
                   !reversed(h.color_type)) {
            // The fax coders code 1 as black.
            built =
                chain.push(RstTransformColorTo::create(chain.get(), rst_color_type_gray_reverse()));
        }
        if (built && form != RST_ENCODE_MH && form != RST_ENCODE_MMR) {
            if (o.encode_type == RST_ENCODE_MH) {
                built = chain.push(RstEncodeMH::create(chain.get()));
            } else {
                built = chain.push(RstEncodeMMR::create(chain.get()));
            }
        }
    } else if (form == RST_FORM_RAW) {
        RstEncodeJPEGOption jpeg(o.quality, RST_JPEG_SAMPLING_422);
        if (h.has_colormap()) {
            built = chain.push(RstApplyColormap::create(chain.get()));
            // The colormap's own colours decide whether the page becomes gray or YCbCr, so the
            // header is read again after the expansion: three samples go to YCbCr, otherwise to
            // gray.
            RstHeader expanded;
            if (built) {
                chain.get()->header(expanded);
                const RstColorType* to =
                    expanded.samples == 3 ? rst_color_type_ycbcr() : rst_color_type_gray();
                built = chain.push(RstTransformColorTo::create(chain.get(), to));
            }
        } else if (h.samples == 1) {
            if (!gray(h.color_type)) {
                built = chain.push(RstTransformColorTo::create(chain.get(), rst_color_type_gray()));
            }
        } else if (h.color_type->is_rgb()) {
            // The encoder converts RGB by the colour transform's own matrix
            // in its MCU gather, as the unsigned writer does: the same
            // samples without a pass over every line of the page.
            jpeg.rgb_conversion = RST_JPEG_RGB_MATRIX12;
        } else {
            built = chain.push(RstTransformColorTo::create(chain.get(), rst_color_type_ycbcr()));
        }
        // The encoder is pushed only if each transform before it was built, and it comes last
        // because the transforms work on raw samples.
        built = built && chain.push(RstEncodeJPEG::create(chain.get(), &jpeg));
    }
    if (!built) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstWritePDFFmt(chain.get(), fmt, o);
    if (!node) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    if (!rst_create_end(node, guard)) {
        return nullptr;
    }
    // The chain is let go only once the node is complete; released sooner, a failure above would
    // leave the nodes built here without an owner to end them.
    chain.release();
    return node;
}

RstWritePDFFmt::RstWritePDFFmt(RstRoot* input, RstWritePDFFmtManager* manager,
                               const RstWritePDFOption& option)
    : RstWrite(input), manager_(manager), option_(option) {}

bool RstWritePDFFmt::initiate() {
    // State 3 after a refusal makes a later write return 0 without touching the manager.
    if (state_ != 0 || !manager_->start_page(option_, false)) {
        state_ = 3;
        return false;
    }
    state_ = 2;
    return true;
}

int RstWritePDFFmt::write() {
    // The first call passes the whole image and returns its byte count, the second ends the page
    // and returns 0; the manager moves state_ through the reference.
    return manager_->write_page_step(state_, &RstWritePDFFmtManager::put_image, inputs().front());
}
