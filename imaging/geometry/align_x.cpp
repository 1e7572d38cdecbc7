/*
 * Joins rasters of equal height side by side, taking one line from each input and building a
 * single wider line from them. RstAlignX::create checks that the inputs agree and picks the joiner
 * by depth; the 1-bit joiner in turn passes run-length input on to the run-length one. The base
 * class sums the widths once at construction, and the read methods differ in how they put the
 * parts together: shifted bits, plain bytes or appended runs. The 1-bit and run-length joiners
 * need initiate before the first read, since it makes their scratch line.
 */
#include "imaging/geometry/align_x.h"

#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_line.h"
#include "imaging/core/status.h"

namespace {

// The result carries the first input's colormap, so a later input may lack one but may not bring a
// different one.
bool same_colormap(const RstHeader& first, const RstHeader& other) {
    if (!other.has_colormap()) {
        return true;
    }
    return first.has_colormap() && *first.colormap == *other.colormap;
}

// Width is left out on purpose of the join: it is the one measure in which the inputs may differ.
bool same_form(const RstHeader& a, const RstHeader& b) {
    return a.height == b.height && a.bits == b.bits && a.samples == b.samples &&
           a.color_type == b.color_type && a.sample_format == b.sample_format &&
           a.encoding_form == b.encoding_form;
}

} // namespace

RstAlignX::RstAlignX(const std::vector<RstRoot*>& inputs) : RstCompose(inputs) {
    // Summed in 64 bits so that the range tests below see the true total; a total beyond int is
    // held at INT32_MAX, and a line length that does not fit becomes 0.
    int64_t total = 0;
    for (RstRoot* input : inputs) {
        widths_.push_back(RstHeader(*input).width);
        total += widths_.back();
    }
    RstHeader first(*inputs.front());
    total_width_ = total > INT32_MAX ? INT32_MAX : int(total);
    const int64_t bytes = rst_raw_line_bytes(total, first.bits, first.samples);
    out_line_bytes_ = bytes < 0 || bytes > INT32_MAX ? 0 : int(bytes);
}

