/*
 * A virtual report list that paints straight from one list of a CImportSelection. State moves only
 * on request: ShowModel sets the rows, selection and focus from the model, and ReadModel takes
 * selection and focus back. The texts come through a cache of one candidate, refilled when a row
 * with another index is painted.
 */
#include "IFDLL/ui/sel_line_list.h"

#include "IFDLL/import_rules.h"
#include "IFDLL/ui/wx_text.h"

namespace yarnstok {

CSelLineList::CSelLineList(wxWindow* parent, wxWindowID id, const CImportSelection& selection,
                           CImportSelection::ListId list, int image)
    : kv::ui::CDlgListCtrl(parent, id, wxLC_REPORT | wxLC_VIRTUAL), selection_(selection),
      list_(list), image_(image) {}

void CSelLineList::ShowModel() {
    const CSelectionList& l = selection_.List(list_);
    // Emptied first, so that no selection of the rows before stays.
    DeleteAllItems();
    SetItemCount(long(l.items.size()));
    for (size_t i = 0; i < l.items.size(); ++i) {
        long state = l.selected[i] ? wxLIST_STATE_SELECTED : 0;
        // focused holds a candidate index, not a row number: with items {4, 7, 9} and focused 7,
        // row 1 gets the focus. ReadModel translates the row back through items.
        if (l.items[i] == l.focused)
            state |= wxLIST_STATE_FOCUSED;
        if (state)
            SetItemState(long(i), state, state);
    }
    Refresh();
}

void CSelLineList::ReadModel(CSelectionList& model) const {
    const long rows = long(model.items.size());
    std::fill(model.selected.begin(), model.selected.end(), false);
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0 && row < rows;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        model.selected[size_t(row)] = true;
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // When no row has the focus, the model keeps the one it had.
    if (focused >= 0 && focused < rows)
        model.focused = model.items[size_t(focused)];
}

wxString CSelLineList::OnGetItemText(long item, long column) const {
    const CSelectionList& l = selection_.List(list_);
    if (item < 0 || size_t(item) >= l.items.size())
        return wxString();
    const int32_t index = l.items[size_t(item)];
    // Keyed by candidate index, not by row, so the cache still fits after ShowModel has changed
    // which rows are shown.
    if (index != cached_) {
        texts_ = selection_.candidates().Texts(index);
        cached_ = index;
    }
    if (column < 0 || size_t(column) >= texts_.size())
        return wxString();
    return ToWx(FlattenLineBreaks(texts_[size_t(column)]));
}

int CSelLineList::OnGetItemImage(long) const {
    return image_;
}

} // namespace yarnstok
