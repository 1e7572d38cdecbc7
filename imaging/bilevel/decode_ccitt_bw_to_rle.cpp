/*
 * Decodes MH, MR and MMR fax data into bilevel run lists, one line for each read(). A read() first
 * lets begin_line() deal with the end of the image, then has a line decoder append runs to the
 * caller's buffer, and stores the outcome in status_ and position_. That status outlives the call:
 * it feeds the message from report() and tells the next read() whether an EOL is already taken or
 * the page has ended. The two-dimensional decoders also keep the last usable line as reference, so
 * lines can only be read in order, and reset() starts over.
 */
#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

namespace {

constexpr RstRun kEndPair{RST_RUN_END, RST_RUN_END};

} // namespace

RstDecodeCCITTBWToRLE::RstDecodeCCITTBWToRLE(RstRoot* input)
    : RstProcess(input), bits_(dynamic_cast<RstRead*>(input)) {
    RstHeader h(*input);
    width_ = h.width;
    height_ = uint32_t(h.height > 0 ? h.height : 0);
    int64_t size = rst_rle_max_bytes(h.width);
    // A line too large for the limit gets size 0, which makes initiate() return false.
    line_size_ = uint32_t(size < INT32_MAX / 2 ? size : 0);
}

void RstDecodeCCITTBWToRLE::header(RstHeader& h) const {
    input()->header(h);
    h.encoding_form = RST_ENCODE_RLE_BILEVEL;
    h.sample_format = RST_SAMPLE_UINT;
}

bool RstDecodeCCITTBWToRLE::initiate() {
    if (!bits_.valid()) {
        rst_report(RST_E_NOMEM, "RstCodeBuffer::RstCodeBuffer()");
        return false;
    }
    return line_size_ > 0;
}

void RstDecodeCCITTBWToRLE::reset() {
    // Bits already buffered belong to the old position and would otherwise be decoded ahead of the
    // restarted input.
    bits_.clear();
    lines_read_ = 0;
    status_ = 1;
    position_ = 0;
    input_reader()->reset();
}

void RstDecodeCCITTBWToRLE::report(const char* prefix) {
    const char* reason = "bad code ";
    switch (status_) {
    case 201:
        reason = "unexpected EOL ";
        break;
    case RST_CCITT_EARLY_END:
        reason = "unexpected RTC or EOB ";
        break;
    case 4:
        reason = "bad code recoverable by EOL ";
        break;
    case -11:
        reason = "unexpected EOF ";
        status_ = -4;
        position_ = 0;
        break;
    default:
        break;
    }
    int code = status_ > 0 ? status_ : -status_;
    if (code == 1) {
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s%saround %dth pixel in %uth line.", prefix, reason,
                  position_ + 1, lines_read_);
    rst_report(code, text);
}

// Returns false once all lines are delivered. After an early end code it writes just the end pair,
// an all-white line, and sets `white` to its 8 bytes, so that read() returns without touching the
// input. The line is counted before decoding, which makes line numbers in messages start at 1.
bool RstDecodeCCITTBWToRLE::begin_line(uint8_t* out, int& white) {
    white = 0;
    if (lines_read_ >= height_) {
        return false;
    }
    ++lines_read_;
    if (status_ == RST_CCITT_EARLY_END) {
        std::memcpy(out, &kEndPair, sizeof kEndPair);
        white = 8;
    }
    return true;
}

// ---------------------------------------------------------------------------

bool RstDecodeCCITT2D::initiate() {
    if (!RstDecodeCCITTBWToRLE::initiate()) {
        return false;
    }
    reference_.reset(std::malloc(line_size_));
    if (!reference_.get()) {
        rst_report(RST_E_NOMEM, "RstDecodeCCITT2D::initiate()");
        return false;
    }
    // The first line is coded against an imaginary white one: with no runs, b1 and b2 are both the
    // width.
    reference()[0] = kEndPair;
    return true;
}

void RstDecodeCCITT2D::reset() {
    // The buffer does not exist until initiate() has succeeded in allocating it.
    if (reference_.get()) {
        reference()[0] = kEndPair;
    }
    RstDecodeCCITTBWToRLE::reset();
}

// Nothing is checked here: `bytes` must not exceed line_size_, the size given to the appender that
// produced the line.
void RstDecodeCCITT2D::keep_reference(const uint8_t* line, int bytes) {
    std::memcpy(reference_.get(), line, size_t(bytes));
}

