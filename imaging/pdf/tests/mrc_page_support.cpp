/*
 * Builds the golden canvas from rasters made once and writes canvases as PDF pages through the
 * document manager. A page goes out in a fixed order: page object, optional thumbnail, contents,
 * then the images of the canvas objects in the order the contents named them. A visitor fetches
 * the rasters from each object, reduces and codes them, and passes them on to the manager.
 * Failures may come as a thrown status, a refused call or the manager's state, and the page
 * function turns them into one return code.
 */
#include "imaging/pdf/tests/mrc_page_support.h"

#include "imaging/bilevel/encode_mh.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/color_type.h"
#include "imaging/core/memory_storage.h"
#include "imaging/geometry/scale.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/write_pdf.h"
#include "tests/support/bilevel_pages.h"

namespace pdf_test {

namespace {

// Strokes, blobs and specks, and a solid band across the middle.
kv::test::Raster marks(int width, int height, uint32_t seed) {
    // Reversed gray makes a set bit ink. The band is 20 rows high and spans the middle half of the
    // width: rows 90 to 109 and columns 250 to 749 of a 1000 x 200 raster. The height must be at
    // least 20, or the first row would be negative.
    kv::test::Raster r = kv::test::random_marks(width, height, seed, 5);
    r.header.color_type = rst_color_type_gray_reverse();
    for (int y = height / 2 - 10; y < height / 2 + 10; ++y) {
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            kv::test::set_bit(r, x, y);
        }
    }
    return r;
}

// Lets each object hand its rasters to the manager's image writers.
class PageImages : public RstMRCCanvas::ObjectVisitor {
public:
    // The manager is borrowed and must outlive the visitor; the options are copied.
    PageImages(RstWritePDFManager* manager, const MrcPageOptions& options)
        : manager_(manager), options_(options) {}

    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& o) override {
        return manager_->write_unmasked_image(coded_image(o.image()));
    }
    RstVisitStatus visit(RstMRCCanvas::MaskedImage& o) override {
        // The coded mask is held while the image is coded, so that it is freed if that step
        // throws.
        RstNodePtr mask(coded_mask(o.mask()));
        RstRoot* image = coded_image(o.image());
        return manager_->write_masked_image(mask.release(), image);
    }
    RstVisitStatus visit(RstMRCCanvas::MaskedColor& o) override {
        // Just the mask is written here; the colour itself went into the page contents as an
        // operator.
        return manager_->write_masked_color(coded_mask(o.mask()));
    }

private:
    // Takes ownership of `image` and returns the head of a chain of nodes. `held` owns the newest
    // node throughout, so a failure or a throw at one step frees what was built before it.
    RstRoot* coded_image(RstRoot* image) {
        RstNodePtr held(image);
        // A null result leaves the image at its full size.
        RstRoot* reduced = RstScaleIAR::create(held.get(), options_.reduction, options_.reduction);
        if (reduced) {
            // The new node owns its source from here, so `held` must let go first; a plain reset
            // would delete the source under it.
            held.release();
            held.reset(reduced);
        }
        // Three samples are coded as YCbCr, which readers of a JPEG without
        // marker segments take them for.
        if (RstHeader(*held.get()).samples == 3) {
            RstRoot* ycc = RstTransformColorTo::create(held.get(), rst_color_type_ycbcr());
            // The transform may hand back its own source; there is then no new node to take over.
            if (ycc && ycc != held.get()) {
                held.release();
                held.reset(ycc);
            }
        }
        RstEncodeJPEGOption jpeg(75, RST_JPEG_SAMPLING_422);
        RstRoot* coded = RstEncodeJPEG::create(held.get(), &jpeg);
        // When coding fails, `held` frees the source and null is returned.
        if (coded) {
            held.release();
        }
        return coded;
    }
    RstRoot* coded_mask(RstRoot* mask) {
        // Raw masks pass straight through, ownership included.
        if (options_.masks == MaskCoding::raw) {
            return mask;
        }
        RstNodePtr held(mask);
        RstRoot* coded = RstEncodeMMR::create(held.get());
        if (coded) {
            held.release();
        }
        return coded;
    }

    RstWritePDFManager* manager_;
    MrcPageOptions options_;
};

} // namespace

// `marks` of half the size, every pixel doubled both ways: a mask whose 2 x 2
// blocks are whole, as renderers see an image's mask at the image's half
// resolution.
kv::test::Raster doubled_marks(int width, int height, uint32_t seed) {
    // Width and height must be even: x / 2 would otherwise run one past the half-size raster at
    // the last column. Pixel (3, 2) of the half becomes the block (6, 4) to (7, 5).
    const kv::test::Raster half = marks(width / 2, height / 2, seed);
    kv::test::Raster r(width, height, 1, 1);
    r.header.color_type = rst_color_type_gray_reverse();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (kv::test::bit(half, x / 2, y / 2)) {
                kv::test::set_bit(r, x, y);
            }
        }
    }
    return r;
}

