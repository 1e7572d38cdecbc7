/*
 * Turns each text event of the edit into a command event that the parent handles at once, before
 * the text event itself travels on.
 */
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"

wxDEFINE_EVENT(wxEVT_CTRLEDIT_CHANGE, wxCommandEvent);
CDlgCtrlEdit::CDlgCtrlEdit(wxWindow* parent, wxWindowID id, const wxString& value, long style)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, style) {
    // Bound after the base is built, so the initial value reports no change.
    Bind(wxEVT_TEXT, &CDlgCtrlEdit::OnText, this);
}

void CDlgCtrlEdit::OnText(wxCommandEvent& e) {
    // The text event itself goes on as usual.
    e.Skip();
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    wxCommandEvent change(wxEVT_CTRLEDIT_CHANGE, kCtrlEditChangeId);
    change.SetEventObject(this);
    parent->GetEventHandler()->ProcessEvent(change);
}
