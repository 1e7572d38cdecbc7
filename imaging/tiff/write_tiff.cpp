/*
 * Writes a page into a TIFF file strip by strip, pulling its input as it goes.
 * RstWriteTIFF::create() picks the page writer from the input's coding and the option. initiate()
 * puts out the file header if it is still due and the page's IFD; write() then runs one part
 * writer after another, each reading an RstTIFFStripPiece that hands out just its strip's share of
 * the input. A part is ended and its buffered bytes flushed before the strip is closed and the
 * next one starts. Only when the last strip has closed without failure is the page marked
 * complete.
 */
#include "imaging/tiff/write_tiff.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/read_code.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"
#include "imaging/tiff/encode_and_write_tiff.h"
#include "imaging/tiff/tiff_codings.h"
#include "imaging/tiff/write_tiff_mrc.h"

using namespace rst_tiff;

// One strip of the page writer's input, read as a node of its own by the
// strip's part writer: a number of rows of raw or run-length input, or a
// number of bytes (0: all that is left) of coded input. It is not linked to
// the input, which stays with the page writer.
class RstTIFFStripPiece : public RstRead {
public:
    RstTIFFStripPiece(RstWriteTIFFBridge* owner, const RstHeader& header, uint32_t rows,
                      uint32_t bytes)
        : owner_(owner), header_(header), rows_(rows), bytes_(bytes) {}

    void header(RstHeader& h) const override { h = header_; }
    int line_bytes() const override { return source()->line_bytes(); }
    // Does nothing on purpose: the pieces share one input, and rewinding it would give a later
    // strip the rows of the first.
    void reset() override {}
    int read(uint8_t* line) override {
        if (!owner_->coded_) {
            if (done_ >= rows_) {
                return 0;
            }
            int n = source()->read(line);
            // Only lines really delivered count towards the strip; an end or error of the input is
            // passed on as it came.
            if (n > 0) {
                ++done_;
            }
            return n;
        }
        if (bytes_ != 0 && done_ >= bytes_) {
            return 0;
        }
        // The carry belongs to the page writer because one read can run past the end of a strip.
        // If 8192 bytes arrive and the strip takes 5000, the next piece starts at 5000 with the
        // other 3192.
        std::vector<uint8_t>& carry = owner_->carry_;
        size_t& at = owner_->carry_at_;
        if (at >= carry.size()) {
            int size = source()->line_bytes();
            carry.resize(size_t(size > 0 ? size : 8192));
            int n = source()->read(carry.data());
            at = 0;
            // Cut to what was read, so that the size of the carry is its number of valid bytes.
            // After a failed read it is empty.
            carry.resize(size_t(n > 0 ? n : 0));
            if (n <= 0) {
                return 0;
            }
        }
        size_t take = carry.size() - at;
        if (bytes_ != 0) {
            take = std::min<size_t>(take, bytes_ - done_);
        }
        std::memcpy(line, carry.data() + at, take);
        at += take;
        done_ += uint32_t(take);
        return int(take);
    }

private:
    RstRead* source() const { return owner_->input_reader(); }

    RstWriteTIFFBridge* owner_;
    RstHeader header_;
    uint32_t rows_;
    uint32_t bytes_;
    uint32_t done_ = 0;
};

// ---------------------------------------------------------------------------

RstTIFFStripOutput::RstTIFFStripOutput(OutputStorage* link) : StreamDecorator(link) {
    // write() never lets the buffer grow past kSize, so this one reservation saves it from
    // reallocating.
    buffer_.reserve(kSize);
}

RstTIFFStripOutput::~RstTIFFStripOutput() {
    flush();
}

bool RstTIFFStripOutput::flush() {
    if (buffer_.empty()) {
        return true;
    }
    int n = int(buffer_.size());
    int written = link_->write(buffer_.data(), n);
    // Emptied even after a short write, so the same bytes are not sent twice. The failure shows
    // only in this one result, and a caller must act on it.
    buffer_.clear();
    return written == n;
}

