/*
 * Labels a bilevel image directly on its runs and delivers each row as labelled runs, without
 * building a raster. Packed input is first wrapped in a run-length encoder, so the labelling loop
 * sees one kind of line. Each row is joined to the stored row above it, and its runs are kept with
 * provisional labels until the table is resolved after the last row. Final numbers are written
 * into the stored rows only as read reaches them.
 */
#include "imaging/pixel/labeling_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"

// The header is checked before anything is built, so an unsuitable input costs no encoder. The
// encoder, when needed, becomes the node's input in place of the original.
RstLabelingRLE* RstLabelingRLE::create(RstRoot* input, int32_t* count) {
    const char* where = "RstLabelingRLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, count != nullptr)) {
        return nullptr;
    }
    RstHeader h(*input);
    bool form = h.encoding_form == RST_FORM_RAW || h.encoding_form == RST_ENCODE_RLE_BILEVEL;
    if (h.bits != 1 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT || !form ||
        h.width < 0 || h.height < 0) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* runs = input;
    if (h.encoding_form == RST_FORM_RAW && !(runs = RstEncodeRLE::create(input))) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstLabelingRLE(runs, count), guard);
}

bool RstLabelingRLE::initiate() {
    const char* where = "RstLabeling::initiate()";
    RstHeader in(*input());
    width_ = uint32_t(std::max(in.width, 0));
    height_ = uint32_t(std::max(in.height, 0));
    header_ = in;
    header_.bits = 32;
    header_.samples = 1;
    header_.sample_format = RST_SAMPLE_UINT;
    header_.encoding_form = RST_ENCODE_RLE_NBIT;
    header_.colormap = RstCountedPtr<RstColormap>();
    header_.color_type = rst_color_type_none();
    const int64_t line = int64_t(width_) * 12 + 12;
    if (line > INT32_MAX) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    line_bytes_ = int(line);
    try {
        // One slot per row, still empty here. read dereferences a slot without testing it, so it
        // depends on labeling having filled all of them.
        rows_.resize(height_);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    if (!labeling()) {
        return false;
    }
    components_ = table_.resolve();
    *count_ = int32_t(std::min<uint32_t>(components_, INT32_MAX));
    end_inputs();
    return true;
}

// Resolving is left to the caller: until the last row has been joined, two labels that look
// distinct may still prove to be one component, as with the two arms of a U.
bool RstLabelingRLE::labeling() {
    const char* where = "RstLabeling::labeling1()";
    RstRead* source = input_reader();
    const int64_t bytes =
        std::max<int64_t>(source->line_bytes(), rst_rle_max_bytes(int64_t(width_)));
    std::unique_ptr<RstRun[]> runs;
    std::vector<uint32_t> labels;
    if (!table_.clear()) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    try {
        if (bytes > INT32_MAX) {
            throw std::bad_alloc();
        }
        runs.reset(new RstRun[size_t(bytes / 8 + 1)]);
        // Runs that are apart number at most (width + 1) / 2, so join has a place for every label.
        // The extra entry keeps the array non-empty for a width of 0.
        labels.resize((size_t(width_) + 1) / 2 + 1);
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    RstRunJoiner joiner;
    // Points at the line owned by rows_, which stays alive for the node's lifetime. It is null for
    // the first row, where join receives a count of 0 and every run starts a new label.
    const RstRLELineN32* above = nullptr;
    for (uint32_t y = 0; y < height_; ++y) {
        int n = source->read(reinterpret_cast<uint8_t*>(runs.get()));
        if (n <= 0) {
            return false;
        }
        int count = rst_take_runs(runs.get(), int(std::min<int64_t>(n, bytes)), int(width_));
        if (count < 0) {
            rst_report(RST_E_HEADER, "RstLabelingRLE::labeling");
            return false;
        }
        std::unique_ptr<RstRLELineN32> line(new (std::nothrow) RstRLELineN32(128));
        if (line) {
            line->new_buf();
        }
        if (!line || !line->runs) {
            rst_report(RST_E_NOMEM, "RstLabelingRLE::labeling");
            return false;
        }
        if (!joiner.join(table_, above ? above->runs : nullptr, above ? above->count : 0,
                         runs.get(), count, labels.data())) {
            rst_report(RST_E_NOMEM, where);
            return false;
        }
        while (line->capacity < count) {
            if (!line->expand_buf()) {
                return false;
            }
        }
        for (int i = 0; i < count; ++i) {
            line->runs[i] = {labels[size_t(i)], runs[i].first, runs[i].last};
        }
        // The end entry is stored but not counted, so the joiner and rewrite_through see only real
        // runs.
        line->runs[count] = {0, RST_RUN_END, RST_RUN_END};
        line->count = count;
        rows_[y] = std::move(line);
        above = rows_[y].get();
    }
    return true;
}

void RstLabelingRLE::rewrite_through(uint32_t y) {
    // rewritten_ survives reset, because a stored value may be translated only once: afterwards it
    // is a final number and no longer a valid index for final_label. Rows that were skipped are
    // included when a later row is read.
    for (; rewritten_ <= y; ++rewritten_) {
        RstRLELineN32& line = *rows_[rewritten_];
        for (int i = 0; i < line.count; ++i) {
            line.runs[i].value = table_.final_label(line.runs[i].value);
        }
    }
}

int RstLabelingRLE::read(uint8_t* out) {
    if (position_ >= height_) {
        return 0;
    }
    rewrite_through(position_);
    const RstRLELineN32& line = *rows_[position_++];
    // The stored entries are copied as they are and the end entry is appended: two runs give 24 +
    // 12 = 36 bytes. A row without runs still returns 12, which keeps it distinct from the 0 after
    // the last row.
    const size_t bytes = size_t(line.count) * sizeof(RstRunN);
    std::memcpy(out, line.runs, bytes);
    const RstRunN end{0, RST_RUN_END, RST_RUN_END};
    std::memcpy(out + bytes, &end, sizeof end);
    return int(bytes + sizeof end);
}

uint32_t RstLabelingRLE::skip(uint32_t n) {
    // Skipping moves the cursor only; the labels of the rows passed over stay provisional until a
    // read needs them.
    uint32_t done = std::min(n, height_ - position_);
    position_ += done;
    return done;
}
