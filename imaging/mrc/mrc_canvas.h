// The MRC canvas: one mixed-raster-content page held as a page size, a
// background colour and an ordered list of objects drawn over it, each in a
// rectangle of the page: an opaque image, an image seen through a 1-bit mask,
// or one colour seen through a 1-bit mask. The IMS, Vmz and PDF code exchange
// layered pages through it; code that works on objects by kind does so
// through the two visitor interfaces.
//
// Rasters and objects: an object binds each of its rasters through an RstLink,
// a splitter that keeps no lines placed over the raster, plus one reader of
// that splitter that the link holds and never reads. Every image() or mask()
// call hands out a further reader, at line 0, which its caller ends. The
// readers of one splitter deliver the same lines at their own pace: a reader
// behind the raster's current line makes the raster reset and skip forward
// again, so a raster bound to an object must be able to reset.
//
// Ownership follows the create protocol of the node library: a raster passed
// to a create, link_image or link_mask is taken over when the call succeeds
// (the splitter becomes its user, and the raster goes when the last reader
// of every link over it has ended) and stays with its caller when the call
// fails. The caller never ends a raster that an object took.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/cloneable.h"
#include "imaging/core/color_type.h"
#include "imaging/core/node.h"

class RstDivideNoBuffer;

// What a visit answers: 1 done, 0 not handled or a failed rebinding, below 0
// a status code.
struct RstVisitStatus {
    int32_t code = 1;
    RstVisitStatus() = default;
    RstVisitStatus(int32_t c) : code(c) {}
    operator int32_t() const { return code; }
};

class RstMRCCanvas : public Cloneable<RstMRCCanvas> {
public:
    class UnmaskedImage;
    class MaskedImage;
    class MaskedColor;

    // A place on the page: inclusive page coordinates; an object w pixels
    // wide and h high at (x, y) has right = x + w - 1, bottom = y + h - 1.
    struct Rectangle {
        int32_t left = 0;
        int32_t right = 0;
        int32_t top = 0;
        int32_t bottom = 0;
    };

    // One colour: a sample byte per channel in channel order (at least as
    // many as the colour type has channels), the colour type, and the bits
    // per sample (8 for object colours, 1 for a bilevel page background).
    class ConstantColor {
    public:
        // Reports -2 "RstMRCCanvas::ConstantColor::ConstantColor()" for a
        // null colour type, fewer samples than its channels or 0 bits; the
        // colour is still built from the values given.
        ConstantColor(std::vector<uint8_t> samples, const RstColorType* color_type, int32_t bits);

        std::vector<uint8_t> samples;
        const RstColorType* color_type = nullptr;
        int32_t bits = 0;
    };

    // The binding of an object to a raster (see the top of this file).
    class RstLink {
    public:
        // A null raster reports -2 "RstMRCCanvas::RstLink::RstLink()"; the
        // link then stays empty, as it does when the splitter or its held
        // reader cannot be made (their creates report), and the raster stays
        // with its caller.
        explicit RstLink(RstRoot* raster);
        // Shares the splitter and takes one more held reader; empty when
        // that reader cannot be made.
        RstLink(const RstLink& other);
        RstLink& operator=(const RstLink&) = delete;
        // Ends the held reader; the splitter and the raster go with the last
        // reader of the splitter.
        ~RstLink();

        // A new reader of the raster at line 0, owned by the caller; null for
        // an empty link or after a report.
        RstRoot* reader() const;
        // Binds another raster. A null raster reports -2
        // "RstMRCCanvas::RstLink::link()"; then, and when the new splitter or
        // its reader cannot be made, the answer is false, the old binding
        // stays and the raster stays with its caller. On success the old held
        // reader is ended.
        bool link(RstRoot* raster);
        bool empty() const { return held_ == nullptr; }

    private:
        // Splitter and held reader over `raster`, or false with the raster
        // back in its caller's hands.
        static bool bind(RstRoot* raster, RstDivideNoBuffer*& splitter, RstRoot*& held);

        RstDivideNoBuffer* splitter_ = nullptr;
        RstRoot* held_ = nullptr;
    };

    class ObjectVisitor {
    public:
        virtual ~ObjectVisitor() = default;
        virtual RstVisitStatus visit(UnmaskedImage& object) = 0;
        virtual RstVisitStatus visit(MaskedImage& object) = 0;
        virtual RstVisitStatus visit(MaskedColor& object) = 0;
    };

    class ConstObjectVisitor {
    public:
        virtual ~ConstObjectVisitor() = default;
        virtual RstVisitStatus visit(const UnmaskedImage& object) = 0;
        virtual RstVisitStatus visit(const MaskedImage& object) = 0;
        virtual RstVisitStatus visit(const MaskedColor& object) = 0;
    };

    // The base of the objects of a canvas.
    class MRCObject : public Cloneable<MRCObject> {
    public:
        // A new object of the same kind, rectangle and content, whose links
        // share the rasters; null when memory runs out (nothing reported).
        MRCObject* clone() const override = 0;
        // Deletes the object (nothing for null).
        static void release(MRCObject* object) { delete object; }
        // Calls the visitor's operation for the object's kind with the object
        // and answers what it answers.
        virtual RstVisitStatus accept(ConstObjectVisitor& visitor) const = 0;
        virtual RstVisitStatus accept(ObjectVisitor& visitor) = 0;

        Rectangle rectangle;

