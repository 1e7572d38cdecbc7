// CDlgListCtrl: a report list that hands its mouse events to its dialog.
// Button-up, mouse-move and double-click are sent (not posted) to the
// top-level window as the same mouse events; the start of a drag becomes the
// command event wxEVT_DLGLIST_BEGIN_DRAG with id 1124. The dialog reads the
// cursor position itself. The interface library's line dialog and the
// editor's picker and Customize View use it, in place of a template's
// placeholder.
#pragma once

#include <wx/listctrl.h>

namespace kv::ui {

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

} // namespace kv::ui