int RstTIFFStripOutput::write(const void* buf, int n) {
    if (n <= 0) {
        return 0;
    }
    if (buffer_.size() + size_t(n) > kSize && !flush()) {
        return 0;
    }
    // A block this large bypasses the buffer. Order is kept, because any bytes waiting would have
    // pushed the sum over kSize and been flushed above.
    if (size_t(n) >= kSize) {
        return link_->write(buf, n);
    }
    const auto* bytes = static_cast<const uint8_t*>(buf);
    buffer_.insert(buffer_.end(), bytes, bytes + n);
    return n;
}

int RstTIFFStripOutput::put(int c) {
    uint8_t b = uint8_t(c);
    return write(&b, 1) == 1 ? b : -1;
}

// Positions are the link's, so waiting bytes must go out before it moves; otherwise they would
// land at the new place. The other moves below flush for the same reason.
int RstTIFFStripOutput::skip(int n) {
    return flush() ? link_->skip(n) : 0;
}

int RstTIFFStripOutput::tell() {
    int base = link_->tell();
    // Counts the waiting bytes without flushing them: a link at 1000 with 300 bytes buffered gives
    // 1300.
    return base < 0 ? base : base + int(buffer_.size());
}

int RstTIFFStripOutput::size() {
    flush();
    return link_->size();
}

bool RstTIFFStripOutput::to_begin() {
    return flush() && link_->to_begin();
}

bool RstTIFFStripOutput::to_end() {
    return flush() && link_->to_end();
}

int RstTIFFStripOutput::move(int n) {
    return flush() ? link_->move(n) : 0;
}

int RstTIFFStripOutput::seek_from_begin(int n) {
    return flush() ? link_->seek_from_begin(n) : 0;
}

int RstTIFFStripOutput::seek_from_end(int n) {
    return flush() ? link_->seek_from_end(n) : 0;
}

InputStorage* RstTIFFStripOutput::create_input_storage() {
    flush();
    return link_->create_input_storage();
}

// ---------------------------------------------------------------------------

const RstTileSpec* RstWriteTilesBase::next() {
    if (!has_more()) {
        return nullptr;
    }
    // Points into the page's own list of strips, so it holds only as long as that list is left
    // unchanged.
    return &(*specs_)[position_++];
}

RstWriteTIFFBase::RstWriteTIFFBase(RstWriteTIFFMultiPageManager* manager,
                                   const RstWriteTIFFOption& option, const RstHeader& input)
    : page_(option, input, manager->byte_order()), manager_(manager), storage_(manager->output()),
      coding_option_(option.encode_option()) {}

RstWriteTIFFBase::~RstWriteTIFFBase() {
    // Runs after the destructor of RstWriteTIFFBridge, which can therefore still withdraw
    // completed_ before the manager is told.
    manager_->page_end(completed_);
}

RstWriteTIFFBridge::RstWriteTIFFBridge(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                       const RstWriteTIFFOption& option, const RstHeader* fields)
    : RstWrite(input), RstWriteTIFFBase(manager, option, fields ? *fields : RstHeader(*input)),
      RstWriteTilesBase(manager->output(), page_.tile_specs()) {
    RstHeader h(*input);
    // A coded data reader counts as coded even if its header says raw. This decides whether the
    // pieces measure their share in bytes or in rows.
    coded_ = dynamic_cast<RstCodedDataReader*>(input) ||
             (h.encoding_form != RST_FORM_RAW && h.encoding_form != RST_ENCODE_RLE_BILEVEL);
    page_.rst_header(page_raster_);
}

RstWriteTIFFBridge::~RstWriteTIFFBridge() {
    // The part goes first, as it may still write into the strip buffer while it ends; the flush
    // below then catches those bytes.
    if (part_) {
        std::exchange(part_, nullptr)->end();
    }
    if (strip_output_ && !strip_output_->flush()) {
        // The last strip never reached the file: the page is not complete.
        rst_record_status(RST_E_IO);
        completed_ = false;
    }
}