    protected:
        explicit MRCObject(const Rectangle& r) : rectangle(r) {}
        MRCObject(const MRCObject&) = default;
    };

    class UnmaskedImage : public MRCObject {
    public:
        // Null when memory runs out or the image cannot be bound (the image
        // then stays with the caller).
        static UnmaskedImage* create(RstRoot* image, Rectangle rectangle);
        UnmaskedImage* clone() const override;
        RstVisitStatus accept(ConstObjectVisitor& visitor) const override {
            return visitor.visit(*this);
        }
        RstVisitStatus accept(ObjectVisitor& visitor) override { return visitor.visit(*this); }

        // A new reader of the image, ended by the caller.
        RstRoot* image() const { return image_.reader(); }
        bool link_image(RstRoot* raster) { return image_.link(raster); }
        // True when the raster is bound (always, for an object made).
        bool bound() const { return !image_.empty(); }

    private:
        UnmaskedImage(RstRoot* image, const Rectangle& r) : MRCObject(r), image_(image) {}
        UnmaskedImage(const UnmaskedImage&) = default;
        RstLink image_;
    };

    class MaskedImage : public MRCObject {
    public:
        // A mask that is not 1 bit, 1 sample reports -3
        // "RstMRCCanvas::MaskedImage::create()". Null after a report, when
        // memory runs out or a raster cannot be bound; both rasters then stay
        // with the caller.
        static MaskedImage* create(RstRoot* image, RstRoot* mask, Rectangle rectangle);
        MaskedImage* clone() const override;
        RstVisitStatus accept(ConstObjectVisitor& visitor) const override {
            return visitor.visit(*this);
        }
        RstVisitStatus accept(ObjectVisitor& visitor) override { return visitor.visit(*this); }

        RstRoot* image() const { return image_.reader(); }
        RstRoot* mask() const { return mask_.reader(); }
        bool link_image(RstRoot* raster) { return image_.link(raster); }
        bool bound() const { return !image_.empty() && !mask_.empty(); }

    private:
        MaskedImage(RstRoot* image, RstRoot* mask, const Rectangle& r)
            : MRCObject(r), image_(image), mask_(mask) {}
        MaskedImage(const MaskedImage&) = default;
        RstLink image_;
        RstLink mask_;
    };

    class MaskedColor : public MRCObject {
    public:
        // As MaskedImage::create, with the text
        // "RstMRCCanvas::MaskedColor::create()".
        static MaskedColor* create(const ConstantColor& color, RstRoot* mask, Rectangle rectangle);
        MaskedColor* clone() const override;
        RstVisitStatus accept(ConstObjectVisitor& visitor) const override {
            return visitor.visit(*this);
        }
        RstVisitStatus accept(ObjectVisitor& visitor) override { return visitor.visit(*this); }

        const ConstantColor& color() const { return color_; }
        void set_color(const ConstantColor& color) { color_ = color; }
        RstRoot* mask() const { return mask_.reader(); }
        bool link_mask(RstRoot* raster) { return mask_.link(raster); }
        bool bound() const { return !mask_.empty(); }

    private:
        MaskedColor(const ConstantColor& color, RstRoot* mask, const Rectangle& r)
            : MRCObject(r), color_(color), mask_(mask) {}
        MaskedColor(const MaskedColor&) = default;
        ConstantColor color_;
        RstLink mask_;
    };

    // Counts a canvas's objects by kind.
    class ObjectCounter : public ConstObjectVisitor {
    public:
        // Zeroes the counters, then lets every object accept the counter in
        // list order.
        void count(const RstMRCCanvas& canvas);
        RstVisitStatus visit(const UnmaskedImage&) override {
            ++unmasked_images;
            return 1;
        }
        RstVisitStatus visit(const MaskedImage&) override {
            ++masked_images;
            return 1;
        }
        RstVisitStatus visit(const MaskedColor&) override {
            ++masked_colors;
            return 1;
        }

        uint32_t unmasked_images = 0;
        uint32_t masked_images = 0;
        uint32_t masked_colors = 0;
    };

    // A canvas without objects; null after -1 "RstMRCCanvas::create()" when
    // memory runs out.
    static RstMRCCanvas* create(int32_t width, int32_t height, const ConstantColor& background);
    // A copy whose objects are clones of these, in the same order, sharing
    // their rasters. Null after -1 "RstMRCCanvas::clone()" when memory for
    // the canvas runs out, or after -1 "RstMRCCanvas::RstMRCCanvas()" when an
    // object cannot be cloned: then no clone made so far is left behind.
    RstMRCCanvas* clone() const override;
    RstMRCCanvas& operator=(const RstMRCCanvas&) = delete;
    // Releases every object.
    ~RstMRCCanvas() override;

    const ConstantColor& background() const { return background_; }
    void set_background(const ConstantColor& color) { background_ = color; }

    int32_t width = 0;
    int32_t height = 0;
    // The objects in drawing order (the first drawn first), owned by the
    // canvas; builders append to the end. An object taken out of the list
    // becomes its taker's to release.
    std::vector<MRCObject*> objects;

private:
    RstMRCCanvas(int32_t width, int32_t height, const ConstantColor& background)
        : width(width), height(height), background_(background) {}
    // The copy of clone(); `copied` tells whether every object was cloned.
    RstMRCCanvas(const RstMRCCanvas& other, bool& copied);

    ConstantColor background_;
};
