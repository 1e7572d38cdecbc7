/*
 * Adds one image page to a PDF document that a manager keeps. create() checks the header against
 * the option and prepares the input chain; initiate() adds the conversion or encoder and a byte
 * writer, then has the manager write the page's objects as far as the opened image stream. write()
 * moves the image bytes and counts them, and end() either completes the page or has the manager
 * drop it. The inner writer and the manager write to the same storage, so the inner writer must be
 * gone before the manager closes the image stream.
 */
#include "imaging/pdf/write_pdf.h"

#include <new>

#include "imaging/color/apply_colormap.h"
#include "imaging/color/reverse_color.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/chain_top.h"
#include "imaging/core/compose.h"
#include "imaging/core/create.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"
#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/pdf_signer.h"
#include "imaging/pdf/write_pdf_stages.h"

namespace {

const char* const kCreate = "RstWritePDF::create()";

bool is_bilevel(const RstHeader& h) {
    return h.bits == 1 && h.samples == 1;
}

// A header without a colour type counts as not reversed.
bool is_reverse(const RstHeader& h) {
    return h.color_type && h.color_type->is_gray_reverse();
}

// Returns false so that a check can report and leave in one statement; create() ignores the value
// and returns null.
bool fail(int code) {
    rst_report(code, kCreate);
    return false;
}

// A side must be at least 4 hundredths of an inch and shorter than 200 inches. At 300 ppi 12
// pixels give 4 and pass, while 11 give 3; at 100 ppi 19999 pixels pass and 20000 do not. The
// resolution must not be 0.
bool check_side(int value, int resolution) {
    return int64_t(value) * 100 / resolution >= 4 && double(value) / resolution < 200.0;
}

// Judges header and option alone, so a refusal costs nothing and leaves the document as it was.
// The resolution comes first because check_side() divides by it. Unsuitable headers give
// RST_E_HEADER, unsuitable options or pairings RST_E_INVALID.
bool check_input(const RstHeader& h, const RstWritePDFOption& o) {
    if (o.resolution == 0) {
        return fail(RST_E_INVALID);
    }
    if (h.sample_format != RST_SAMPLE_UINT || h.width > 32767 || h.height > 32767 ||
        !check_side(h.width, o.resolution) || !check_side(h.height, o.resolution)) {
        return fail(RST_E_HEADER);
    }
    bool layout =
        is_bilevel(h) || (h.bits == 8 && (h.samples == 1 || h.samples == 3 || h.samples == 4));
    if (!layout) {
        return fail(RST_E_HEADER);
    }
    const RstColorType* c = h.color_type;
    // The colour type matters for uncompressed output of anything but plain bilevel. With an
    // encoding chosen, this test passes and the pairing below decides.
    bool colour = (is_bilevel(h) && !h.has_colormap()) || o.encode_type != RST_ENCODE_NONE ||
                  (h.bits == 8 && c &&
                   (c->is_rgb() || c->is_lab() || c->is_ycbcr() || c->is_cmyk() || c->is_gray() ||
                    c->is_gray_reverse()));
    if (!colour) {
        return fail(RST_E_HEADER);
    }
    const int e = o.encode_type;
    bool raw = h.encoding_form == RST_FORM_RAW;
    // Raw bilevel may stay raw or go to a CCITT form, raw 8-bit pages have their own list, and
    // indexed ones may not become JPEG. The last alternative accepts input already in the form
    // asked for, which is then copied.
    bool combination = (raw && is_bilevel(h) && e >= RST_ENCODE_NONE && e <= RST_ENCODE_MMR) ||
                       (raw && h.bits == 8 && (h.samples == 1 || h.samples == 3) &&
                        (e == RST_ENCODE_NONE || (e == RST_ENCODE_JPEG && !h.has_colormap()) ||
                         e == RST_ENCODE_GIF_LZW)) ||
                       h.encoding_form == e;
    if (!combination || o.rotation % 90 != 0) {
        return fail(RST_E_INVALID);
    }
    return true;
}

} // namespace

