// The canvas and its objects: counting by kind, readers of one raster at
// their own pace, clones that share rasters and outlive their source, clones
// that fail whole, rebinding, refused masks and colours, and who ends which
// raster (the sources tell when they are deleted; ASan tells of leaks).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/status.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/mrc/write_mrc.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::ScriptedLines;
using kv::test::SourceLog;
using kv::test::StatusRecorder;
using Canvas = RstMRCCanvas;

// An 8-bit gray raster of `height` lines whose bytes tell line and seed.
RstRoot* gray_source(std::shared_ptr<SourceLog> log, int height = 4, int seed = 0) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        lines.push_back({uint8_t(seed + y), uint8_t(seed + 2 * y), uint8_t(0x40 + y)});
    }
    return ScriptedLines::create(RstHeader(3, height, 8, 1, rst_color_type_gray()), lines, log);
}

RstRoot* mask_source(std::shared_ptr<SourceLog> log, int height = 4, int bits = 1) {
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        lines.push_back({uint8_t(0x80 >> y)});
    }
    return ScriptedLines::create(
        RstHeader(bits == 1 ? 8 : 1, height, bits, 1, rst_color_type_gray_reverse()), lines, log);
}

Canvas::ConstantColor white() {
    return Canvas::ConstantColor({255}, rst_color_type_gray(), 8);
}

// Takes the node over: `held` ends it on return, so the caller must not use the pointer
// afterwards. An object's image() or mask() can be passed straight in, since each call hands out a
// reader of its own.
std::vector<std::vector<uint8_t>> read_all(RstRoot* node) {
    RstNodePtr held(node);
    EXPECT_NE(node, nullptr);
    std::vector<std::vector<uint8_t>> lines;
    if (auto* r = held.as<RstRead>()) {
        std::vector<uint8_t> line(size_t(r->line_bytes()));
        for (int n; (n = r->read(line.data())) > 0;) {
            lines.emplace_back(line.begin(), line.begin() + n);
        }
    }
    return lines;
}

// The wanted lines come from a fresh raster of the same builder through the same loop, so a
// comparison shows whether the canvas changed, lost or reordered lines.
std::vector<std::vector<uint8_t>> expected_gray(int height = 4, int seed = 0) {
    auto log = std::make_shared<SourceLog>();
    return read_all(gray_source(log, height, seed));
}

// Tests rely on the order unmasked image, masked image, masked colour for their casts and visit
// strings. Rectangles give first and last column, then first and last line, ends included: {10,
// 12, 5, 8} is 3 by 4 pixels, the size of the gray raster, and {20, 27, 20, 23} the 8 by 4 of the
// mask.
std::unique_ptr<Canvas> canvas_of_each_kind(std::shared_ptr<SourceLog> image,
                                            std::shared_ptr<SourceLog> masked_image,
                                            std::shared_ptr<SourceLog> mask) {
    std::unique_ptr<Canvas> c(Canvas::create(40, 30, white()));
    c->objects.push_back(Canvas::UnmaskedImage::create(gray_source(image), {0, 2, 0, 3}));
    c->objects.push_back(Canvas::MaskedImage::create(gray_source(masked_image, 4, 50),
                                                     mask_source(nullptr), {10, 12, 5, 8}));
    c->objects.push_back(
        Canvas::MaskedColor::create(Canvas::ConstantColor({10, 20, 30}, rst_color_type_rgb(), 8),
                                    mask_source(mask), {20, 27, 20, 23}));
    return c;
}

// Records the kinds in the order visited.
struct KindRecorder : Canvas::ObjectVisitor {
    std::string kinds;
    // The three answers differ and one is negative, so a test can tell that accept() hands back
    // what visit() returned and not a fixed value. Letters add up over calls, so one recorder
    // holds the order of a whole walk.
    RstVisitStatus visit(Canvas::UnmaskedImage&) override {
        kinds += 'U';
        return 1;
    }
    RstVisitStatus visit(Canvas::MaskedImage&) override {
        kinds += 'I';
        return 7;
    }
    RstVisitStatus visit(Canvas::MaskedColor&) override {
        kinds += 'C';
        return -3;
    }
};

