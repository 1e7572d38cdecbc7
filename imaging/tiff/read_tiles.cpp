#include "imaging/tiff/read_tiles.h"

#include <algorithm>
#include <new>
#include <vector>

#include "imaging/core/create.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"
#include "imaging/geometry/align_x.h"
#include "imaging/geometry/clip.h"
#include "imaging/tiff/read_tiff_image_file_directory.h"
#include "imaging/tiff/tiff_codings.h"

namespace {

// The warning of a strip whose decoder gives another colour type or sample
// format than the page names: its lines are used as they come.
constexpr int kStripWarning = 3;

constexpr const char kInvalidStrip[] =
    "RstReadAndDecodeCodeTiles::next_link() -  header of tile or strip is invalid.";

bool ccitt_form(int form) {
    return form == RST_ENCODE_MH || form == RST_ENCODE_MR || form == RST_ENCODE_MMR;
}

} // namespace

// ---------------------------------------------------------------------------
// RstReadTiles

RstReadTiles::RstReadTiles(InputStorage* storage, const RstHeader& header,
                           const RstCountedPtr<RstTileSpecArray>& specs)
    : specs_(specs), storage_(storage), header_(header) {}

RstReadTiles::~RstReadTiles() {
    // The link reads from the storage (or its decorator): it goes first.
    link_.reset();
}

int RstReadTiles::read(uint8_t* line) {
    RstRead* link = current_link();
    return link ? link->read(line) : 0;
}

void RstReadTiles::reset() {
    link_.reset();
    next_spec_ = 0;
    spec_ = nullptr;
    exhausted_ = false;
}

const RstTileSpec* RstReadTiles::take_spec() {
    spec_ = nullptr;
    cut_ = false;
    exhausted_ = false;
    while (specs_ && next_spec_ < specs_->size()) {
        const RstTileSpec& s = (*specs_)[next_spec_++];
        // Strips beyond the page's last row hold no rows to give.
        if (s.rows == 0) {
            continue;
        }
        spec_ = &s;
        link_rows_ = s.rows;
        cut_ = s.byte_count != 0 && !rst_tiff_inside(s.offset, s.byte_count, storage_->size());
        return spec_;
    }
    exhausted_ = true;
    return nullptr;
}

RstTileSpec RstReadTiles::join_following(const RstTileSpec& first, int64_t line) {
    RstTileSpec joined = first;
    auto whole = [&](const RstTileSpec& s) {
        return s.byte_count != 0 &&
               (line == 0 || uint64_t(s.byte_count) == s.rows * uint64_t(line));
    };
    while (whole(joined) && specs_ && next_spec_ < specs_->size()) {
        const RstTileSpec& after = (*specs_)[next_spec_];
        if (!whole(after) || after.rows == 0 || after.width != joined.width ||
            uint64_t(after.offset) != uint64_t(joined.offset) + joined.byte_count ||
            uint64_t(joined.rows) + after.rows > uint64_t(INT32_MAX) ||
            uint64_t(joined.byte_count) + after.byte_count > uint64_t(INT32_MAX)) {
            break;
        }
        joined.rows += after.rows;
        joined.byte_count += after.byte_count;
        ++next_spec_;
    }
    link_rows_ = joined.rows;
    return joined;
}

RstHeader RstReadTiles::strip_header(const RstTileSpec& spec) const {
    RstHeader h = header_;
    h.width = int(spec.width);
    h.height = int(spec.rows);
    return h;
}