const MrcRasters& mrc_rasters() {
    // Fixed seeds give the same marks in each run, which the byte comparisons between documents
    // depend on. Being static, the rasters outlive the readers made from them.
    static const MrcRasters rasters{rgb_page(1700, 2200), marks(1000, 200, 5), rgb_page(400, 300),
                                    doubled_marks(400, 300, 9)};
    return rasters;
}

std::unique_ptr<RstMRCCanvas> golden_canvas(bool masked_first) {
    const MrcRasters& r = mrc_rasters();
    std::unique_ptr<RstMRCCanvas> c(RstMRCCanvas::create(
        1700, 2200, RstMRCCanvas::ConstantColor({255, 255, 255}, rst_color_type_rgb(), 8)));
    // Boxes are {left, right, top, bottom} with both ends included, so 0 to 1699 is 1700 pixels.
    auto* picture = RstMRCCanvas::UnmaskedImage::create(r.picture.reader(), {0, 1699, 0, 2199});
    auto* stencil = RstMRCCanvas::MaskedColor::create(
        RstMRCCanvas::ConstantColor({0}, rst_color_type_gray(), 8),
        kv::test::raster_reader(r.stencil), {100, 1099, 200, 399});
    auto* image = RstMRCCanvas::MaskedImage::create(
        r.image.reader(), kv::test::raster_reader(r.image_mask), {1000, 1399, 1000, 1299});
    if (masked_first) {
        c->objects = {image, picture};
        // The canvas owns just what is in its list, so the unused stencil is released by hand.
        RstMRCCanvas::MRCObject::release(stencil);
    } else {
        c->objects = {picture, stencil, image};
    }
    return c;
}

int write_mrc_page(RstWritePDFManager* manager, RstMRCCanvas& canvas,
                   const MrcPageOptions& options) {
    // A background without a colour type counts as colour, with three samples.
    const RstColorType* type = canvas.background().color_type;
    const bool gray = type && (type->is_gray() || type->is_gray_reverse());
    const RstHeader header(canvas.width, canvas.height, 8, gray ? 1 : 3, type, RST_ENCODE_JPEG);
    RstWritePDFOption option(4, options.resolution, options.thumbnail, 75, 0, 0);
    option.left = options.left;
    option.top = options.top;
    option.media_width = options.media_width;
    option.media_height = options.media_height;
    try {
        manager->apply_page_option(option);
        RstNodePtr thumbnail;
        if (options.thumbnail) {
            // The thumbnail is made from the golden picture, whatever the canvas holds. It must
            // exist before the page object, which is given it; write_thumbnail then takes
            // ownership.
            thumbnail.reset(RstWritePDF::make_thumbnail(mrc_rasters().picture.reader(), 0));
        }
        manager->write_page_object(header, thumbnail.get(), options.resolution, 0);
        if (thumbnail) {
            manager->write_thumbnail(thumbnail.release());
        }
        if (!manager->write_mrc_page_contents(header, canvas)) {
            manager->fail_page();
            return RST_FAIL;
        }
        PageImages images(manager, options);
        for (RstMRCCanvas::MRCObject* object : canvas.objects) {
            if (object->accept(images) != 1) {
                manager->fail_page();
                return RST_FAIL;
            }
        }
        manager->end_page();
    } catch (const RstStatus& status) {
        manager->fail_page(status.code());
        return status.code();
    }
    // end_page can fail without throwing, for example when images are missing, so the state
    // decides.
    return manager->state() == RstWritePDFManager::STATE_PAGE_ENDED ? 1 : RST_FAIL;
}

int write_mrc_document(OutputStorage* storage, const std::vector<RstMRCCanvas*>& canvases,
                       const MrcPageOptions& options) {
    // A fixed time makes documents repeatable. The clock is cleared at the end, even if the caller
    // had set one.
    RstWritePDFManager::set_clock(&fixed_time);
    RstWritePDFManager* manager = RstWritePDFManager::create(storage, nullptr, false);
    for (RstMRCCanvas* canvas : canvases) {
        // A failed page does not stop the loop; the caller sees just the release status.
        write_mrc_page(manager, *canvas, options);
    }
    const int status = RstWriteMultiPageManager::release(manager);
    RstWritePDFManager::set_clock(nullptr);
    return status;
}

std::string golden_mrc_document(const MrcPageOptions& options) {
    MemoryOutputStorage storage;
    std::unique_ptr<RstMRCCanvas> canvas = golden_canvas();
    write_mrc_document(&storage, {canvas.get()}, options);
    return storage_bytes(storage);
}

} // namespace pdf_test