OutputStorage* RstWriteTIFFBridge::strip_output() {
    // A storage that buffers (a file storage) takes the strips in pieces of
    // the strip buffer's size itself; a second copy in front of it would only
    // cost time.
    if (auto* bufferable = dynamic_cast<Bufferable*>(storage_)) {
        if (bufferable->buffer_size() < int(RstTIFFStripOutput::kSize)) {
            bufferable->set_buffer_size(int(RstTIFFStripOutput::kSize));
        }
        // Asked again because the storage may not have taken the new size; then the strip buffer
        // is used after all.
        if (bufferable->buffer_size() >= int(RstTIFFStripOutput::kSize)) {
            return storage_;
        }
    }
    if (!strip_output_) {
        strip_output_.reset(new (std::nothrow) RstTIFFStripOutput(storage_));
    }
    // Without memory for the buffer the strips go straight to the storage, which costs speed but
    // not the page.
    return strip_output_ ? static_cast<OutputStorage*>(strip_output_.get()) : storage_;
}

void RstWriteTIFFBridge::end(RstRoot* other) {
    if (other == this && part_) {
        // The strip writer goes before the input it reads from.
        std::exchange(part_, nullptr)->end();
    }
    RstWrite::end(other);
}

bool RstWriteTIFFBridge::fail(int code) {
    // Stays set: from here on write() returns 0 without touching the input. The false returned
    // lets callers fail and leave in one statement.
    failed_ = true;
    set_status(code);
    return false;
}

bool RstWriteTIFFBridge::initiate() {
    if (!has_more()) {
        // The page's strips could not be laid out; that was reported.
        return false;
    }
    if (!page_.is_mrc_page()) {
        // A single page loses the page bit and keeps its others, 3 becoming 1; a page among
        // several keeps nothing but that bit, 3 becoming 2.
        if (manager_->page_limit() == 1) {
            page_.new_subfile_type &= ~kSubfilePage;
        } else {
            page_.new_subfile_type &= kSubfilePage;
        }
    }
    // The file header, the link from the previous page and the page IFD.
    int start = storage_->tell();
    if (manager_->pages_completed() == 0 && manager_->file_header_pending()) {
        if (RstWriteTIFFImageFileHeader(manager_->byte_order(), 8).write(*storage_) == 0) {
            rst_report(RST_E_IO, "RstWriteTIFF::write_header() - can't write IFH");
            return false;
        }
    }
    if (!manager_->page_start() || page_.write(*storage_) == 0) {
        return false;
    }
    // Remembers where this page's link to the next IFD stands, so that a page written later can be
    // attached there.
    manager_->set_pending_link(0, page_.positions().next_ifd);
    return storage_->tell() > start;
}

void RstWriteTIFFBridge::finish_part() {
    if (!part_) {
        return;
    }
    // A strip writer that fails while it ends only records the failure.
    RstStatusContext* context = rst_status_context();
    // The status is set to OK for the time being, so that whatever is found afterwards comes from
    // ending this part and not from something earlier.
    int before = context ? context->exchange_status(RST_OK) : RST_OK;
    RstWrite* part = std::exchange(part_, nullptr);
    // Must be read before end(), after which the part may no longer be used.
    bool failed = part->status() < 1;
    part->end();
    if (strip_output_ && !strip_output_->flush()) {
        failed = true;
    }
    // Straight onto a buffering storage, a failed write-out shows there.
    if (!strip_output_ && storage_->io_failed()) {
        failed = true;
    }
    // Puts the earlier status back and fetches the one left by the part; a failure among those,
    // below 1, is then set again so that it is not lost.
    int after = context ? context->exchange_status(before) : RST_OK;
    if (after < 1) {
        failed = true;
        if (context) {
            context->exchange_status(after);
        }
    }
    part_failed_ = failed;
}

bool RstWriteTIFFBridge::next_part() {
    if (!close_part()) {
        return false;
    }
    // Asked only after the last part was closed, so a failure in the final strip keeps the page
    // from being marked complete.
    if (!has_more()) {
        completed_ = true;
        return false;
    }
    return open_part();
}