bool RstReadTiles::seek_strip(const RstTileSpec& spec, const char* where) {
    if (!rst_tiff_seek(*storage_, spec.offset)) {
        rst_report(RST_E_IO, where);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// RstReadTilesAndAlignX

bool RstReadTilesAndAlignX::initiate() {
    if (!bit_reverse_) {
        return true;
    }
    reverser_.reset(new (std::nothrow) BitReverseInput(storage_));
    if (!reverser_) {
        rst_report(RST_E_NOMEM, "RstReadTilesAndAlignX::initiate()");
        return false;
    }
    storage_ = reverser_.get();
    return true;
}

RstRoot* RstReadTilesAndAlignX::next_aligned_link() {
    std::vector<RstNodePtr> links;
    int64_t width = 0;
    int rows = 0;
    bool cut = false;
    try {
        while (width < header_.width) {
            RstRoot* link = next_link();
            if (!link) {
                return nullptr;
            }
            links.emplace_back(link);
            RstHeader h(*link);
            width += h.width;
            // A strip gives the rows its strip record names, never more.
            rows = int(std::min<int64_t>(h.height, link_rows_));
            cut = cut || cut_;
            if (h.width <= 0) {
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstReadTilesAndAlignX::next_aligned_link()");
        return nullptr;
    }
    if (links.empty()) {
        return nullptr;
    }
    cut_ = cut;
    lines_left_ = uint32_t(rows > 0 ? rows : 0);
    if (links.size() == 1) {
        return links.front().release();
    }
    std::vector<RstRoot*> inputs;
    for (RstNodePtr& l : links) {
        inputs.push_back(l.get());
    }
    RstRoot* row = RstAlignX::create(&inputs);
    if (!row) {
        return nullptr;
    }
    for (RstNodePtr& l : links) {
        l.release();
    }
    if (width > header_.width) {
        RstNodePtr wide(row);
        row = RstClipWidth::create(wide.get(), 0, uint32_t(header_.width));
        if (row) {
            wide.release();
        }
    }
    return row;
}

RstRead* RstReadTilesAndAlignX::current_link() {
    if (!link_) {
        link_.reset(next_aligned_link());
    }
    return link_.as<RstRead>();
}

bool RstReadTilesAndAlignX::step(uint8_t* line, int& bytes) {
    bytes = 0;
    if (lines_done_ >= uint32_t(header_.height > 0 ? header_.height : 0)) {
        return false;
    }
    RstRead* link = link_ ? current_link() : nullptr;
    while (!link || lines_left_ == 0) {
        link_.reset();
        link = current_link();
        if (!link) {
            // A strip that could not be made was reported where it failed.
            if (exhausted_) {
                rst_report(RST_E_BROKEN, "RstReadTilesAndAlignX::read() - the strips end before "
                                         "the page's last row.");
            }
            return false;
        }
    }
    // What the link reports while it reads is watched: a failure ends the
    // page there, and on a strip the file cuts short any complaint about
    // the missing bytes is one too, so that no made-up line is delivered.
    RstStatusContext* context = rst_status_context();
    const int before = context ? context->exchange_status(RST_OK) : RST_OK;
    if (line) {
        bytes = link->read(line);
    } else {
        bytes = link->skip(1) == 1 ? 1 : 0;
    }
    const int after = context ? context->last_status() : RST_OK;
    if (after <= 0) {
        return false;
    }
    if (after > RST_OK && cut_) {
        rst_report(RST_E_BROKEN, "RstReadTilesAndAlignX::read() - the strip is cut short.");
        return false;
    }
    if (after == RST_OK && context) {
        context->exchange_status(before);
    }
    if (bytes <= 0) {
        rst_report(RST_E_BROKEN, "RstReadTilesAndAlignX::read() - a strip ends before its rows.");
        return false;
    }
    --lines_left_;
    ++lines_done_;
    return true;
}

int RstReadTilesAndAlignX::read(uint8_t* line) {
    int bytes = 0;
    return step(line, bytes) ? bytes : 0;
}

uint32_t RstReadTilesAndAlignX::skip(uint32_t n) {
    uint32_t done = 0;
    int bytes = 0;
    while (done < n && step(nullptr, bytes)) {
        ++done;
    }
    return done;
}

void RstReadTilesAndAlignX::reset() {
    RstReadTiles::reset();
    lines_left_ = 0;
    lines_done_ = 0;
}

// ---------------------------------------------------------------------------
// RstReadRawTiles

RstRoot* RstReadRawTiles::create(InputStorage* storage, const RstHeader& header,
                                 const RstCountedPtr<RstTileSpecArray>& specs, bool bit_reverse) {
    if (!storage || !specs || specs->empty() || header.encoding_form != RST_FORM_RAW) {
        rst_report(RST_E_INVALID, "RstReadRawTiles::create()");
        return nullptr;
    }
    RstNodePtr holder(new (std::nothrow) RstReadRawTiles(storage, header, specs, bit_reverse));
    if (!holder) {
        rst_report(RST_E_NOMEM, "RstReadRawTiles::create()");
        return nullptr;
    }
    return rst_create_end<RstReadRawTiles>(holder);
}

RstRoot* RstReadRawTiles::next_link() {
    const RstTileSpec* spec = take_spec();
    if (!spec) {
        return nullptr;
    }
    RstHeader h = strip_header(*spec);
    const int64_t line = h.raw_line_bytes();
    if (line <= 0 || line > INT32_MAX) {
        rst_report(RST_E_HEADER, "RstReadRawTiles::next_link()");
        return nullptr;
    }
    // Strips that follow each other in the file, each exactly its rows
    // long, are read as one: a writer that makes a strip of every row costs
    // no reader per row.
    const RstTileSpec joined = join_following(*spec, line);
    h.height = int(joined.rows);
    // The strip's rows must lie inside the storage, whatever its byte count
    // says.
    cut_ = cut_ || !rst_tiff_inside(joined.offset, uint64_t(line) * joined.rows, storage_->size());
    if (!seek_strip(joined, "RstReadRawTiles::next_link()")) {
        return nullptr;
    }
    return RstReadRaw::create(storage_, h, unsigned(line), false, false);
}

// ---------------------------------------------------------------------------
// RstReadAndDecodeCodeTiles

void RstReadAndDecodeCodeTiles::header(RstHeader& h) const {
    h = header_;
    if (ccitt_form(header_.encoding_form)) {
        h.encoding_form = RST_ENCODE_RLE_BILEVEL;
        return;
    }
    if (!coding_ || !coding_->decode) {
        rst_report(RST_E_TILE_HEADER, "RstReadAndDecodeCodeTiles::header()");
    }
    h.encoding_form = RST_FORM_RAW;
}

int RstReadAndDecodeCodeTiles::line_bytes() const {
    if (line_bytes_ == 0) {
        // What a line of the links takes: raw lines, or the longest
        // run-length line of the width (what the CCITT decoders give).
        int64_t n = ccitt_form(header_.encoding_form) ? rst_rle_max_bytes(header_.width)
                                                      : header_.raw_line_bytes();
        line_bytes_ = n < 0 || n > INT32_MAX ? 0 : int(n);
    }
    return line_bytes_;
}

RstRoot* RstReadAndDecodeCodeTiles::next_link() {
    const RstTileSpec* spec = take_spec();
    if (!spec) {
        return nullptr;
    }
    if (!coding_ || !coding_->decode) {
        rst_report(RST_E_TILE_HEADER, "RstReadAndDecodeCodeTiles::next_link()");
        return nullptr;
    }
    // Each coded strip is a stream of its own, even where one follows the
    // other, so that a strip whose code ends early or runs long stays its
    // own (take_spec found whether its bytes are all there).
    RstHeader strip = strip_header(*spec);
    if (strip.encoding_form == RST_FORM_RAW && sampling_ == 0) {
        const int64_t line = strip.raw_line_bytes();
        cut_ = cut_ || line <= 0 ||
               !rst_tiff_inside(spec->offset, uint64_t(line) * spec->rows, storage_->size());
    }
    if (!seek_strip(*spec, "RstReadAndDecodeCodeTiles::next_link()")) {
        return nullptr;
    }
    RstTIFFStrip what{storage_, &strip, spec->byte_count, option_.get(), sampling_};
    RstNodePtr link(coding_->decode(what));
    if (!link) {
        return nullptr;
    }
    RstHeader got(*link.get());
    const int form = strip.encoding_form;
    if (got.width != strip.width || got.bits != strip.bits || got.samples != strip.samples ||
        (form != RST_ENCODE_JBIG_T85 && form != RST_ENCODE_JBIG_T43 &&
         got.height != strip.height)) {
        rst_report(RST_E_HEADER, kInvalidStrip);
        return nullptr;
    }
    if (form != RST_ENCODE_JBIG_T85 && got.color_type != strip.color_type) {
        rst_report(kStripWarning, kInvalidStrip);
    } else if (got.sample_format != strip.sample_format) {
        rst_report(kStripWarning, kInvalidStrip);
    }
    return link.release();
}
