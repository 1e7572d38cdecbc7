/*
 * Writes a colour page as a TIFF page made of a mask with background and foreground pictures, cut
 * into stripes that match the mask's strips. The page is converted to ITULAB, split into layers,
 * and the picture layers are cut, scaled and kept as records before the page writer is made. While
 * writing, next_part() interleaves the mask strips with the stripes: it finishes the previous
 * stripes, starts the next ones and then opens the mask strip. Stripes go into the page's own
 * storage through two child managers, so the order of these steps decides the layout of the file.
 */
#include "imaging/tiff/write_tiff_mrc.h"

#include <atomic>
#include <new>
#include <utility>

#include "imaging/color/transform_color_to.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/core/write_raw.h"
#include "imaging/geometry/scale.h"
#include "imaging/mrc/make_mrc_layers.h"
#include "imaging/mrc/stripe.h"
#include "imaging/tiff/encode_and_write_tiff.h"
#include "imaging/tiff/tiff_tags.h"

using namespace rst_tiff;

namespace {

// The segmentation's splits: three layers on white paper, cut in the page's
// strips; two by the lightness or by dark neutral pixels.
std::vector<RstRoot*> segmentation_split(int mode, RstRoot* input, uint32_t rows_per_strip) {
    // The mask comes first in each result. Mode 0 adds background and foreground, mode 1 the
    // foreground and the remaining mode the background; create_option_and_layers() relies on that
    // order. Only mode 0 uses the strip height.
    switch (mode) {
    case 0:
        return RstMakeMRC3Layers::create_white_bg(input, rows_per_strip);
    case 1:
        return RstMakeMRC2LayersFore::create(input);
    default:
        return RstMakeMRC2LayersBack::create(input);
    }
}

// One split for the whole process, atomic so that it can be replaced while other threads read it.
// A page that has already fetched its split keeps it.
std::atomic<RstTIFFMRCLayerSplit> installed_split{&segmentation_split};

const char kLayers[] = "RstEncodeAndWriteTIFFMRC::create_option_and_layers()";
const char kChildren[] = "RstWriteTIFFMRC::create_children_vector()";

bool usable(RstRoot* input, RstWriteTIFFMultiPageManager* manager) {
    return input && manager && manager->output() && !manager->output()->fail();
}

// The mask's coders: uncompressed, T.4, T.6 and T.85.
bool mask_coded(uint32_t compression) {
    return compression == kCompressionNone || compression == kCompressionCCITTT4 ||
           compression == kCompressionCCITTT6 || compression == kCompressionJBIGT85;
}

double as_double(const RstRational& r) {
    // A zero denominator counts as 0 instead of being divided by; create_children_vector() then
    // places its stripes at 0.
    return r.denominator ? double(r.numerator) / double(r.denominator) : 0.0;
}

// The mask's lines as they are, said to be 1 = ink (reversed gray), which
// is what its coders take and what the page's fields say: a split may label
// its mask otherwise (the background split's mask says L*).
class MaskLines : public RstProcess {
public:
    explicit MaskLines(RstRoot* mask) : RstProcess(mask) {}
    void header(RstHeader& h) const override {
        input()->header(h);
        h.color_type = rst_color_type_gray_reverse();
    }
    // The lines pass through untouched: only the label in the header changes, so no pixel is
    // inverted here.
    int read(uint8_t* line) override { return input_reader()->read(line); }
    uint32_t skip(uint32_t n) override { return input_reader()->skip(n); }
    void reset() override { input_reader()->reset(); }
    int line_bytes() const override { return input_reader()->line_bytes(); }
};

// The mask labelled as its coders take it; null after a report (the mask
// is then ended).
RstRoot* as_mask_lines(RstRoot* mask) {
    RstHeader h(*mask);
    // A mask that already carries the right label needs no wrapper and is returned as it is.
    if (h.color_type == rst_color_type_gray_reverse()) {
        return mask;
    }
    RstInputGuard guard(mask);
    RstRoot* made = rst_create_end(new (std::nothrow) MaskLines(mask), guard);
    if (!made) {
        // The mask is ended here on failure, so the caller must not end it again.
        mask->end();
    }
    return made;
}

void end_all(std::vector<RstRoot*>& nodes) {
    for (RstRoot* node : nodes) {
        // Slots may be null: create_children_vector() empties a slot once it has taken the stripe
        // out.
        if (node) {
            node->end();
        }
    }
    nodes.clear();
}

} // namespace

