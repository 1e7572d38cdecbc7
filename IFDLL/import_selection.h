// CImportSelection: the rules of the line-selection dialog without its
// windows. Two lists of candidate indices (available on the left, chosen on
// the right), each with its selected items, its focused item and its sort
// state; moves between them, the limit of chosen records, and OK building
// the result book. The dialog mirrors this state in its list controls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/import_candidates.h"

namespace yarnstok {

// The texts a list shows for a record of a target kind, in column order.
int32_t ColumnCount(int32_t target);
std::vector<std::u16string> CandidateTexts(const CAbifData& book, int32_t target, int32_t index);
int32_t CandidateCount(const CAbifData& book, int32_t target);

// One list's order of candidates, its selection and its sort state.
struct CSelectionList {
    std::vector<int32_t> items; // candidate indices, in the order shown
    std::vector<bool> selected; // parallel to items
    int32_t focused = -1;       // candidate index of the focused item, -1 none
    int32_t sort_column = -1;   // -1: not sorted yet
    bool ascending = true;      // the direction of the next sort

    int32_t SelectedCount() const;
    void SelectAll(bool on);
};

class CImportSelection {
public:
    enum ListId { kAvailable = 1, kChosen = 2 };
    static constexpr int32_t kSelectAllOption = 0x200;

    // limits_from: the list limits the result book takes (the wizard's);
    // limit: the most records that may be chosen; flags: one per candidate
    // (an empty vector means none chosen). warn shows message 61 with the
    // limit; by default through the library's message box.
    CImportSelection(int32_t target, const CAbifData& candidates, int32_t options, int32_t limit,
                     std::vector<int32_t> flags, const CAbifData* limits_from = nullptr);
    // The same over candidates that build their records on demand (a CSV
    // file's lines); candidates must outlive the selection.
    CImportSelection(int32_t target, const CImportCandidates& candidates, int32_t options,
                     int32_t limit, std::vector<int32_t> flags,
                     const CAbifData* limits_from = nullptr);

    std::function<void(int32_t limit)> warn;

    CSelectionList& List(ListId id) { return id == kAvailable ? available_ : chosen_; }
    const CSelectionList& List(ListId id) const { return id == kAvailable ? available_ : chosen_; }
    int32_t target() const { return target_; }
    const CImportCandidates& candidates() const { return *candidates_; }

    // Fills both lists from the flags, each sorted by column 0 ascending.
    void Fill();
    // Add: refused (warn, false) when the chosen items and the selected
    // available ones would pass the limit. Delete has no limit.
    bool Add();
    void Delete();
    // The end of a drag from list source onto list target (0: neither).
    void Drop(int32_t source, int32_t target);
    // A click on column's header of list id.
    void SortBy(ListId id, int32_t column);
    // OK: false (warn) when more items are chosen than the limit; else the
    // flags, the result book and the chosen count are set from the chosen
    // list in the order shown.
    bool Ok();

    const std::vector<int32_t>& flags() const { return flags_; }
    CAbifData& result() { return *result_; }
    std::unique_ptr<CAbifData> TakeResult() { return std::move(result_); }
    int32_t chosen_count() const { return chosen_count_; }

private:
    CImportSelection(int32_t target, std::unique_ptr<CImportCandidates> owned, int32_t options,
                     int32_t limit, std::vector<int32_t> flags, const CAbifData* limits_from);
    void Move(CSelectionList& from, CSelectionList& to);
    void Sort(CSelectionList& list);
    void Warn();

    int32_t target_;
    std::unique_ptr<CImportCandidates> owned_; // a book given as candidates
    const CImportCandidates* candidates_;
    int32_t options_;
    int32_t limit_;
    std::vector<int32_t> flags_;
    CSelectionList available_, chosen_;
    std::unique_ptr<CAbifData> result_;
    int32_t chosen_count_ = 0;
};

} // namespace yarnstok