// On success the returned node owns the input; on failure null is returned and the input is still
// the caller's. The manager is borrowed and has to outlive the node.
RstWrite* RstWritePDF::create(RstRoot* input, RstWritePDFManager* manager,
                              const RstWritePDFOption* option) {
    if (!input || !manager) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    if (manager->info().signature.enabled) {
        // Signed documents are written by the format library's page writer.
        const RstPDFSigner* signer = rst_pdf_signer(kCreate);
        return signer ? signer->create_page(input, manager, option) : nullptr;
    }
    RstInputGuard guard(input);
    RstHeader h(*input);
    // Without an option the page keeps the input's own form, at 200 ppi, with no thumbnail and no
    // rotation.
    RstWritePDFOption o(h.encoding_form, 200, false, 75, 0, 0);
    if (option) {
        o = *option;
    }
    // Declared after the guard: a failure ends the nodes built here before
    // the guard hands the input back.
    RstChainTop chain(input);
    if (h.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        if (!option) {
            fail(RST_E_INVALID);
            return nullptr;
        }
        if (o.encode_type < RST_ENCODE_MH || o.encode_type > RST_ENCODE_MMR) {
            fail(RST_E_HEADER);
            return nullptr;
        }
        if (!chain.push(rst_write_pdf_ccitt_encoder(input, o.encode_type))) {
            return nullptr;
        }
        // From here on h describes the encoder's output, so the checks and choices below treat the
        // page as coded input and no second encoder is added.
        chain.get()->header(h);
    }
    if (!check_input(h, o)) {
        return nullptr;
    }
    const bool raw = h.encoding_form == RST_FORM_RAW;
    const bool ccitt = o.encode_type >= RST_ENCODE_MH && o.encode_type <= RST_ENCODE_MMR;
    // CCITT output is left out because its encoders want 1 as black. The header h is not read
    // again after this step; initiate() takes the new label from the chain.
    if (raw && h.samples == 1 && is_reverse(h) && !ccitt) {
        // Uncompressed and JPEG pages store 0 as black.
        if (!chain.push(RstReverseGray::create(chain.get(), rst_color_type_gray()))) {
            return nullptr;
        }
    }
    // Asks the original input, not the top of the chain, since nodes put in front would hide its
    // type.
    const bool code_input = dynamic_cast<RstCodedDataReader*>(input) != nullptr;
    int mode = raw && !code_input ? o.divide_mode : 0;
    // A page that lies in memory is read where it lies by the image and the
    // thumbnail alike: a splitter would copy it into lines of its own first.
    const bool in_memory = raw && !code_input && rst_write_pdf_page_in_memory(chain.get());
    if (!in_memory && !chain.push(rst_write_pdf_divide(chain.get(), mode, 8))) {
        return nullptr;
    }
    auto* node = new (std::nothrow) RstWritePDF(chain.get(), manager, o, code_input);
    if (!node) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    if (!rst_create_end(node, guard)) {
        return nullptr;
    }
    // The finished node now owns the nodes below it. Releasing the chain any earlier would leave
    // them without an owner if the creation failed.
    chain.release();
    return node;
}

RstWritePDF::RstWritePDF(RstRoot* input, RstWritePDFManager* manager,
                         const RstWritePDFOption& option, bool code_input)
    : RstWrite(input), code_input_(code_input), option_(option), manager_(manager) {}

RstWritePDF::~RstWritePDF() = default;

