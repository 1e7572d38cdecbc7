// CDlgListCtrl: a report list that hands its mouse events to its parent.
// Button-up, mouse-move and double-click are sent (not posted) to the
// parent (its dialog) as the same mouse events; the start of a drag becomes the command
// event wxEVT_DLGLIST_BEGIN_DRAG with id 1124. The parent reads the cursor
// position itself. The line-selection dialog and the editor's dialogs use it.
#pragma once

#include <wx/listctrl.h>

namespace yarnstok {

inline constexpr int kDlgListBeginDragId = 1124; // WM_USER + 100
wxDECLARE_EVENT(wxEVT_DLGLIST_BEGIN_DRAG, wxCommandEvent);

class CDlgListCtrl : public wxListCtrl {
public:
    CDlgListCtrl(wxWindow* parent, wxWindowID id, long style = wxLC_REPORT);

private:
    wxWindow* Receiver();
    void Forward(wxMouseEvent& e);
    void OnBeginDrag(wxListEvent& e);
};

} // namespace yarnstok
