/*
 * Builds the caption of a record from its name and typed ID, and wires the events that call for a
 * new one. The callbacks belong to the caller, which sets the caption itself.
 */
#include "AddressBook/ui/dialogs/id_name_caption.h"

#include <wx/checkbox.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_ctrl_edit.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

std::u16string IdNameCaption(uint32_t caption, const std::u16string& name,
                             const std::u16string& id_text) {
    return AdrFormat(AdrLoadString(caption), {name}, {LeadingNumber(id_text)});
}

void BindIdNameFields(CQuillmereDialog& dialog, int specify_id, int id_edit, int name_edit,
                      std::function<void()> on_specify_id, std::function<void()> update_caption) {
    if (wxWindow* c = dialog.Control(specify_id))
        c->Bind(wxEVT_CHECKBOX, [on_specify_id](wxCommandEvent&) { on_specify_id(); });
    // Bound on the dialog, not on each edit, so the handler compares the event's sender with the
    // two controls before it calls update_caption.
    dialog.Bind(wxEVT_CTRLEDIT_CHANGE,
                [&dialog, id_edit, name_edit, update_caption](wxCommandEvent& e) {
                    const wxWindow* from = dynamic_cast<wxWindow*>(e.GetEventObject());
                    if (from == dialog.Control(id_edit) || from == dialog.Control(name_edit))
                        update_caption();
                });
}
