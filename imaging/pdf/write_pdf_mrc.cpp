/*
 * Writes one PDF page from a canvas of images, masked images and masks painted with a colour. The
 * factory checks the request and builds a node that holds the canvas; write() then drives the
 * manager through page object, thumbnail, page contents, one visit per canvas object, and end of
 * page. Each visit prepares its readers by stacking scaling, colour and encoding layers on them,
 * then hands the finished chain to the manager. A failure at any step of write() marks the page as
 * failed in the manager and becomes this node's status.
 */
#include "imaging/pdf/write_pdf_mrc.h"

#include <new>

#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/geometry/scale.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/pdf_signer.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_linear_info.h"

namespace {

const char* const kCreate = "RstWritePDFMRC::create";

// `next` on top of the reader held in `held`; false (the chain as it was)
// when it could not be made.
bool push(RstNodePtr& held, RstRoot* next) {
    // On null, `held` still owns the old chain, so a caller that just returns frees it.
    if (!next) {
        return false;
    }
    // A new layer owns the reader below it, so the old pointer is released, not deleted. The same
    // pointer coming back means no layer was added, and ownership stays as it is.
    if (next != held.get()) {
        held.release();
        held.reset(next);
    }
    return true;
}

bool is_raw(const RstHeader& h) {
    return h.encoding_form == RST_FORM_RAW;
}

// The failure a manager call reported without throwing (an observer that
// returns), or a plain failure.
int reported_failure() {
    // A positive last status would read as success, so it is replaced by RST_FAIL, as is a missing
    // context.
    RstStatusContext* context = rst_status_context();
    const int code = context ? context->last_status() : RST_FAIL;
    return code <= 0 ? code : RST_FAIL;
}

} // namespace

RstWrite* RstWritePDFMRC::create(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                                 RstRoot* thumbnail, const RstWritePDFKuqOption* option) {
    // Canvas and thumbnail are owned from the first line, so every early return below frees them.
    std::unique_ptr<RstMRCCanvas> owned(canvas);
    RstNodePtr thumb(thumbnail);
    if (!canvas || !manager || !option) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    if (manager->info().signature.enabled) {
        // The format library takes the canvas as an IMS stream and makes
        // its own thumbnail.
        thumb.reset();
        const RstPDFSigner* signer = rst_pdf_signer(kCreate);
        return signer ? signer->create_mrc_page(owned.release(), manager, option) : nullptr;
    }
    // Any multiple of 90 passes, so 450 is accepted and 45 is not. The divisor must be positive
    // here because prepared_image casts it to unsigned and divides by it.
    const int32_t divisor = option->jpeg.divisor;
    if (option->rotation % 90 != 0 || option->resolution == 0 || divisor <= 0) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    // With divisor 4, a canvas 3 pixels wide is refused, since 3 / 4 is zero in integer division.
    if (canvas->width < divisor || canvas->height < divisor) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    // Only a canvas with objects is refused for this manager; an empty one goes on.
    if (!canvas->objects.empty() && dynamic_cast<RstWritePDFGetLinearInfoManager*>(manager)) {
        rst_report(RST_E_HEADER, kCreate);
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstWritePDFMRC(owned.get(), manager, *option));
    if (!holder) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    // Given up only once the node exists: had the allocation failed, `owned` would still delete
    // the canvas.
    owned.release();
    auto* node = static_cast<RstWritePDFMRC*>(holder.get());
    if (thumb) {
        // The thumbnail chain of the single-image page writer, for the
        // page's rotation.
        node->thumbnail_.reset(RstWritePDF::make_thumbnail(thumb.release(), option->rotation));
    }
    return rst_create_end<RstWritePDFMRC>(holder);
}

// Always 8 bits, with the canvas's size and its background's colour type. Only gray types give one
// sample; any other type, or none, gives three.
void RstWritePDFMRC::header(RstHeader& h) const {
    const RstColorType* type = canvas ? canvas->background().color_type : nullptr;
    const bool gray = type && (type->is_gray() || type->is_gray_reverse());
    h = RstHeader(canvas ? canvas->width : 0, canvas ? canvas->height : 0, 8, gray ? 1 : 3, type,
                  RST_ENCODE_JPEG);
}

RstHeader RstWritePDFMRC::page_header() const {
    RstHeader h;
    header(h);
    // For example, a canvas 1001 wide whose only image is 1000 wide gives a page 1000 wide.
    if (rewrite_ && canvas && canvas->objects.size() == 1) {
        // A single-image page read back is the image's size (the reader's
        // box of it may be a pixel off) and keeps its indexed resources.
        struct Image : RstMRCCanvas::ObjectVisitor {
            RstCountedPtr<RstColormap> colormap;
            int width = 0;
            int height = 0;
            RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& o) override {
                RstNodePtr image(o.image());
                if (image) {
                    const RstHeader h(*image.get());
                    colormap = h.colormap;
                    width = h.width;
                    height = h.height;
                }
                return 1;
            }
            RstVisitStatus visit(RstMRCCanvas::MaskedImage&) override { return 1; }
            RstVisitStatus visit(RstMRCCanvas::MaskedColor&) override { return 1; }
        } find;
        canvas->objects.front()->accept(find);
        // A masked object leaves the visitor's fields untouched: the page then keeps the canvas
        // size and has no colormap.
        h.colormap = find.colormap;
        if (find.width > 0 && find.height > 0) {
            h.width = find.width;
            h.height = find.height;
        }
    }
    return h;
}