// Builds everything that can be refused before the first call that changes the manager, so a page
// turned down up to that point leaves no trace in the document.
bool RstWritePDF::initiate() {
    RstRoot* in = inputs().front();
    RstHeader h(*in);
    const int e = option_.encode_type;
    const bool raw = h.encoding_form == RST_FORM_RAW;

    RstNodePtr thumbnail;
    // A thumbnail needs samples to reduce, so coded pages have none. A null result from either
    // call is not an error: the page is written without one.
    if (option_.thumbnail && raw && !code_input_) {
        if (RstRoot* source = rst_write_pdf_divide_reader(in)) {
            thumbnail.reset(make_thumbnail(source, option_.rotation));
        }
    }

    RstChainTop image(in);
    bool built = true;
    if (!raw) {
        // Only the label changes and the codes stay as they are, so that the page is declared as
        // gray.
        if (is_bilevel(h) && is_reverse(h)) {
            RstHeader relabelled = h;
            relabelled.color_type = rst_color_type_gray();
            built = image.push(RstReinterpret::create(in, relabelled));
        }
    } else if (e >= RST_ENCODE_MH && e <= RST_ENCODE_MMR && is_bilevel(h)) {
        // The encoder takes reversed gray, so a page with 0 as black is inverted first. One that
        // is already reversed goes in directly.
        if (!is_reverse(h)) {
            built = image.push(RstReverseGray::create(in, rst_color_type_gray_reverse()));
        }
        built = built && image.push(rst_write_pdf_ccitt_encoder(image.get(), e));
        if (built) {
            // CCITTFaxDecode yields 0 for black unless /BlackIs1 is set. The coded page is
            // therefore labelled gray, although the encoder was fed with 1 as black.
            RstHeader coded(*image.get());
            coded.color_type = rst_color_type_gray();
            coded.encoding_form = e;
            built = image.push(RstReinterpret::create(image.get(), coded));
        }
    } else if (e == RST_ENCODE_JPEG) {
        RstEncodeJPEGOption jpeg(option_.quality, RST_JPEG_SAMPLING_422);
        if (h.samples == 3 && h.color_type == rst_color_type_rgb()) {
            // The encoder converts RGB by the colour transform's own matrix
            // inside its MCU gather: the samples of the transformed lines
            // without a pass over the page of their own.
            jpeg.rgb_conversion = RST_JPEG_RGB_MATRIX12;
        } else if (h.samples == 3) {
            // Three-sample pages in other colour spaces, such as Lab, need a conversion node of
            // their own before the encoder.
            built = image.push(RstTransformColorTo::create(in, rst_color_type_ycbcr()));
        }
        built = built && image.push(RstEncodeJPEG::create(image.get(), &jpeg));
    } else if (e != RST_ENCODE_NONE) {
        // Raw 8-bit input with RST_ENCODE_GIF_LZW passes check_input() and is refused here, as
        // this chain has no encoder for it.
        return fail(RST_E_INVALID);
    } else if (h.samples == 3) {
        built = image.push(RstTransformColorTo::create(in, rst_color_type_rgb()));
    }
    if (!built) {
        return fail(RST_E_NOMEM);
    }

    // Taken from the top of the chain, so the page objects describe what is stored and not what
    // came in.
    RstHeader page(*image.get());
    const bool coded = page.encoding_form != RST_FORM_RAW;
    if ((!raw || code_input_) && page.encoding_form != e) {
        // Checked before the document is touched, so that the refusal leaves it
        // as it was.
        return fail(RST_E_INVALID);
    }
    RstWrite* writer = nullptr;
    if (coded || code_input_) {
        writer = RstWriteCode::create(image.get(), manager_->storage(), false);
    } else {
        // The row length must fit the int passed to the raw writer. It also gives the stream's
        // full size: a 200 x 100 bilevel page has 25 bytes a row and 2500 in all. Coded data has
        // no size known ahead, so no count is set for it.
        int64_t row = page.raw_line_bytes();
        if (row <= 0 || row > INT32_MAX) {
            return fail(RST_E_HEADER);
        }
        expected_bytes_ = row * page.height;
        writer = RstWriteRaw::create(image.get(), manager_->storage(), int(row), false, false);
    }
    if (!writer) {
        return fail(RST_E_NOMEM);
    }
    // The writer owns the image chain from here on.
    image.release();
    // Held here until the page is set up: when a write below fails, the
    // writer and its chain end with this frame, before the caller takes the
    // input back.
    RstNodePtr inner(writer);

    manager_->apply_page_option(option_);
    // Set before the first object is written, so that a failure halfway through makes end_page()
    // tell the manager to drop the page.
    page_begun_ = true;
    try {
        // The order matters: the page object needs to know whether there is a thumbnail while this
        // function still holds it, write_thumbnail() then takes it over, and start_image() comes
        // last because the image bytes follow directly.
        manager_->write_page_object(page, thumbnail.get(), option_.resolution, option_.rotation);
        if (thumbnail) {
            manager_->write_thumbnail(thumbnail.release());
        }
        manager_->write_image_page_contents(page);
        manager_->start_image(page);
    } catch (const RstStatus& status) {
        manager_->note_page_failure(status.code());
        throw;
    }
    // Stored only once the setup has succeeded; until then write() finds no inner writer and
    // returns 0.
    inner_ = std::move(inner);
    return true;
}

// Returns the number of bytes moved, or 0 when there is nothing more to do. Callers repeat it
// until 0. A failure is noted with the manager before the exception goes on, and later calls
// return 0.
int RstWritePDF::write() {
    if (!inner_ || failed_ || page_ended_) {
        return 0;
    }
    auto* writer = static_cast<RstWrite*>(inner_.get());
    int n = 0;
    try {
        n = writer->write();
    } catch (const RstStatus& status) {
        failed_ = true;
        manager_->note_page_failure(status.code());
        throw;
    } catch (...) {
        failed_ = true;
        manager_->note_page_failure(RST_FAIL);
        throw;
    }
    // A 0 from the inner writer can mean the end or a failure; a status of 0 or below marks the
    // failure.
    if (n > 0) {
        written_bytes_ += n;
    } else if (writer->status() <= 0) {
        failed_ = true;
        manager_->note_page_failure(writer->status());
    }
    return n;
}

