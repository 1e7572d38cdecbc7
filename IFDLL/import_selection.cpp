/*
 * Keeps the state behind the line-selection dialog: two lists of candidate indices, available and
 * chosen. Fill must run first, as it spreads the candidates over the lists by their flags. Add,
 * Delete, Drop and SortBy then work on the lists alone, and Ok writes the flags back and builds
 * the result book from the chosen list.
 */
#include "IFDLL/import_selection.h"

#include <algorithm>

#include "IFDLL/abif_records.h"
#include "IFDLL/import_rules.h"
#include "IFDLL/lang_string.h"
#include "base/ascii.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kLimitMessage = 61; // "The maximum number of items you can import is %d."

void CopyLimits(CAbifData& to, const CAbifData& from) {
    to.MyFax().SetLimit(from.List<CAbifMyFaxData>().GetLimit());
    to.MyFaxGroup().SetLimit(from.List<CAbifMyFaxGroupData>().GetLimit());
    to.Fax().SetLimit(from.List<CAbifFaxData>().GetLimit());
    to.FaxGroup().SetLimit(from.List<CAbifFaxGroupData>().GetLimit());
    to.EMail().SetLimit(from.List<CAbifEMailData>().GetLimit());
    to.EMailGroup().SetLimit(from.List<CAbifEMailGroupData>().GetLimit());
    to.ServerAddress().SetLimit(from.List<CAbifServerAddressData>().GetLimit());
    to.EMailSubject().SetLimit(from.List<CAbifEMailSubjectData>().GetLimit());
    to.EMailBody().SetLimit(from.List<CAbifEMailBodyData>().GetLimit());
}

} // namespace

// Must agree with the number of texts that RecordTexts returns for the kind: 4 for PC-fax, 2 for
// fax and e-mail.
int32_t ColumnCount(int32_t target) {
    if (target == kTargetMyFax)
        return 4;
    return IsFaxTarget(target) || target == kTargetEMail ? 2 : 0;
}

int32_t CandidateCount(const CAbifData& book, int32_t target) {
    // The temporary only refers to book, so no records are copied.
    return CBookCandidates(book, target).Count();
}

std::vector<std::u16string> CandidateTexts(const CAbifData& book, int32_t target, int32_t i) {
    return CBookCandidates(book, target).Texts(i);
}

int32_t CSelectionList::SelectedCount() const {
    return int32_t(std::count(selected.begin(), selected.end(), true));
}

void CSelectionList::SelectAll(bool on) {
    std::fill(selected.begin(), selected.end(), on);
}

CImportSelection::CImportSelection(int32_t target, const CAbifData& candidates, int32_t options,
                                   int32_t limit, std::vector<int32_t> flags,
                                   const CAbifData* limits_from)
    : CImportSelection(target, std::make_unique<CBookCandidates>(candidates, target), options,
                       limit, std::move(flags), limits_from) {}

// Only the address of candidates is kept, so the object must outlive the selection.
CImportSelection::CImportSelection(int32_t target, const CImportCandidates& candidates,
                                   int32_t options, int32_t limit, std::vector<int32_t> flags,
                                   const CAbifData* limits_from)
    : target_(target), candidates_(&candidates), options_(options), limit_(limit),
      flags_(std::move(flags)), result_(std::make_unique<CAbifData>()) {
    const int32_t n = candidates_->Count();
    if (flags_.empty())
        flags_.assign(size_t(n), 0);
    // Leaves exactly one flag per candidate: missing ones become 0 (available) and surplus ones
    // are cut, so the indices made in Fill are all valid.
    flags_.resize(size_t(n), 0);
    // The result takes the wizard's limits: with the defaults, chosen lines
    // beyond 500/200/100 were dropped and yet counted as imported.
    if (limits_from != nullptr)
        CopyLimits(*result_, *limits_from);
    warn = [](int32_t lim) {
        LangMessageBoxFormat(kv::ui::MB_OK | kv::ui::MB_ICONWARNING, 0, kLimitMessage, lim);
    };
}

CImportSelection::CImportSelection(int32_t target, std::unique_ptr<CImportCandidates> owned,
                                   int32_t options, int32_t limit, std::vector<int32_t> flags,
                                   const CAbifData* limits_from)
    : CImportSelection(target, *owned, options, limit, std::move(flags), limits_from) {
    // The delegated constructor has stored the object's address, which moving the unique_ptr does
    // not change.
    owned_ = std::move(owned);
}

void CImportSelection::Warn() {
    if (warn)
        warn(limit_);
}

void CImportSelection::Fill() {
    available_ = {};
    chosen_ = {};
    const bool select_all = (options_ & kSelectAllOption) != 0;
    for (int32_t i = 0; i < int32_t(flags_.size()); ++i) {
        // Only the value 1 means chosen; any other puts the line among the available ones.
        CSelectionList& l = flags_[size_t(i)] == 1 ? chosen_ : available_;
        l.items.push_back(i);
        // The select-all option marks available lines only.
        l.selected.push_back(&l == &available_ && select_all);
    }
    SortBy(kAvailable, 0);
    SortBy(kChosen, 0);
}

