/*
 * Measures the bounding box and pixel count of each label while an image is labelled, leaving a
 * table indexed by label beside the labelling. For a label raster, the base class first stores
 * rows of provisional labels; a second pass then rewrites them as final labels and adds each run
 * to its record. For run-length output, the labelling is read through once, its runs are added row
 * by row, and it is reset for the caller. Both ways size the table from the component count before
 * adding a run, because the label is the index.
 */
#include "imaging/pixel/label_rect.h"

#include <algorithm>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/create.h"
#include "imaging/core/rle_convert.h"
#include "imaging/core/status.h"

namespace {

bool bilevel_input(const RstHeader& h) {
    return h.bits == 1 &&
           (h.encoding_form == RST_FORM_RAW || h.encoding_form == RST_ENCODE_RLE_BILEVEL);
}

// Header sizes are signed but are cast to uint32_t further on, where a negative width would become
// a huge one. Zero passes.
bool sizes_ok(const RstHeader& h) {
    return h.width >= 0 && h.height >= 0 && h.samples == 1 && h.sample_format == RST_SAMPLE_UINT;
}

} // namespace

void rst_delete_label_rects(std::vector<RstLabelRect*>& rects) {
    for (RstLabelRect*& r : rects) {
        delete r;
        r = nullptr;
    }
    rects.clear();
}

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRoot* input, uint8_t match, int32_t* count,
                                                 std::vector<RstLabelRect>* rects) {
    const char* where = "RstGetLabelRectInfo::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, count && rects)) {
        return nullptr;
    }
    RstHeader h(*input);
    bool bytes = h.bits == 8 && h.encoding_form == RST_FORM_RAW;
    if (!sizes_ok(h) || !(bytes || bilevel_input(h))) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstRoot* source = input;
    // Packed bits are turned into run-length lines first; 8-bit rows and lines already run-length
    // coded go to the node as they are.
    if (h.bits == 1 && h.encoding_form == RST_FORM_RAW && !(source = RstEncodeRLE::create(input))) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstGetLabelRectInfo(source, match, count, rects),
                          guard);
}

RstGetLabelRectInfo* RstGetLabelRectInfo::create(RstRoot* input, uint8_t match, int32_t* count,
                                                 std::vector<RstLabelRect*>* rects) {
    const char* where = "RstGetLabelRectInfo::create()";
    RstInputGuard guard(input);
    // The inner create is handed the address of a local table, so it could not notice that this
    // vector is missing.
    if (!rects) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    std::vector<RstLabelRect> local;
    RstGetLabelRectInfo* node = create(input, match, count, &local);
    // The records held are replaced on success and gone on failure, so that
    // the owner never meets a pointer it has already seen deleted.
    rst_delete_label_rects(*rects);
    if (!node) {
        return nullptr;
    }
    bool filled = true;
    try {
        // With the room reserved up front, push_back cannot throw and lose a record that was just
        // allocated.
        rects->reserve(local.size());
    } catch (const std::bad_alloc&) {
        filled = false;
    }
    for (size_t i = 0; filled && i < local.size(); ++i) {
        RstLabelRect* r = new (std::nothrow) RstLabelRect(local[i]);
        if (!r) {
            filled = false;
            break;
        }
        rects->push_back(r);
    }
    if (!filled) {
        rst_delete_label_rects(*rects);
        node->end();
        rst_report(RST_E_NOMEM, where);
        return nullptr;
    }
    guard.disarm();
    return node;
}

bool RstGetLabelRectInfo::initiate() {
    if (!RstLabeling::initiate()) {
        return false;
    }
    const char* where = "RstGetLabelRectInfo::initiate()";
    const size_t records = size_t(components_) + 1;
    try {
        rects_->clear();
        rects_->resize(records, RstLabelRect::initial(width_, height_));
    } catch (const std::bad_alloc&) {
        // Clearing leaves size 0, which can't equal `records` (at least 1), so the test below
        // catches the failure.
        rects_->clear();
    }
    if (rects_->size() != records) {
        rst_report(RST_E_NOMEM, where);
        return false;
    }
    RstLabelRect* rects = rects_->data();
    for (uint32_t y = 0; y < height_; ++y) {
        uint32_t* r = row(y);
        for (uint32_t x = 0; x < width_;) {
            uint32_t p = r[x];
            if (!p) {
                ++x;
                continue;
            }
            // A run of one provisional label is one update of its record.
            uint32_t end = x + 1;
            while (end < width_ && r[end] == p) {
                ++end;
            }
            const uint32_t label = table_.final_label(p);
            // The rewrite stops at the run's end, so the scan ahead still compares provisional
            // labels. Provisional 2 2 3 in columns 0 to 2, all with final label 1, become two
            // updates, 0 to 1 and 2 to 2, and the record still counts 3 pixels.
            std::fill(r + x, r + end, label);
            rects[label].add(x, end - 1, y);
            x = end;
        }
    }
    // All rows now hold final labels. Looking one up in the table again would treat it as a
    // provisional label and could yield another component's number.
    resolved_ = height_;
    end_inputs();
    return true;
}

RstLabelingRLE* RstGetLabelRectInfoRLE::create(RstRoot* input, int32_t* count,
                                               std::vector<RstLabelRect>* rects) {
    const char* where = "RstGetLabelRectInfoRLE::create()";
    RstInputGuard guard(input);
    if (!rst_require_reader(input, where, count && rects)) {
        return nullptr;
    }
    RstHeader h(*input);
    if (!sizes_ok(h) || !bilevel_input(h)) {
        rst_report(RST_E_HEADER, where);
        return nullptr;
    }
    RstLabelingRLE* node = RstLabelingRLE::create(input, count);
    if (!node) {
        return nullptr;
    }
    // A negative count is raised to 0 before the cast, which would otherwise ask for an enormous
    // table.
    const size_t records = size_t(std::max(*count, 0)) + 1;
    std::vector<uint8_t> line;
    try {
        rects->clear();
        rects->resize(records, RstLabelRect::initial(uint32_t(h.width), uint32_t(h.height)));
        line.resize(size_t(node->line_bytes()));
    } catch (const std::bad_alloc&) {
        rects->clear();
    }
    if (rects->size() != records || line.empty()) {
        // A table that does not hold every label must not reach callers
        // that index it by label.
        rects->clear();
        node->end();
        rst_report(RST_E_NOMEM, "RstGetLabelRectInfoRLE::initiate()");
        return nullptr;
    }
    RstLabelRect* table = rects->data();
    for (uint32_t y = 0;; ++y) {
        int n = node->read(line.data());
        if (n <= 0) {
            break;
        }
        const auto* runs = reinterpret_cast<const RstRunN*>(line.data());
        // A run entry takes 12 bytes, so 36 bytes read give at most 3 entries, and an end marker
        // stops earlier. The value is used directly as index and must lie within 0 to *count.
        for (int i = 0; i < n / 12 && runs[i].first != RST_RUN_END; ++i) {
            table[runs[i].value].add(uint32_t(runs[i].first), uint32_t(runs[i].last), y);
        }
    }
    // Measuring has consumed the rows, so the node goes back to the start before the caller reads
    // it.
    node->reset();
    return rst_create_end(node, guard);
}
