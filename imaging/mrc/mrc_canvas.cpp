/*
 * Builds, copies and releases the objects of a layered page and binds their rasters. A create
 * guards its rasters, constructs the object with its links, and disarms the guard only once the
 * object counts as bound. A link keeps a splitter over its raster alive through one held reader
 * and makes further readers on request. Cloning shares the splitters, so copied objects draw on
 * the same rasters, and a canvas copy is all or nothing.
 */
#include "imaging/mrc/mrc_canvas.h"

#include <memory>
#include <new>
#include <utility>

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/geometry/divide.h"

// --- ConstantColor -----------------------------------------------------------

RstMRCCanvas::ConstantColor::ConstantColor(std::vector<uint8_t> samples,
                                           const RstColorType* color_type, int32_t bits)
    : samples(std::move(samples)), color_type(color_type), bits(bits) {
    // The parameter has been moved from and hides the member, so the size must be taken through
    // this->samples. The null test comes first because channels() is called on the type.
    if (!color_type || this->samples.size() < size_t(color_type->channels()) || bits == 0) {
        rst_report(RST_E_INVALID, "RstMRCCanvas::ConstantColor::ConstantColor()");
    }
}

// --- RstLink -------------------------------------------------------------------

bool RstMRCCanvas::RstLink::bind(RstRoot* raster, RstDivideNoBuffer*& splitter, RstRoot*& held) {
    // Held like the input of a create: a failure below hands the raster back
    // to its caller even after a splitter over it has come and gone.
    RstInputGuard guard(raster);
    RstDivideNoBuffer* d = RstDivideNoBuffer::create(raster);
    if (!d) {
        return false;
    }
    RstRoot* reader = nullptr;
    try {
        reader = d->create_reader();
    } catch (...) {
        // The splitter has no reader yet: ending it gives the raster up.
        d->end();
        throw;
    }
    if (!reader) {
        d->end();
        return false;
    }
    // Nothing after this point can fail, so the raster now belongs to the splitter; the outputs
    // are written only on success, which lets link() keep its old binding otherwise.
    guard.disarm();
    splitter = d;
    held = reader;
    return true;
}

RstMRCCanvas::RstLink::RstLink(RstRoot* raster) {
    if (!raster) {
        rst_report(RST_E_INVALID, "RstMRCCanvas::RstLink::RstLink()");
        return;
    }
    bind(raster, splitter_, held_);
}

RstMRCCanvas::RstLink::RstLink(const RstLink& other) : splitter_(other.splitter_) {
    if (splitter_) {
        held_ = splitter_->create_reader();
    }
    // Without a held reader nothing of this link keeps the splitter alive, so the pointer is
    // dropped too and reader() then answers null.
    if (!held_) {
        splitter_ = nullptr;
    }
}

RstMRCCanvas::RstLink::~RstLink() {
    if (held_) {
        held_->end();
    }
}

RstRoot* RstMRCCanvas::RstLink::reader() const {
    return splitter_ ? splitter_->create_reader() : nullptr;
}

bool RstMRCCanvas::RstLink::link(RstRoot* raster) {
    if (!raster) {
        rst_report(RST_E_INVALID, "RstMRCCanvas::RstLink::link()");
        return false;
    }
    RstDivideNoBuffer* splitter = nullptr;
    RstRoot* held = nullptr;
    if (!bind(raster, splitter, held)) {
        return false;
    }
    // The new binding is in place before the old reader ends, so the link never points at a
    // splitter that has just gone.
    RstRoot* old = std::exchange(held_, held);
    splitter_ = splitter;
    if (old) {
        old->end();
    }
    return true;
}

// --- objects -------------------------------------------------------------------

namespace {

// 1 bit, 1 sample: what a mask must be.
bool mask_ok(RstRoot* mask) {
    if (!mask) {
        return true; // the link reports the missing raster
    }
    RstHeader h(*mask);
    return h.bits == 1 && h.samples == 1;
}

// The object made over rasters under `guard`, or null (and the rasters back
// with the caller) when it or one of its links could not be made.
template <class Object> Object* commit(Object* object, RstInputGuard& guard) {
    if (!object) {
        return nullptr;
    }
    // On the unbound path this holder deletes the object, and with it any link that did bind,
    // while the caller's guard still covers the rasters. For a masked image whose mask failed, the
    // image's reader is ended here and the image still goes back to the caller.
    std::unique_ptr<Object> held(object);
    if (!object->bound()) {
        return nullptr;
    }
    guard.disarm();
    return held.release();
}

} // namespace

RstMRCCanvas::UnmaskedImage* RstMRCCanvas::UnmaskedImage::create(RstRoot* image,
                                                                 Rectangle rectangle) {
    RstInputGuard guard(image);
    return commit(new (std::nothrow) UnmaskedImage(image, rectangle), guard);
}