bool RstWriteTIFFBridge::close_part() {
    finish_part();
    if (part_failed_) {
        rst_report(RST_E_IO, "RstWriteTIFF::write() - can't write the strip.");
        return fail(RST_E_IO);
    }
    // The first call comes before any strip was started, so there is nothing to end yet.
    if (first_strip_) {
        first_strip_ = false;
    } else if (!page_.end_strip(*storage_)) {
        return fail(RST_E_IO);
    }
    return true;
}

bool RstWriteTIFFBridge::open_part() {
    if (!page_.start_strip(*storage_)) {
        return fail(RST_E_IO);
    }
    const RstTileSpec* spec = next();
    RstHeader piece_header(*input_reader());
    // A piece of rows reports the height of its strip, so its writer sees a small image. Coded
    // input keeps the height it came with, since its share is counted in bytes.
    if (!coded_) {
        piece_header.height = int(spec->rows);
    }
    RstNodePtr holder(new (std::nothrow)
                          RstTIFFStripPiece(this, piece_header, spec->rows, spec->byte_count));
    if (!holder) {
        rst_report(RST_E_NOMEM, "RstWriteTIFF::next_part()");
        return fail(RST_E_NOMEM);
    }
    RstRoot* piece = rst_create_end(holder);
    if (!piece) {
        return fail(RST_E_NOMEM);
    }
    part_ = make_part_writer(piece);
    if (!part_) {
        piece->end();
        return fail(RST_E_IO);
    }
    return true;
}

int RstWriteTIFFBridge::write() {
    if (failed_ || completed_) {
        return 0;
    }
    if (!part_ && !next_part()) {
        return 0;
    }
    // A part that returns 0 has finished its strip, and the next one takes over within the same
    // call. The caller thus sees 0 only when the page is complete or has failed.
    while (part_) {
        int n = part_->write();
        if (n != 0) {
            return n;
        }
        if (!next_part()) {
            return 0;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------

void RstWriteTIFFRaw::header(RstHeader& h) const {
    // Gives the raster as the page lays it out, taken once in the constructor, and not the header
    // of the input.
    h = page_raster_;
}

RstWrite* RstWriteTIFFRaw::make_part_writer(RstRoot* piece) {
    RstHeader h(*piece);
    // Worked out from the piece's header, so it holds for the rows of this strip. The page's bit
    // order goes along as the last argument.
    int64_t row_bytes = rst_raw_line_bytes(h.width, h.bits, h.samples);
    return RstWriteRaw::create(piece, strip_output(), int(row_bytes), false,
                               page_.fill_order == kFillOrderLowBitFirst);
}

RstWrite* RstWriteTIFFCode::make_part_writer(RstRoot* piece) {
    return RstWriteCode::create(piece, strip_output(), false);
}

namespace {

const char kValidOption[] = "RstWriteTIFF::valid_option() - ";
// The refusal of a Compression no page writer produces, by its name.
std::string not_supported(uint32_t compression) {
    return "not supported compression (" + rst_tiff_coding_name(compression) + ").";
}

bool usable(RstRoot* input, RstWriteTIFFMultiPageManager* manager) {
    return input && manager && manager->output() && !manager->output()->fail();
}

bool writable(uint32_t compression) {
    // An unknown number has no entry in the coding table and so counts as not writable.
    const RstTIFFCoding* coding = rst_tiff_coding(compression);
    return coding && coding->writable;
}

} // namespace

RstWriteTIFFRaw* RstWriteTIFFRaw::create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                         const RstWriteTIFFOption* option) {
    RstInputGuard guard(input);
    bool ok = usable(input, manager);
    // Tested before the check below, so that a coding nobody can write is reported by name and not
    // as a plain invalid argument.
    if (ok && option && !RstWriteTIFF::writes(option->compression)) {
        return nullptr;
    }
    if (!ok || (option && option->compression != kCompressionNone)) {
        rst_report(RST_E_INVALID, "RstWriteTIFFRaw::create()");
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_HEADER, "RstWriteTIFFRaw::create()");
        return nullptr;
    }
    // These starting values last only when no option is given; otherwise page_option() overwrites
    // them with the caller's.
    RstWriteTIFFOption page(200, 200, 0, 0);
    if (!RstWriteTIFF::page_option(option, h, true, page)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstWriteTIFFRaw(input, manager, page), guard);
}

RstWriteTIFFCode* RstWriteTIFFCode::create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                           const RstWriteTIFFOption* option) {
    RstInputGuard guard(input);
    if (!usable(input, manager) || !option) {
        rst_report(RST_E_INVALID, "RstWriteTIFFCode::create()");
        return nullptr;
    }
    RstHeader h(*input);
    RstWriteTIFFOption page(200, 200, 0, 0);
    // Not fresh: the byte counts of the option are kept, because coded strips are copied and their
    // lengths must still match.
    if (!RstWriteTIFF::page_option(option, h, false, page)) {
        return nullptr;
    }
    // The strips keep the coding of the input: the page names that coding,
    // unless its own Compression carries such input as it stands.
    const RstTIFFCoding* named = rst_tiff_coding(page.compression);
    if (!named || named->copied_form != h.encoding_form) {
        // Looked up first, because a form without a TIFF coding must end here; the call below is
        // then made only for its report.
        if (!rst_tiff_coding_for_encode_type(h.encoding_form)) {
            page.set_encode_type(h.encoding_form); // reports the form
            return nullptr;
        }
        page.set_encode_type(h.encoding_form);
        // That coding must be one a TIFF page can carry.
        int code = 1;
        std::string text;
        // page_option() checked the option under its former Compression, so the new one has to
        // pass the same tests again.
        if (!RstWriteTIFF::valid_option(page, code, text)) {
            rst_report(code, text);
            return nullptr;
        }
    }
    return rst_create_end(new (std::nothrow) RstWriteTIFFCode(input, manager, page), guard);
}