RstTIFFMRCLayerSplit rst_tiff_mrc_layer_split() {
    return installed_split.load();
}

// Returns the split that was installed before, so that a caller can put it back. Installing null
// makes create_option_and_layers() fail with RST_E_UNSUPPORTED.
RstTIFFMRCLayerSplit rst_tiff_set_mrc_layer_split(RstTIFFMRCLayerSplit split) {
    return installed_split.exchange(split);
}

// ---------------------------------------------------------------------------

RstWrite* RstWriteTIFFMRC::create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                  const RstWriteTIFFMRCOption* option) {
    RstInputGuard guard(input);
    // A null option is allowed and leads to the defaults further down; an option that asks for
    // tiles is refused.
    if (!usable(input, manager) || (option && option->tile_width != 0)) {
        rst_report(RST_E_INVALID, "RstWriteTIFFMRC::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.bits != 8 || h.samples != 3 || h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, "RstWriteTIFFMRC::create().");
        return nullptr;
    }
    RstRoot* lab = RstTransformColorTo::create(input, rst_color_type_itulab());
    if (!lab) {
        return nullptr;
    }
    RstWrite* writer = RstEncodeAndWriteTIFFMRC::create(lab, manager, option);
    if (!writer) {
        // The conversion node was made here and no writer has taken it over, so it has to be ended
        // here.
        lab->end();
        return nullptr;
    }
    guard.disarm();
    return writer;
}

bool RstWriteTIFFMRC::create_children_vector(std::vector<RstRoot*>& stripes, double scale,
                                             const RstWriteTIFFHeader& parent,
                                             const RstCodingOption* coding, uint32_t layer,
                                             std::vector<RstTIFFMRCStripe>& records) {
    RstWriteTIFFMRCChildOption templ(200, 200, coding);
    // Fewer pixels over the same area mean a lower resolution: a parent at 200 with a scale of
    // 0.25 gives stripes at 50.
    templ.x_resolution = rst_rational_from_double(as_double(parent.x_resolution) * scale);
    templ.y_resolution = rst_rational_from_double(as_double(parent.y_resolution) * scale);
    templ.x_position = RstRational(0, 1);
    templ.y_position = RstRational(0, 1);
    // The option has to come with two layer numbers; on failure the stripes are ended here, as on
    // every failing path of this method.
    if (templ.image_layer.size() != 2) {
        rst_report(RST_E_NOMEM, kChildren);
        end_all(stripes);
        return false;
    }
    double parent_y = as_double(parent.y_resolution);
    uint64_t above = 0;
    for (size_t i = 0; i < stripes.size(); ++i) {
        // Taking the stripe out of its slot keeps end_all() from ending it a second time if a
        // later one fails.
        RstRoot* stripe = std::exchange(stripes[i], nullptr);
        RstHeader h(*stripe);
        if (scale != 1.0) {
            // Adding 0.5 rounds to the nearest pixel: a width of 1702 at 0.25 is 425.5 and becomes
            // 426.
            int32_t width = int32_t(scale * h.width + 0.5);
            uint32_t height = uint32_t(scale * h.height + 0.5);
            RstRoot* scaled = RstScaleNN::create(stripe, width, height);
            if (!scaled) {
                stripe->end();
                // Leaves fewer records than stripes, which the check behind the loop takes as the
                // failure.
                break;
            }
            stripe = scaled;
            // Scales the rounded height back to see whether it still fits the strip: 30 rows at
            // 0.25 become 8, which stand for 32. That gives a warning only, and the stripe is
            // kept.
            if (int(height / scale + 0.5) != h.height) {
                rst_report(RST_WARN_STRIP_LAYOUT,
                           "create_children_vector() in writetiffmrc - child's height will not "
                           "be the same as original.");
            }
        }
        RstTIFFMRCStripe record{RstNodePtr(stripe), templ};
        // The position is the count of unscaled page rows above, divided by the page's resolution:
        // 400 rows at 200 give 2.
        record.option.y_position =
            rst_rational_from_double(parent_y > 0 ? double(above) / parent_y : 0.0);
        // The second number counts the stripes of the layer from 1.
        record.option.image_layer = {layer, uint32_t(i + 1)};
        records.push_back(std::move(record));
        // Advances by the parent's strip height, not by the scaled one, since positions refer to
        // the full page.
        above += i < parent.strip_row_counts.size() ? parent.strip_row_counts[i]
                                                    : parent.rows_per_strip_value;
    }
    // stripes keeps its size while its slots are emptied, so the two sizes differ exactly when the
    // loop stopped early.
    if (records.size() < stripes.size()) {
        end_all(stripes);
        records.clear();
        rst_report(RST_E_NOMEM, kChildren);
        return false;
    }
    stripes.clear();
    return true;
}

// ---------------------------------------------------------------------------

bool RstEncodeAndWriteTIFFMRC::create_option_and_layers(RstRoot* input,
                                                        RstWriteTIFFMultiPageManager* manager,
                                                        RstWriteTIFFMRCOption& option,
                                                        RstRoot*& mask,
                                                        std::vector<RstTIFFMRCStripe>& background,
                                                        std::vector<RstTIFFMRCStripe>& foreground) {
    mask = nullptr;
    option.image_layer.resize(2, 0);
    // The mask is layer 2, between the background (1) and the foreground (3) set below; the second
    // number is the page's, counted from 1.
    option.image_layer[0] = 2;
    option.image_layer[1] = manager->pages_completed() + 1;
    RstHeader h(*input);
    option.image_length = uint32_t(h.height);
    option.validate_strip_attrs();
    std::vector<uint32_t> rows = option.strip_row_counts;
    if (rows.empty()) {
        uint32_t n = option.strips_per_image();
        uint32_t rps = option.rows_per_strip();
        if (n == 0 || rps == 0) {
            rst_report(RST_E_NOMEM, kLayers);
            return false;
        }
        rows.assign(n, rps);
        // The last strip gets the remainder: 250 rows with rps 100 and n 3 make 100, 100 and 50.
        // The picture layers are cut by this same list, so their stripes match the mask's strips.
        rows.back() = option.image_length - (n - 1) * rps;
    }
    if (option.mode < 0 || option.mode > 2) {
        rst_report(RST_E_INVALID, kLayers);
        return false;
    }
    RstTIFFMRCLayerSplit split = rst_tiff_mrc_layer_split();
    if (!split) {
        rst_report(RST_E_UNSUPPORTED, std::string(kLayers) + " - no layer split.");
        return false;
    }
    std::vector<RstRoot*> layers = split(option.mode, input, option.rows_per_strip());
    // Checked before any layer is indexed, since an installed split may return any number of
    // nodes. Whatever came back is ended.
    if (layers.size() != (option.mode == 0 ? 3u : 2u)) {
        // The split reported why (or answered nothing it should).
        end_all(layers);
        return false;
    }
    // layers[0] is the mask. Only mode 0 has a layers[2]; in the other modes layers[1] is the one
    // picture, and the missing layer stays null.
    RstRoot* back = option.mode == 1 ? nullptr : layers[1];
    RstRoot* fore = option.mode == 0 ? layers[2] : option.mode == 1 ? layers[1] : nullptr;
    // The background stands first, so its child is added before the foreground's, the same order
    // in which next_part() starts the stripes.
    struct Layer {
        RstRoot* image;
        int reduction;
        const RstCodingOption* coding;
        uint32_t number;
        std::vector<RstTIFFMRCStripe>* records;
    } cut[] = {
        {back, option.background_reduction, option.background_option.get(), 1, &background},
        {fore, option.foreground_reduction, option.foreground_option.get(), 3, &foreground},
    };
    bool ok = true;
    for (Layer& l : cut) {
        if (!l.image) {
            continue;
        }
        RstRoot* image = std::exchange(l.image, nullptr);
        // After a failure the loop still goes on, because a layer not reached yet has to be ended.
        if (!ok) {
            image->end();
            continue;
        }
        std::vector<RstRoot*> stripes = RstStripe::create(image, rows, 3, 8);
        if (stripes.empty()) {
            // Without stripes the image is still owned here. When create_children_vector() fails
            // below, it has already ended the stripes itself.
            image->end();
            ok = false;
            continue;
        }
        // A reduction of 4 gives 0.25; zero or a negative one counts as 1, which leaves the size
        // alone.
        double scale = 1.0 / double(l.reduction > 0 ? l.reduction : 1);
        if (!RstWriteTIFFMRC::create_children_vector(stripes, scale, option, l.coding, l.number,
                                                     *l.records)) {
            ok = false;
            continue;
        }
        // The first stripe's IFD goes where the page's SubIFDs entry points.
        RstTIFFMRCStripe& first = l.records->front();
        ok = option.add_child(RstHeader(*first.reader.get()), first.option);
    }
    if (!ok) {
        // Clearing the records lets go of the stripes they hold, while the mask is a bare pointer
        // and has to be ended by hand.
        background.clear();
        foreground.clear();
        layers[0]->end();
        return false;
    }
    mask = as_mask_lines(layers[0]);
    if (!mask) {
        background.clear();
        foreground.clear();
        return false;
    }
    return true;
}

RstEncodeAndWriteTIFFMRC* RstEncodeAndWriteTIFFMRC::create(RstRoot* input,
                                                           RstWriteTIFFMultiPageManager* manager,
                                                           const RstWriteTIFFMRCOption* option) {
    const char* text = "RstEncodeAndWriteTIFFMRC::create()";
    RstInputGuard guard(input);
    if (!usable(input, manager)) {
        rst_report(RST_E_INVALID, text);
        return nullptr;
    }
    // Works on a copy, since create_option_and_layers() fills in the layer numbers, the image
    // length and the children, and the caller's option must stay as it was.
    RstWriteTIFFMRCOption copy = option ? *option : rst_default_write_tiff_mrc_option();
    if (!(copy.x_resolution == copy.y_resolution)) {
        rst_report(RST_E_INVALID, std::string(text) + " - X resolution != Y resolution.");
        return nullptr;
    }
    // Refused here, not at the first mask strip: the page's IFD would stand
    // in the file without strips.
    if (!mask_coded(copy.compression)) {
        rst_report(RST_FAIL, "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is "
                      "specified");
        return nullptr;
    }
    RstRoot* mask = nullptr;
    std::vector<RstTIFFMRCStripe> background;
    std::vector<RstTIFFMRCStripe> foreground;
    if (!create_option_and_layers(input, manager, copy, mask, background, foreground)) {
        return nullptr;
    }
    // The mask is written as 1 = ink (WhiteIsZero).
    RstHeader fields(*mask);
    RstWriteTIFFOption page(200, 200, 0, 0);
    RstEncodeAndWriteTIFFMRC* made = nullptr;
    if (RstWriteTIFF::page_option(&copy, fields, true, page)) {
        RstInputGuard inner(mask);
        made = new (std::nothrow) RstEncodeAndWriteTIFFMRC(mask, manager, page, fields);
        if (made) {
            // The records have to be in place before initiate() runs, because it sizes the child
            // managers by them.
            made->background_ = std::move(background);
            made->foreground_ = std::move(foreground);
        } else {
            rst_report(RST_E_NOMEM, text);
        }
        made = rst_create_end(made, inner);
    }
    if (!made) {
        background.clear();
        foreground.clear();
        mask->end();
        return nullptr;
    }
    guard.disarm();
    return made;
}

RstEncodeAndWriteTIFFMRC::~RstEncodeAndWriteTIFFMRC() {
    // The stripe writers go first, as they were created on the child managers; the records left
    // over belong to stripes never started.
    end_stripe_writers();
    background_manager_.reset();
    foreground_manager_.reset();
    background_.clear();
    foreground_.clear();
}

void RstEncodeAndWriteTIFFMRC::end_stripe_writers() {
    for (RstWrite** writer : {&background_writer_, &foreground_writer_}) {
        if (*writer) {
            // The member is set to null before the end() call, so a writer can't be ended twice.
            std::exchange(*writer, nullptr)->end();
        }
    }
}

bool RstEncodeAndWriteTIFFMRC::initiate() {
    if (!RstWriteTIFFBridge::initiate()) {
        return false;
    }
    // The child managers share the page's storage and byte order, as the stripes lie inside the
    // same file. A layer the mode doesn't have gets a manager for 0 pages.
    uint16_t mark = manager_->byte_order();
    background_manager_.reset(new (std::nothrow) RstWriteTIFFChildMultiPageManager(
        storage_, uint32_t(background_.size()), mark));
    foreground_manager_.reset(new (std::nothrow) RstWriteTIFFChildMultiPageManager(
        storage_, uint32_t(foreground_.size()), mark));
    if (!background_manager_ || !foreground_manager_) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFMRC::initialize()");
        return false;
    }
    return true;
}

