// CImportSelLineDlg (dialog 110): the CSV candidates in two lists, the
// available ones on the left and those to import on the right, moved by
// the buttons, double clicks and drag and drop under the rules of
// CImportSelection.
#pragma once

#include <wx/dcmemory.h>
#include <wx/generic/dragimgg.h>

#include <memory>

#include "IFDLL/import_selection.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/ui/sel_line_list.h"
#include "platform/ui/dlg_list_ctrl.h"

namespace yarnstok {

using kv::ui::CDlgListCtrl;
using kv::ui::kDlgListBeginDragId;
using kv::ui::wxEVT_DLGLIST_BEGIN_DRAG;

class CImportSelLineDlg : public CL10NDialog {
public:
    static constexpr uint32_t kTemplate = 110;
    static constexpr uint32_t kHelpContext = 100003;

    // limits_from: the book whose list limits the result takes (the
    // wizard's result book).
    CImportSelLineDlg(wxWindow* parent, int32_t target, const CImportCandidates& candidates,
                      int32_t options, int32_t limit, std::vector<int32_t> flags,
                      const CAbifData* limits_from);
    CImportSelLineDlg(wxWindow* parent, int32_t target, const CAbifData& candidates,
                      int32_t options, int32_t limit, std::vector<int32_t> flags,
                      const CAbifData* limits_from);

    // After OK.
    CImportSelection& selection() { return selection_; }
    CSelLineList* available_list() { return lists_[0]; }
    CSelLineList* chosen_list() { return lists_[1]; }
    bool dragging() const { return drag_ != nullptr; }

private:
    bool OnInitDialog() override;
    CSelLineList* ListOf(CImportSelection::ListId id) { return lists_[id == 1 ? 0 : 1]; }
    // The list under the screen position: 1 available, 2 to import, 0 none.
    int32_t ListAt(const wxPoint& screen) const;
    void ReadSelection();
    void ShowLists();
    void EnableButtons();
    void EndDrag();

    void OnAdd(wxCommandEvent&);
    void OnDelete(wxCommandEvent&);
    void OnOk(wxCommandEvent&);
    void OnHelp(wxCommandEvent&);
    void OnDoubleClick(wxMouseEvent&);
    void OnBeginDrag(wxCommandEvent&);
    void OnMotion(wxMouseEvent&);
    void OnLeftUp(wxMouseEvent&);
    void OnCharHook(wxKeyEvent&);
    void OnColumnClick(wxListEvent&);
    void OnItemChanged(wxListEvent&);

    CImportSelection selection_;
    CSelLineList* lists_[2] = {nullptr, nullptr};
    std::unique_ptr<wxGenericDragImage> drag_;
    int32_t drag_source_ = 0;
    bool showing_ = false; // list events while the lists are rebuilt are ours
};

} // namespace yarnstok
