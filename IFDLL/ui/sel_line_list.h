// CSelLineList: one list of the line-selection dialog, drawn from its
// selection model on demand. A CSV file can hold millions of candidate
// lines; the list asks for the texts of the rows it paints only, so the
// dialog never holds a row of its own for every line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "IFDLL/import_selection.h"
#include "platform/ui/dlg_list_ctrl.h"

namespace yarnstok {

class CSelLineList : public kv::ui::CDlgListCtrl {
public:
    // Row r shows candidate List(list).items[r] of selection, with image
    // (-1: none) in its first column.
    CSelLineList(wxWindow* parent, wxWindowID id, const CImportSelection& selection,
                 CImportSelection::ListId list, int image);

    // The model's rows, selection and focus, after it changed.
    void ShowModel();
    // The rows' selection and focus back into the model.
    void ReadModel(CSelectionList& model) const;

private:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

    const CImportSelection& selection_;
    CImportSelection::ListId list_;
    int image_;
    // A row is painted column by column: its texts are built once.
    mutable int32_t cached_ = -1;
    mutable std::vector<std::u16string> texts_;
};

} // namespace yarnstok