bool RstWriteTIFF::page_option(const RstWriteTIFFOption* option, const RstHeader& input, bool fresh,
                               RstWriteTIFFOption& result) {
    if (option) {
        result = *option;
    }
    if (fresh) {
        // Strips coded anew get new lengths, so counts carried over from another file must not
        // shape the layout.
        result.strip_byte_counts.clear();
        result.tile_byte_counts.clear();
        result.jpeg_interchange_format_length = 0;
    }
    if (!result.rst_header(input, true)) {
        return false;
    }
    int code = 1;
    std::string text;
    if (!valid_option(result, code, text)) {
        rst_report(code, text);
        return false;
    }
    return true;
}

bool RstWriteTIFF::valid_option(RstWriteTIFFHeader& h, int& code, std::string& text) {
    // Only fills in the code and the text. Reporting is left to the caller, so an option can be
    // tested without raising an error.
    auto refuse = [&](int c, const std::string& reason) {
        code = c;
        text = std::string(kValidOption) + reason;
        return false;
    };
    if (!h.validate_attributes()) {
        return refuse(RST_E_INVALID, "invalid parameters.");
    }
    if (h.tile_width != 0) {
        return refuse(RST_E_OPTION, "tiling is not supported.");
    }
    if ((h.compression == kCompressionCCITTT4 && (h.t4_options & kT4Uncompressed)) ||
        (h.compression == kCompressionCCITTT6 && (h.t6_options & kT6Uncompressed))) {
        return refuse(RST_E_OPTION, "not supported UncompressedMode in G3 or G4 compression.");
    }
    if (h.compression == kCompressionOJPEG && h.strips_per_image() != 1) {
        return refuse(RST_E_OPTION,
                      "not supported multiple strips in JPEG compression(Compression=6).");
    }
    // An absent field (0) and a pair (2) pass; no other count can give one horizontal and one
    // vertical factor.
    size_t sub = h.ycbcr_sub_sampling.size();
    if (sub == 1 || sub > 2) {
        return refuse(RST_E_INVALID, "sub-sampling's size is illegal.");
    }
    // Without JPEG only full chroma is written: 1, 1 passes and 2, 2 is refused.
    if (!RstTIFFCompression(h.compression).is_jpeg() && sub == 2 &&
        !(h.ycbcr_sub_sampling[0] == 1 && h.ycbcr_sub_sampling[1] == 1)) {
        return refuse(RST_E_OPTION, "not supported sub-sampling for non-jpeg.");
    }
    if (!writable(h.compression)) {
        // LZW and unknown codings: no strip writer produces them.
        return refuse(RST_E_OPTION, not_supported(h.compression));
    }
    code = 1;
    text.clear();
    return true;
}