TEST(MrcCanvas, CountsObjectsByKind) {
    std::unique_ptr<Canvas> empty(Canvas::create(10, 10, white()));
    Canvas::ObjectCounter counter;
    counter.count(*empty);
    EXPECT_TRUE(empty->objects.empty());
    EXPECT_EQ(counter.unmasked_images + counter.masked_images + counter.masked_colors, 0u);

    std::unique_ptr<Canvas> c = canvas_of_each_kind(nullptr, nullptr, nullptr);
    c->objects.push_back(Canvas::UnmaskedImage::create(gray_source(nullptr), {1, 3, 1, 4}));
    counter.count(*c);
    EXPECT_EQ(counter.unmasked_images, 2u);
    EXPECT_EQ(counter.masked_images, 1u);
    EXPECT_EQ(counter.masked_colors, 1u);
    // A counter that kept a running total would now hold 4 unmasked images.
    counter.count(*c);
    EXPECT_EQ(counter.unmasked_images, 2u) << "counting starts from zero";

    // Each object calls the operation of its kind and answers its answer.
    KindRecorder kinds;
    std::vector<int> answers;
    for (Canvas::MRCObject* o : c->objects) {
        answers.push_back(o->accept(kinds));
    }
    EXPECT_EQ(kinds.kinds, "UICU");
    EXPECT_EQ(answers, (std::vector<int>{1, 7, -3, 1}));
}

TEST(MrcCanvas, ReadersOfOneImageReadTheSameLinesAndTheHeldOneNever) {
    auto log = std::make_shared<SourceLog>();
    std::unique_ptr<Canvas::UnmaskedImage> image(
        Canvas::UnmaskedImage::create(gray_source(log), {0, 2, 0, 3}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(log->reads, 0) << "binding reads nothing";
    const auto want = expected_gray();
    EXPECT_EQ(read_all(image->image()), want);
    EXPECT_EQ(log->resets, 0);
    EXPECT_EQ(read_all(image->image()), want) << "the second reader starts at line 0";
    EXPECT_EQ(log->resets, 1) << "and makes the raster start again once";
    // Two passes over 4 lines make 8 reads: the closing call of a pass, which returns 0, is not
    // counted, and the held reader adds none.
    EXPECT_EQ(log->reads, 8);

    // Two readers side by side deliver the same lines at their own pace.
    RstNodePtr a(image->image()), b(image->image());
    auto* ra = a.as<RstRead>();
    auto* rb = b.as<RstRead>();
    std::vector<uint8_t> la(3), lb(3);
    ASSERT_EQ(ra->read(la.data()), 3);
    ASSERT_EQ(ra->read(la.data()), 3);
    ASSERT_EQ(rb->read(lb.data()), 3);
    EXPECT_EQ(lb, want[0]);
    EXPECT_EQ(la, want[1]);
    a.reset();
    b.reset();
    EXPECT_FALSE(log->deleted) << "the object's held reader keeps the raster";
    image.reset();
    EXPECT_TRUE(log->deleted) << "the raster goes with the object";
}

TEST(MrcCanvas, CloneSharesRastersAndReadsAfterTheSourceIsDeleted) {
    auto a = std::make_shared<SourceLog>(), b = std::make_shared<SourceLog>(),
         c = std::make_shared<SourceLog>();
    std::unique_ptr<Canvas> source = canvas_of_each_kind(a, b, c);
    std::unique_ptr<Canvas> copy(source->clone());
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->objects.size(), 3u);
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->height, 30);
    EXPECT_EQ(copy->background().samples, std::vector<uint8_t>{255});
    for (size_t i = 0; i < 3; ++i) {
        // The objects must be new ones: each canvas deletes its own, so a shared pointer would be
        // deleted twice.
        EXPECT_NE(copy->objects[i], source->objects[i]);
        EXPECT_EQ(copy->objects[i]->rectangle.left, source->objects[i]->rectangle.left);
        EXPECT_EQ(copy->objects[i]->rectangle.bottom, source->objects[i]->rectangle.bottom);
    }
    KindRecorder kinds;
    for (Canvas::MRCObject* o : copy->objects) {
        o->accept(kinds);
    }
    EXPECT_EQ(kinds.kinds, "UIC");
    source.reset();
    EXPECT_FALSE(a->deleted || b->deleted || c->deleted) << "the clone's links keep the rasters";
    // These static casts rest on the order U, I, C that the visit string checked above.
    auto* u = static_cast<Canvas::UnmaskedImage*>(copy->objects[0]);
    auto* i = static_cast<Canvas::MaskedImage*>(copy->objects[1]);
    auto* m = static_cast<Canvas::MaskedColor*>(copy->objects[2]);
    EXPECT_EQ(read_all(u->image()), expected_gray());
    EXPECT_EQ(read_all(i->image()), expected_gray(4, 50));
    EXPECT_EQ(read_all(m->mask()).size(), 4u);
    EXPECT_EQ(m->color().samples, (std::vector<uint8_t>{10, 20, 30}));
    copy.reset();
    EXPECT_TRUE(a->deleted && b->deleted && c->deleted);
}

// An object whose clone fails, as one does when memory runs out.
struct UnclonableObject : Canvas::MRCObject {
    // Both accept() overloads answer 1 without calling the visitor, so the object counts as no
    // kind. The null from clone() is what the canvas has to notice and report as RST_E_NOMEM.
    UnclonableObject() : MRCObject({0, 0, 0, 0}) {}
    MRCObject* clone() const override { return nullptr; }
    RstVisitStatus accept(Canvas::ConstObjectVisitor&) const override { return 1; }
    RstVisitStatus accept(Canvas::ObjectVisitor&) override { return 1; }
};