bool RstEncodeAndWriteTIFFMRC::finish_stripe(RstWrite*& writer) {
    if (!writer) {
        return true;
    }
    // Writes the stripe's data; its IFD went out earlier, when start_stripe() created the writer.
    bool ok = rst_drive_writer(*writer) >= 1;
    // A stripe writer that fails while it ends only records the failure.
    RstStatusContext* context = rst_status_context();
    // The status is set to OK for the time of end(), so that what it holds afterwards comes from
    // end() alone. The earlier status is then put back, unless end() failed: its failure replaces
    // it.
    int before = context ? context->exchange_status(RST_OK) : RST_OK;
    std::exchange(writer, nullptr)->end();
    int after = context ? context->exchange_status(before) : RST_OK;
    if (after < 1) {
        ok = false;
        if (context) {
            context->exchange_status(after);
        }
    }
    return ok;
}

bool RstEncodeAndWriteTIFFMRC::start_stripe(std::vector<RstTIFFMRCStripe>& stripes, int32_t& next,
                                            RstWriteTIFFChildMultiPageManager* manager,
                                            RstWrite*& writer) {
    // A layer without stripes, or with none left, is no error: the writer stays null and
    // finish_stripe() has nothing to do.
    if (size_t(next) >= stripes.size()) {
        return true;
    }
    RstTIFFMRCStripe& stripe = stripes[size_t(next++)];
    // Only the layer's first stripe is aligned here, to match the even offset that layout() stored
    // in SubIFDs: from 1235 one byte is skipped to 1236.
    if (manager->pages_completed() == 0) {
        // The layout put the layer's first IFD at an even position.
        int q = storage_->tell();
        if (q < 0 || ((q & 1) && storage_->skip(1) != 1)) {
            rst_report(RST_E_IO, "RstWriteTIFFMRC::write() - can't place the stripe.");
            return false;
        }
    }
    // The record gives up the reader here, so it has to be ended by hand if no writer takes it.
    RstRoot* reader = stripe.reader.release();
    writer = RstWriteTIFF::create(reader, manager, &stripe.option);
    if (!writer) {
        reader->end();
        return false;
    }
    return true;
}