// The same test that ends valid_option(), but it reports the refusal itself and needs no page
// header, so it can run before one is built.
bool RstWriteTIFF::writes(uint32_t compression) {
    if (writable(compression)) {
        return true;
    }
    rst_report(RST_E_OPTION, std::string(kValidOption) + not_supported(compression));
    return false;
}

RstWrite* RstWriteTIFF::create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                               const RstWriteTIFFOption* option) {
    RstInputGuard guard(input);
    if (!usable(input, manager)) {
        rst_report(RST_E_INVALID, "RstWriteTIFF::create()");
        return nullptr;
    }
    // Comes before the choice by coding, so an MRC page never reaches the single-image writers
    // below.
    if (option && option->is_mrc_page()) {
        // The caller's MRC option as it stands; a plain option marked as an
        // MRC page gives mask and foreground without reductions.
        RstWrite* node = nullptr;
        if (auto* mrc = dynamic_cast<const RstWriteTIFFMRCOption*>(option)) {
            node = RstWriteTIFFMRC::create(input, manager, mrc);
        } else {
            RstWriteTIFFMRCOption plain(*option);
            node = RstWriteTIFFMRC::create(input, manager, &plain);
        }
        if (node) {
            guard.disarm();
        }
        return node;
    }
    RstHeader h(*input);
    bool raw = h.encoding_form == RST_FORM_RAW;
    bool runs = h.encoding_form == RST_ENCODE_RLE_BILEVEL;
    RstWrite* node = nullptr;
    // The order of these cases matters. A coded reader whose header says raw must be caught here,
    // or its bytes would be taken for pixel lines further down.
    if ((raw && dynamic_cast<RstCodedDataReader*>(input)) || (!raw && !runs)) {
        // Coded input: its own coding names the page's Compression.
        node = RstWriteTIFFCode::create(input, manager, option);
    } else if (option && !writes(option->compression)) {
        // Lines become strips of the option's Compression.
        return nullptr;
    } else if (raw && (!option || option->compression == kCompressionNone)) {
        node = RstWriteTIFFRaw::create(input, manager, option);
    } else if (raw) {
        node = RstEncodeAndWriteTIFF::create(input, manager, option);
    } else {
        const RstTIFFCoding* coding = option ? rst_tiff_coding(option->compression) : nullptr;
        // Run lengths hold black and white only, so they need an option that names a bilevel
        // coding; with no option at all they are refused too.
        if (!coding || !coding->bilevel_only) {
            rst_report(RST_E_HEADER, "RstWriteTIFF::create() - link's encode type is invalid.");
            return nullptr;
        }
        node = RstEncodeAndWriteTIFF::create(input, manager, option);
    }
    // The guard is disarmed only once a writer exists; each failure above leaves it armed.
    if (node) {
        guard.disarm();
    }
    return node;
}

RstWrite* rst_write_tiff_create(RstRoot* input, RstWriteTIFFMultiPageManager* manager,
                                const RstWriteTIFFOption* option) {
    // A plain function for callers that don't need the class; its choices and failures are those
    // of RstWriteTIFF::create().
    return RstWriteTIFF::create(input, manager, option);
}