TEST(MrcCanvas, ACloneThatFailsLeavesNoCloneBehind) {
    // With no StatusRecorder alive a report is thrown as RstStatus; with one it is recorded and
    // the call returns. The failed clone has to clean up on both ways out, by unwinding and by
    // returning null.
    for (bool throwing : {false, true}) {
        SCOPED_TRACE(throwing ? "default observer" : "observer that returns");
        auto first = std::make_shared<SourceLog>();
        std::unique_ptr<Canvas> c(Canvas::create(8, 8, white()));
        // The failing object stands between two good ones, so when its turn comes the first has
        // been cloned and that clone holds a link to the raster of `first`.
        c->objects.push_back(Canvas::UnmaskedImage::create(gray_source(first), {0, 2, 0, 3}));
        c->objects.push_back(new UnclonableObject);
        c->objects.push_back(Canvas::UnmaskedImage::create(gray_source(nullptr), {0, 2, 0, 3}));
        if (throwing) {
            try {
                delete c->clone();
                ADD_FAILURE() << "the report throws";
            } catch (const RstStatus& status) {
                EXPECT_EQ(status.code(), RST_E_NOMEM);
            }
        } else {
            StatusRecorder recorder;
            EXPECT_EQ(c->clone(), nullptr);
            EXPECT_EQ(recorder.reports().size(), 1u);
            EXPECT_TRUE(recorder.saw(RST_E_NOMEM, "RstMRCCanvas::RstMRCCanvas()"));
        }
        // This drops the canvas's own link to the first raster. Had the abandoned clone kept one,
        // the raster would still be alive here.
        c.reset();
        EXPECT_TRUE(first->deleted) << "the first clone was released with its link";
    }
}

TEST(MrcCanvas, RebindingKeepsTheOldRasterWhenItFails) {
    auto old_mask = std::make_shared<SourceLog>(), new_mask = std::make_shared<SourceLog>();
    std::unique_ptr<Canvas::MaskedColor> m(Canvas::MaskedColor::create(
        Canvas::ConstantColor({0}, rst_color_type_gray(), 8), mask_source(old_mask), {0, 7, 0, 3}));
    ASSERT_NE(m, nullptr);
    {
        StatusRecorder recorder;
        EXPECT_FALSE(m->link_mask(nullptr));
        EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstMRCCanvas::RstLink::link()"));
    }
    // The old mask has 4 lines and the new one 6, so the line count alone tells which raster the
    // object reads.
    EXPECT_EQ(read_all(m->mask()).size(), 4u) << "the old mask still reads";
    EXPECT_TRUE(m->link_mask(mask_source(new_mask, 6)));
    EXPECT_TRUE(old_mask->deleted) << "the old held reader went, and the old mask with it";
    EXPECT_EQ(read_all(m->mask()).size(), 6u);
    m->set_color(Canvas::ConstantColor({1, 2, 3}, rst_color_type_rgb(), 8));
    EXPECT_EQ(m->color().samples, (std::vector<uint8_t>{1, 2, 3}));

    // A rebinding built over the object's own reader (as a coder is).
    auto image = std::make_shared<SourceLog>();
    std::unique_ptr<Canvas::UnmaskedImage> u(
        Canvas::UnmaskedImage::create(gray_source(image), {0, 2, 0, 3}));
    // The new link hangs on a reader of the very raster that the old link holds. Dropping the old
    // link must leave the raster alive through that reader, or the read below would touch a
    // deleted source.
    EXPECT_TRUE(u->link_image(u->image()));
    EXPECT_FALSE(image->deleted);
    EXPECT_EQ(read_all(u->image()), expected_gray());
    u.reset();
    EXPECT_TRUE(image->deleted);
}