// Moves on to the next mask strip. For one strip the file then holds the background IFD, the
// foreground IFD, the mask strip, the background data and the foreground data. On the first call
// both stripe writers are null and finishing them does nothing.
bool RstEncodeAndWriteTIFFMRC::next_part() {
    if (!close_part()) {
        return false;
    }
    // The stripes of the strip before: their data follows the mask strip.
    if (!finish_stripe(background_writer_) || !finish_stripe(foreground_writer_)) {
        rst_report(RST_E_IO, "RstWriteTIFFMRC::write() - can't write the stripe.");
        return fail(RST_E_IO);
    }
    // False also ends a page that went well; completed_ tells that apart from a failure. The check
    // comes after the stripes are finished, so those of the last strip are still written.
    if (!has_more()) {
        completed_ = true;
        return false;
    }
    // The stripe IFDs of this strip go before the mask strip.
    if (!start_stripe(background_, next_background_, background_manager_.get(),
                      background_writer_) ||
        !start_stripe(foreground_, next_foreground_, foreground_manager_.get(),
                      foreground_writer_)) {
        return fail(RST_E_IO);
    }
    return open_part();
}

RstWrite* RstEncodeAndWriteTIFFMRC::make_part_writer(RstRoot* piece) {
    // An uncompressed strip needs no encoder and goes out as raw lines of the byte width its
    // header gives, with the bit order taken from the page's fill order.
    if (page_.compression == kCompressionNone) {
        RstHeader h(*piece);
        return RstWriteRaw::create(piece, strip_output(),
                                   int(rst_raw_line_bytes(h.width, h.bits, h.samples)), false,
                                   page_.fill_order == kFillOrderLowBitFirst);
    }
    return RstEncodeAndWriteTIFF::create_encoder(piece, strip_output(), page_,
                                                 coding_option().get());
}