// ---------------------------------------------------------------------------

RstDecodeMH::RstDecodeMH(RstRoot* input, const RstMHOption& option)
    : RstDecodeCCITTBWToRLE(input), option_(option), line_(width_) {}

RstDecodeMH* RstDecodeMH::create(RstRoot* input, const RstMHOption* option) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDecodeMH::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_MH || h.width <= 0) {
        rst_report(RST_E_HEADER, "RstDecodeMH::create()");
        return nullptr;
    }
    // Without an option the stream is taken to have EOLs and an end code but no byte alignment.
    return rst_create_end(new (std::nothrow)
                              RstDecodeMH(input, option ? *option : RstMHOption(1, 0, 1, 0, 0)),
                          guard);
}

bool RstDecodeMH::initiate() {
    return line_.valid() && RstDecodeCCITTBWToRLE::initiate();
}

int RstDecodeMH::read(uint8_t* out) {
    int white;
    if (!begin_line(out, white)) {
        return 0;
    }
    if (white) {
        return white;
    }
    static const char* const kPrefix = "RstDecodeMH::read() - ";
    RstRunAppender runs(reinterpret_cast<RstRun*>(out), int(line_size_));
    if (option_.eol) {
        // A status above 1 means that the previous line already ran into the EOL that belongs to
        // this one; looking for another would skip a line.
        if (status_ <= 1) {
            RstCCITTResult r = line_.get_eol(bits_);
            status_ = r.status;
            position_ = r.position;
            if (status_ < 1) {
                report(kPrefix);
                return 0;
            }
        }
    } else if (option_.byte_align) {
        bits_.align_to_byte();
    }
    RstCCITTResult r = line_.decode_line(bits_, runs);
    status_ = r.status;
    position_ = r.position;
    // With -11 the data is used up, so there is nothing left to search.
    if (status_ < 1 && status_ != -11) {
        if (option_.eol) {
            RstCCITTResult s = line_.search_eol(bits_);
            // Turning the status positive records that the search met the next EOL: -4 becomes 4,
            // "recoverable by EOL". If the search failed, the bad code is reported first, then the
            // search's own status.
            status_ = -status_;
            if (s.status < 1) {
                report(kPrefix);
                status_ = s.status;
                position_ = s.position;
                report(kPrefix);
                return runs.bytes();
            }
        }
        // Checked only after a line failed. A hit replaces the error, and begin_line() then
        // supplies white for the remaining lines.
        if (option_.end_code && check_eols(bits_, 2)) {
            status_ = RST_CCITT_EARLY_END;
            position_ = 0;
        }
    }
    if (status_ != 1) {
        report(kPrefix);
    }
    // Runs decoded before an error are still handed out.
    return runs.bytes();
}

// ---------------------------------------------------------------------------

RstDecodeMR::RstDecodeMR(RstRoot* input, const RstMROption& option)
    : RstDecodeCCITT2D(input), option_(option), line_1d_(width_), line_2d_(width_) {}

RstDecodeMR* RstDecodeMR::create(RstRoot* input, const RstMROption* option) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDecodeMR::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_MR || h.width <= 0) {
        rst_report(RST_E_HEADER, "RstDecodeMR::create()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow)
                              RstDecodeMR(input, option ? *option : RstMROption(1, 0, 1, 0, 0)),
                          guard);
}

bool RstDecodeMR::initiate() {
    return line_1d_.valid() && line_2d_.valid() && RstDecodeCCITT2D::initiate();
}

void RstDecodeMR::reset() {
    tag_taken_ = false;
    RstDecodeCCITT2D::reset();
}