// Takes `image` over and returns the chain to write, or null with everything freed. Readers that
// are already encoded, and all readers in rewrite mode, pass through unchanged and unscaled.
RstRoot* RstWritePDFMRC::prepared_image(RstRoot* image) {
    RstNodePtr held(image);
    if (!image) {
        return nullptr;
    }
    const RstHeader h(*image);
    if (rewrite_ || !is_raw(h)) {
        return held.release();
    }
    const uint32_t d = uint32_t(divisor());
    // Bilevel images are scaled, then MMR-coded, and never reach the JPEG path. With divisor 2,
    // 1001 x 601 becomes 500 x 300, as both divisions round down.
    if (h.bits == 1 && h.samples == 1) {
        if (d > 1 && !push(held, RstScaleNN::create(held.get(), h.width / int32_t(d),
                                                    uint32_t(h.height) / d))) {
            return nullptr;
        }
        return push(held, RstEncodeMMR::create(held.get())) ? held.release() : nullptr;
    }
    if (d > 1 && !push(held, RstScaleIAR::create(held.get(), d, d))) {
        return nullptr;
    }
    // Runs after scaling and before the encoder, so the JPEG data is YCbCr; one-sample images skip
    // it.
    if (h.samples == 3 &&
        !push(held, RstTransformColorTo::create(held.get(), rst_color_type_ycbcr()))) {
        return nullptr;
    }
    RstEncodeJPEGOption jpeg(option_.jpeg);
    return push(held, RstEncodeJPEG::create(held.get(), &jpeg)) ? held.release() : nullptr;
}

// Same ownership as prepared_image, but the divisor is not applied: a mask keeps its full
// resolution.
RstRoot* RstWritePDFMRC::prepared_mask(RstRoot* mask) {
    RstNodePtr held(mask);
    if (!mask) {
        return nullptr;
    }
    if (rewrite_ || !is_raw(RstHeader(*mask))) {
        return held.release();
    }
    return push(held, RstEncodeMMR::create(held.get())) ? held.release() : nullptr;
}

// Answers 1 to continue and 0 to stop the loop in write(). The manager takes the reader over, so
// nothing is freed here.
RstVisitStatus RstWritePDFMRC::visit(RstMRCCanvas::UnmaskedImage& object) {
    RstRoot* image = prepared_image(object.image());
    return image && manager_->write_unmasked_image(image) ? 1 : 0;
}

// Both readers are prepared before either is checked. If one is null, the other is freed here, as
// the manager takes them only as a pair.
RstVisitStatus RstWritePDFMRC::visit(RstMRCCanvas::MaskedImage& object) {
    RstNodePtr mask(prepared_mask(object.mask()));
    RstRoot* image = prepared_image(object.image());
    if (!mask || !image) {
        RstNodePtr dropped(image);
        return 0;
    }
    return manager_->write_masked_image(mask.release(), image) ? 1 : 0;
}

RstVisitStatus RstWritePDFMRC::visit(RstMRCCanvas::MaskedColor& object) {
    RstRoot* mask = prepared_mask(object.mask());
    return mask && manager_->write_masked_color(mask) ? 1 : 0;
}

int RstWritePDFMRC::write() {
    if (written_ || !canvas) {
        return 0;
    }
    // Set before any output, so a second call returns 0 even when the first one failed.
    written_ = true;
    OutputStorage* storage = manager_->storage();
    const int before = storage->tell();
    const RstHeader page = page_header();
    try {
        manager_->apply_page_option(option_);
        // The page object only borrows the thumbnail; write_thumbnail then takes it over, which is
        // why the release comes second.
        manager_->write_page_object(page, thumbnail_.get(), option_.resolution, option_.rotation);
        if (thumbnail_) {
            manager_->write_thumbnail(thumbnail_.release());
        }
        // Lets the canvas's objects claim their numbers before any image is written. The loop must
        // then follow canvas order, because the manager matches images to those numbers by order
        // within each kind.
        bool done = manager_->write_mrc_page_contents(page, *canvas);
        for (size_t i = 0; done && i < canvas->objects.size(); ++i) {
            done = canvas->objects[i]->accept(*this) == 1;
        }
        if (!done) {
            // Read before fail_page, so that the code is the one the failed step reported.
            const int code = reported_failure();
            manager_->fail_page(code);
            set_status(code);
            return 0;
        }
        manager_->end_page();
    } catch (const RstStatus& status) {
        // The raw code may go to fail_page, which turns a positive one into RST_FAIL itself;
        // set_status gets the same conversion here.
        manager_->fail_page(status.code());
        set_status(status.code() <= 0 ? status.code() : RST_FAIL);
        return 0;
    }
    // end_page can drop the page without throwing, so only the state tells whether the page was
    // completed.
    if (manager_->state() != RstWritePDFManager::STATE_PAGE_ENDED) {
        set_status(reported_failure());
        return 0;
    }
    // The result is the bytes this page added: from position 1000 to 5200 gives 4200. Zero is also
    // what the failures above return.
    const int grown = storage->tell() - before;
    return grown > 0 ? grown : 0;
}