// Moves the selected lines to the end of the other list without sorting it. They become its only
// selection, and the last one moved gets the focus. With nothing selected, both lists stay as they
// are.
void CImportSelection::Move(CSelectionList& from, CSelectionList& to) {
    if (from.SelectedCount() == 0)
        return;
    to.SelectAll(false);
    std::vector<int32_t> keep;
    std::vector<bool> keep_selected;
    for (size_t i = 0; i < from.items.size(); ++i) {
        if (from.selected[i]) {
            to.items.push_back(from.items[i]);
            to.selected.push_back(true);
            to.focused = from.items[i];
        } else {
            keep.push_back(from.items[i]);
            keep_selected.push_back(false);
        }
    }
    from.items = std::move(keep);
    from.selected = std::move(keep_selected);
    // The source's focused item, when it stayed, becomes its selection.
    const auto f = std::find(from.items.begin(), from.items.end(), from.focused);
    if (f != from.items.end())
        from.selected[size_t(f - from.items.begin())] = true;
    else
        from.focused = -1;
}

bool CImportSelection::Add() {
    // All or nothing: with a limit of 10, 8 chosen and 3 selected lines, none is moved. The sum is
    // taken in 64 bits so that it cannot overflow.
    if (int64_t(limit_) < int64_t(chosen_.items.size()) + available_.SelectedCount()) {
        Warn();
        return false;
    }
    Move(available_, chosen_);
    return true;
}

void CImportSelection::Delete() {
    Move(chosen_, available_);
}

// A drop on the list it came from does nothing. The result of Add is not needed, as Add has
// already warned.
void CImportSelection::Drop(int32_t source, int32_t target) {
    if (source == kAvailable && target == kChosen)
        Add();
    else if (source == kChosen && target == kAvailable)
        Delete();
}

// ascending holds the direction of the next sort by the same column. The first sort by a new
// column runs upwards and flips it, the second runs downwards, and a change of column starts
// upwards again.
void CImportSelection::SortBy(ListId id, int32_t column) {
    CSelectionList& l = List(id);
    if (column != l.sort_column) {
        l.ascending = true;
        l.sort_column = column;
    }
    Sort(l);
    l.ascending = !l.ascending;
}

void CImportSelection::Sort(CSelectionList& l) {
    struct Row {
        int32_t index;
        uint32_t key; // the row's text in keys
        bool selected;
    };
    std::vector<Row> rows(l.items.size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = {l.items[i], 0, bool(l.selected[i])};
    // The keys are read in candidate order: for a file's lines that is one
    // pass through the file.
    std::vector<uint32_t> by_index(rows.size());
    for (size_t i = 0; i < by_index.size(); ++i)
        by_index[i] = uint32_t(i);
    // Sorts positions, not rows. Items 7, 2, 5 give by_index 1, 2, 0 and indices 2, 5, 7, so the
    // rows get the keys 2, 0, 1.
    std::sort(by_index.begin(), by_index.end(),
              [&](uint32_t a, uint32_t b) { return rows[a].index < rows[b].index; });
    std::vector<int32_t> indices(rows.size());
    for (size_t k = 0; k < by_index.size(); ++k) {
        indices[k] = rows[by_index[k]].index;
        rows[by_index[k]].key = uint32_t(k);
    }
    // Swapping with an empty vector releases the memory before the keys are loaded; clear() would
    // keep it.
    std::vector<uint32_t>().swap(by_index);
    const CTextColumn keys = candidates_->Column(l.sort_column, indices);
    std::vector<int32_t>().swap(indices);
    const bool up = l.ascending;
    // Stable, so lines with equal texts keep their present order in both directions. Both
    // comparisons are strict, as the sort requires: equal texts must give false either way.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        const int c = kv::ascii_compare_nocase(keys[a.key], keys[b.key]);
        return up ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        l.items[i] = rows[i].index;
        l.selected[i] = rows[i].selected;
    }
}

bool CImportSelection::Ok() {
    // Cleared before the limit check, so that a refusal leaves no count, records or flags from an
    // earlier call.
    chosen_count_ = 0;
    result_->RemoveAll();
    std::fill(flags_.begin(), flags_.end(), 0);
    // Checked again although Add does so too, because Fill can place any number of flagged lines
    // in the chosen list.
    if (int64_t(limit_) < int64_t(chosen_.items.size())) {
        Warn();
        return false;
    }
    for (int32_t index : chosen_.items) {
        flags_[size_t(index)] = 1;
        // The flag is set even if the record is refused; only the count tells how many arrived,
        // and Ok still returns true.
        if (candidates_->AddTo(index, *result_) == ABIF_OK)
            ++chosen_count_;
    }
    return true;
}

} // namespace yarnstok