// Finishes the page once, however often it is called. Failures in the manager's closing step are
// recorded instead of thrown.
void RstWritePDF::end_page() {
    if (page_ended_) {
        return;
    }
    page_ended_ = true;
    if (inner_) {
        auto* writer = static_cast<RstWrite*>(inner_.get());
        if (writer->status() <= 0) {
            failed_ = true;
            manager_->note_page_failure(writer->status());
        }
        // Ending the writer lets it put out what it still buffers, so the storage position can be
        // compared only after this.
        inner_.reset();
    }
    if (!page_begun_) {
        return;
    }
    // With the stream starting at 500 and 60000 bytes counted, the storage must stand at 60500.
    if (manager_->state() == RstWritePDFManager::STATE_IMAGE &&
        int64_t(manager_->storage()->tell()) !=
            manager_->object_writer().stream_start() + written_bytes_) {
        // The writer's last bytes did not reach the storage when it ended.
        failed_ = true;
        manager_->note_page_failure(RST_E_IO);
    }
    if (expected_bytes_ >= 0 && written_bytes_ != expected_bytes_) {
        // Fewer rows than the header promised: the image stream would not
        // hold its image.
        failed_ = true;
    }
    if (failed_) {
        manager_->fail_page();
        return;
    }
    try {
        manager_->end_page();
    } catch (const RstStatus& status) {
        // The page is given up with the code of this failure, and the document can go on to be
        // closed.
        rst_record_status(status.code());
        manager_->fail_page(status.code());
    }
}

// The page is closed before the base class ends the node, because closing still uses the inner
// writer and the manager.
void RstWritePDF::end(RstRoot* other) {
    end_page();
    RstWrite::end(other);
}

// Takes over the reader at once: every failing return ends it, and on success it belongs to the
// returned encoder's chain. Null can also mean that there is simply no thumbnail.
RstRoot* RstWritePDF::make_thumbnail(RstRoot* reader, uint32_t rotation) {
    const char* where = "RstWritePDF::make_thumbnail";
    RstNodePtr source(reader);
    if (!reader || rotation % 90 != 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstInputGuard guard(reader);
    RstChainTop chain(reader);
    RstHeader h(*reader);
    if (h.has_colormap()) {
        if (!chain.push(RstApplyColormap::create(chain.get()))) {
            return nullptr;
        }
        // Applying the palette changes the sample count and depth, so the header has to be read
        // again before the choices below.
        chain.get()->header(h);
        // The page shows the entries as DeviceRGB (or gray for one
        // component), whatever the indexes were labelled; the thumbnail's
        // colour conversion must see them so.
        const RstColorType* entries = h.samples == 3   ? rst_color_type_rgb()
                                      : h.samples == 1 ? rst_color_type_gray()
                                                       : nullptr;
        if (entries && h.color_type != entries) {
            h.color_type = entries;
            if (!chain.push(RstReinterpret::create(chain.get(), h))) {
                return nullptr;
            }
        }
    }
    // A one-component palette page was just relabelled gray, so its entries are not inverted even
    // if the indexes were labelled reversed.
    if (h.samples == 1 && is_reverse(h)) {
        if (!chain.push(RstReverseGray::create(chain.get(), rst_color_type_gray()))) {
            return nullptr;
        }
    }
    RstPDFThumbnailPlan plan = rst_pdf_thumbnail_plan(uint32_t(h.width), uint32_t(h.height));
    // Colour pages are converted and reduced in height in one pass where
    // they can be, the plain transform otherwise.
    bool rows_reduced = false;
    // If the one-pass node is not available, the plain conversion takes its place. The flag tells
    // the geometry step whether the height has already been divided by the factor, so that it is
    // not reduced twice.
    if (h.samples == 3 && plan.width != 0) {
        rows_reduced = chain.push(rst_write_pdf_thumbnail_ycbcr_rows(chain.get(), plan.factor));
        if (!rows_reduced && !chain.push(rst_write_pdf_thumbnail_ycbcr(chain.get()))) {
            return nullptr;
        }
    }
    if (plan.width == 0 ||
        !chain.push(rst_write_pdf_thumbnail_geometry(chain.get(), plan, rotation, rows_reduced))) {
        // No thumbnail in this build; the page goes without.
        return nullptr;
    }
    RstRoot* encoder = RstEncodeJPEG::create(chain.get(), nullptr);
    if (!chain.push(encoder)) {
        return nullptr;
    }
    // All three holders let go together now that the encoder stands; one left armed would end
    // nodes that the caller is about to use.
    guard.disarm();
    chain.release();
    source.release();
    return encoder;
}