RstRoot* RstAlignX::create(const std::vector<RstRoot*>* inputs) {
    const char* where = "RstAlignX::create()";
    if (!inputs) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    // A single input comes back before any reader check or guard, so the caller gets the very same
    // node.
    if (inputs->size() == 1) {
        return inputs->front();
    }
    RstInputGuard guard(*inputs);
    if (!rst_require_reader(inputs->empty() ? nullptr : inputs->front(), where)) {
        return nullptr;
    }
    RstHeader first(*inputs->front());
    const bool raw = first.encoding_form == RST_FORM_RAW;
    const bool runs =
        first.encoding_form == RST_ENCODE_RLE_BILEVEL && first.bits == 1 && first.samples == 1;
    if (first.sample_format != RST_SAMPLE_UINT || !(raw || runs)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    int64_t total = 0;
    for (size_t i = 0; i < inputs->size(); ++i) {
        RstRoot* input = (*inputs)[i];
        if (!rst_require_reader(input, where)) {
            return nullptr;
        }
        RstHeader h(*input);
        // Each later input is compared with the first, not with its neighbour, because the first
        // one's header describes the result.
        if (i > 0 && (!same_form(first, h) || !same_colormap(first, h))) {
            rst_report(RST_E_HEADER, where);
            return nullptr;
        }
        total += h.width;
    }
    // Both the joined width and the joined line length are kept as int, so either one beyond
    // INT32_MAX is refused before a node is made.
    if (total > INT32_MAX || rst_raw_line_bytes(total, first.bits, first.samples) > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    RstRoot* joined = nullptr;
    // Depth alone decides here; for 1-bit input RstAlignX1bits::create makes the choice between
    // raw and run-length lines.
    if (first.bits == 1) {
        joined = RstAlignX1bits::create(inputs);
    } else if (first.bits == 8) {
        joined = RstAlignX8bits::create(inputs);
    } else {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (!joined) {
        return nullptr;
    }
    return rst_create_end(joined, guard);
}

void RstAlignX::header(RstHeader& header) const {
    inputs().front()->header(header);
    header.width = total_width_;
}

uint32_t RstAlignX::skip(uint32_t n) {
    if (n == 0) {
        return 0;
    }
    uint32_t count = n;
    for (size_t i = 0; i < inputs().size(); ++i) {
        // The count is handed along: if an earlier input passes only 4 of 10 lines, the ones after
        // it are asked for 4, and the last answer is returned.
        count = input_reader(i)->skip(count);
    }
    return count;
}

void RstAlignX::reset() {
    for (size_t i = 0; i < inputs().size(); ++i) {
        input_reader(i)->reset();
    }
}

int RstAlignX::longest_input_line() const {
    int longest = 0;
    for (size_t i = 0; i < inputs().size(); ++i) {
        longest = std::max(longest, input_reader(i)->line_bytes());
    }
    return longest;
}

// --- 1-bit raw lines ---------------------------------------------------------

RstRoot* RstAlignX1bits::create(const std::vector<RstRoot*>* inputs) {
    const char* where = "RstAlignX1bits::create()";
    if (!inputs) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (inputs->size() == 1) {
        return inputs->front();
    }
    RstInputGuard guard(*inputs);
    if (!rst_require_reader(inputs->empty() ? nullptr : inputs->front(), where)) {
        return nullptr;
    }
    RstHeader first(*inputs->front());
    // Only the first input's form is tested here; agreement between the inputs is tested by
    // RstAlignX::create.
    if (first.bits != 1 || first.samples != 1) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (!rst_require_readers(*inputs, where)) {
        return nullptr;
    }
    if (first.encoding_form == RST_FORM_RAW) {
        return rst_create_end(new (std::nothrow) RstAlignX1bits(*inputs), guard);
    }
    if (first.encoding_form == RST_ENCODE_RLE_BILEVEL) {
        RstRoot* joined = RstAlignXRLE::create(inputs);
        return joined ? rst_create_end(joined, guard) : nullptr;
    }
    rst_report(RST_E_INVALID, where);
    return nullptr;
}

bool RstAlignX1bits::initiate() {
    // Room for the longest input line, at least one byte; read uses it for inputs that start
    // inside an output byte.
    scratch_.reset(new (std::nothrow) uint8_t[size_t(std::max(longest_input_line(), 1))]);
    if (!scratch_) {
        rst_report(RST_E_NOMEM, "RstAlignX1bits::initiate()");
        return false;
    }
    return true;
}

int RstAlignX1bits::read(uint8_t* line) {
    // Output position: `at` is the byte being filled and `k` the bits already used in it. Widths
    // 10 and 7 give at 1, k 2 after the first input and at 2, k 1 after the second, which makes 17
    // pixels in 3 bytes.
    unsigned k = 0;
    size_t at = 0;
    int64_t total = 0;
    for (size_t i = 0; i < inputs().size(); ++i) {
        RstRead* in = input_reader(i);
        const int64_t w = widths_[i];
        const int b = in->line_bytes();
        // On a byte boundary the input can write straight into the output line, without the
        // scratch line.
        if (k == 0) {
            if (in->read(line + at) != b) {
                return 0;
            }
            at += size_t(w / 8);
        } else {
            const uint8_t* s = scratch_.get();
            if (in->read(scratch_.get()) != b) {
                return 0;
            }
            if (b > 0) {
                // The first byte shares its place with the end of the previous input, so it is
                // ORed in; the bytes after it are assigned, each from the low k bits of one source
                // byte and the high bits of the next.
                line[at] = uint8_t(line[at] | (s[0] >> k));
                for (int j = 1; j < b; ++j) {
                    line[at + size_t(j)] = uint8_t((s[j - 1] << (8 - k)) | (s[j] >> k));
                }
                // One more byte is written only if pixels spill into it. After 10 pixels, a width
                // of 7 needs it (8 < 9), while a width of 5 does not (8 < 7 fails), and there the
                // byte would lie past the 2-byte result.
                if (int64_t(b) * 8 < w + k) {
                    line[at + size_t(b)] = uint8_t(s[b - 1] << (8 - k));
                }
            }
            at += size_t((w + k) / 8);
        }
        total += w;
        k = unsigned(total % 8);
        // Clears what lies behind the last pixel, since the next input is ORed into this byte and
        // padding bits would show through. With k 2 the mask leaves 0xC0. With k 0 the byte is not
        // touched, as it may lie past the line.
        if (k != 0) {
            line[at] = uint8_t(line[at] & (0xFF00u >> k));
        }
    }
    return out_line_bytes_;
}

// --- 8-bit raw lines ---------------------------------------------------------

RstRoot* RstAlignX8bits::create(const std::vector<RstRoot*>* inputs) {
    const char* where = "RstAlignX8bits::create()";
    if (!inputs) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (inputs->size() == 1) {
        return inputs->front();
    }
    RstInputGuard guard(*inputs);
    if (!rst_require_reader(inputs->empty() ? nullptr : inputs->front(), where)) {
        return nullptr;
    }
    if (RstHeader(*inputs->front()).bits != 8) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    if (!rst_require_readers(*inputs, where)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstAlignX8bits(*inputs), guard);
}

int RstAlignX8bits::read(uint8_t* line) {
    size_t at = 0;
    for (size_t i = 0; i < inputs().size(); ++i) {
        // Pixels fill whole bytes, so each input writes directly behind the one before: after a
        // line of 300 bytes the next starts at line + 300. An input that delivers nothing ends the
        // joined line too.
        const int count = input_reader(i)->read(line + at);
        if (count == 0) {
            return 0;
        }
        at += size_t(count);
    }
    return out_line_bytes_;
}

// --- bilevel run-length lines -----------------------------------------------

RstRoot* RstAlignXRLE::create(const std::vector<RstRoot*>* inputs) {
    const char* where = "RstAlignXRLE::create()";
    if (!inputs || inputs->empty()) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    if (inputs->size() == 1) {
        return inputs->front();
    }
    RstInputGuard guard(*inputs);
    if (!rst_require_reader(inputs->front(), where)) {
        return nullptr;
    }
    RstHeader first(*inputs->front());
    if (first.bits != 1 || first.samples != 1 || first.encoding_form != RST_ENCODE_RLE_BILEVEL) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    // Repeats the agreement test, since this create can be reached without passing through
    // RstAlignX::create; colormaps are not compared here.
    for (size_t i = 1; i < inputs->size(); ++i) {
        if (!rst_require_reader((*inputs)[i], where)) {
            return nullptr;
        }
        if (!same_form(first, RstHeader(*(*inputs)[i]))) {
            rst_report(RST_E_HEADER, where);
            return nullptr;
        }
    }
    return rst_create_end(new (std::nothrow) RstAlignXRLE(*inputs), guard);
}

bool RstAlignXRLE::initiate() {
    // Worst-case size of a joined line, worked out in 64 bits and checked before it is narrowed to
    // int.
    const int64_t bytes = rst_rle_max_bytes(total_width_);
    // Every input line must fit the scratch line, whatever line_bytes says.
    int64_t scratch = longest_input_line();
    for (size_t i = 0; i < inputs().size(); ++i) {
        scratch = std::max(scratch, rst_rle_max_bytes(RstHeader(*inputs()[i]).width));
    }
    if (bytes > INT32_MAX || scratch > INT32_MAX) {
        rst_report(RST_E_NOMEM, "RstAlignXRLE::initiate()");
        return false;
    }
    rle_line_bytes_ = int(bytes);
    scratch_bytes_ = int(scratch);
    scratch_.reset(new (std::nothrow) uint8_t[size_t(scratch)]);
    if (!scratch_) {
        rst_report(RST_E_NOMEM, "RstAlignXRLE::initiate()");
        return false;
    }
    return true;
}

int RstAlignXRLE::read(uint8_t* line) {
    auto* out_runs = reinterpret_cast<RstRun*>(line);
    // Starts the output as an empty line, just the 8-byte end run at width 0, so that the first
    // append finds a valid line to extend.
    out_runs[0] = {RST_RUN_END, RST_RUN_END};
    RstRLELineEx joined(out_runs, 0, 8, rle_line_bytes_);
    for (size_t i = 0; i < inputs().size(); ++i) {
        RstRead* in = input_reader(i);
        // The scratch line is reused for every input, so each part must be appended before the
        // next read overwrites it.
        const int count = in->read(scratch_.get());
        if (count == 0) {
            return 0;
        }
        RstRLELineEx part(reinterpret_cast<RstRun*>(scratch_.get()), widths_[i], count,
                          scratch_bytes_);
        joined.append(part);
    }
    // Eight bytes per run plus eight for the end run: three runs make 32 bytes.
    return joined.run_count() * 8 + 8;
}