TEST(MrcCanvas, RefusedMasksAndColoursAndWhoKeepsTheRasters) {
    // `create` returns void* so that factories of different object types fit one table; the result
    // is only compared with null.
    struct Case {
        const char* name;
        std::function<void*(RstRoot* image, RstRoot* mask)> create;
        int code;
        std::string text;
    };
    // A mask of the wrong depth is refused by the factory under its own name. A missing raster is
    // refused one step deeper, by the link, so the report bears the link constructor's name.
    const Case cases[] = {
        {"masked image, 8-bit mask",
         [](RstRoot* i, RstRoot* m) { return Canvas::MaskedImage::create(i, m, {}); }, RST_E_HEADER,
         "RstMRCCanvas::MaskedImage::create()"},
        {"masked colour, 8-bit mask",
         [](RstRoot*, RstRoot* m) { return Canvas::MaskedColor::create(white(), m, {}); },
         RST_E_HEADER, "RstMRCCanvas::MaskedColor::create()"},
        {"unmasked image, no image",
         [](RstRoot*, RstRoot*) { return Canvas::UnmaskedImage::create(nullptr, {}); },
         RST_E_INVALID, "RstMRCCanvas::RstLink::RstLink()"},
        {"masked image, no mask",
         [](RstRoot* i, RstRoot*) { return Canvas::MaskedImage::create(i, nullptr, {}); },
         RST_E_INVALID, "RstMRCCanvas::RstLink::RstLink()"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = std::make_shared<SourceLog>(), mask = std::make_shared<SourceLog>();
        RstRoot* i = gray_source(image);
        RstRoot* m = mask_source(mask, 4, 8);
        {
            StatusRecorder recorder;
            EXPECT_EQ(c.create(i, m), nullptr);
            EXPECT_EQ(recorder.last(), std::make_pair(c.code, c.text));
        }
        EXPECT_FALSE(image->deleted || mask->deleted) << "the rasters stay with their caller";
        // A refused create() takes nothing over, so the test ends both rasters itself. That they
        // are deleted at once shows that no half-built object kept a link.
        i->end();
        m->end();
        EXPECT_TRUE(image->deleted && mask->deleted);
    }
}

TEST(MrcCanvas, ColoursWithoutTypeShortOfSamplesOrOfNoBitsAreReported) {
    struct Case {
        std::vector<uint8_t> samples;
        const RstColorType* type;
        int32_t bits;
        bool good;
    };
    const Case cases[] = {
        {{1, 2, 3}, rst_color_type_rgb(), 8, true},  {{1, 2, 3, 4}, rst_color_type_rgb(), 8, true},
        {{1}, rst_color_type_gray(), 1, true},       {{1, 2, 3}, nullptr, 8, false},
        {{1, 2}, rst_color_type_ycbcr(), 8, false},  {{}, rst_color_type_gray(), 8, false},
        {{1, 2, 3}, rst_color_type_rgb(), 0, false},
    };
    for (const Case& c : cases) {
        // The recorder keeps a report from being thrown out of the constructor, so the colour
        // exists in the bad cases too and its samples can be compared.
        StatusRecorder recorder;
        Canvas::ConstantColor colour(c.samples, c.type, c.bits);
        EXPECT_EQ(colour.samples, c.samples) << "built from the values given";
        EXPECT_EQ(recorder.reports().empty(), c.good) << c.samples.size() << " samples";
        if (!c.good) {
            EXPECT_TRUE(
                recorder.saw(RST_E_INVALID, "RstMRCCanvas::ConstantColor::ConstantColor()"));
        }
    }
}

// A canvas writer that lets every object visit it once.
class CountingWriter : public RstWriteMRC {
public:
    explicit CountingWriter(RstMRCCanvas* canvas) : RstWriteMRC(canvas) {}
    void header(RstHeader& h) const override {
        h = RstHeader(canvas->width, canvas->height, 8, 1, rst_color_type_gray());
    }
    int write() override {
        // The first call does all the work and returns 1; later ones return 0, which ends the
        // caller's loop and keeps the objects from being visited twice.
        if (done_) {
            return 0;
        }
        done_ = true;
        for (Canvas::MRCObject* o : canvas->objects) {
            visits += o->accept(static_cast<Canvas::ObjectVisitor&>(*this));
        }
        return 1;
    }
    // Answers of 1, 10 and 100 give each kind its own digit in the sum: 111 means one visit of
    // each, while two unmasked images and one masked image would give 12.
    RstVisitStatus visit(Canvas::UnmaskedImage&) override { return 1; }
    RstVisitStatus visit(Canvas::MaskedImage&) override { return 10; }
    RstVisitStatus visit(Canvas::MaskedColor&) override { return 100; }
    int visits = 0;

private:
    bool done_ = false;
};

TEST(MrcCanvas, CanvasWriterOwnsItsCanvasThroughEitherBase) {
    for (int base = 0; base < 2; ++base) {
        auto a = std::make_shared<SourceLog>(), b = std::make_shared<SourceLog>(),
             c = std::make_shared<SourceLog>();
        auto* writer = new CountingWriter(canvas_of_each_kind(a, b, c).release());
        EXPECT_TRUE(writer->initiate());
        while (writer->write() != 0) {
        }
        EXPECT_EQ(writer->visits, 111);
        // Deleting through a base pointer reaches the writer's own destructor only if that base
        // has a virtual one, so both bases are tried. The canvas, its objects and their rasters
        // must go with the writer either way, which the three logs confirm.
        if (base == 0) {
            delete static_cast<RstWrite*>(writer);
        } else {
            delete static_cast<Canvas::ObjectVisitor*>(writer);
        }
        EXPECT_TRUE(a->deleted && b->deleted && c->deleted) << "base " << base;
    }
}

} // namespace
