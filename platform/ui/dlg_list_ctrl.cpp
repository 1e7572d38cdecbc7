#include "platform/ui/dlg_list_ctrl.h"

namespace kv::ui {

wxDEFINE_EVENT(wxEVT_DLGLIST_BEGIN_DRAG, wxCommandEvent);
CDlgListCtrl::CDlgListCtrl(wxWindow* parent, wxWindowID id, long style)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style) {
    // The generic list takes the mouse in an inner window: listen there too.
    const wxEventTypeTag<wxMouseEvent> kinds[] = {wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK};
    for (wxWindow* w : GetChildren())
        for (const auto& t : kinds)
            w->Bind(t, &CDlgListCtrl::Forward, this);
    for (const auto& t : kinds)
        Bind(t, &CDlgListCtrl::Forward, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CDlgListCtrl::OnBeginDrag, this);
}

wxWindow* CDlgListCtrl::Receiver() {
    // A template's placeholder panel sits between the list and its dialog.
    return wxGetTopLevelParent(this);
}

void CDlgListCtrl::Forward(wxMouseEvent& e) {
    // The list keeps its own handling as well: the generic list control
    // needs the button-up and moves to end its selection and drag tracking.
    e.Skip();
    wxMouseEvent copy(e);
    copy.SetEventObject(this);
    copy.SetId(GetId());
    copy.ResumePropagation(0);
    if (wxWindow* parent = Receiver())
        parent->GetEventHandler()->ProcessEvent(copy);
}

void CDlgListCtrl::OnBeginDrag(wxListEvent&) {
    wxCommandEvent start(wxEVT_DLGLIST_BEGIN_DRAG, kDlgListBeginDragId);
    start.SetEventObject(this);
    if (wxWindow* parent = Receiver())
        parent->GetEventHandler()->ProcessEvent(start);
}

} // namespace kv::ui
