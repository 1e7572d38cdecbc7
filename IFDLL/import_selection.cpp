#include "IFDLL/import_selection.h"

#include <algorithm>

#include "IFDLL/abif_records.h"
#include "IFDLL/import_rules.h"
#include "IFDLL/lang_string.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kLimitMessage = 61; // "The maximum number of items you can import is %d."

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Case-insensitive order of two texts (the list's comparison).
int CompareNoCase(const std::u16string& a, const std::u16string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return Fold(a[i]) < Fold(b[i]) ? -1 : 1;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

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

int32_t ColumnCount(int32_t target) {
    if (target == kTargetMyFax)
        return 4;
    return IsFaxTarget(target) || target == kTargetEMail ? 2 : 0;
}

int32_t CandidateCount(const CAbifData& book, int32_t target) {
    if (IsFaxTarget(target))
        return book.List<CAbifFaxData>().GetCount();
    if (target == kTargetMyFax)
        return book.List<CAbifMyFaxData>().GetCount();
    if (target == kTargetEMail)
        return book.List<CAbifEMailData>().GetCount();
    return 0;
}

std::vector<std::u16string> CandidateTexts(const CAbifData& book, int32_t target, int32_t i) {
    if (IsFaxTarget(target)) {
        const CAbifFaxData& r = book.List<CAbifFaxData>().GetAt(i);
        return {GetField(&r, fields::fax::name), GetField(&r, fields::fax::fax)};
    }
    if (target == kTargetMyFax) {
        const CAbifMyFaxData& r = book.List<CAbifMyFaxData>().GetAt(i);
        return {GetField(&r, fields::myfax::name), GetField(&r, fields::myfax::phone),
                GetField(&r, fields::myfax::company), GetField(&r, fields::myfax::note)};
    }
    const CAbifEMailData& r = book.List<CAbifEMailData>().GetAt(i);
    return {GetField(&r, fields::email::name), GetField(&r, fields::email::address)};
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
    : target_(target), candidates_(candidates), options_(options), limit_(limit),
      flags_(std::move(flags)), result_(std::make_unique<CAbifData>()) {
    const int32_t n = CandidateCount(candidates_, target_);
    if (flags_.empty())
        flags_.assign(size_t(n), 0);
    flags_.resize(size_t(n), 0);
    // The result takes the wizard's limits: with the defaults, chosen lines
    // beyond 500/200/100 were dropped and yet counted as imported.
    if (limits_from != nullptr)
        CopyLimits(*result_, *limits_from);
    warn = [](int32_t lim) {
        LangMessageBoxFormat(kv::ui::MB_OK | kv::ui::MB_ICONWARNING, 0, kLimitMessage, lim);
    };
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
        CSelectionList& l = flags_[size_t(i)] == 1 ? chosen_ : available_;
        l.items.push_back(i);
        l.selected.push_back(&l == &available_ && select_all);
    }
    SortBy(kAvailable, 0);
    SortBy(kChosen, 0);
}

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

void CImportSelection::Drop(int32_t source, int32_t target) {
    if (source == kAvailable && target == kChosen)
        Add();
    else if (source == kChosen && target == kAvailable)
        Delete();
}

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
    const size_t column = size_t(l.sort_column);
    std::vector<std::pair<int32_t, bool>> rows;
    for (size_t i = 0; i < l.items.size(); ++i)
        rows.emplace_back(l.items[i], l.selected[i]);
    std::vector<std::u16string> key(flags_.size());
    for (const auto& r : rows) {
        const auto texts = CandidateTexts(candidates_, target_, r.first);
        key[size_t(r.first)] = column < texts.size() ? texts[column] : std::u16string();
    }
    const bool up = l.ascending;
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const int c = CompareNoCase(key[size_t(a.first)], key[size_t(b.first)]);
        return up ? c < 0 : c > 0;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        l.items[i] = rows[i].first;
        l.selected[i] = rows[i].second;
    }
}

bool CImportSelection::Ok() {
    chosen_count_ = 0;
    result_->RemoveAll();
    std::fill(flags_.begin(), flags_.end(), 0);
    if (int64_t(limit_) < int64_t(chosen_.items.size())) {
        Warn();
        return false;
    }
    for (int32_t index : chosen_.items) {
        flags_[size_t(index)] = 1;
        uint32_t added = ABIF_ERR_LIMIT;
        if (IsFaxTarget(target_) && !result_->Fax().IsFull())
            added = result_->Fax().Add(1, &candidates_.List<CAbifFaxData>().GetAt(index));
        else if (target_ == kTargetMyFax && !result_->MyFax().IsFull())
            added = result_->MyFax().Add(1, &candidates_.List<CAbifMyFaxData>().GetAt(index));
        else if (target_ == kTargetEMail && !result_->EMail().IsFull())
            added = result_->EMail().Add(1, &candidates_.List<CAbifEMailData>().GetAt(index));
        if (added == ABIF_OK)
            ++chosen_count_;
    }
    return true;
}

} // namespace yarnstok