RstMRCCanvas::UnmaskedImage* RstMRCCanvas::UnmaskedImage::clone() const {
    std::unique_ptr<UnmaskedImage> copy(new (std::nothrow) UnmaskedImage(*this));
    // The copy constructor of a link cannot return a failure, so an empty link is the sign of one;
    // such a copy is deleted here.
    return copy && copy->bound() ? copy.release() : nullptr;
}

RstMRCCanvas::MaskedImage* RstMRCCanvas::MaskedImage::create(RstRoot* image, RstRoot* mask,
                                                             Rectangle rectangle) {
    // One guard covers both rasters, so a failure over either returns the two together.
    RstInputGuard guard(image, mask);
    if (!mask_ok(mask)) {
        rst_report(RST_E_HEADER, "RstMRCCanvas::MaskedImage::create()");
        return nullptr;
    }
    return commit(new (std::nothrow) MaskedImage(image, mask, rectangle), guard);
}

RstMRCCanvas::MaskedImage* RstMRCCanvas::MaskedImage::clone() const {
    std::unique_ptr<MaskedImage> copy(new (std::nothrow) MaskedImage(*this));
    return copy && copy->bound() ? copy.release() : nullptr;
}

RstMRCCanvas::MaskedColor* RstMRCCanvas::MaskedColor::create(const ConstantColor& color,
                                                             RstRoot* mask, Rectangle rectangle) {
    RstInputGuard guard(mask);
    if (!mask_ok(mask)) {
        rst_report(RST_E_HEADER, "RstMRCCanvas::MaskedColor::create()");
        return nullptr;
    }
    return commit(new (std::nothrow) MaskedColor(color, mask, rectangle), guard);
}

RstMRCCanvas::MaskedColor* RstMRCCanvas::MaskedColor::clone() const {
    std::unique_ptr<MaskedColor> copy(new (std::nothrow) MaskedColor(*this));
    return copy && copy->bound() ? copy.release() : nullptr;
}

void RstMRCCanvas::ObjectCounter::count(const RstMRCCanvas& canvas) {
    unmasked_images = masked_images = masked_colors = 0;
    for (const MRCObject* object : canvas.objects) {
        object->accept(*this);
    }
}

// --- the canvas ------------------------------------------------------------------

RstMRCCanvas* RstMRCCanvas::create(int32_t width, int32_t height, const ConstantColor& background) {
    RstMRCCanvas* canvas = new (std::nothrow) RstMRCCanvas(width, height, background);
    if (!canvas) {
        rst_report(RST_E_NOMEM, "RstMRCCanvas::create()");
    }
    return canvas;
}

// A constructor has no return value, so success goes out through the flag; it is false from the
// start and each early return leaves it so, with an empty object list.
RstMRCCanvas::RstMRCCanvas(const RstMRCCanvas& other, bool& copied)
    : width(other.width), height(other.height), background_(other.background_) {
    copied = false;
    struct Release {
        void operator()(MRCObject* object) const { MRCObject::release(object); }
    };
    // The clones wait here, so that a failure (or a report that throws)
    // releases those made so far.
    std::vector<std::unique_ptr<MRCObject, Release>> clones;
    try {
        // Both lists get their full room before any clone exists. Neither emplace_back nor
        // push_back below then has to allocate, so no clone can be lost between leaving one owner
        // and reaching the next.
        clones.reserve(other.objects.size());
        objects.reserve(other.objects.size());
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstMRCCanvas::RstMRCCanvas()");
        return;
    }
    for (const MRCObject* object : other.objects) {
        MRCObject* copy = object->clone();
        if (!copy) {
            rst_report(RST_E_NOMEM, "RstMRCCanvas::RstMRCCanvas()");
            return;
        }
        clones.emplace_back(copy);
    }
    // Ownership moves only after the last clone has succeeded, in the order of the source list,
    // which is the drawing order.
    for (auto& clone : clones) {
        objects.push_back(clone.release());
    }
    copied = true;
}

RstMRCCanvas* RstMRCCanvas::clone() const {
    bool copied = false;
    std::unique_ptr<RstMRCCanvas> copy(new (std::nothrow) RstMRCCanvas(*this, copied));
    if (!copy) {
        rst_report(RST_E_NOMEM, "RstMRCCanvas::clone()");
        return nullptr;
    }
    // A failed copy has already been reported by the constructor, so it is deleted without a
    // second report.
    return copied ? copy.release() : nullptr;
}

RstMRCCanvas::~RstMRCCanvas() {
    // Whoever takes an object must also erase its entry, or it is deleted here a second time; a
    // null left in its place would break count() and cloning, which call through each entry.
    for (MRCObject* object : objects) {
        MRCObject::release(object);
    }
}