int RstDecodeMR::read(uint8_t* out) {
    int white;
    if (!begin_line(out, white)) {
        return 0;
    }
    if (white) {
        return white;
    }
    static const char* const kPrefix = "RstDecodeMR::read() - ";
    RstRunAppender runs(reinterpret_cast<RstRun*>(out), int(line_size_));
    if (status_ <= 1) {
        tag_taken_ = false;
        RstCCITTResult r = line_1d_.get_eol(bits_);
        status_ = r.status;
        position_ = r.position;
        if (status_ < 1) {
            report(kPrefix);
            return 0;
        }
    }
    // The tag bit is 1 for a one-dimensional line and 0 for a two-dimensional one; -1 means no
    // data. A tag already taken by the previous call was a 1.
    int tag = tag_taken_ ? 1 : bits_.get_bit();
    tag_taken_ = false;
    bool two_d = tag == 0;
    // This start value stands when there is no tag bit, so the line is reported as an unexpected
    // end of data.
    RstCCITTResult r{-11, 0};
    if (tag < 0) {
        runs.finish();
    } else if (two_d) {
        // Built anew for each line because its cursor only moves right. A run takes 8 bytes, hence
        // the division.
        RstCPList ref(reference(), width_, int(line_size_ / 8));
        r = line_2d_.decode_line(bits_, runs, ref);
    } else {
        r = line_1d_.decode_line(bits_, runs);
    }
    status_ = r.status;
    position_ = r.position;
    if (status_ < 1 && status_ != -11) {
        if (option_.eol) {
            if (two_d) {
                // The search runs on the one-dimensional decoder, so it needs what the
                // two-dimensional one left pending.
                line_1d_.pending = line_2d_.pending;
            }
            RstCCITTResult s = line_1d_.search_eol(bits_);
            status_ = -status_;
            if (s.status < 1) {
                report(kPrefix);
                status_ = s.status;
                position_ = s.position;
                report(kPrefix);
                return runs.bytes();
            }
        }
        if (option_.end_code) {
            bool end;
            if (option_.eol) {
                // The tag bit after the EOL just met (a 1: the search stops
                // only there); when no end code follows, it is the next
                // line's tag.
                bits_.get_bit();
                end = check_eols_1d(bits_, 2);
                // Without this note the next read() would take the first bit of its run codes for
                // the tag.
                tag_taken_ = !end;
            } else {
                end = check_eols_1d(bits_, 3);
            }
            if (end) {
                status_ = RST_CCITT_EARLY_END;
                position_ = 0;
            }
        }
    }
    // A line recovered at an EOL (status 4) also becomes the reference; after a negative status
    // the former one stays.
    if (status_ > 0) {
        keep_reference(out, runs.bytes());
    }
    if (status_ != 1) {
        report(kPrefix);
    }
    return runs.bytes();
}

// ---------------------------------------------------------------------------

RstDecodeMMR::RstDecodeMMR(RstRoot* input, const RstMMROption& option)
    : RstDecodeCCITT2D(input), option_(option), line_2d_(width_) {}

RstDecodeMMR* RstDecodeMMR::create(RstRoot* input, const RstMMROption* option) {
    RstInputGuard guard(input);
    if (!rst_require_reader(input, "RstDecodeMMR::create()")) {
        return nullptr;
    }
    RstHeader h(*input);
    if (h.encoding_form != RST_ENCODE_MMR || h.width <= 0) {
        rst_report(RST_E_HEADER, "RstDecodeMMR::create()");
        return nullptr;
    }
    return rst_create_end(
        new (std::nothrow) RstDecodeMMR(input, option ? *option : RstMMROption(1, 0, 0)), guard);
}

bool RstDecodeMMR::initiate() {
    return line_2d_.valid() && RstDecodeCCITT2D::initiate();
}

// MMR has no EOLs or tag bits between lines, so there is no search after a bad code: the next call
// goes on from the bits where this one stopped.
int RstDecodeMMR::read(uint8_t* out) {
    int white;
    if (!begin_line(out, white)) {
        return 0;
    }
    if (white) {
        return white;
    }
    RstRunAppender runs(reinterpret_cast<RstRun*>(out), int(line_size_));
    if (option_.byte_align) {
        bits_.align_to_byte();
    }
    // The reference is a separate copy, so writing runs to `out` cannot disturb it.
    RstCPList ref(reference(), width_, int(line_size_ / 8));
    RstCCITTResult r = line_2d_.decode_line(bits_, runs, ref);
    status_ = r.status;
    position_ = r.position;
    // EOFB is two EOL codes, hence the 2. Unlike in MH and MR, -11 is not excluded here.
    if (status_ < 1 && option_.end_code && check_eols(bits_, 2)) {
        status_ = RST_CCITT_EARLY_END;
        position_ = 0;
    }
    if (status_ > 0) {
        keep_reference(out, runs.bytes());
    }
    if (status_ != 1) {
        report("RstDecodeMMR::read() - ");
    }
    return runs.bytes();
}
