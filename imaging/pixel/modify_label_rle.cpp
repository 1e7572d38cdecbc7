/*
 * Passes label lines through a lookup table that drops some runs and renames others. The shared
 * base allocates the line buffer and the map, then asks the derived node to fill the map, either
 * keeping the old numbers or renumbering. From then on read needs only the map: it fetches a
 * source row, looks up each run and writes the survivors. One derived node takes its choice from
 * the caller's rectangle records, the other from a list of labels.
 */
#include "imaging/pixel/modify_label_rle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/bases.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/pixel/label_runs.h"

bool RstModifyLabelRLE::inputs_ok(RstRoot* input, bool args_ok, const char* where) {
    if (!rst_require_reader(input, where, args_ok)) {
        return false;
    }
    RstHeader h(*input);
    if (h.bits != 32 || h.samples != 1 || h.sample_format != RST_SAMPLE_UINT ||
        h.encoding_form != RST_ENCODE_RLE_NBIT || h.color_type != rst_color_type_none() ||
        h.width < 0) {
        rst_report(RST_E_HEADER, where);
        return false;
    }
    return true;
}

bool RstModifyLabelRLE::initiate() {
    RstHeader h(*input());
    width_ = uint32_t(std::max(h.width, 0));
    const int64_t bytes = std::max<int64_t>(source()->line_bytes(), int64_t(width_) * 12 + 12);
    // A size beyond int leaves both pointers null, so the test below reports that case and a
    // failed allocation alike.
    if (bytes <= INT32_MAX) {
        line_bytes_ = int(bytes);
        line_.reset(new (std::nothrow) RstRunN[size_t(bytes / 12 + 1)]);
        // The trailing parentheses zero the map, so a label that the table maker never mentions is
        // dropped. The list-based node relies on this.
        map_.reset(new (std::nothrow) uint32_t[size_t(n_) + 1]());
    }
    if (!line_ || !map_) {
        rst_report(RST_E_NOMEM, "RstModifyLabelRLE::initiate()");
        return false;
    }
    if (!(renumber_ ? make_table_renumber() : make_table())) {
        return false;
    }
    // Background is cleared after the table is made, so it stays dropped whatever the derived node
    // wrote.
    map_[0] = 0;
    return true;
}

int RstModifyLabelRLE::read(uint8_t* out) {
    int n = source()->read(reinterpret_cast<uint8_t*>(line_.get()));
    if (n <= 0) {
        return 0;
    }
    const int count = rst_take_runs_n(line_.get(), std::min(n, line_bytes_), int(width_));
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const RstRunN& r = line_[size_t(i)];
        // A label above n_ has no map entry; the comparison comes first so that the lookup stays
        // inside the array, and the run is dropped.
        const uint32_t m = r.value <= n_ ? map_[r.value] : 0;
        if (m) {
            // The output is a plain byte pointer, so entries are copied bytewise without assuming
            // its alignment.
            const RstRunN run{m, r.first, r.last};
            std::memcpy(out + size_t(kept++) * sizeof run, &run, sizeof run);
        }
    }
    const RstRunN end{0, RST_RUN_END, RST_RUN_END};
    std::memcpy(out + size_t(kept) * sizeof end, &end, sizeof end);
    return kept * 12 + 12;
}

// --- by the rectangle table -------------------------------------------------------------

RstRemoveLabelRLE* RstRemoveLabelRLE::create(RstRoot* input, std::vector<RstLabelRect>* rects,
                                             bool renumber) {
    const char* where = "RstRemoveLabelRLE::create()";
    RstInputGuard guard(input);
    // The null test must come first, and at least one record beyond the background is needed
    // because n_ is the record count less one.
    if (!inputs_ok(input, rects && rects->size() >= 2 && rects->size() - 1 <= UINT32_MAX - 1,
                   where)) {
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstRemoveLabelRLE(input, rects, renumber), guard);
}

bool RstRemoveLabelRLE::make_table() {
    const std::vector<RstLabelRect>& rects = *rects_;
    for (uint32_t i = 1; i <= n_; ++i) {
        map_[i] = rects[i].count ? i : 0;
    }
    return true;
}

bool RstRemoveLabelRLE::make_table_renumber() {
    std::vector<RstLabelRect>& rects = *rects_;
    // Record 0 is the background whatever its count: it stays record 0.
    uint32_t k = 0;
    // k never passes i, so moving a record down cannot overwrite one still to be examined. Counts
    // 5, 0, 7, 0 for labels 1 to 4 map them to 1, 0, 2, 0; the record of label 3 moves to place 2
    // and the table shrinks to three records.
    for (uint32_t i = 1; i <= n_; ++i) {
        if (rects[i].count) {
            map_[i] = ++k;
            rects[k] = rects[i];
        } else {
            map_[i] = 0;
        }
    }
    rects.resize(size_t(k) + 1);
    if (rects.size() != size_t(k) + 1) {
        rst_report(RST_E_NOMEM, "RstRemoveLabelRLE::make_table_renumber()");
        return false;
    }
    return true;
}

// --- by a list of labels ----------------------------------------------------------------

RstExtractLabelRLE* RstExtractLabelRLE::create(RstRoot* input, const std::vector<int32_t>* labels,
                                               int32_t count, bool renumber) {
    const char* where = "RstExtractLabelRLE::create()";
    RstInputGuard guard(input);
    if (!inputs_ok(input, labels && !labels->empty() && count > 0, where)) {
        return nullptr;
    }
    std::vector<int32_t> copy;
    // The node works from its own copy, so the caller's list need not outlive this call.
    try {
        copy = *labels;
    } catch (const std::bad_alloc&) {
        rst_report(RST_E_NOMEM, "RstModifyLabelRLE::initiate()");
        return nullptr;
    }
    return rst_create_end(new (std::nothrow)
                              RstExtractLabelRLE(input, std::move(copy), uint32_t(count), renumber),
                          guard);
}

bool RstExtractLabelRLE::make_table() {
    for (int32_t l : labels_) {
        // The sign is tested before the cast, since a negative label would otherwise turn into a
        // large unsigned one. Duplicates are harmless here.
        if (l >= 1 && uint32_t(l) <= n_) {
            map_[l] = uint32_t(l);
        }
    }
    return true;
}

bool RstExtractLabelRLE::make_table_renumber() {
    // Ignored labels still use up their position, and for a repeated label the last position wins:
    // the list 7, 3, 7 maps 3 to 2 and 7 to 3, leaving number 1 unused.
    for (size_t i = 0; i < labels_.size(); ++i) {
        const int32_t l = labels_[i];
        if (l >= 1 && uint32_t(l) <= n_) {
            map_[l] = uint32_t(std::min<size_t>(i + 1, UINT32_MAX));
        }
    }
    return true;
}
